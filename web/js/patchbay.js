// The patchbay: twelve jacks, cables dragged between them, and the redraw from the processor's
// routing after a preset load. The drawn cables are the page's only record of the routing; the
// processor's matrix is the truth.

import {
    createCablePath, getJackCenter, screenToSvgCoords, isClickNearJack,
    updatePanelMetricsCache,
} from './patchbay-geometry.js';

export { createCablePath, getJackCenter, screenToSvgCoords, isClickNearJack, updatePanelMetricsCache };

const SVG_NS = 'http://www.w3.org/2000/svg';

export const jackToNodeIndex = Object.freeze({
    'guitar-signal': -1,
    'node-1': 0, 'node-2': 1, 'node-3': 2, 'node-4': 3, 'node-5': 4,
    'node-6': 5, 'node-7': 6, 'node-8': 7, 'node-9': 8, 'node-10': 9,
    'speaker-out': 10,
});

export const nodeIndexToJackId = Object.freeze([
    'node-1', 'node-2', 'node-3', 'node-4', 'node-5',
    'node-6', 'node-7', 'node-8', 'node-9', 'node-10', 'speaker-out',
]);

const nodeIndexOf = (jackId) =>
    Object.prototype.hasOwnProperty.call(jackToNodeIndex, jackId) ? jackToNodeIndex[jackId] : undefined;

const CLASS_GUITAR_CABLE = 'cable user-cable connected guitar-cable';
const CLASS_USER_CABLE = 'cable user-cable connected input-cable';
const CLASS_PRESET_CABLE = 'cable user-cable connected preset-cable';
const CLASS_DRAG_LINE = 'cable dragging';

const REDRAW_SETTLE_MS = 50;
const PULSE_MS = 200;

/** Cable groups on the panel; emptied and refilled in place, never replaced. */
const userCables = [];
window._userCables = userCables;

const routing = { setRouting: null, setInputDest: null, getRoutingState: null };

// The preset guitar cable is held by PresetVisuals (the preset code clears it too); a holder of
// our own stands in while that object does not exist.
const fallbackVisuals = { guitarInputCable: null };
const presetVisuals = () => window.PresetVisuals || fallbackVisuals;

const byId = (id) => document.getElementById(id);
const cableLayer = () => document.querySelector('#right-panel .cables-svg') || document.querySelector('.cables-svg');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

//==============================================================================
// Native side

export async function notifyRoutingChange(sourceJackId, destJackId, connected) {
    const source = nodeIndexOf(sourceJackId);
    const dest = nodeIndexOf(destJackId);

    try {
        if (sourceJackId === 'guitar-signal' && dest >= 0) {
            if (!routing.setInputDest) return;
            const reply = await routing.setInputDest(connected ? dest + 1 : 0);
            console.log('[PATCHBAY] setInputDest(' + (connected ? dest + 1 : 0) + ') ->', reply);
            return;
        }
        // A node patched to itself comes only from a preset; it can be taken out, never made here.
        if (source >= 0 && dest >= 0 && !(connected && source === dest)) {
            if (!routing.setRouting) return;
            const reply = await routing.setRouting(source, dest, Boolean(connected));
            console.log('[PATCHBAY] setRouting(' + source + ', ' + dest + ', ' + Boolean(connected) + ') ->', reply);
            return;
        }
    } catch (error) {
        console.error('[PATCHBAY] routing call failed:', error);
        return;
    }
    console.warn('[notifyRoutingChange] Skipped - invalid indices: sourceNode=' + source + ', destNode=' + dest);
}

export function setupRoutingCallers(ctx) {
    const get = (name) => (ctx.getNativeFunction ? ctx.getNativeFunction(name) : null) || null;
    routing.setRouting = get('setRouting');
    routing.setInputDest = get('setInputDest');
    routing.getRoutingState = get('getRoutingState');
}

//==============================================================================
// Cable elements

function removeFromList(group) {
    const index = userCables.indexOf(group);
    if (index >= 0) userCables.splice(index, 1);
}

