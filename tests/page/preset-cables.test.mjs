// What the patchbay shows after a preset load: the cables redrawn from the processor's
// routing and the guitar cable from the load's hints, one preset at a time.
import { test } from "node:test";
import assert from "node:assert/strict";
import { sharedBrowser, waitForPage } from "./harness.mjs";
import { menu, toggleText } from "./preset-menu.mjs";

const env = sharedBrowser();


// Cells of the factory presets the redraw tests load, as [source, destination] node indices.
const ROUTING = { 4: [[8, 4]], 5: [[2, 5], [4, 7]], 6: [[8, 0]] };

const { withPage } = env;


/** The cables on the patchbay as "source>target" jack ids, sorted. */
function cables(page) {
  return page.evaluate(() => Array.from(document.querySelectorAll(".cables-svg g"),
    (g) => g.dataset.source + ">" + g.dataset.target).sort());
}

/** Makes the fake editor apply factory presets' routing as "loadPreset" does. */
function loadPresetsChangeRouting(page, routing, inputDests = {}) {
  return page.evaluate(([table, dests]) => {
    const fake = window.__fakeNative;
    fake.answers.loadPreset = (p) => {
      if (p.length < 1) return "{}";
      fake.routing = (table[p[0] | 0] || []).map((pair) => pair.slice());
      return JSON.stringify({ expandCircuitPanel: false, expandPatchbayPanel: false, inputDest: dests[p[0] | 0] || 0 });
    };
  }, [routing, inputDests]);
}

async function pick(page, index) {
  await page.click("#preset-selector-toggle");
  await page.click(`#preset-selector-menu .custom-dropdown-item[data-index="${index}"]`);
}

/**
 * Counts the cable redraws that preset loads start in the page and those that have ended
 * (drawn, or given up for a later one). `settled(count)` waits until `count` more have started
 * since the last wait and every one started has ended.
 */
async function watchRedraws(page) {
  await page.evaluate(() => {
    const visuals = window.PresetVisuals;
    const apply = visuals.apply;
    const redraws = { started: 0, ended: 0 };
    window.__presetRedraws = redraws;
    visuals.apply = function (hints) {
      redraws.started++;
      const run = apply.call(this, hints);
      const end = () => { redraws.ended++; };
      run.then(end, end);
      return run;
    };
  });
  let seen = 0;
  return {
    async settled(count = 1) {
      await waitForPage(page, (least) => window.__presetRedraws.started >= least
        && window.__presetRedraws.ended === window.__presetRedraws.started, seen + count, count + " more cable redraw(s) to end");
      seen = await page.evaluate(() => window.__presetRedraws.started);
    },
  };
}

test("a pick loads the preset and redraws its cables and guitar cable from the processor", async () => {
  await withPage({}, async ({ page, calls }) => {
    await loadPresetsChangeRouting(page, ROUTING, { 6: 2 });
    const redraws = await watchRedraws(page);

    await pick(page, 5);
    await page.waitForFunction(() => document.querySelectorAll(".cables-svg g").length === 2);
    await redraws.settled();
    assert.deepEqual(await calls("loadPreset"), [[5]]);
    assert.deepEqual(await cables(page), ["node-3>node-6", "node-5>node-8"]);
    assert.equal(await page.evaluate(() => document.querySelectorAll(".cables-svg .preset-cable").length), 2);
    assert.equal(await toggleText(page), "Node Chaos");

    await pick(page, 6);
    await page.waitForFunction(() => document.querySelector('.cables-svg g[data-source="guitar-signal"]'));
    await redraws.settled();
    assert.deepEqual(await cables(page), ["guitar-signal>node-2", "node-9>node-1"]);
    assert.ok(await page.evaluate(() => window.PresetVisuals.guitarInputCable?.dataset.target === "node-2"));

    await pick(page, 6);
    await redraws.settled();
    assert.deepEqual(await cables(page), ["guitar-signal>node-2", "node-9>node-1"], "picking again reloads, nothing doubles");
    assert.deepEqual(await calls("loadPreset"), [[5], [6], [6]]);
    assert.equal((await calls("setPanelState")).length, 0);
    assert.equal(await page.evaluate(() => document.getElementById("right-panel").classList.contains("collapsed")), true,
      "loading a preset never opens a panel");
  });
});

