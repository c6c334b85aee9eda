// Every control that changes a processor parameter: knobs, VARIAC, rotary selectors, switches,
// POWER, SPECTRUM, the OS menu and the trims, plus the page's keyboard handling.
// Gestures send values through JUCE's relays; pictures are redrawn only from the relays'
// value events (and once at binding when the editor has already answered).

import { clamp, normalisedOf, choiceIndexOf, followRelay, relayHasReported, wheelIsUp } from './controls-relay.js';
import { attachKnobGestures, angleForNormalised } from './controls-knob.js';

const FACEPLATE_KNOBS = [
    { id: 'bass-knob', param: 'bass', min: 0, max: 10 },
    { id: 'middle-knob', param: 'middle', min: 0, max: 10 },
    { id: 'treble-knob', param: 'treble', min: 0, max: 10 },
    { id: 'presence-knob', param: 'presence', min: 0, max: 10 },
    { id: 'preamp-knob', param: 'preamp_gain', min: 0, max: 11 },
    { id: 'master-knob', param: 'master_volume', min: 0, max: 11 },
    { id: 'bias-knob', param: 'bias_adjust', min: 0, max: 100 },
];

const MOD_SWITCHES = [
    { id: 'mod-plexi-mid', param: 'mod_plexi_mid' },
    { id: 'mod-beef', param: 'mod_beef' },
    { id: 'mod-tight-bass', param: 'mod_tight_bass' },
];

const ROTARY_SELECTORS = [
    { id: 'mod-gain-boost', param: 'mod_gain_boost', positions: 3, angle: (i) => 45 * i - 45 },
    { id: 'mod-input-warmth', param: 'mod_input_warmth', positions: 4, angle: (i) => 30 * i - 45 },
];

const VARIAC_POSITIONS = 5;

/** OS menu item -> oversampling choice: the starred items pick the same factors. */
const OVERSAMPLING_CHOICE_OF_ITEM = [0, 1, 2, 3, 1, 2, 3];

// Slider states fetched once and shared by the keyboard handling (the browser-mode stubs
// return a fresh object at every fetch).
const sliderStates = new Map();
let boundContext = null;

function sliderState(ctx, param) {
    if (!sliderStates.has(param)) sliderStates.set(param, ctx.getSliderState(param));
    return sliderStates.get(param);
}

const rotate = (element, degrees) => {
    element.style.transform = 'rotate(' + degrees + 'deg)';
};

const byId = (id) => document.getElementById(id);

/** Lights the LED whose order in the container is position and darkens the others. */
export function updateRotarySwitchLEDs(container, position) {
    if (!container) return;
    container.querySelectorAll('.led-indicator').forEach((led, index) => {
        led.classList.toggle('active', index === position);
    });
}

function bindPressToggle(element, toggleState) {
    element.addEventListener('pointerdown', (event) => {
        if (event.button !== 0) return;
        event.preventDefault();
        toggleState.setValue(!toggleState.getValue());
    });
}

function bindFaceplateKnob(ctx, spec) {
    const knob = byId(spec.id);
    if (!knob) return;
    const state = sliderState(ctx, spec.param);
    const inner = knob.querySelector('.knob-inner') || knob;

    attachKnobGestures(knob, state);
    followRelay(state, () => {
        const n = normalisedOf(state);
        if (n === null) return;
        rotate(inner, angleForNormalised(n));
        knob.setAttribute('aria-valuenow', (spec.min + n * (spec.max - spec.min)).toFixed(1));
    });
}

function bindSwitch(ctx, id, param) {
    const element = byId(id);
    if (!element) return;
    const state = ctx.getToggleState(param);

    bindPressToggle(element, state);
    element.addEventListener('wheel', (event) => {
        event.preventDefault();
        state.setValue(wheelIsUp(event));
    }, { passive: false });
    element.addEventListener('click', () => {
        element.setAttribute('aria-checked', String(element.classList.contains('active')));
    });
    followRelay(state, () => {
        const on = Boolean(state.getValue());
        element.classList.toggle('active', on);
        element.setAttribute('aria-checked', String(on));
    });
}

function bindPowerButton(ctx) {
    const button = byId('bypass-btn');
    if (!button) return;
    const state = ctx.getToggleState('bypass');

    bindPressToggle(button, state);
    // Lit means the amplifier is processing, so the light is the inverse of bypass.
    followRelay(state, () => button.classList.toggle('active', !state.getValue()));
}

