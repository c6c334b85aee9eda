// The About panel behind the logo.

export function setupAbout(ctx) {}
