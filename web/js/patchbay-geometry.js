// Where things are on the patchbay: cable shapes, and the conversion from screen positions to
// the panel's own unscaled pixels (the cable layer's coordinates).

const toDegrees = (radians) => radians * 180 / Math.PI;

const cubicPoint = (p0, p1, p2, p3, t) => {
    const u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
};

const cubicSlope = (p0, p1, p2, p3, t) => {
    const u = 1 - t;
    return 3 * u * u * (p1 - p0) + 6 * u * t * (p2 - p1) + 3 * t * t * (p3 - p2);
};

/** Shift of a vertical cable's bulge: left when the signal runs up, right when it runs down. */
const sideOffset = (v, up) => (up ? -1 : 1) * (36 + 0.12 * v);

/** How far a horizontal cable arches above (or sags below) its jacks. */
const droop = (h, v) => Math.min(0.3 * Math.max(h, v) + 15, 80);

/**
 * The path of a cable from (x1, y1) to (x2, y2) and where its arrow sits: { d, arrowX, arrowY,
 * arrowAngle } with the angle in degrees, pointing from source to destination.
 */
export function createCablePath(x1, y1, x2, y2) {
    const h = Math.abs(x2 - x1);
    const v = Math.abs(y2 - y1);
    const up = y2 < y1;
    const right = x2 > x1;

    if (v > 2 * h) {
        const cx = x1 + sideOffset(v, up);
        const cy = (y1 + y2) / 2;
        return {
            d: `M ${x1} ${y1} Q ${cx} ${cy} ${x2} ${y2}`,
            arrowX: 0.25 * x1 + 0.5 * cx + 0.25 * x2,
            arrowY: 0.25 * y1 + 0.5 * cy + 0.25 * y2,
            arrowAngle: toDegrees(Math.atan2(y2 - y1, x2 - x1)),
        };
    }

    if (h > 2 * v) {
        const d = droop(h, v);
        const arch = right ? Math.min(y1, y2) - d : Math.max(y1, y2) + d;
        const c1x = x1 + 0.25 * (x2 - x1);
        const c2x = x1 + 0.75 * (x2 - x1);
        return {
            d: `M ${x1} ${y1} C ${c1x} ${arch} ${c2x} ${arch} ${x2} ${y2}`,
            arrowX: (x1 + x2) / 2,
            arrowY: right ? arch + 0.25 * d : arch - 0.25 * d,
            arrowAngle: toDegrees(Math.atan2(y2 - y1, x2 - x1)),
        };
    }

    // Diagonal (and the zero-length loop of a node patched to itself): both rules at 40 %.
    const s = sideOffset(v, up) * 0.4;
    const a = droop(h, v) * 0.4;
    const arch = (y1 + y2) / 2 + (right ? -a : a);
    const c1x = x1 + 0.25 * (x2 - x1) + s;
    const c2x = x1 + 0.75 * (x2 - x1) + s;
    const t = 0.25;
    return {
        d: `M ${x1} ${y1} C ${c1x} ${arch} ${c2x} ${arch} ${x2} ${y2}`,
        arrowX: cubicPoint(x1, c1x, c2x, x2, t),
        arrowY: cubicPoint(y1, arch, arch, y2, t),
        arrowAngle: toDegrees(Math.atan2(cubicSlope(y1, arch, arch, y2, t), cubicSlope(x1, c1x, c2x, x2, t))),
    };
}

//==============================================================================
// Panel metrics. Reading a rectangle forces a layout, so drags work from a cache that is
// refreshed only when the panel may have moved or been rescaled.

let cachedPanelMetrics = null;

const patchbayPanel = () => document.getElementById('right-panel');

function measurePanel() {
    const panel = patchbayPanel();
    if (!panel) return null;
    const rect = panel.getBoundingClientRect();
    const clientWidth = panel.clientWidth;
    const clientHeight = panel.clientHeight;
    return {
        left: rect.left,
        top: rect.top,
        width: rect.width,
        height: rect.height,
        clientWidth,
        clientHeight,
        scaleX: clientWidth > 0 && rect.width > 0 ? rect.width / clientWidth : 1,
        scaleY: clientHeight > 0 && rect.height > 0 ? rect.height / clientHeight : 1,
    };
}

export function updatePanelMetricsCache() {
    cachedPanelMetrics = measurePanel();
    return cachedPanelMetrics;
}

export const panelMetrics = () => cachedPanelMetrics || measurePanel();

/** A screen position in the cable layer's coordinates (the panel's unscaled pixels). */
export function screenToSvgCoords(clientX, clientY) {
    const m = panelMetrics();
    if (!m) return { x: clientX, y: clientY };
    return { x: (clientX - m.left) / m.scaleX, y: (clientY - m.top) / m.scaleY };
}

export function getJackCenter(jack) {
    const rect = jack.getBoundingClientRect();
    return screenToSvgCoords(rect.left + rect.width / 2, rect.top + rect.height / 2);
}

/** The page container's current scale: the horizontal factor of its transform. */
function containerScale() {
    const container = document.querySelector('.plugin-container');
    if (!container) return 1;
    const transform = getComputedStyle(container).transform;
    if (!transform || transform === 'none') return 1;
    try {
        const a = new DOMMatrixReadOnly(transform).a;
        return Number.isFinite(a) && a > 0 ? a : 1;
    } catch {
        return 1;
    }
}

export const NEAR_JACK_DISTANCE = 20;

/** True when the pointer of the event lies less than 20 panel pixels from the jack's centre. */
export function isClickNearJack(event, jack) {
    const panel = patchbayPanel();
    if (!jack || !panel) return false;
    const rect = panel.getBoundingClientRect();
    const scale = containerScale();
    const x = (event.clientX - rect.left) / scale;
    const y = (event.clientY - rect.top) / scale;
    const centre = getJackCenter(jack);
    return Math.hypot(x - centre.x, y - centre.y) < NEAR_JACK_DISTANCE;
}