/** Takes one cable off the panel and out of the list, without telling the editor. */
export function removeCable(group) {
    if (!group) return;
    group.remove();
    removeFromList(group);
    if (presetVisuals().guitarInputCable === group) presetVisuals().guitarInputCable = null;
}

/** Takes every cable off the panel (the preset guitar cable too), without telling the editor. */
export function removeAllCables() {
    removeCable(presetVisuals().guitarInputCable);
    for (const group of [...userCables]) group.remove();
    userCables.length = 0;
}

/**
 * Builds a cable group: the path, its arrow and the jack ids. cableData holds source and target
 * (jack ids) and the end points x1, y1, x2, y2 in panel pixels.
 */
export function createCableElement(cableData, className, addArrow = true) {
    const words = className.trim().split(/\s+/);
    const shape = createCablePath(cableData.x1, cableData.y1, cableData.x2, cableData.y2);

    const group = document.createElementNS(SVG_NS, 'g');
    group.setAttribute('class', [...words.slice(0, -1), words[words.length - 1] + '-group'].join(' '));
    group.dataset.source = cableData.source;
    group.dataset.target = cableData.target;

    const path = document.createElementNS(SVG_NS, 'path');
    path.setAttribute('class', words.join(' '));
    path.setAttribute('d', shape.d);
    group.appendChild(path);

    if (addArrow) {
        const arrow = document.createElementNS(SVG_NS, 'polygon');
        arrow.setAttribute('class', 'cable-arrow-custom');
        arrow.setAttribute('points', '-5,-4 7,0 -5,4');
        arrow.setAttribute('fill', 'white');
        arrow.setAttribute('opacity', '0.75');
        arrow.setAttribute('transform', `translate(${shape.arrowX}, ${shape.arrowY}) rotate(${shape.arrowAngle})`);
        group.appendChild(arrow);
    }
    return group;
}

function attachCableRules(group) {
    const jackOf = (which) => byId(group.dataset[which]);

    // Near an end the cable hides its jack: a press there starts a new drag from that jack.
    group.addEventListener('mousedown', (event) => {
        const jack = [jackOf('source'), jackOf('target')].find((j) => j && isClickNearJack(event, j));
        if (!jack) return;
        event.preventDefault();
        event.stopPropagation();
        jack.dispatchEvent(new MouseEvent('mousedown', {
            bubbles: true, cancelable: true, view: window,
            clientX: event.clientX, clientY: event.clientY, button: 0, buttons: 1,
        }));
    });

    group.addEventListener('click', (event) => {
        if (isClickNearJack(event, jackOf('source')) || isClickNearJack(event, jackOf('target'))) return;
        event.stopPropagation();
        const wasPresetGuitarCable = presetVisuals().guitarInputCable === group;
        removeCable(group);
        if (wasPresetGuitarCable) {
            if (routing.setInputDest) Promise.resolve(routing.setInputDest(0)).catch(() => {});
        } else {
            notifyRoutingChange(group.dataset.source, group.dataset.target, false);
        }
    });
}

/** Draws a finished cable between two jacks and records it; returns the group. */
function addCable(sourceJack, targetJack, className) {
    const layer = cableLayer();
    if (!layer) return null;
    const from = getJackCenter(sourceJack);
    const to = getJackCenter(targetJack);
    const group = createCableElement({
        source: sourceJack.id, target: targetJack.id, x1: from.x, y1: from.y, x2: to.x, y2: to.y,
    }, className, true);
    attachCableRules(group);
    layer.appendChild(group);
    userCables.push(group);
    return group;
}

const hasLayout = (element) => {
    const rect = element.getBoundingClientRect();
    return rect.width > 0 && rect.height > 0;
};

//==============================================================================
// Redraw from the processor

let routingRedraws = 0;

