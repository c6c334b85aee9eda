// The PRESET menu, its save and load buttons, the preset dialogs' page functions, the redraw
// of the patchbay after a load, and the impulse-response loader.
import { test } from "node:test";
import assert from "node:assert/strict";
import { sharedBrowser, waitForCalls, waitUntil } from "./harness.mjs";
import { menu, toggleText } from "./preset-menu.mjs";

const env = sharedBrowser();

const FACTORY = ["Factory Init", "Crunch Classic", "High Gain Lead", "Brown Sound", "Angry", "Node Chaos",
  "Plexi-Like", "Insane", "Lead Feedback", "Sludge Vacuum", "Spitty"];
const SEPARATOR = "\u2500".repeat(11);
const CABINET_LABEL = '4 x 12" CABINET';

const { withPage } = env;


async function pick(page, index) {
  await page.click("#preset-selector-toggle");
  await page.click(`#preset-selector-menu .custom-dropdown-item[data-index="${index}"]`);
}

/** Time for a call that must not come: there is no sign of it to wait for. */
async function settle(page, ms = 400) {
  await page.waitForTimeout(ms);
}

test("user presets at start: none, or a separator then the names in the editor's order", async () => {
  const cases = [
    [[], []],
    [["A", "b"], [["11", SEPARATOR, false, true], ["12", "A", true, false], ["13", "b", true, false]]],
  ];
  for (const [names, extra] of cases) {
    await withPage({ fake: { userPresets: names } }, async ({ page }) => {
      await page.waitForFunction((n) => document.querySelectorAll("#preset-selector-menu .custom-dropdown-item").length === n,
        11 + extra.length);
      const items = await menu(page);
      assert.deepEqual(items.slice(0, 11).map((i) => [i.index, i.text, i.user]),
        FACTORY.map((text, i) => [String(i), text, false]), `factory items with ${JSON.stringify(names)}`);
      assert.deepEqual(items.slice(11).map((i) => [i.index, i.text, i.user, i.disabled]), extra);
      for (const item of items.slice(12)) assert.equal(item.colour, "rgb(212, 175, 55)", "user presets are gold");
      assert.equal(await toggleText(page), "Factory Init");
    });
  }
});

test("an unreadable preset list keeps the factory items and says why", async () => {
  for (const reply of ["[not json", "{\"names\":[]}", "", "42"]) {
    await withPage({ fake: { holdReplies: ["listUserPresets"] } }, async ({ page, console: lines }) => {
      await page.evaluate((r) => { window.__fakeNative.held.forEach((h) => { h.result = r; }); }, reply);
      await page.evaluate(() => window.__fakeNative.release("listUserPresets"));
      await waitUntil(() => lines.some((l) => l.startsWith("[PRESET] Failed to load user presets:")), "the log line of the refused list");
      assert.equal((await menu(page)).length, 11, `reply ${JSON.stringify(reply)}`);
      assert.ok(lines.some((l) => l.startsWith("[PRESET] Failed to load user presets:")), `reply ${JSON.stringify(reply)} is logged`);
    });
  }
});

test("onPresetSaved selects a listed name or appends it in gold, and loads nothing", async () => {
  await withPage({ fake: { userPresets: ["A", "b"] } }, async ({ page, calls }) => {
    await page.waitForFunction(() => document.querySelectorAll("#preset-selector-menu .custom-dropdown-item").length === 14);

    const cases = [
      ["Lead", "14", 15],
      ["A", "12", 15],
      ["Angry", "4", 15],
      ["Lead", "14", 15],
      ["Crunch", "15", 16],
    ];
    for (const [name, selectedIndex, count] of cases) {
      await page.evaluate((n) => window.onPresetSaved(n), name);
      const items = await menu(page);
      assert.equal(items.length, count, `after saving ${name}`);
      assert.deepEqual(items.filter((i) => i.selected).map((i) => i.index), [selectedIndex], `saving ${name} selects it`);
      assert.equal(await toggleText(page), name);
    }
    const added = (await menu(page)).slice(14);
    assert.deepEqual(added.map((i) => [i.text, i.user, i.colour]), [["Lead", true, "rgb(212, 175, 55)"], ["Crunch", true, "rgb(212, 175, 55)"]]);

    await page.evaluate(() => { window.onPresetSaved(""); window.onPresetSaved(undefined); window.onPresetSaved("\u2500".repeat(11)); });
    const last = await menu(page);
    assert.equal(last.filter((i) => i.disabled).length, 1, "the separator is never selected as a preset");
    assert.equal(last[last.length - 1].text, SEPARATOR, "a preset named like the separator is added as its own item");
    assert.ok(last[last.length - 1].selected && !last[last.length - 1].disabled);

    await settle(page, 150);
    assert.deepEqual(await calls("loadPreset"), []);
    assert.deepEqual(await calls("loadUserPresetByName"), []);
  });
});

