// The custom dropdown: opening, choosing, one open at a time, the handle's members and the
// edge cases of disabled, unknown and added items.
import { test } from "node:test";
import assert from "node:assert/strict";
import { sharedBrowser, openPage } from "./harness.mjs";

let app;

sharedBrowser(async ({ browser, server }) => {
  app = await openPage(browser, server, { viewport: { width: 848, height: 722 } });
  // A menu of its own, built like the page's, set up through the page function, for the
  // handle's cases.
  await app.page.evaluate(() => {
    const dropdown = document.createElement("div");
    dropdown.id = "test-dropdown";
    dropdown.className = "custom-dropdown";
    dropdown.style.cssText = "position: fixed; left: 300px; top: 300px; z-index: 3000";
    dropdown.innerHTML = '<div class="custom-dropdown-toggle">Alpha</div><div class="custom-dropdown-menu">'
      + ["Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta"].map((t, i) =>
        '<div class="custom-dropdown-item' + (i === 0 ? " selected" : "") + '" data-index="' + i + '">' + t + "</div>").join("")
      + "</div>";
    document.body.appendChild(dropdown);
    window.__testChanges = [];
    window.__testHandle = window.initCustomDropdown("test-dropdown", (...args) =>
      window.__testChanges.push([args[0], args[1], args[2], args[3].className]));
  });
});

const openIds = () => app.page.evaluate(() => Array.from(document.querySelectorAll(".custom-dropdown.open")).map((d) => d.id));
const selectedTexts = (menuId) => app.page.evaluate((id) =>
  Array.from(document.querySelectorAll("#" + id + " .custom-dropdown-item.selected")).map((i) => i.textContent), menuId);

test("a click on a face opens its menu and closes any other; a click elsewhere closes it", async () => {
  const page = app.page;
  await page.evaluate(() => document.getElementById("preset-selector-toggle").click());
  assert.deepEqual(await openIds(), ["preset-dropdown"]);
  await page.evaluate(() => document.getElementById("zoom-selector-toggle").click());
  assert.deepEqual(await openIds(), ["zoom-dropdown"]);
  await page.evaluate(() => document.getElementById("zoom-selector-toggle").click());
  assert.deepEqual(await openIds(), []);
  await page.evaluate(() => document.getElementById("oversampling-selector-toggle").click());
  await page.evaluate(() => document.querySelector(".left-panel").click());
  assert.deepEqual(await openIds(), []);
});

test("choosing an item shows it on the face, marks only it and closes the menu", async () => {
  const page = app.page;
  await page.click("#preset-selector-toggle");
  const menuShown = await page.isVisible("#preset-selector-menu");
  await page.click("#preset-selector-menu .custom-dropdown-item[data-index='3']");
  assert.equal(menuShown, true);
  assert.equal(await page.textContent("#preset-selector-toggle"), "Brown Sound");
  assert.deepEqual(await selectedTexts("preset-selector-menu"), ["Brown Sound"]);
  assert.deepEqual(await openIds(), []);
  assert.equal(await page.isVisible("#preset-selector-menu"), false);
});

test("the handle: set, get, unknown index, added items, disabled items, onChange arguments", async () => {
  const result = await app.page.evaluate(() => {
    const handle = window.__testHandle;
    const changes = window.__testChanges;
    const out = { members: ["dropdown", "toggle", "menu"].map((m) => handle[m].className) };

    handle.setSelectedIndex(5);
    out.afterSet = [handle.getSelectedIndex(), handle.toggle.textContent, changes.length];

    handle.setSelectedIndex(42);
    out.afterUnknown = [handle.getSelectedIndex(), handle.toggle.textContent];

    const user = handle.addItem("My Tone", { userPreset: true });
    const disabled = handle.addItem("— none —", { disabled: true, index: 99 });
    out.added = [user.dataset.index, user.dataset.userPreset, user.className, disabled.dataset.index, disabled.className];

    handle.toggle.click();
    user.click();
    out.afterUser = [handle.getSelectedIndex(), handle.toggle.textContent,
                     Array.from(handle.menu.querySelectorAll(".selected")).map((i) => i.textContent)];

    handle.toggle.click();
    handle.menu.querySelector("[data-index='2']").click();
    out.afterMarkup = Array.from(handle.menu.querySelectorAll(".selected")).map((i) => i.textContent);

    handle.setSelectedIndex(6);
    out.afterSetUser = Array.from(handle.menu.querySelectorAll(".selected")).map((i) => i.textContent);

    handle.toggle.click();
    disabled.click();
    out.afterDisabled = [handle.toggle.textContent, handle.dropdown.classList.contains("open"), changes.length];

    handle.menu.querySelectorAll(".selected").forEach((i) => i.classList.remove("selected"));
    out.noneSelected = handle.getSelectedIndex();

    out.changes = changes.slice();
    return out;
  });
  assert.deepEqual(result, {
    members: ["custom-dropdown", "custom-dropdown-toggle", "custom-dropdown-menu"],
    afterSet: [5, "Zeta", 0],
    afterUnknown: [5, "Zeta"],
    added: ["6", "true", "custom-dropdown-item user-preset", "99", "custom-dropdown-item disabled"],
    afterUser: [6, "My Tone", ["My Tone"]],
    afterMarkup: ["Gamma"],
    afterSetUser: ["My Tone"],
    afterDisabled: ["My Tone", false, 2],
    noneSelected: 0,
    changes: [
      [6, "My Tone", true, "custom-dropdown-item user-preset selected"],
      [2, "Gamma", false, "custom-dropdown-item selected"],
    ],
  });
});

test("a disabled item ignores a real pointer click and the menu closes", async () => {
  const page = app.page;
  const before = await page.evaluate(() => [window.__testHandle.toggle.textContent, window.__testChanges.length]);
  await page.click("#test-dropdown .custom-dropdown-toggle");
  assert.deepEqual(await openIds(), ["test-dropdown"]);
  await page.click("#test-dropdown .custom-dropdown-item.disabled", { force: true });
  assert.deepEqual(await page.evaluate(() => [window.__testHandle.toggle.textContent, window.__testChanges.length]), before);
  assert.deepEqual(await openIds(), []);
});

test("initCustomDropdown with an unknown id returns nothing and installs nothing", async () => {
  const result = await app.page.evaluate(() => {
    return window.initCustomDropdown("no-such-dropdown", () => {}) === undefined;
  });
  assert.equal(result, true);
});
