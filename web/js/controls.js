// Knobs, switches, selectors, trims and the oversampling menu, bound to the parameter relays.

export function setupParameterBindings(ctx) {}

export function setupOversamplingSelector(ctx) {}

export function setupSpectrumButton(ctx) {}

export function setupKeyboard(ctx) {}

export function setupTrims(ctx) {}