export async function syncPatchbayFromRouting(skipPanelManagement = true) {
    void skipPanelManagement; // the panels stay as the user left them
    if (!routing.getRoutingState) {
        console.warn('[PATCHBAY] getRoutingState not available');
        return;
    }
    const redraw = ++routingRedraws;

    try {
        const reply = await routing.getRoutingState();
        const pairs = JSON.parse(reply);
        if (!Array.isArray(pairs)) throw new TypeError('routing state is not a list: ' + reply);
        if (redraw !== routingRedraws) return;

        const guitarCable = presetVisuals().guitarInputCable;
        for (const group of [...userCables]) {
            if (group !== guitarCable) removeCable(group);
        }

        await sleep(REDRAW_SETTLE_MS);
        if (redraw !== routingRedraws) return;

        const guitarJack = byId('guitar-signal');
        if (!guitarJack || !hasLayout(guitarJack)) {
            console.error('[PATCHBAY] Jacks have no dimensions - cannot draw cables');
            return;
        }
        // The page may have been rescaled since the cache was filled (at start it often is).
        updatePanelMetricsCache();

        for (const pair of pairs) {
            const [source, dest] = Array.isArray(pair) ? pair : [];
            const sourceId = Number.isInteger(source) ? nodeIndexToJackId[source] : undefined;
            const destId = Number.isInteger(dest) ? nodeIndexToJackId[dest] : undefined;
            if (!sourceId || !destId) {
                console.warn('[PATCHBAY] Invalid node index:', pair);
                continue;
            }
            const sourceJack = byId(sourceId);
            const destJack = byId(destId);
            if (!sourceJack || !destJack) {
                console.warn('[PATCHBAY] Jack not found:', !sourceJack ? sourceId : destId);
                continue;
            }
            addCable(sourceJack, destJack, CLASS_PRESET_CABLE);
        }
    } catch (error) {
        console.error('[PATCHBAY] syncPatchbayFromRouting error:', error);
    }
}

let guitarRedraws = 0;

export async function drawGuitarInputCable(inputDest) {
    const redraw = ++guitarRedraws;
    removeCable(presetVisuals().guitarInputCable);

    const n = Number(inputDest);
    if (!Number.isInteger(n) || n < 1 || n > 10) return;

    const guitarJack = byId('guitar-signal');
    const destJack = byId('node-' + n);
    if (!guitarJack || !destJack) {
        console.warn('[PATCHBAY] Guitar or dest jack not found:', 'node-' + n);
        return;
    }

    await sleep(REDRAW_SETTLE_MS);
    if (redraw !== guitarRedraws) return;
    if (!hasLayout(guitarJack)) {
        console.error('[PATCHBAY] Guitar jack has no dimensions - cannot draw cable');
        return;
    }
    updatePanelMetricsCache();
    presetVisuals().guitarInputCable = addCable(guitarJack, destJack, CLASS_USER_CABLE);
}

/**
 * Draws the cables the processor was restored with, once, at start: without them a restored
 * cable would shape the sound with nothing on the panel to show it or take it out. The guitar
 * cable comes from the editor, which hands over the input destination when the page is ready.
 * Nothing is sent back; in browser mode nothing is asked.
 */
export function drawRestoredCables(ctx) {
    if (ctx.browserMode || !routing.getRoutingState) return undefined;
    return syncPatchbayFromRouting(true);
}

export function setupPatchbaySync() {
    window.syncPatchbayFromRouting = syncPatchbayFromRouting;
    window.drawGuitarInputCable = drawGuitarInputCable;
    window.updatePanelMetricsCache = updatePanelMetricsCache;
}

//==============================================================================
// Dragging cables

const drag = {
    active: false,
    source: null,
    start: null,
    line: null,
    latest: null,
    frame: 0,
};

function startDrag(jack) {
    const layer = cableLayer();
    if (!layer) return;
    if (drag.active) endDrag();

    // Measured once here, so the moves that follow read no layout.
    updatePanelMetricsCache();
    drag.active = true;
    drag.source = jack;
    drag.start = getJackCenter(jack);
    jack.classList.add('drag-source');

    const line = document.createElementNS(SVG_NS, 'path');
    line.setAttribute('class', CLASS_DRAG_LINE);
    line.setAttribute('d', `M ${drag.start.x} ${drag.start.y} L ${drag.start.x} ${drag.start.y}`);
    layer.appendChild(line);
    drag.line = line;
}