function bindRotarySelector(ctx, spec) {
    const selector = byId(spec.id);
    if (!selector) return;
    const container = byId(spec.id + '-container') || selector.parentElement;
    const inner = selector.querySelector('.switch-inner');
    const state = ctx.getComboBoxState(spec.param);
    const last = spec.positions - 1;
    const index = () => choiceIndexOf(state, spec.positions);

    selector.addEventListener('pointerdown', (event) => {
        if (event.button !== 0) return;
        event.preventDefault();
        state.setChoiceIndex((index() + 1) % spec.positions);
    });
    selector.addEventListener('wheel', (event) => {
        event.preventDefault();
        state.setChoiceIndex(clamp(index() + (wheelIsUp(event) ? 1 : -1), 0, last));
    }, { passive: false });

    const draw = () => {
        const i = index();
        updateRotarySwitchLEDs(container, i);
        if (inner) rotate(inner, spec.angle(i));
    };
    state.valueChangedEvent.addListener(draw);
    if (relayHasReported(state)) draw();
    else updateRotarySwitchLEDs(container, index());
}

function bindVariac(ctx) {
    const knob = byId('variac-knob');
    if (!knob) return;
    const state = sliderState(ctx, 'variac_voltage');
    const inner = knob.querySelector('.knob-inner') || knob;
    const last = VARIAC_POSITIONS - 1;
    const position = () => Math.round((normalisedOf(state) ?? 1) * last);

    knob.addEventListener('pointerdown', (event) => {
        if (event.button !== 0) return;
        event.preventDefault();
        if (event.ctrlKey || event.metaKey) {
            state.setNormalisedValue(2 / last);
            return;
        }
        state.setNormalisedValue(((position() + 1) % VARIAC_POSITIONS) / last);
    });
    knob.addEventListener('wheel', (event) => {
        event.preventDefault();
        state.setNormalisedValue(clamp(position() + (wheelIsUp(event) ? 1 : -1), 0, last) / last);
    }, { passive: false });

    followRelay(state, () => {
        if (normalisedOf(state) === null) return;
        const angle = -135 + (position() / last) * 270;
        rotate(inner, angle);
        // The dark ring behind the face is cut by the same scallops, so it turns along.
        knob.style.setProperty('--turn', angle + 'deg');
    });
}

function bindOversamplingMenu(ctx) {
    const handle = ctx.dropdowns && ctx.dropdowns.os;
    if (!handle) return;
    const state = ctx.getComboBoxState('oversampling');
    const choices = 4;
    let rememberedItem = choiceIndexOf(state, choices);

    handle.onChange = (index) => {
        const k = Number(index);
        if (!(k >= 0 && k < OVERSAMPLING_CHOICE_OF_ITEM.length)) return;
        rememberedItem = k;
        state.setChoiceIndex(OVERSAMPLING_CHOICE_OF_ITEM[k]);
    };

    // A starred item stays shown while the factor it picked holds; a change from elsewhere
    // shows the real-time item of the new factor.
    followRelay(state, () => {
        const c = choiceIndexOf(state, choices);
        if (OVERSAMPLING_CHOICE_OF_ITEM[rememberedItem] !== c) rememberedItem = c;
        handle.setSelectedIndex(rememberedItem);
    });
}

/** Binds POWER, the seven knobs, AUTO GAIN, the mod switches, the selectors and VARIAC. */
export function setupParameterBindings(ctx) {
    boundContext = ctx;
    bindPowerButton(ctx);
    FACEPLATE_KNOBS.forEach((spec) => bindFaceplateKnob(ctx, spec));
    bindSwitch(ctx, 'autogain-toggle', 'autogain');
    MOD_SWITCHES.forEach((spec) => bindSwitch(ctx, spec.id, spec.param));
    ROTARY_SELECTORS.forEach((spec) => bindRotarySelector(ctx, spec));
    bindVariac(ctx);
}

export function setupOversamplingSelector(ctx) {
    bindOversamplingMenu(ctx);
}

export function setupSpectrumButton(ctx) {
    const button = byId('spectrum-toggle');
    if (!button) return;
    const state = ctx.getToggleState('spectrum_viz');
    const strip = byId('spectrum-strip');

    bindPressToggle(button, state);
    button.addEventListener('click', () => {
        button.setAttribute('aria-pressed', String(button.classList.contains('active')));
    });
    followRelay(state, () => {
        const on = Boolean(state.getValue());
        button.classList.toggle('active', on);
        button.setAttribute('aria-pressed', String(on));
        if (strip) strip.style.opacity = on ? '1' : '0.3';
    });
}

