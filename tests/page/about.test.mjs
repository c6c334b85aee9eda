// The About panel behind the maker's logo.
import { test } from "node:test";
import assert from "node:assert/strict";
import { sharedBrowser, waitForPage, waitUntil } from "./harness.mjs";

const env = sharedBrowser();

const { withPage } = env;

const isOpen = (page) => page.evaluate(() => document.getElementById("about-overlay").classList.contains("visible"));
const texts = (page) => page.evaluate(() => ({
  version: document.getElementById("about-version").textContent,
  copyright: document.getElementById("about-copyright").textContent,
  website: document.getElementById("about-website").textContent,
}));

test("the logo opens About with the editor's information; outside clicks and Escape close it", async () => {
  await withPage({}, async ({ page, calls }) => {
    await page.waitForFunction(() => document.getElementById("about-version").textContent.includes("1.0.63"));
    assert.deepEqual(await texts(page), { version: "Version 1.0.63", copyright: "\u00a9 2026 Orvel Audio", website: "https://orvelaudio.example" });
    assert.equal((await calls("getPluginInfo")).length, 1, "asked once");

    assert.equal(await isOpen(page), false);
    await page.keyboard.press("Escape");
    assert.equal(await isOpen(page), false, "Escape with the panel closed changes nothing");

    await page.click("#logo-btn");
    assert.equal(await isOpen(page), true);
    await waitForPage(page, () => getComputedStyle(document.getElementById("about-overlay")).opacity === "1", null, "About to fade in");
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById("about-overlay")).opacity), "1");

    await page.click("#about-version");
    await page.click(".about-dialog", { position: { x: 5, y: 5 } });
    assert.equal(await isOpen(page), true, "clicks inside the dialog keep it open");

    await page.mouse.click(10, 560);
    assert.equal(await isOpen(page), false, "a click outside the dialog closes it");

    await page.click("#logo-btn");
    await page.keyboard.press("Escape");
    assert.equal(await isOpen(page), false, "Escape closes it");
  });
});

test("only the top of the logo opens About; the closed overlay takes no clicks", async () => {
  await withPage({}, async ({ page }) => {
    const logo = await page.evaluate(() => {
      const r = document.querySelector(".toolbar-logo").getBoundingClientRect();
      const area = document.getElementById("logo-btn").getBoundingClientRect();
      return { x: r.left + r.width / 2, bottom: r.bottom, areaBottom: area.bottom };
    });
    await page.mouse.click(logo.x, (logo.areaBottom + logo.bottom) / 2);
    assert.equal(await isOpen(page), false, "the lower part of the logo is not the click target");

    // With the panel closed, a click where the dialog would be reaches the page beneath.
    await page.click("#save-preset-btn");
    await page.waitForFunction(() => window.__fakeNative.callsOf("showSavePresetDialog").length === 1);
  });
});

test("copy puts the web-site address on the clipboard and says so; a refused write only logs", async () => {
  await withPage({}, async ({ page, context, console: lines }) => {
    await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(env.server.url).origin });
    await page.waitForFunction(() => document.getElementById("about-website").textContent === "https://orvelaudio.example");
    await page.click("#logo-btn");
    // The note shows for 1.5 s, which a busy browser can let pass before it is asked: watch for it.
    await page.evaluate(() => {
      const copied = document.getElementById("about-copied");
      new MutationObserver(() => { if (copied.classList.contains("visible")) window.__copiedShown = true; })
        .observe(copied, { attributes: true, attributeFilter: ["class"] });
    });
    await page.click("#about-copy-btn");
    await waitForPage(page, () => window.__copiedShown === true, null, "the note that the address was copied");
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "https://orvelaudio.example");
    assert.equal(await page.textContent("#about-copied"), "copied! \u{1F918}");
    await waitForPage(page, () => !document.getElementById("about-copied").classList.contains("visible"), null, "the note to go");

    await page.evaluate(() => { navigator.clipboard.writeText = () => Promise.reject(new Error("denied")); });
    await page.click("#about-copy-btn");
    await waitUntil(() => lines.some((l) => l.startsWith("Copy failed:")), "the refused write's log line");
    assert.equal(await page.evaluate(() => document.getElementById("about-copied").classList.contains("visible")), false);
    assert.ok(lines.some((l) => l.startsWith("Copy failed:")));
  });
});

test("an unreadable information reply keeps the page's own texts", async () => {
  for (const reply of ["not json", "", "[]", "{\"version\":5}"]) {
    await withPage({ fake: { holdReplies: ["getPluginInfo"] } }, async ({ page }) => {
      const before = await texts(page);
      await page.evaluate((r) => { window.__fakeNative.held.forEach((h) => { h.result = r; }); }, reply);
      await page.evaluate(() => window.__fakeNative.release("getPluginInfo"));
      await page.waitForTimeout(150);
      assert.deepEqual(await texts(page), before, `reply ${JSON.stringify(reply)}`);
      assert.equal(before.website, "https://orvelaudio.example/voltbloom", "the page's default address");
      await page.click("#logo-btn");
      assert.equal(await isOpen(page), true);
    });
  }
});
