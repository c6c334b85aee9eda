// The patchbay: cable shapes against values worked out by hand, the routing and input calls a
// drag and a click send, the 20-pixel zone near jacks, drops that make no cable, drags at other
// scales and after the panels moved, the redraw from the processor's routing and its bad
// replies, and what a cable drag costs.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { sharedBrowser, openPage, frames, waitForPage, waitForCalls, waitForTransitions } from "./harness.mjs";
import { installLayoutProbe } from "./layout-probe.mjs";

const env = sharedBrowser();

/** Opens the page (scale 0.8, room for both panels) with the patchbay expanded. */
async function withPatchbay(body, { viewport = { width: 680, height: 578 }, fake = {} } = {}) {
  const app = await openPage(env.browser, env.server, { viewport, fake });
  try {
    await app.page.waitForFunction(() => (window.__timingLog || []).some((l) => l.includes("All JS initialization complete")));
    await expand(app.page, "right-toggle", "right-panel");
    await body(app);
    assert.deepEqual(app.errors, [], "no script error in the page");
  } finally {
    await app.close();
  }
}

async function expand(page, toggleId, panelId) {
  await page.click("#" + toggleId);
  await page.waitForFunction((id) => document.getElementById(id).offsetWidth === 182, panelId);
  // The jacks show once the panel's content has faded in.
  await waitForTransitions(page, "#" + panelId);
}

/** A point of the panel's own unscaled pixels on the screen. */
const screenPoint = (page, x, y) => page.evaluate(([px, py]) => {
  const panel = document.getElementById("right-panel");
  const r = panel.getBoundingClientRect();
  const scale = r.width / panel.clientWidth;
  return { x: r.left + px * scale, y: r.top + py * scale };
}, [x, y]);

async function jackCentre(page, id) {
  const box = await page.locator("#" + id).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

async function dragFromTo(page, from, to, steps = 12) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps });
  await page.mouse.up();
}

const dragJacks = async (page, fromId, toId) => dragFromTo(page, await jackCentre(page, fromId), await jackCentre(page, toId));

const clickPanel = async (page, x, y) => {
  const p = await screenPoint(page, x, y);
  await page.mouse.click(p.x, p.y);
};

const numbers = (text) => (text.match(/-?\d+(?:\.\d+)?(?:e-?\d+)?/g) || []).map(Number);

/** Every cable on the panel: its jacks, path numbers and arrow numbers (x, y, angle). */
const cables = (page) => page.evaluate(() => Array.from(document.querySelectorAll(".cables-svg > g")).map((g) => ({
  source: g.dataset.source,
  target: g.dataset.target,
  groupClass: g.getAttribute("class"),
  pathClass: g.querySelector("path").getAttribute("class"),
  d: g.querySelector("path").getAttribute("d"),
  arrow: g.querySelector(".cable-arrow-custom").getAttribute("transform"),
})));

function assertClose(actual, expected, what) {
  assert.equal(actual.length, expected.length, what + ": " + actual.join(" "));
  actual.forEach((value, i) => assert.ok(Math.abs(value - expected[i]) < 0.01, `${what}: ${actual.join(" ")} vs ${expected.join(" ")}`));
}

const callsOf = (app, name) => app.calls(name);
const clearCalls = (app) => app.page.evaluate(() => { window.__fakeNative.calls.length = 0; });
/** Time for a call or a cable that must not come: there is no sign of it to wait for. */
const pause = (page, ms = 60) => page.waitForTimeout(ms);

