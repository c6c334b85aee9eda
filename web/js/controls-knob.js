// The drag, wheel and reset gestures shared by the faceplate knobs and the toolbar trims.
// A gesture only sends a value; the picture follows the relay's value event.

import { clamp, normalisedOf, wheelIsUp } from './controls-relay.js';

export const DRAG_PER_PIXEL = 0.01 * 0.9;
export const FINE_DRAG_PER_PIXEL = 0.01 * 0.2;
export const WHEEL_STEP = 0.04;
export const FINE_WHEEL_STEP = 0.01;
export const RESET_VALUE = 0.5;

export const angleForNormalised = (n) => -135 + 270 * n;

const drags = new Set();
let documentListenersInstalled = false;

function installDocumentListeners() {
    if (documentListenersInstalled) return;
    documentListenersInstalled = true;

    document.addEventListener('mousemove', (event) => {
        for (const drag of drags) drag.move(event);
    });
    document.addEventListener('mouseup', () => {
        for (const drag of [...drags]) drag.end();
    });
}

/**
 * Gives a knob element its gestures on a slider state: drag up/down (finer with Shift), wheel,
 * and Ctrl/Cmd-click or double-click back to the middle of the range.
 */
export function attachKnobGestures(element, sliderState) {
    installDocumentListeners();

    const send = (value) => sliderState.setNormalisedValue(clamp(value, 0, 1));
    const current = () => normalisedOf(sliderState) ?? RESET_VALUE;

    const drag = {
        previousY: 0,
        move(event) {
            const delta = this.previousY - event.clientY;
            const perPixel = event.shiftKey ? FINE_DRAG_PER_PIXEL : DRAG_PER_PIXEL;
            send(current() + delta * perPixel);
            this.previousY = event.clientY;
        },
        end() {
            drags.delete(this);
            sliderState.sliderDragEnded();
        },
    };

    element.addEventListener('mousedown', (event) => {
        if (event.button !== 0) return;
        if (event.ctrlKey || event.metaKey) {
            event.preventDefault();
            send(RESET_VALUE);
            return;
        }
        event.preventDefault();
        drag.previousY = event.clientY;
        drags.add(drag);
        sliderState.sliderDragStarted();
    });

    element.addEventListener('wheel', (event) => {
        event.preventDefault();
        const step = event.shiftKey ? FINE_WHEEL_STEP : WHEEL_STEP;
        send(current() + (wheelIsUp(event) ? step : -step));
    }, { passive: false });

    element.addEventListener('dblclick', (event) => {
        event.preventDefault();
        send(RESET_VALUE);
    });
}
