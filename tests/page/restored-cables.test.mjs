// The cables the processor was restored with: drawn once at start from "getRoutingState" and
// the input destination the editor hands over, never sent back, and on their jacks whenever the
// player opens the patchbay, at any zoom and window size. Bad replies draw only what is valid.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { sharedBrowser, openPage, waitForTimingLine, waitUntil, WAIT_MS } from "./harness.mjs";

const env = sharedBrowser();

const RESTORED = { routing: [[2, 5], [9, 1]], inputDest: 3 };

async function withStartedPage(fake, body, { viewport = { width: 483, height: 578 } } = {}) {
  const app = await openPage(env.browser, env.server, { viewport, fake });
  try {
    await waitForTimingLine(app.page, "All JS initialization complete");
    await body(app);
    assert.deepEqual(app.errors, [], "no script error in the page");
  } finally {
    await app.close();
  }
}

/** Every cable group: its jacks, the class of its path and the two end points of its path. */
const cables = (page) => page.evaluate(() => Array.from(document.querySelectorAll(".cables-svg > g"), (g) => {
  const numbers = (g.querySelector("path").getAttribute("d").match(/-?\d+(?:\.\d+)?(?:e-?\d+)?/g) || []).map(Number);
  return {
    jacks: g.dataset.source + ">" + g.dataset.target,
    pathClass: g.querySelector("path").getAttribute("class"),
    ends: [numbers[0], numbers[1], numbers.at(-2), numbers.at(-1)],
    hasArrow: g.querySelector(".cable-arrow-custom") !== null,
  };
}));

const cableCount = (page) => page.evaluate(() => document.querySelectorAll(".cables-svg > g").length);

async function waitForCables(page, count) {
  await page.waitForFunction((n) => document.querySelectorAll(".cables-svg > g").length === n
    && window._userCables.length === n, count, { timeout: WAIT_MS });
}

/** Where each jack's centre is now, in the panel's unscaled pixels (the cable layer's coordinates). */
const jackCentres = (page) => page.evaluate(() => {
  const panel = document.getElementById("right-panel");
  const r = panel.getBoundingClientRect();
  const scaleX = r.width / panel.clientWidth;
  const scaleY = r.height / panel.clientHeight;
  return Object.fromEntries(Array.from(document.querySelectorAll("#right-panel .phone-jack"), (jack) => {
    const j = jack.getBoundingClientRect();
    return [jack.id, [(j.left + j.width / 2 - r.left) / scaleX, (j.top + j.height / 2 - r.top) / scaleY]];
  }));
});

async function assertCablesOnJacks(page, what) {
  const centres = await jackCentres(page);
  for (const cable of await cables(page)) {
    const [source, target] = cable.jacks.split(">");
    const expected = [...centres[source], ...centres[target]];
    cable.ends.forEach((value, i) => assert.ok(Math.abs(value - expected[i]) < 0.5,
      `${what}: ${cable.jacks} ends at ${cable.ends.join(", ")}, jacks at ${expected.map((v) => v.toFixed(1)).join(", ")}`));
  }
}

const pageScale = (page) => page.evaluate(() =>
  new DOMMatrix(getComputedStyle(document.querySelector(".plugin-container")).transform).a);

async function waitForScale(page, scale) {
  await page.waitForFunction((s) => Math.abs(new DOMMatrix(getComputedStyle(document.querySelector(".plugin-container")).transform).a - s) < 0.002
    && !window.zoomInProgress, scale, { timeout: WAIT_MS });
}

/** Opens the patchbay and gives the window the size the page then asks for, as the editor does. */
async function expandPatchbay(app) {
  await app.page.click("#right-toggle");
  await app.page.waitForFunction(() => {
    const panel = document.getElementById("right-panel");
    return panel.offsetWidth === 182 && getComputedStyle(panel.querySelector("#node-3")).visibility === "visible";
  }, null, { timeout: WAIT_MS });
  const size = await app.page.evaluate(() => window.__fakeNative.window);
  await app.page.setViewportSize(size);
}

const EXPECTED_START = [
  { jacks: "node-3>node-6", pathClass: "cable user-cable connected preset-cable", hasArrow: true },
  { jacks: "node-10>node-2", pathClass: "cable user-cable connected preset-cable", hasArrow: true },
  { jacks: "guitar-signal>node-3", pathClass: "cable user-cable connected input-cable", hasArrow: true },
];