describe("cable shapes", () => {
  // Jack centres in panel pixels: node-1 (58, 150), node-2 (128, 150), node-3 (58, 215),
  // node-4 (128, 215), node-6 (128, 280), node-9 (58, 410).
  const cases = [
    // Vertical, down: bulges right by 36 + 0.12 * 260; arrow at the curve's middle.
    ["node-1", "node-9", [58, 150, 125.2, 280, 58, 410], [91.6, 280, 90]],
    // Vertical, up: bulges left.
    ["node-9", "node-1", [58, 410, -9.2, 280, 58, 150], [24.4, 280, -90]],
    // Horizontal, right: arches 36 above the jacks.
    ["node-1", "node-2", [58, 150, 75.5, 114, 110.5, 114, 128, 150], [93, 123, 0]],
    // Horizontal, left: sags 36 below them.
    ["node-2", "node-1", [128, 150, 110.5, 186, 75.5, 186, 58, 150], [93, 177, 180]],
    // Diagonal, down and right: both rules at 40 %, arrow a quarter along.
    ["node-3", "node-6", [58, 215, 93.02, 233.1, 128.02, 233.1, 128, 280], [83.7144, 226.1969, 21.7766]],
    // Diagonal, up and left.
    ["node-6", "node-3", [128, 280, 92.98, 261.9, 57.98, 261.9, 58, 215], [102.2856, 268.8031, -158.2234]],
  ];

  test("vertical, horizontal and diagonal cables with their arrows", async () => {
    await withPatchbay(async (app) => {
      for (const [from, to, path, arrow] of cases) {
        await dragJacks(app.page, from, to);
        const drawn = (await cables(app.page)).at(-1);
        assert.equal(drawn.source, from);
        assert.equal(drawn.target, to);
        assertClose(numbers(drawn.d), path, from + " -> " + to);
        const [ax, ay, angle] = numbers(drawn.arrow);
        assertClose([ax, ay], arrow.slice(0, 2), from + " -> " + to + " arrow");
        const turn = ((angle - arrow[2]) % 360 + 540) % 360 - 180;
        assert.ok(Math.abs(turn) < 0.01, `${from} -> ${to} arrow angle ${angle} vs ${arrow[2]}`);
        assert.equal(drawn.pathClass, "cable user-cable connected input-cable");
        assert.equal(drawn.groupClass, "cable user-cable connected input-cable-group");
        // Undo it so the next drag is not refused as a duplicate of a reverse pair.
        await app.page.evaluate(() => { for (const g of [...window._userCables]) g.remove(); window._userCables.length = 0; });
      }
    });
  });

  test("a node patched to itself is redrawn as a small loop from the routing", async () => {
    await withPatchbay(async (app) => {
      await app.page.evaluate(() => { window.__fakeNative.routing = [[3, 3]]; });
      await app.page.evaluate(() => window.syncPatchbayFromRouting(true));
      const [loop] = await cables(app.page);
      assert.equal(loop.source, "node-4");
      assert.equal(loop.target, "node-4");
      assert.equal(loop.groupClass, "cable user-cable connected preset-cable-group");
      assertClose(numbers(loop.d), [128, 215, 142.4, 221, 142.4, 221, 128, 215], "loop");
      assertClose(numbers(loop.arrow), [136.1, 218.375, 22.6199], "loop arrow");
    });
  });
});

