// A count of the layout queries a page script makes: the geometry reads that force the
// browser to lay the page out before it can answer.

/**
 * Counts the script's layout queries (geometry reads that force a layout) until stopped.
 * window.__layoutProbe.stop() gives the count so far.
 */
export async function installLayoutProbe(page) {
  await page.evaluate(() => {
    let count = 0;
    const wrap = (proto, name, kind) => {
      const descriptor = Object.getOwnPropertyDescriptor(proto, name);
      if (!descriptor) return;
      if (kind === "method") {
        const original = descriptor.value;
        Object.defineProperty(proto, name, { ...descriptor, value: function (...args) { count++; return original.apply(this, args); } });
      } else {
        const original = descriptor.get;
        Object.defineProperty(proto, name, { ...descriptor, get: function () { count++; return original.call(this); } });
      }
    };
    for (const name of ["getBoundingClientRect", "getClientRects"]) wrap(Element.prototype, name, "method");
    for (const name of ["clientWidth", "clientHeight", "clientTop", "clientLeft", "scrollWidth", "scrollHeight"]) wrap(Element.prototype, name, "getter");
    for (const name of ["offsetWidth", "offsetHeight", "offsetTop", "offsetLeft"]) wrap(HTMLElement.prototype, name, "getter");
    const computed = window.getComputedStyle;
    window.getComputedStyle = (...args) => { count++; return computed.apply(window, args); };
    window.__layoutProbe = { stop: () => count };
  });
}

