// Scale-to-fit: the page keeps its natural size and is scaled as a whole, pinned to the
// window's top-left corner; spare room shows the document background.
import { frame, pageContainer, measureNaturalSize, FALLBACK_WIDTH, FALLBACK_HEIGHT } from "./frame-state.js";

const RESIZE_SETTLE_MS = 150;
const INITIAL_SCALE = 0.8;

let pendingFrame = 0;
let settleTimer = 0;

export function scaleToFit() {
  if (window.zoomInProgress) return;
  const container = pageContainer();

  if (frame.cachedContentWidth === 0) {
    const { width, height } = measureNaturalSize();
    frame.cachedContentWidth = width;
    frame.cachedContentHeight = height;
  }
  if (frame.cachedContentWidth === 0 || frame.cachedContentHeight === 0) return;

  const scale = Math.min(window.innerWidth / frame.cachedContentWidth, window.innerHeight / frame.cachedContentHeight);
  container.style.transform = "scale(" + scale + ")";
  container.style.transformOrigin = "top left";
  console.log("Window: " + window.innerWidth + "x" + window.innerHeight
              + ", Content: " + frame.cachedContentWidth + "x" + frame.cachedContentHeight
              + ", Scale: " + scale.toFixed(3));
}

/** At most one scale per animation frame while the window is being resized. */
export function debouncedScaleToFit() {
  const container = pageContainer();
  container.classList.add("resizing");
  if (pendingFrame) cancelAnimationFrame(pendingFrame);
  pendingFrame = requestAnimationFrame(() => {
    pendingFrame = 0;
    scaleToFit();
  });
  clearTimeout(settleTimer);
  settleTimer = setTimeout(() => container.classList.remove("resizing"), RESIZE_SETTLE_MS);
}

/** The start's scale: the native default window over the known natural size, nothing measured. */
export function applyInitialScale(log) {
  const container = pageContainer();
  container.style.transform = "scale(" + INITIAL_SCALE + ")";
  container.style.transformOrigin = "top left";
  frame.cachedContentWidth = FALLBACK_WIDTH;
  frame.cachedContentHeight = FALLBACK_HEIGHT;
  log("Applied hardcoded initial scale: 0.8");
}

export function installResizeHandler() {
  window.addEventListener("resize", debouncedScaleToFit);
}