describe("restored cables at start", () => {
  for (const zoom of ["75%", "125%"]) {
    test(`are drawn once, send nothing back, and sit on their jacks when the patchbay opens at ${zoom}`, async () => {
      await withStartedPage(RESTORED, async (app) => {
        await waitForCables(app.page, 3);
        const drawn = (await cables(app.page)).map(({ jacks, pathClass, hasArrow }) => ({ jacks, pathClass, hasArrow }));
        assert.deepEqual(drawn, EXPECTED_START);
        assert.equal(await app.page.evaluate(() => document.getElementById("right-panel").classList.contains("collapsed")), true,
          "the patchbay stays collapsed");

        if (zoom === "125%") {
          await app.page.click("#zoom-selector-toggle");
          await app.page.click('#zoom-selector-menu .custom-dropdown-item:text-is("125%")');
          const [[width, height]] = await app.calls("setWindowSize");
          await app.page.setViewportSize({ width, height });
          await waitForScale(app.page, 1.25);
        }
        const scale = await pageScale(app.page);
        await expandPatchbay(app);
        await waitForScale(app.page, scale);
        await assertCablesOnJacks(app.page, "expanded at " + zoom);

        // A window resize rescales the page; the cables keep to their jacks.
        await app.page.setViewportSize({ width: 1000, height: 650 });
        await app.page.waitForFunction((s) => Math.abs(new DOMMatrix(getComputedStyle(document.querySelector(".plugin-container")).transform).a - s) > 0.01,
          scale, { timeout: WAIT_MS });
        await assertCablesOnJacks(app.page, "after a window resize at " + zoom);

        assert.equal((await app.calls("getRoutingState")).length, 1, "asked once");
        assert.deepEqual(await app.calls("setRouting"), [], "drawing sends no routing");
        assert.deepEqual(await app.calls("setInputDest"), [], "drawing sends no input destination");
      });
    });
  }

  test("drawn while the page is still scaling to a window restored at 125 %, they sit on their jacks", async () => {
    await withStartedPage({ ...RESTORED, window: { width: 755, height: 903 } }, async (app) => {
      await waitForCables(app.page, 3);
      await waitForScale(app.page, 1.25);
      await expandPatchbay(app);
      await waitForScale(app.page, 1.25);
      await assertCablesOnJacks(app.page, "started at 125 %");
    }, { viewport: { width: 755, height: 903 } });
  });

  test("a restored cable comes out with a click like any other", async () => {
    await withStartedPage(RESTORED, async (app) => {
      await waitForCables(app.page, 3);
      await expandPatchbay(app);
      // The middle of the vertical-ish cable 3 -> 6 lies well away from both jacks.
      const arrow = await app.page.locator('.cables-svg > g[data-source="node-3"] .cable-arrow-custom').boundingBox();
      await app.page.mouse.click(arrow.x + arrow.width / 2, arrow.y + arrow.height / 2);
      await app.page.waitForFunction(() => window.__fakeNative.callsOf("setRouting").length === 1, null, { timeout: WAIT_MS });
      assert.deepEqual(await app.calls("setRouting"), [[2, 5, false]]);
      assert.equal(await cableCount(app.page), 2);
    });
  });

  const BAD = [
    { what: "a reply that is not JSON", fake: { routingReply: "not json", inputDest: 0 }, cables: [],
      console: "[PATCHBAY] syncPatchbayFromRouting error:" },
    { what: "out-of-range pairs", fake: { routingReply: "[[2,5],[11,3],[-1,0],[4],[\"a\",1]]", inputDest: 0 },
      cables: ["node-3>node-6"], console: "[PATCHBAY] Invalid node index:" },
    { what: "an input destination outside 0..11", fake: { routing: [[2, 5]], inputDest: 15 }, cables: ["node-3>node-6"] },
    { what: "the cabinet input destination, which draws no guitar cable", fake: { routing: [], inputDest: 11 }, cables: [] },
    { what: "nothing restored", fake: {}, cables: [] },
  ];
  for (const bad of BAD) {
    test(`${bad.what}: draws what is valid and nothing else, without an error`, async () => {
      await withStartedPage(bad.fake, async (app) => {
        // The start has asked for the routing and the editor has been asked for the reveal.
        await app.page.waitForFunction(() => window.__fakeNative.callsOf("getRoutingState").length === 1
          && window.__fakeNative.callsOf("hideLoadingOverlay").length >= 1, null, { timeout: WAIT_MS });
        if (bad.console) await waitUntil(() => app.console.some((l) => l.startsWith(bad.console)), "the line " + bad.console);
        await waitForCables(app.page, bad.cables.length);
        // Long enough for any further drawing to have happened.
        await app.page.waitForTimeout(300);
        assert.deepEqual((await cables(app.page)).map((c) => c.jacks), bad.cables);
        assert.deepEqual(await app.calls("setRouting"), []);
        assert.deepEqual(await app.calls("setInputDest"), []);
      });
    });
  }

  test("in browser mode nothing is asked and nothing drawn", async () => {
    const app = await openPage(env.browser, env.server, { mode: "browser" });
    try {
      await waitForTimingLine(app.page, "All JS initialization complete");
      await app.page.waitForTimeout(300);
      assert.equal(await cableCount(app.page), 0);
      assert.deepEqual(app.console.filter((l) => l.startsWith("[PATCHBAY]")), []);
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });
});