function redrawDragLine() {
    drag.frame = 0;
    if (!drag.active || !drag.latest) return;
    const p = screenToSvgCoords(drag.latest.clientX, drag.latest.clientY);
    drag.line.setAttribute('d', `M ${drag.start.x} ${drag.start.y} L ${p.x} ${p.y}`);
}

function endDrag() {
    if (drag.frame) cancelAnimationFrame(drag.frame);
    if (drag.line) drag.line.remove();
    if (drag.source) drag.source.classList.remove('drag-source');
    document.querySelectorAll('.phone-jack.drag-target').forEach((j) => j.classList.remove('drag-target'));
    Object.assign(drag, { active: false, source: null, start: null, line: null, latest: null, frame: 0 });
}

const isConnectable = (jack) =>
    jack.classList.contains('node') || jack.classList.contains('node-connectable') || jack.classList.contains('guitar-signal');

const sameCable = (group, sourceId, targetId) =>
    group.dataset.source === sourceId && group.dataset.target === targetId;

function finishDrag(event) {
    const source = drag.source;
    const hit = event.target instanceof Element ? event.target.closest('.phone-jack') : null;
    endDrag();
    if (!hit || hit === source || !isConnectable(hit)) return;

    // GUITAR is an output only: a cable into it would change nothing in the amplifier.
    if (hit.id === 'guitar-signal') return;
    // One cable per pair: a second would leave a cable drawn after its cell was switched off.
    if (userCables.some((group) => sameCable(group, source.id, hit.id))) return;

    const fromGuitar = source.id === 'guitar-signal';
    if (fromGuitar) {
        // The input enters at one place only: the new cable replaces any earlier guitar cable.
        for (const group of [...userCables]) {
            if (group.dataset.source === 'guitar-signal') removeCable(group);
        }
    }
    addCable(source, hit, fromGuitar ? CLASS_GUITAR_CABLE : CLASS_USER_CABLE);
    notifyRoutingChange(source.id, hit.id, true);
}

function pulse(jack) {
    jack.classList.add('jack-pulse');
    setTimeout(() => jack.classList.remove('jack-pulse'), PULSE_MS);
}

function installJack(jack) {
    jack.addEventListener('mousedown', (event) => {
        if (event.button !== 0) return;
        event.preventDefault();
        event.stopPropagation();
        startDrag(jack);
    });
    jack.addEventListener('mouseenter', () => {
        if (drag.active && jack !== drag.source) jack.classList.add('drag-target');
    });
    jack.addEventListener('mouseleave', () => jack.classList.remove('drag-target'));
    jack.addEventListener('click', () => {
        if (!drag.active) pulse(jack);
    });
}

function scheduleMetricsRefresh() {
    let resizeTimer = 0;
    setTimeout(updatePanelMetricsCache, 200);
    window.addEventListener('resize', () => {
        clearTimeout(resizeTimer);
        resizeTimer = setTimeout(updatePanelMetricsCache, 100);
    });
    for (const id of ['center-toggle', 'right-toggle']) {
        const toggle = byId(id);
        if (toggle) toggle.addEventListener('click', () => setTimeout(updatePanelMetricsCache, 350));
    }
    // A panel's width animates for 600 ms and the page's scale for 150 ms: the patchbay has
    // only come to rest when those transitions end.
    document.addEventListener('transitionend', (event) => {
        const target = event.target;
        if (!(target instanceof Element)) return;
        const moved = target.matches('.plugin-container') && event.propertyName === 'transform'
            || target.matches('#center-panel, #right-panel') && event.propertyName === 'width';
        if (moved) updatePanelMetricsCache();
    });
}

export function setupCables() {
    document.querySelectorAll('.phone-jack').forEach(installJack);

    document.addEventListener('mousemove', (event) => {
        if (!drag.active) return;
        drag.latest = event;
        if (!drag.frame) drag.frame = requestAnimationFrame(redrawDragLine);
    });
    document.addEventListener('mouseup', (event) => {
        if (drag.active) finishDrag(event);
    });

    scheduleMetricsRefresh();
}

