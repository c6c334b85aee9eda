// State shared by the frame's modules: the page container and the natural size last sent to
// the window and used for scaling.

export const FALLBACK_WIDTH = 604;
export const FALLBACK_HEIGHT = 722;
export const CENTER_PANEL_DIFF = 122;
export const RIGHT_PANEL_DIFF = 122;

export const frame = {
  container: null,
  lastResizeWidth: 0,
  lastResizeHeight: 0,
  cachedContentWidth: 0,
  cachedContentHeight: 0,
};

export function pageContainer() {
  if (!frame.container) frame.container = document.querySelector(".plugin-container");
  return frame.container;
}

/**
 * The container's size without its scale, in whole pixels. Layout sizes ignore transforms,
 * so reading them forces one layout and never touches the transform (which would restart
 * the scale's transition).
 */
export function measureNaturalSize() {
  const container = pageContainer();
  return { width: Math.round(container.offsetWidth), height: Math.round(container.offsetHeight) };
}
