// The page's frame: markup state, natural sizes, window-size sync, panels, scale-to-fit,
// zoom, timing lines, touch-to-click, browser mode and the start's failure paths.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { sharedBrowser, startServer, openPage, frames, waitForTimingLine, decodePng, artefactPath, waitForPage, waitForCalls,
  waitForRevealScale, waitForTransitions } from "./harness.mjs";

const env = sharedBrowser();

/** The container's layout size with every transform removed. */
const naturalSize = (page) => page.evaluate(() => {
  const container = document.querySelector(".plugin-container");
  const { transform, transition } = container.style;
  container.style.transition = "none";
  container.style.transform = "none";
  const rect = container.getBoundingClientRect();
  container.style.transform = transform;
  container.style.transition = transition;
  return [Math.round(rect.width), Math.round(rect.height)];
});

/** Waits until a panel's width transition has ended. */
const settled = (page, panelId) => page.waitForFunction((id) => {
  const panel = document.getElementById(id);
  const expected = panel.classList.contains("collapsed") ? 60 : 182;
  if (panel.offsetWidth !== expected) return false;
  // The window-size sync runs from the resize observer, one frame after the last layout: on a
  // busy machine that frame can come well after the transition ended.
  const fake = window.__fakeNative;
  if (!fake) return true;
  const last = fake.callsOf("requestWindowResize").slice(-1)[0];
  return !!last && last[0] === document.querySelector(".plugin-container").offsetWidth;
}, panelId, { timeout: 10000 });

/** Gives the window room for both panels, opens them and waits until both have settled. */
async function openBothPanels(page) {
  await page.setViewportSize({ width: 848, height: 722 });
  await page.evaluate(() => {
    document.getElementById("center-toggle").click();
    document.getElementById("right-toggle").click();
  });
  await settled(page, "center-panel");
  await settled(page, "right-panel");
}

