// The page's frame: markup state, natural sizes, window-size sync, panels, scale-to-fit,
// zoom, timing lines, touch-to-click, browser mode and the start's failure paths.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { startServer, launchBrowser, openPage, frames, waitForTimingLine } from "./harness.mjs";

let server;
let browser;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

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
  return panel.offsetWidth === expected;
}, panelId, { timeout: 5000 });

describe("markup", () => {
  test("opens with both panels collapsed and every menu at its first item", async () => {
    const app = await openPage(browser, server);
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
    const app = await openPage(browser, server);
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
    const app = await openPage(browser, server);
    try {
      await app.page.waitForTimeout(300);
      assert.deepEqual(await app.calls("requestWindowResize"), [[604, 722, 0]]);
    } finally {
      await app.close();
    }
  });

  test("expanding sends the wider size before the panel moves; the second panel adds 122 more", async () => {
    const app = await openPage(browser, server);
    try {
      await app.page.waitForTimeout(100);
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
    const app = await openPage(browser, server);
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
      for (let i = 0; i < sent.length; i++) {
        assert.ok(sent[i][0] < 726 && sent[i][0] >= 604, "sent " + sent[i]);
        if (i > 0) assert.ok(sent[i][0] < sent[i - 1][0], "shrinks monotonically");
      }
    } finally {
      await app.close();
    }
  });

  test("expanding before any size was sent starts from 604 by 722", async () => {
    // The click lands right after the module's set-up, before the observer's first notification
    // and before the start's 10 ms timer.
    const app = await openPage(browser, server, {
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
