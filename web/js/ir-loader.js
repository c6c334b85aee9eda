// The impulse-response loader in the patchbay.

export function setupIRLoader(ctx) {}