describe("markup", () => {
  test("opens with both panels collapsed and every menu at its first item", async () => {
    // The loader shows its markup label until the start query for the impulse response answers.
    const app = await openPage(env.browser, env.server, { fake: { holdReplies: ["getIRStatus"] } });
    try {
      const state = await app.page.evaluate(() => {
        const text = (id) => document.getElementById(id).textContent;
        const cls = (id) => document.getElementById(id).className;
        const selected = (id) => Array.from(document.querySelectorAll("#" + id + " .custom-dropdown-item.selected")).map((i) => i.textContent);
        return {
          container: document.querySelector(".plugin-container").className,
          center: cls("center-panel"),
          right: cls("right-panel"),
          centerContentVisible: getComputedStyle(document.querySelector("#center-panel .two-column-layout")).visibility,
          rightJackVisible: getComputedStyle(document.getElementById("node-3")).visibility,
          collapsedTitles: Array.from(document.querySelectorAll(".collapsed-text")).map((e) => [e.textContent, getComputedStyle(e).visibility]),
          power: cls("bypass-btn"),
          presets: selected("preset-selector-menu"),
          os: selected("oversampling-selector-menu"),
          zoom: selected("zoom-selector-menu"),
          faces: [text("preset-selector-toggle"), text("oversampling-selector-toggle"), text("zoom-selector-toggle")],
          readouts: [text("plate-voltage"), text("bias-current"), text("input-peak-value"), text("output-peak-value")],
          ir: [text("ir-filename"), getComputedStyle(document.getElementById("clear-ir-btn")).display],
          cables: document.querySelector(".cables-svg").childElementCount,
        };
      });
      assert.deepEqual(state, {
        container: "plugin-container",
        center: "center-panel collapsed",
        right: "right-panel collapsed",
        centerContentVisible: "hidden",
        rightJackVisible: "hidden",
        collapsedTitles: [["MODS+POWER", "visible"], ["PATCHBAY+CABINET", "visible"]],
        power: "bypass-button active",
        presets: ["Factory Init"],
        os: ["1x"],
        zoom: ["75%"],
        faces: ["Factory Init", "1x", "75%"],
        readouts: ["450V", "25mA", "0.0", "0.0"],
        ir: ["4 x 12\" CABINET", "none"],
        cables: 0,
      });
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });
});

describe("natural size and window sync", () => {
  test("natural size is 604, 726 and 848 by 722 for zero, one and two open panels", async () => {
    const app = await openPage(env.browser, env.server);
    try {
      const cases = [
        [[], [604, 722]],
        [["center-panel"], [726, 722]],
        [["right-panel"], [726, 722]],
        [["center-panel", "right-panel"], [848, 722]],
      ];
      for (const [open, expected] of cases) {
        await app.page.evaluate((ids) => {
          for (const id of ["center-panel", "right-panel"]) {
            const panel = document.getElementById(id);
            panel.style.transition = "none";
            panel.classList.toggle("collapsed", !ids.includes(id));
          }
        }, open);
        assert.deepEqual(await naturalSize(app.page), expected, "open: " + open.join(","));
      }
    } finally {
      await app.close();
    }
  });

  test("the start sends requestWindowResize exactly once, with 604, 722, 0", async () => {
    const app = await openPage(env.browser, env.server);
    try {
      await app.page.waitForTimeout(300);
      assert.deepEqual(await app.calls("requestWindowResize"), [[604, 722, 0]]);
    } finally {
      await app.close();
    }
  });

  test("expanding sends the wider size before the panel moves; the second panel adds 122 more", async () => {
    const app = await openPage(env.browser, env.server);
    try {
      await waitForRevealScale(app);
      const atClick = await app.page.evaluate(() => new Promise((done) => {
        const panel = document.getElementById("center-panel");
        document.getElementById("center-toggle").click();
        // Right after the click, before the next frame: the request is out, the panel unchanged.
        done({ sent: window.__fakeNative.callsOf("requestWindowResize").slice(-1)[0], collapsed: panel.classList.contains("collapsed"), width: panel.offsetWidth });
      }));
      assert.deepEqual(atClick, { sent: [726, 722, 0], collapsed: true, width: 60 });
      await settled(app.page, "center-panel");
      await app.page.waitForTimeout(100);
      assert.deepEqual((await app.calls("requestWindowResize")).slice(-1)[0], [726, 722, 0]);

      const before = (await app.calls("requestWindowResize")).length;
      await app.page.evaluate(() => document.getElementById("right-toggle").click());
      assert.deepEqual((await app.calls("requestWindowResize"))[before], [848, 722, 0]);
      await settled(app.page, "right-panel");
      await app.page.waitForTimeout(100);
      assert.deepEqual((await app.calls("requestWindowResize")).slice(-1)[0], [848, 722, 0]);
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });

  test("collapsing sends only measured sizes, shrinking to the new natural size", async () => {
    const app = await openPage(env.browser, env.server);
    try {
      await app.page.evaluate(() => document.getElementById("center-toggle").click());
      await settled(app.page, "center-panel");
      await app.page.waitForTimeout(100);
      const before = (await app.calls("requestWindowResize")).length;
      await app.page.evaluate(() => document.getElementById("center-toggle").click());
      await settled(app.page, "center-panel");
      await app.page.waitForTimeout(100);
      const sent = (await app.calls("requestWindowResize")).slice(before);
      assert.ok(sent.length >= 1);
      assert.deepEqual(sent.slice(-1)[0], [604, 722, 0]);
      for (const size of sent) assert.ok(size[0] < 726 && size[0] >= 604 && size[1] === 722, "sent " + size);
    } finally {
      await app.close();
    }
  });

  test("expanding before any size was sent starts from 604 by 722", async () => {
    // The click lands right after the module's set-up, before the observer's first notification
    // and before the start's 10 ms timer.
    const app = await openPage(env.browser, env.server, {
      initScript: () => {
        let wrapped;
        Object.defineProperty(window, "__logTiming", {
          configurable: true,
          get: () => wrapped,
          set: (original) => {
            wrapped = (label) => {
              original(label);
              if (label === "All JS initialization complete")
                queueMicrotask(() => document.getElementById("right-toggle").click());
            };
          },
        });
      },
    });
    try {
      const sent = await app.calls("requestWindowResize");
      assert.deepEqual(sent[0], [726, 722, 0]);
    } finally {
      await app.close();
    }
});
});

describe("scale to fit and zoom", () => {
  test("the page scales to the window and stays pinned to its top-left corner", async () => {
    const cases = [
      // window, expected scale, expected spare width on the right
      [{ width: 906, height: 1083 }, 1.5, 0],
      [{ width: 800, height: 722 }, 1.0, 196],
      [{ width: 483, height: 578 }, 0.8, 0],
    ];
    for (const [viewport, scale, spare] of cases) {
      const app = await openPage(env.browser, env.server, { viewport });
      try {
        await waitForRevealScale(app);
        // After the reveal the scale animates for 0.15 s; read the box once it has come to rest.
        await app.page.waitForFunction(() => document.querySelector(".plugin-container").getAnimations().length === 0,
          null, { timeout: 5000 });
        const got = await app.page.evaluate(() => {
          const container = document.querySelector(".plugin-container");
          const rect = container.getBoundingClientRect();
          return { transform: container.style.transform, left: rect.left, top: rect.top, right: rect.right };
        });
        const value = parseFloat(/scale\(([^)]+)\)/.exec(got.transform)[1]);
        assert.ok(Math.abs(value - scale) < 0.002, viewport.width + "x" + viewport.height + ": " + got.transform);
        assert.deepEqual([got.left, got.top], [0, 0]);
        assert.ok(Math.abs(viewport.width - got.right - spare) <= 1, "spare " + (viewport.width - got.right));
        if (spare > 0) {
          const colour = await app.page.evaluate(() => getComputedStyle(document.body).backgroundColor);
          assert.equal(colour, "rgb(26, 26, 26)");
        }
      } finally {
        await app.close();
      }
    }
  });

  test("resizing scales at most once per frame, with transitions off until 150 ms after the last resize", async () => {
    const app = await openPage(env.browser, env.server, { viewport: { width: 604, height: 722 } });
    try {
      await waitForRevealScale(app);
      const scales = () => app.console.filter((line) => line.startsWith("Window: ")).length;
      const before = scales();
      const result = await app.page.evaluate(() => new Promise((done) => {
        const container = document.querySelector(".plugin-container");
        for (let i = 0; i < 5; i++) window.dispatchEvent(new Event("resize"));
        const during = container.classList.contains("resizing");
        requestAnimationFrame(() => requestAnimationFrame(() => {
          const afterFrames = container.classList.contains("resizing");
          setTimeout(() => done({ during, afterFrames, after: container.classList.contains("resizing") }), 200);
        }));
      }));
      assert.deepEqual(result, { during: true, afterFrames: true, after: false });
      assert.equal(scales() - before, 1, "one scale for five resize events in one frame");
    } finally {
      await app.close();
    }
  });

  test("zoom asks for the natural size times 75, 100 or 125 percent", async () => {
    const expected = {
      75: [[453, 542], [545, 542], [636, 542]],
      100: [[604, 722], [726, 722], [848, 722]],
      125: [[755, 903], [908, 903], [1060, 903]],
    };
    const app = await openPage(env.browser, env.server, { viewport: { width: 848, height: 722 } });
    try {
      const open = [[], ["center-panel"], ["center-panel", "right-panel"]];
      for (let panels = 0; panels < 3; panels++) {
        await app.page.evaluate((ids) => {
          for (const id of ["center-panel", "right-panel"]) {
            const panel = document.getElementById(id);
            panel.style.transition = "none";
            panel.classList.toggle("collapsed", !ids.includes(id));
          }
        }, open[panels]);
        for (const [index, percent] of [[0, 75], [1, 100], [2, 125]]) {
          await app.page.click("#zoom-selector-toggle");
          await app.page.click("#zoom-selector-menu [data-index='" + index + "']");
          assert.deepEqual((await app.calls("setWindowSize")).slice(-1)[0], expected[percent][panels], percent + "% with " + panels);
          assert.equal(await app.page.textContent("#zoom-selector-toggle"), percent + "%");
        }
      }
      // The page rescales once the zoom has settled.
      await waitForPage(app.page, () => window.zoomInProgress === false, null, "the zoom to settle");
      assert.equal(await app.page.evaluate(() => window.zoomInProgress), false);
    } finally {
      await app.close();
    }
  });
});

describe("timing lines", () => {
  test("lines have the documented form and reach the native side by the delivery rules", async () => {
    // The bridge connects only after the load event here (the module waits for the held
    // import), so an early line is never sent; lines after the connection are sent once.
    const late = await openPage(env.browser, env.server);
    try {
      const lines = await late.timingLines();
      for (const line of lines) assert.match(line, /^WEBVIEW_TIMING: .+ @ \d+\.\dms$/);
      const sent = (await late.calls("logTiming")).map((p) => p[0]);
      const headLine = lines.find((l) => l.includes("Script in HEAD started"));
      const connected = lines.findIndex((l) => l.includes("Native timing bridge connected"));
      const loaded = lines.findIndex((l) => l.includes("Window load complete"));
      const count = (line) => sent.filter((s) => s === line).length;
      if (loaded < connected) {
        assert.equal(count(headLine), 0, "an early line is not sent when the bridge connects after load");
        assert.equal(sent.includes("=== WEBVIEW TIMING SUMMARY ==="), false);
      } else {
        assert.equal(count(headLine), 1);
        assert.equal(count(lines[connected]), 2);
      }
      for (const line of lines.slice(Math.max(connected, loaded) + 1)) assert.equal(count(line), 1, line);
    } finally {
      await late.close();
    }

    // Bridge connected before the load event: the logo is held back so the load event waits.
    let releaseLogo;
    const logoHeld = new Promise((ok) => { releaseLogo = ok; });
    const app = await openPage(env.browser, env.server, { waitForReveal: false });
    try {
      await app.page.route("**/orvel-audio-logo.png", async (route) => { await logoHeld; await route.continue(); });
      await app.page.reload({ waitUntil: "commit" });
      await waitForTimingLine(app.page, "All JS initialization complete");
      await app.page.evaluate(() => window.__logTiming("between connection and load"));
      releaseLogo();
      await waitForTimingLine(app.page, "Window load complete");
      await app.page.evaluate(() => window.__logTiming("after load"));
      await waitForTimingLine(app.page, "Layout stable");
      // The load event's fallback asks for the reveal 400 ms after the load.
      await waitForCalls(app.page, "hideLoadingOverlay", 2);

      const lines = await app.timingLines();
      const sent = (await app.calls("logTiming")).map((p) => p[0]);
      const count = (label) => sent.filter((s) => s.startsWith("WEBVIEW_TIMING: " + label + " @")).length;
      assert.equal(count("Script in HEAD started"), 1, "before the bridge: only with the summary");
      assert.equal(count("between connection and load"), 2, "between connection and load: twice");
      assert.equal(count("after load"), 1, "after the load event: once");
      const summary = sent.indexOf("=== WEBVIEW TIMING SUMMARY ===");
      assert.ok(summary >= 0);
      assert.deepEqual(sent.slice(summary + 1, summary + 1 + lines.indexOf(lines.find((l) => l.includes("Window load complete"))) + 1),
                       lines.slice(0, lines.indexOf(lines.find((l) => l.includes("Window load complete"))) + 1));
      assert.equal(lines.filter((l) => l.includes("First paint (rAF×2)")).length, 1);
      // Both the reveal and the load fallback ask for the reveal.
      assert.equal((await app.calls("hideLoadingOverlay")).length, 2);
    } finally {
      await app.close();
    }
  });
});

describe("touch to click", () => {
  test("a touch that moves 10 pixels still clicks; one that moves 11 does not", async () => {
    const app = await openPage(env.browser, env.server, { hasTouch: true, viewport: { width: 848, height: 722 } });
    try {
      const cases = [[0, 0, true], [10, 0, true], [0, 10, true], [-10, 10, true], [11, 0, false], [0, -11, false]];
      for (const [dx, dy, clicks] of cases) {
        const clicked = await app.page.evaluate(([mx, my]) => {
          const target = document.querySelector(".left-panel");
          let count = 0;
          const onClick = () => count++;
          target.addEventListener("click", onClick);
          const at = (x, y) => new Touch({ identifier: 1, target, pageX: x, pageY: y, clientX: x, clientY: y });
          target.dispatchEvent(new TouchEvent("touchstart", { bubbles: true, cancelable: true, touches: [at(100, 200)], changedTouches: [at(100, 200)] }));
          target.dispatchEvent(new TouchEvent("touchmove", { bubbles: true, cancelable: true, touches: [at(100 + mx, 200 + my)], changedTouches: [at(100 + mx, 200 + my)] }));
          const end = new TouchEvent("touchend", { bubbles: true, cancelable: true, touches: [], changedTouches: [at(100 + mx, 200 + my)] });
          target.dispatchEvent(end);
          target.removeEventListener("click", onClick);
          return [count, end.defaultPrevented];
        }, [dx, dy]);
        assert.deepEqual(clicked, clicks ? [1, true] : [0, false], "moved " + dx + ", " + dy);
      }
    } finally {
      await app.close();
    }
  });
});

describe("browser mode and failures", () => {
  test("opened in an ordinary browser: stubs, no native calls, panels and scale still work", async () => {
    const app = await openPage(env.browser, env.server, { mode: "browser", viewport: { width: 906, height: 1083 } });
    try {
      await waitForRevealScale(app);
      const state = await app.page.evaluate(() => ({
        stubs: typeof window.__browserStubs,
        platform: window.__JUCE__.initialisationData.__juce__platform,
        nativeLog: window.__nativeLogTiming,
        transform: document.querySelector(".plugin-container").style.transform,
      }));
      assert.deepEqual(state, { stubs: "object", platform: ["browser"], nativeLog: null, transform: "scale(1.5)" });
      assert.ok(app.console.includes("[BROWSER MODE] JUCE backend not available - using stubs"));
      assert.ok(app.console.includes("[BROWSER MODE] Using stub functions for testing"));
      await app.page.click("#right-toggle");
      await settled(app.page, "right-panel");
      assert.deepEqual(await naturalSize(app.page), [726, 722]);
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });

  test("a bridge library that fails to load: stubs, and the page still asks for its reveal", async () => {
    const broken = await startServer({ "/js/juce/index.js": null });
    const app = await openPage(env.browser, broken, { waitForReveal: false });
    try {
      await waitForTimingLine(app.page, "Layout stable");
      assert.ok(app.console.includes("[BROWSER MODE] Import failed, using stubs"));
      const lines = await app.timingLines();
      assert.ok(lines.some((l) => l.includes("All JS initialization complete")));
      await app.page.waitForFunction(() => window.__fakeNative.calls.some((c) => c.name === "hideLoadingOverlay"));
      assert.deepEqual((await app.allCalls()).map((c) => c.name).filter((n) => n !== "hideLoadingOverlay"), []);
    } finally {
      await app.close();
      await broken.close();
    }
  });

  test("a failed first sync is logged and the page reveals itself all the same", async () => {
    const app = await openPage(env.browser, env.server, {
      waitForReveal: false,
      initScript: () => {
        let installed;
        Object.defineProperty(window, "requestWindowResize", {
          configurable: true,
          get: () => installed && (async () => { throw new Error("no window"); }),
          set: (fn) => { installed = fn; },
        });
      },
    });
    try {
      await waitForTimingLine(app.page, "Layout stable");
      const lines = await app.timingLines();
      assert.ok(lines.some((l) => /^WEBVIEW_TIMING: requestWindowResize failed: no window @ /.test(l)), lines.join("\n"));
      await app.page.waitForFunction(() => window.__fakeNative.callsOf("hideLoadingOverlay").length > 0);
    } finally {
      await app.close();
    }
  });

  test("a set-up step that throws does not stop the start", async () => {
    const app = await openPage(env.browser, env.server, {
      waitForReveal: false,
      initScript: () => {
        // The zoom menu's container is made to throw when the set-up touches it.
        document.addEventListener("DOMContentLoaded", () => {
          const toggle = document.getElementById("zoom-selector-toggle");
          Object.defineProperty(toggle, "addEventListener", { value: () => { throw new Error("broken"); } });
        });
      },
    });
    try {
      await waitForTimingLine(app.page, "Layout stable");
      const lines = await app.timingLines();
      assert.ok(lines.some((l) => l.includes("All JS initialization complete")));
    } finally {
      await app.close();
    }
  });

  test("a natural size of zero leaves the scale unchanged", async () => {
    const app = await openPage(env.browser, env.server, { viewport: { width: 604, height: 722 } });
    try {
      await waitForRevealScale(app);
      const result = await app.page.evaluate(() => new Promise((done) => {
        const container = document.querySelector(".plugin-container");
        const before = container.style.transform;
        container.style.display = "none";
        // The next resize measures again (the panels change the cache) and finds nothing laid out.
        document.getElementById("center-toggle").click();
        document.getElementById("center-toggle").click();
        window.dispatchEvent(new Event("resize"));
        requestAnimationFrame(() => requestAnimationFrame(() => {
          const after = container.style.transform;
          container.style.display = "";
          done({ before, after });
        }));
      }));
      assert.equal(result.after, result.before);
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });
});

describe("sizes", () => {
  // Controls drawn at a fixed size, in the page's unscaled pixels; null where only one side is fixed.
  const FIXED = [
    ["#bypass-btn", 120, 40],
    ["#input-trim-knob", 48, 48], ["#output-trim-knob", 48, 48],
    ["#preset-selector-toggle", 146, null], ["#oversampling-selector-toggle", 56, null], ["#zoom-selector-toggle", 75, null],
    ["#save-preset-btn", null, 30], ["#load-preset-btn", null, 30], [".toolbar-logo", null, 54],
    ["#bass-knob", 70, 70], ["#middle-knob", 70, 70], ["#treble-knob", 70, 70],
    ["#presence-knob", 70, 70], ["#preamp-knob", 80, 80], ["#master-knob", 70, 70],
    ["#autogain-toggle", 60, 30], ["#autogain-status-led", 10, 10], ["#spectrum-strip", null, 80],
    ["#center-toggle", 30, 30], ["#right-toggle", 30, 30], ["#center-panel .led-display", 72, 29],
    ["#guitar-signal", 38, 38], ["#node-1", 42, 42], ["#node-10", 42, 42], ["#speaker-out", 42, 42],
  ];

  const measure = (page) => page.evaluate((table) => {
    const scale = new DOMMatrix(getComputedStyle(document.querySelector(".plugin-container")).transform).a;
    return table.map(([selector]) => {
      const element = document.querySelector(selector);
      if (!element) return [selector, null];
      const rect = element.getBoundingClientRect();
      return [selector, [rect.width / scale, rect.height / scale]];
    });
  }, FIXED);

  test("fixed-size controls keep their sizes with the panels collapsed and open", async () => {
    const app = await openPage(env.browser, env.server, { viewport: { width: 604, height: 722 } });
    try {
      const check = (measured, when) => measured.forEach(([selector, size], i) => {
        const [, width, height] = FIXED[i];
        assert.ok(size, selector + " is on the page");
        if (width !== null) assert.ok(Math.abs(size[0] - width) < 0.5, `${selector} ${when}: ${size[0]} wide, not ${width}`);
        if (height !== null) assert.ok(Math.abs(size[1] - height) < 0.5, `${selector} ${when}: ${size[1]} high, not ${height}`);
      });
      check(await measure(app.page), "at start");

      await openBothPanels(app.page);
      check(await measure(app.page), "with both panels open");
      assert.deepEqual(await naturalSize(app.page), [848, 722]);
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });
});

describe("look", () => {
  const isFaceplateGold = ([r, g, b]) => r >= 170 && g >= 120 && g <= 215 && b <= 110 && r - b >= 100;
  const isChrome = ([r, g, b]) => Math.max(r, g, b) - Math.min(r, g, b) <= 14 && r >= 130 && r <= 215;
  const isPageDark = ([r, g, b]) => [r, g, b].every((c) => c >= 18 && c <= 40);
  const isLitRed = ([r, g, b]) => r >= 110 && r <= 175 && g <= 40 && b <= 40;

  async function shoot(page, name) {
    const png = await page.screenshot();
    writeFileSync(artefactPath(name), png);
    return decodePng(png);
  }

  test("the amplifier front at start and with both panels open (screenshots kept as artefacts)", async () => {
    const app = await openPage(env.browser, env.server, { viewport: { width: 604, height: 722 } });
    try {
      await waitForRevealScale(app);
      await waitForTransitions(app.page);
      const start = await shoot(app.page, "page-start.png");
      const points = {
        "page background (toolbar)": [[180, 6], isPageDark],
        "page background (collapsed circuit panel)": [[440, 600], isPageDark],
        "faceplate gold (upper left)": [[70, 90], isFaceplateGold],
        "faceplate gold (lower right)": [[410, 640], isFaceplateGold],
        "patchbay chrome (collapsed)": [[500, 600], isChrome],
        "POWER lit": [[212, 113], isLitRed],
      };
      for (const [what, [[x, y], check]] of Object.entries(points))
        assert.ok(check(start.at(x, y)), what + " at " + x + "," + y + " is rgb(" + start.at(x, y) + ")");

      await openBothPanels(app.page);
      await waitForTransitions(app.page);
      const open = await shoot(app.page, "page-both-panels.png");
      const openPoints = {
        "circuit panel background": [[440, 640], isPageDark],
        "patchbay chrome (upper left)": [[620, 200], isChrome],
        "patchbay chrome (lower right)": [[770, 700], isChrome],
        "faceplate gold": [[240, 500], isFaceplateGold],
      };
      for (const [what, [[x, y], check]] of Object.entries(openPoints))
        assert.ok(check(open.at(x, y)), what + " at " + x + "," + y + " is rgb(" + open.at(x, y) + ")");
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });
});
