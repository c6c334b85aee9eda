// The patchbay: jacks, cables and their routing calls.

export function setupRoutingCallers(ctx) {}

export function setupPatchbaySync(ctx) {}

export function setupCables(ctx) {}
