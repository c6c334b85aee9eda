// The zoom menu: the window takes the natural size times 75, 100 or 125 percent; the page
// rescales once the window has settled.
import { frame, measureNaturalSize } from "./frame-state.js";
import { scaleToFit } from "./scale.js";

export const ZOOM_LEVELS = [75, 100, 125];
const ZOOM_SETTLE_MS = 200;
const METRICS_DELAY_MS = 50;

/** Window size for a natural size at a zoom percentage; halves round up. */
export function zoomTarget(width, height, percent) {
  return { width: Math.round((width * percent) / 100), height: Math.round((height * percent) / 100) };
}

export function setupZoomSelector(ctx) {
  try {
    const handle = ctx.dropdowns.zoom;
    if (!handle) return;
    handle.onChange = (index) => {
      const percent = ZOOM_LEVELS[index];
      if (percent === undefined) return;
      handle.toggle.textContent = percent + "%";

      const natural = measureNaturalSize();
      const target = zoomTarget(natural.width, natural.height, percent);

      frame.cachedContentWidth = 0;
      frame.cachedContentHeight = 0;
      window.zoomInProgress = true;

      const setWindowSize = ctx.getNativeFunction ? ctx.getNativeFunction("setWindowSize") : null;
      if (setWindowSize) {
        const reply = setWindowSize(target.width, target.height);
        if (reply && typeof reply.catch === "function") reply.catch(() => {});
      }

      setTimeout(() => {
        window.zoomInProgress = false;
        scaleToFit();
        setTimeout(() => {
          const refresh = ctx.updatePanelMetricsCache || window.updatePanelMetricsCache;
          if (typeof refresh === "function") refresh();
        }, METRICS_DELAY_MS);
      }, ZOOM_SETTLE_MS);
    };
  } catch (error) {
    console.error("Zoom dropdown init failed:", error);
  }
}