describe("routing calls", () => {
  test("a drag from node 3 to node 5 plugs (2, 4) and a click on the cable's middle unplugs it", async () => {
    await withPatchbay(async (app) => {
      await dragJacks(app.page, "node-3", "node-5");
      await waitForCalls(app.page, "setRouting", 1);
      assert.deepEqual(await callsOf(app, "setRouting"), [[2, 4, true]]);
      assert.equal(await app.page.evaluate(() => window._userCables.length), 1);

      // The middle of the vertical cable (58, 215) -> (58, 280): its arrow at (79.9, 247.5).
      await clickPanel(app.page, 79.9, 247.5);
      await waitForCalls(app.page, "setRouting", 2);
      assert.deepEqual(await callsOf(app, "setRouting"), [[2, 4, true], [2, 4, false]]);
      assert.deepEqual(await cables(app.page), []);
      assert.equal(await app.page.evaluate(() => window._userCables.length), 0);
    });
  });

  test("guitar cables choose the input: LOW sends 2, CABINET 11 and replaces it, removing sends 0", async () => {
    await withPatchbay(async (app) => {
      await dragJacks(app.page, "guitar-signal", "node-2");
      await waitForCalls(app.page, "setInputDest", 1);
      assert.deepEqual(await callsOf(app, "setInputDest"), [[2]]);
      assert.equal((await cables(app.page))[0].pathClass, "cable user-cable connected guitar-cable");

      await dragJacks(app.page, "guitar-signal", "speaker-out");
      await waitForCalls(app.page, "setInputDest", 2);
      assert.deepEqual(await callsOf(app, "setInputDest"), [[2], [11]]);
      const drawn = await cables(app.page);
      assert.deepEqual(drawn.map((c) => c.target), ["speaker-out"], "the input enters at one place: one guitar cable");

      // GUITAR (91, 89) -> CABINET (93, 466) bulges right; its arrow sits at (132.12, 277.5).
      await clickPanel(app.page, 132.12, 277.5);
      await waitForCalls(app.page, "setInputDest", 3);
      assert.deepEqual(await callsOf(app, "setInputDest"), [[2], [11], [0]]);
      assert.deepEqual(await cables(app.page), []);
      assert.deepEqual(await callsOf(app, "setRouting"), []);
    });
  });

  test("a click within 20 pixels of a jack keeps the cable, and a press there starts a new drag from the jack", async () => {
    await withPatchbay(async (app) => {
      await dragJacks(app.page, "node-1", "node-9");
      await waitForCalls(app.page, "setRouting", 1);
      await clearCalls(app);

      // On the cable, 17.4 pixels from node-1's centre (the curve at t = 0.06).
      await clickPanel(app.page, 65.6, 165.6);
      await pause(app.page);
      assert.equal((await cables(app.page)).length, 1, "the cable stays");
      assert.deepEqual(await callsOf(app, "setRouting"), []);

      const near = await screenPoint(app.page, 65.6, 165.6);
      await dragFromTo(app.page, near, await jackCentre(app.page, "node-2"));
      await waitForCalls(app.page, "setRouting", 1);
      assert.deepEqual(await callsOf(app, "setRouting"), [[0, 1, true]]);
      assert.deepEqual((await cables(app.page)).map((c) => [c.source, c.target]), [["node-1", "node-9"], ["node-1", "node-2"]]);
    });
  });

  test("drops that make no cable: empty panel, the same jack, the GUITAR jack, a second cable for a pair", async () => {
    await withPatchbay(async (app) => {
      const node3 = await jackCentre(app.page, "node-3");
      await dragFromTo(app.page, node3, await screenPoint(app.page, 150, 40));
      // The pulse lasts 200 ms, which a busy browser can let pass before it is asked: watch for it.
      await app.page.evaluate(() => {
        const jack = document.getElementById("node-3");
        window.__pulsed = false;
        new MutationObserver(() => { if (jack.classList.contains("jack-pulse")) window.__pulsed = true; })
          .observe(jack, { attributes: true, attributeFilter: ["class"] });
      });
      await dragFromTo(app.page, node3, { x: node3.x + 3, y: node3.y + 2 });
      assert.ok(await app.page.evaluate(() => window.__pulsed), "the jack pulses as clicked");
      await dragJacks(app.page, "node-3", "guitar-signal");
      await pause(app.page);
      assert.deepEqual(await cables(app.page), []);
      assert.deepEqual([...await callsOf(app, "setRouting"), ...await callsOf(app, "setInputDest")], []);
      assert.equal(await app.page.evaluate(() => document.querySelectorAll(".cables-svg .dragging, .drag-source, .drag-target").length), 0,
        "no drag line or drag marks left");

      await dragJacks(app.page, "node-3", "node-6");
      await dragJacks(app.page, "node-3", "node-6");
      await pause(app.page);
      assert.deepEqual(await callsOf(app, "setRouting"), [[2, 5, true]]);
      assert.equal((await cables(app.page)).length, 1);
    });
  });
});

