// Keeps the native window the size of the page's content: one request per change of the
// measured natural size, never waiting for the reply.
import { frame, pageContainer, measureNaturalSize } from "./frame-state.js";

let resizeCaller = null;

export function syncWindowToContent() {
  if (!resizeCaller) return;
  const { width, height } = measureNaturalSize();
  if (width === frame.lastResizeWidth && height === frame.lastResizeHeight) return;
  frame.lastResizeWidth = width;
  frame.lastResizeHeight = height;
  sendResize(width, height);
}

/** Sends a size as it is, without waiting; a rejected reply is dropped. */
export function sendResize(width, height) {
  if (!resizeCaller) return;
  const reply = resizeCaller(width, height, 0);
  if (reply && typeof reply.catch === "function") reply.catch(() => {});
}

export function setupWindowSync(ctx) {
  resizeCaller = ctx.getNativeFunction ? ctx.getNativeFunction("requestWindowResize") : null;

  window.requestWindowResize = async () => {
    syncWindowToContent();
  };

  // During a panel's width transition the window follows the content frame by frame.
  const observer = new ResizeObserver(() => syncWindowToContent());
  for (const element of [pageContainer(), document.getElementById("center-panel"), document.getElementById("right-panel")])
    if (element) observer.observe(element);
}
