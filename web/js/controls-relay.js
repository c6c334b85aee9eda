// Small helpers shared by every control that follows a parameter relay.

export const clamp = (value, low, high) => Math.min(high, Math.max(low, value));

/** A relay value as a normalised number, or null when it is not a number at all. */
export function normalisedOf(sliderState) {
    const n = Number(sliderState.getNormalisedValue());
    return Number.isFinite(n) ? clamp(n, 0, 1) : null;
}

/** The choice index of a combo-box state, kept inside 0..count-1. */
export function choiceIndexOf(comboState, count) {
    const i = Number(comboState.getChoiceIndex());
    return Number.isFinite(i) ? clamp(Math.round(i), 0, count - 1) : 0;
}

/**
 * True once the editor has answered the state object's first request. JUCE's attachments send
 * the parameter's properties right before its value, so known properties mean the value is in
 * (or queued right behind them).
 */
export function relayHasReported(state) {
    const properties = state && state.properties;
    if (!properties) return false;
    if (Number.isInteger(properties.parameterIndex) && properties.parameterIndex >= 0) return true;
    return Array.isArray(properties.choices) && properties.choices.length > 0;
}

/**
 * Redraws a control from its relay at every value event. The bridge library asks the editor for
 * every relay's value as soon as it loads, so the first answers may come in before this runs:
 * draw once from the value already held when the editor has answered.
 */
export function followRelay(state, draw) {
    const redraw = () => {
        try {
            draw();
        } catch (error) {
            console.error('[CONTROLS] redraw failed for ' + state.name + ':', error);
        }
    };
    state.valueChangedEvent.addListener(redraw);
    if (relayHasReported(state)) redraw();
}

/** Wheel direction as the controls read it: a vertical delta of 0 counts as up. */
export const wheelIsUp = (event) => !(event.deltaY > 0);