test("replies that are empty or no JSON clear and redraw from the unchanged routing", async () => {
  await withPage({ fake: { userPresets: ["Gone"] } }, async ({ page, console: lines }) => {
    await page.evaluate(() => { window.__fakeNative.routing = [[2, 5]]; });
    await page.waitForSelector('#preset-selector-menu .custom-dropdown-item[data-index="12"]', { state: "attached" });
    const redraws = await watchRedraws(page);

    // The file behind a listed user preset is gone: the editor answers "{}".
    await page.evaluate(() => { window.__fakeNative.userPresets = []; });
    await pick(page, 12);
    await page.waitForFunction(() => document.querySelectorAll(".cables-svg g").length === 1);
    await redraws.settled();
    assert.deepEqual(await cables(page), ["node-3>node-6"]);
    assert.deepEqual(await page.evaluate(() => window.__fakeNative.callsOf("loadUserPresetByName")), [["Gone"]]);

    for (const reply of ["{broken", "not json", "", "[1,2]", "null"]) {
      await page.evaluate((r) => { window.__fakeNative.answers.loadPreset = () => r; }, reply);
      await pick(page, 3);
      await redraws.settled();
      assert.deepEqual(await cables(page), ["node-3>node-6"], `reply ${JSON.stringify(reply)}`);
    }
    assert.ok(lines.some((l) => l.startsWith("[PRESET] Could not parse UI hints:")));
    assert.equal(await toggleText(page), "Brown Sound");
  });
});

test("only the latest of two quick picks draws its cables", async () => {
  await withPage({}, async ({ page }) => {
    await loadPresetsChangeRouting(page, ROUTING, { 6: 2 });
    const redraws = await watchRedraws(page);
    const item = (i) => `#preset-selector-menu .custom-dropdown-item[data-index="${i}"]`;

    // Gaps that land the second pick in the first one's pause, in its routing request and in
    // its cable drawing.
    for (const gap of [0, 30, 60, 90, 120]) {
      await pick(page, 0);
      await redraws.settled();
      await page.evaluate(([first, second, wait]) => {
        document.querySelector(first).click();
        setTimeout(() => document.querySelector(second).click(), wait);
      }, [item(6), item(5), gap]);

      const seen = [];
      const until = Date.now() + 600;
      while (Date.now() < until) {
        seen.push((await cables(page)).join(" "));
      }
      await redraws.settled(2);
      assert.deepEqual(await cables(page), ["node-3>node-6", "node-5>node-8"], `gap ${gap} ms`);
      for (const shown of seen) {
        const fromPlexi = /node-9>node-1|guitar-signal/.test(shown);
        const fromChaos = /node-3>node-6|node-5>node-8/.test(shown);
        assert.ok(!(fromPlexi && fromChaos), `gap ${gap} ms: cables of both presets at once: ${shown}`);
      }
    }
  });
});

test("a preset loaded through the dialog selects or adds its name and redraws the cables", async () => {
  await withPage({ fake: { userPresets: ["Warm"] } }, async ({ page, calls }) => {
    await page.evaluate(() => { window.__fakeNative.routing = [[6, 8]]; });
    await page.waitForSelector('#preset-selector-menu .custom-dropdown-item[data-index="12"]', { state: "attached" });
    const redraws = await watchRedraws(page);

    await page.evaluate(() => window.onUserPresetLoaded({ expandCircuitPanel: true, expandPatchbayPanel: true, inputDest: 1, presetName: "Fresh" }));
    await page.waitForFunction(() => document.querySelectorAll(".cables-svg g").length === 2);
    await redraws.settled();
    assert.deepEqual(await cables(page), ["guitar-signal>node-1", "node-7>node-9"]);
    const items = await menu(page);
    assert.deepEqual(items.slice(12).map((i) => [i.index, i.text, i.user, i.selected]), [["12", "Warm", true, false], ["13", "Fresh", true, true]]);
    assert.equal(await page.evaluate(() => document.getElementById("center-panel").classList.contains("collapsed")), true,
      "the panel hints are ignored");

    await page.evaluate(() => window.onUserPresetLoaded({ inputDest: 0, presetName: "Warm" }));
    await redraws.settled();
    assert.deepEqual(await cables(page), ["node-7>node-9"]);
    assert.equal(await toggleText(page), "Warm");

    for (const bad of [null, "text", 42, [], {}]) {
      await page.evaluate((h) => window.onUserPresetLoaded(h), bad);
    }
    await page.evaluate(() => { window.onPresetLoaded("Warm"); window.onPresetLoaded(); });
    await redraws.settled(7);
    assert.deepEqual(await cables(page), ["node-7>node-9"]);
    assert.equal((await menu(page)).length, 14);
    assert.deepEqual(await calls("loadPreset"), []);
  });
});