/** Binds one toolbar trim: the knob's gestures, and the whole knob turns with the value. */
export function setupJuceTrimKnob(knob, paramId, ctx = boundContext) {
    if (!knob || !ctx) return;
    const state = sliderState(ctx, paramId);
    attachKnobGestures(knob, state);
    followRelay(state, () => {
        const n = normalisedOf(state);
        if (n !== null) rotate(knob, angleForNormalised(n));
    });
}

export function setupTrims(ctx) {
    boundContext = ctx;
    setupJuceTrimKnob(byId('input-trim-knob'), 'input_trim');
    setupJuceTrimKnob(byId('output-trim-knob'), 'output_trim');
    setupWindowsFocusRelease(ctx);
}

//==============================================================================
// Keyboard

function stepKnobFromKey(ctx, knob, key) {
    const min = parseFloat(knob.getAttribute('aria-valuemin'));
    const max = parseFloat(knob.getAttribute('aria-valuemax'));
    const now = parseFloat(knob.getAttribute('aria-valuenow'));
    if (![min, max, now].every(Number.isFinite) || max <= min) return false;

    const step = (max - min) / 100;
    const next = {
        ArrowUp: now + step, ArrowRight: now + step,
        ArrowDown: now - step, ArrowLeft: now - step,
        Home: min, End: max,
    }[key];
    if (next === undefined) return false;

    // Rounded so repeated steps do not write binary fractions into the attribute.
    const value = Number(clamp(next, min, max).toFixed(6));
    if (value !== now && knob.dataset.param) {
        knob.setAttribute('aria-valuenow', String(value));
        sliderState(ctx, knob.dataset.param).setNormalisedValue((value - min) / (max - min));
    }
    return true;
}

function pressAction(ctx, element) {
    if (element.classList.contains('panel-toggle')) {
        element.click();
        return;
    }
    const param = element.id === 'bypass-btn' ? 'bypass'
        : element.id === 'spectrum-toggle' ? 'spectrum_viz'
        : element.id === 'autogain-toggle' ? 'autogain'
        : element.dataset.param;
    if (!param) return;
    const state = ctx.getToggleState(param);
    state.setValue(!state.getValue());
}

function keepPanelToggleExpanded(toggleId, panelId) {
    const toggle = byId(toggleId);
    const panel = byId(panelId);
    if (!toggle || !panel) return;
    const update = () => {
        toggle.setAttribute('aria-expanded', String(!panel.classList.contains('collapsed')));
    };
    toggle.addEventListener('click', () => setTimeout(update, 0));
    // Expanding removes the class one frame after the click, so follow the class itself too.
    new MutationObserver(update).observe(panel, { attributes: true, attributeFilter: ['class'] });
}

export function setupKeyboard(ctx) {
    document.querySelectorAll('.knob, .variac-knob').forEach((knob) => {
        knob.addEventListener('keydown', (event) => {
            if (stepKnobFromKey(ctx, knob, event.key)) event.preventDefault();
        });
    });

    const pressables = '.hardware-toggle, .autogain-toggle, .bypass-button, .spectrum-toggle, .panel-toggle';
    document.querySelectorAll(pressables).forEach((element) => {
        element.addEventListener('keydown', (event) => {
            if (event.key !== 'Enter') return;
            event.preventDefault();
            pressAction(ctx, element);
        });
    });

    keepPanelToggleExpanded('center-toggle', 'center-panel');
    keepPanelToggleExpanded('right-toggle', 'right-panel');
}

/** Windows hosts keep keyboard focus in the web view after a click unless it is handed back. */
function setupWindowsFocusRelease(ctx) {
    const juce = window.__JUCE__;
    const platform = (juce && juce.initialisationData && juce.initialisationData.__juce__platform || []).join(' ');
    if (!platform.includes('Win') && !navigator.userAgent.includes('Windows')) return;

    const releaseFocus = ctx.getNativeFunction ? ctx.getNativeFunction('releaseFocus') : null;
    document.addEventListener('mouseup', () => {
        setTimeout(() => {
            const focused = document.activeElement;
            if (focused && focused !== document.body && typeof focused.blur === 'function') focused.blur();
            if (releaseFocus) Promise.resolve(releaseFocus()).catch(() => {});
        }, 50);
    }, true);
}

