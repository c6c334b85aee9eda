// Reading the PRESET menu the way a player sees it, for the preset page tests.

/** Every item of the menu: its index, text, user mark, state and colour. */
export function menu(page) {
  return page.evaluate(() => Array.from(document.querySelectorAll("#preset-selector-menu .custom-dropdown-item"), (item) => ({
    index: item.dataset.index,
    text: item.textContent,
    user: item.dataset.userPreset === "true" && item.classList.contains("user-preset"),
    disabled: item.classList.contains("disabled"),
    selected: item.classList.contains("selected"),
    colour: getComputedStyle(item).color,
  })));
}

/** The text on the menu's face. */
export const toggleText = (page) => page.textContent("#preset-selector-toggle");