describe("drags at other scales and after the panels moved", () => {
  /** Drags node-3 to node-6 and checks the drag line under the pointer and the cable's ends. */
  async function dragLandsOnJacks(app) {
    const from = await jackCentre(app.page, "node-3");
    const to = await jackCentre(app.page, "node-6");
    await app.page.mouse.move(from.x, from.y);
    await app.page.mouse.down();
    await app.page.evaluate(() => document.addEventListener("mousemove", (e) => { window.__lastPointer = [e.clientX, e.clientY]; }));
    await app.page.mouse.move((from.x + to.x) / 2 + 7, (from.y + to.y) / 2 - 5, { steps: 6 });
    await frames(app.page, 2);
    // Where the pointer is, as the page saw it, in panel pixels.
    const line = await app.page.evaluate(() => {
      const [x, y] = window.__lastPointer;
      const panel = document.getElementById("right-panel");
      const r = panel.getBoundingClientRect();
      const scale = r.width / panel.clientWidth;
      const d = document.querySelector(".cables-svg .dragging").getAttribute("d");
      return { d, pointer: [(x - r.left) / scale, (y - r.top) / scale] };
    });
    const lineNumbers = numbers(line.d);
    assertClose(lineNumbers.slice(0, 2), [58, 215], "drag line start");
    assertClose(lineNumbers.slice(2), line.pointer, "drag line end under the pointer");
    await app.page.mouse.move(to.x, to.y, { steps: 4 });
    await app.page.mouse.up();
    await waitForPage(app.page, () => document.querySelector('.cables-svg > g[data-source="node-3"][data-target="node-6"]'), null,
      "the cable from node-3 to node-6");
    const drawn = (await cables(app.page)).at(-1);
    const ends = numbers(drawn.d);
    assertClose([ends[0], ends[1], ends.at(-2), ends.at(-1)], [58, 215, 128, 280], "cable ends on the jack centres");
  }

  test("at the start scale of 0.8", async () => {
    await withPatchbay(async (app) => {
      await dragLandsOnJacks(app);
      assert.deepEqual(await callsOf(app, "setRouting"), [[2, 5, true]]);
    });
  });

  test("at zoom 125 %", async () => {
    await withPatchbay(async (app) => {
      await app.page.click("#zoom-selector-toggle");
      await app.page.click('#zoom-selector-menu .custom-dropdown-item:text-is("125%")');
      const [[width, height]] = await callsOf(app, "setWindowSize");
      assert.deepEqual([width, height], [908, 903]);
      // The native window takes the size the page asked for.
      await app.page.setViewportSize({ width, height });
      await waitForPage(app.page, () => {
        const container = document.querySelector(".plugin-container");
        return Math.abs(new DOMMatrix(getComputedStyle(container).transform).a - 1.25) < 0.002 && container.getAnimations().length === 0;
      }, null, "the page's scale of 1.25, at rest");
      assert.ok(Math.abs(await app.page.evaluate(() => new DOMMatrix(getComputedStyle(document.querySelector(".plugin-container")).transform).a) - 1.25) < 0.002);
      await dragLandsOnJacks(app);
      assert.deepEqual(await callsOf(app, "setRouting"), [[2, 5, true]]);
    }, { viewport: { width: 680, height: 578 } });
  });

  test("after the circuit panel opened and moved the patchbay, cables redrawn from the routing sit on their jacks", async () => {
    await withPatchbay(async (app) => {
      await expand(app.page, "center-toggle", "center-panel");
      await app.page.evaluate(() => { window.__fakeNative.routing = [[2, 5], [9, 0]]; });
      await app.page.evaluate(() => window.syncPatchbayFromRouting(true));
      const drawn = await cables(app.page);
      assert.deepEqual(drawn.map((c) => [c.source, c.target]), [["node-3", "node-6"], ["node-10", "node-1"]]);
      const ends = drawn.map((c) => numbers(c.d)).map((n) => [n[0], n[1], n.at(-2), n.at(-1)]);
      assertClose(ends[0], [58, 215, 128, 280], "node-3 -> node-6");
      assertClose(ends[1], [128, 410, 58, 150], "node-10 -> node-1");
      await app.page.evaluate(() => { for (const g of [...window._userCables]) g.remove(); window._userCables.length = 0; });
      await dragLandsOnJacks(app);
    });
  });
});

