// The preset menu and the save and load buttons.

export function setupPresetMenu(ctx) {}
