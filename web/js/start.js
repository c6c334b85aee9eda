// The start: the known initial scale at once, the first window-size sync 10 ms later, then
// the reveal once layout has settled.
import { pageContainer } from "./frame-state.js";
import { applyInitialScale, installResizeHandler, scaleToFit } from "./scale.js";

const START_DELAY_MS = 10;
const POST_REVEAL_MS = 50;
// A web view kept hidden behind the native splash may draw no frames at all (WebKitGTK
// suspends them for a zero-size view), so a frame that does not come in time counts as come.
const FRAME_WAIT_LIMIT_MS = 20;

const nextFrame = () => new Promise((resolve) => {
  const timer = setTimeout(resolve, FRAME_WAIT_LIMIT_MS);
  requestAnimationFrame(() => {
    clearTimeout(timer);
    resolve();
  });
});
const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

export async function revealGUI(ctx) {
  await nextFrame();
  await nextFrame();
  await nextTask();
  await nextFrame();
  ctx.log("Layout stable (rAF×" + 2 + " + " + 0 + "ms) - revealing GUI");

  if (typeof window.__hideLoadingOverlay === "function") {
    try {
      const reply = window.__hideLoadingOverlay();
      if (reply && typeof reply.catch === "function") reply.catch(() => {});
    } catch (error) {
      // The editor's own fallback ends the splash.
    }
  }

  setTimeout(() => {
    pageContainer().classList.remove("no-transition");
    scaleToFit();
  }, POST_REVEAL_MS);
}

export function startSequence(ctx) {
  applyInitialScale(ctx.log);

  ctx.log("Scheduling requestWindowResize (10ms delay)");
  setTimeout(async () => {
    ctx.log("requestWindowResize() calling C++");
    const started = performance.now();
    try {
      await window.requestWindowResize();
      ctx.log("requestWindowResize() returned (took " + (performance.now() - started).toFixed(1) + "ms)");
    } catch (error) {
      ctx.log("requestWindowResize failed: " + (error && error.message));
    }
    revealGUI(ctx);
  }, START_DELAY_MS);

  installResizeHandler();
  ctx.log("Scale-to-fit setup complete");
}