describe("redraw from the processor", () => {
  test("a redraw replaces the cables, keeps the preset guitar cable and skips indices without a jack", async () => {
    await withPatchbay(async (app) => {
      await dragJacks(app.page, "node-3", "node-6");
      await app.page.evaluate(() => window.drawGuitarInputCable(1));
      await app.page.evaluate(() => {
        window.__fakeNative.answers.getRoutingState = () => '[[2,5],[11,3],[-1,0],["a",1],[4],[9,9],[10,0]]';
      });
      await app.page.evaluate(() => window.syncPatchbayFromRouting(true));
      const drawn = await cables(app.page);
      assert.deepEqual(drawn.map((c) => [c.source, c.target, c.pathClass]), [
        ["guitar-signal", "node-1", "cable user-cable connected input-cable"],
        ["node-3", "node-6", "cable user-cable connected preset-cable"],
        ["node-10", "node-10", "cable user-cable connected preset-cable"],
        ["speaker-out", "node-1", "cable user-cable connected preset-cable"],
      ]);
      assert.equal(await app.page.evaluate(() => window._userCables.length), 4);
      assert.ok(app.console.some((l) => l.startsWith("[PATCHBAY] Invalid node index:")));

      // A click on the preset guitar cable puts the input back to normal.
      await app.page.evaluate(() => { window.__fakeNative.calls.length = 0; });
      const guitarToHigh = numbers(drawn[0].arrow);
      await clickPanel(app.page, guitarToHigh[0], guitarToHigh[1]);
      await waitForCalls(app.page, "setInputDest", 1);
      assert.deepEqual(await callsOf(app, "setInputDest"), [[0]]);
      assert.equal(await app.page.evaluate(() => window.PresetVisuals ? window.PresetVisuals.guitarInputCable : null), null);
    });
  });

  test("replies that are not a list of pairs change nothing and leave nothing half drawn", async () => {
    await withPatchbay(async (app) => {
      await dragJacks(app.page, "node-3", "node-6");
      for (const reply of ["not json", "{}", "", "null"]) {
        await app.page.evaluate((r) => { window.__fakeNative.answers.getRoutingState = () => r; }, reply);
        await app.page.evaluate(() => window.syncPatchbayFromRouting(true));
        const drawn = await cables(app.page);
        assert.deepEqual(drawn.map((c) => [c.source, c.target]), [["node-3", "node-6"]], JSON.stringify(reply));
      }
      assert.ok(app.console.filter((l) => l.startsWith("[PATCHBAY] syncPatchbayFromRouting error:")).length >= 4);
    });
  });

  test("the guitar cable of a preset: none for 0 and 11, HIGH for 1", async () => {
    await withPatchbay(async (app) => {
      for (const [dest, target] of [[0, null], [11, null], [1, "node-1"], [7, "node-7"], ["junk", null]]) {
        await app.page.evaluate((d) => window.drawGuitarInputCable(d), dest);
        const drawn = await cables(app.page);
        assert.deepEqual(drawn.map((c) => c.target), target ? [target] : [], String(dest));
      }
    });
  });
});

describe("speed", () => {
  test("a cable drag redraws one path per frame and queries no layout", async () => {
    await withPatchbay(async (app) => {
      const from = await jackCentre(app.page, "node-1");
      await app.page.mouse.move(from.x, from.y);
      await app.page.mouse.down();
      await app.page.evaluate(() => {
        const line = document.querySelector(".cables-svg .dragging");
        window.__dragStats = { redraws: 0, frames: 0, running: true };
        new MutationObserver((list) => { window.__dragStats.redraws += list.length; }).observe(line, { attributes: true, attributeFilter: ["d"] });
        const tick = () => { if (!window.__dragStats.running) return; window.__dragStats.frames++; requestAnimationFrame(tick); };
        requestAnimationFrame(tick);
      });
      await installLayoutProbe(app.page);
      const cdp = await app.context.newCDPSession(app.page);
      await cdp.send("Performance.enable");
      const metric = async (name) => (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === name).value;
      const layoutsBefore = await metric("LayoutCount");

      for (let i = 1; i <= 60; i++) await app.page.mouse.move(from.x + i, from.y + 2 * i);
      await frames(app.page, 2);

      const layouts = (await metric("LayoutCount")) - layoutsBefore;
      const queries = await app.page.evaluate(() => window.__layoutProbe.stop());
      const stats = await app.page.evaluate(() => { window.__dragStats.running = false; return window.__dragStats; });
      await app.page.mouse.up();
      console.log(`# cable drag: 60 moves, ${stats.redraws} path redraws in ${stats.frames} frames, ${queries} layout queries from script, ${layouts} layouts`);
      assert.equal(queries, 0);
      assert.ok(stats.redraws >= 1 && stats.redraws <= stats.frames, `${stats.redraws} redraws in ${stats.frames} frames`);
      assert.ok(layouts <= stats.frames + 1, `${layouts} layouts in ${stats.frames} frames`);
    });
  });
});