test("save asks for the panel state first and opens the dialog only after it; load opens its dialog", async () => {
  await withPage({ fake: { holdReplies: ["setPanelState"] } }, async ({ page, calls, release }) => {
    await page.click("#right-toggle");
    await page.click("#save-preset-btn");
    await page.waitForFunction(() => window.__fakeNative.callsOf("setPanelState").length === 1);
    assert.deepEqual(await calls("setPanelState"), [[false, true, false]]);
    await settle(page, 100);
    assert.deepEqual(await calls("showSavePresetDialog"), [], "the dialog waits for the panel state");

    await release("setPanelState");
    await page.waitForFunction(() => window.__fakeNative.callsOf("showSavePresetDialog").length === 1);

    await page.click("#load-preset-btn");
    await page.waitForFunction(() => window.__fakeNative.callsOf("showLoadPresetDialog").length === 1);
    assert.deepEqual(await calls("showLoadPresetDialog"), [[]]);
  });
});

test("user preset names with quotes, backslashes and other scripts round-trip through menu and editor", async () => {
  const name = "He said \"hi\" \\ it's </script><b>bold</b> Ünïcødé 🎸";
  await withPage({ fake: { userPresets: [name] } }, async ({ page, calls }) => {
    await page.waitForSelector('#preset-selector-menu .custom-dropdown-item[data-index="12"]', { state: "attached" });
    let items = await menu(page);
    assert.equal(items[12].text, name);
    assert.equal(await page.evaluate(() => document.querySelectorAll("#preset-selector-menu b").length), 0, "no markup from a name");

    await pick(page, 12);
    await waitForCalls(page, "loadUserPresetByName", 1);
    assert.deepEqual(await calls("loadUserPresetByName"), [[name]]);
    assert.equal(await toggleText(page), name);

    // The editor's page calls, escaped as it escapes them: the apostrophe-quoted name and the
    // hints text as a JSON object.
    const quoted = name.replace(/\\/g, "\\\\").replace(/'/g, "\\'");
    const hints = JSON.stringify({ expandCircuitPanel: false, expandPatchbayPanel: false, inputDest: 0, presetName: name });
    await pick(page, 0);
    await page.evaluate(`if (typeof window.onPresetSaved === 'function') { window.onPresetSaved('${quoted}'); }`);
    items = await menu(page);
    assert.equal(items.length, 13, "the saved name is found, not added again");
    assert.ok(items[12].selected);

    await pick(page, 0);
    await page.evaluate(`if (typeof window.onUserPresetLoaded === 'function') { window.onUserPresetLoaded(${hints}); }`
      + ` else if (typeof window.onPresetLoaded === 'function') { window.onPresetLoaded('${quoted}'); }`);
    items = await menu(page);
    assert.equal(items.length, 13);
    assert.ok(items[12].selected);
    assert.equal(await toggleText(page), name);
  });
});

// The impulse-response loader.

function loader(page) {
  return page.evaluate(() => {
    const label = document.getElementById("ir-filename");
    const clear = document.getElementById("clear-ir-btn");
    return { label: label.textContent, loaded: label.classList.contains("loaded"), clear: getComputedStyle(clear).display !== "none" };
  });
}

test("updateIRStatus shows the file without its audio extension, or the cabinet", async () => {
  await withPage({}, async ({ page }) => {
    await page.waitForFunction(() => document.getElementById("ir-filename").textContent === "4 x 12 Cabinet");
    assert.deepEqual(await loader(page), { label: "4 x 12 Cabinet", loaded: true, clear: true }, "the built-in cabinet at start");

    const cases = [
      [[true, "Cab1.WAV"], "Cab1", true],
      [[true, ""], CABINET_LABEL, false],
      [[true, "room.aiff"], "room", true],
      [[false, "room.aiff"], CABINET_LABEL, false],
      [[true, "Small.AIF"], "Small", true],
      [[true, "twice.wav.wav"], "twice.wav", true],
      [[true, "notes.flac"], "notes.flac", true],
      // Values the editor never sends change nothing.
      [["yes", "x.wav"], "notes.flac", true],
      [[true, 42], "notes.flac", true],
      [[], "notes.flac", true],
      [[true, "it's \"quoted\" </script>.wav"], "it's \"quoted\" </script>", true],
      [[false, ""], CABINET_LABEL, false],
    ];
    for (const [args, label, clear] of cases) {
      await page.evaluate((a) => window.updateIRStatus(...a), args);
      assert.deepEqual(await loader(page), { label, loaded: true, clear }, `updateIRStatus(${JSON.stringify(args)})`);
    }
  });
});

test("the loader's buttons call the editor; clearing shows the cabinet again", async () => {
  await withPage({}, async ({ page, calls }) => {
    await page.click("#right-toggle");
    await page.waitForSelector("#load-ir-btn", { state: "visible" });
    await page.evaluate(() => window.updateIRStatus(true, "Room.wav"));

    await page.click("#load-ir-btn");
    await page.waitForFunction(() => window.__fakeNative.callsOf("showLoadIRDialog").length === 1);

    await page.click("#clear-ir-btn");
    await page.waitForFunction(() => document.getElementById("ir-filename").textContent === '4 x 12" CABINET');
    assert.deepEqual(await calls("clearIR"), [[]]);
    assert.equal((await loader(page)).clear, false);
  });
});

test("a start status reply that is no JSON or of the wrong shape keeps the markup label", async () => {
  for (const reply of ["not json", "", "[]", "{\"loaded\":\"yes\",\"fileName\":\"x\"}", "null"]) {
    await withPage({ fake: { holdReplies: ["getIRStatus"] } }, async ({ page, console: lines }) => {
      await page.evaluate((r) => { window.__fakeNative.held.forEach((h) => { h.result = r; }); }, reply);
      await page.evaluate(() => window.__fakeNative.release("getIRStatus"));
      await waitUntil(() => lines.some((l) => l.startsWith("[IR] Failed to parse status:")), "the log line of the refused status");
      assert.deepEqual(await loader(page), { label: CABINET_LABEL, loaded: true, clear: false }, `reply ${JSON.stringify(reply)}`);
      assert.ok(lines.some((l) => l.startsWith("[IR] Failed to parse status:")), `reply ${JSON.stringify(reply)} is logged`);
    });
  }
});

test("a long file name stays on one line within 180 px and ends in an ellipsis", async () => {
  await withPage({}, async ({ page }) => {
    await page.click("#right-toggle");
    await page.waitForSelector("#ir-filename", { state: "visible" });
    const name = "Very long impulse response recorded in the big hall with two microphones";
    await page.evaluate((n) => window.updateIRStatus(true, n + ".wav"), name);
    const box = await page.evaluate(() => {
      const label = document.getElementById("ir-filename");
      const style = getComputedStyle(label);
      return { text: label.textContent, width: label.offsetWidth, full: label.scrollWidth, height: label.offsetHeight,
               lineHeight: parseFloat(style.lineHeight) || parseFloat(style.fontSize) * 1.5,
               overflow: style.textOverflow, wrap: style.whiteSpace };
    });
    assert.equal(box.text, name);
    assert.ok(box.width <= 180, `label is ${box.width} px wide`);
    assert.ok(box.full > box.width, "the name is cut");
    assert.equal(box.overflow, "ellipsis");
    assert.equal(box.wrap, "nowrap");
    assert.ok(box.height <= box.lineHeight + 1, "one line");
  });
});
