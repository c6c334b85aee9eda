// Meters, peak displays, spectrum, readouts and the autogain light.

export function setupDisplays(ctx) {}
