// The page's menu control. It never takes the keyboard focus, so keys such as the space bar
// keep reaching the host while a menu is used.

const openDropdowns = new Set();
let documentListenerInstalled = false;

function closeAllExcept(keep) {
  for (const dropdown of openDropdowns) {
    if (dropdown !== keep) {
      dropdown.classList.remove("open");
      openDropdowns.delete(dropdown);
    }
  }
}

function installDocumentListener() {
  if (documentListenerInstalled) return;
  documentListenerInstalled = true;
  // Any click that reaches the document (toggles and enabled items stop theirs) closes every menu.
  document.addEventListener("click", () => closeAllExcept(null));
}

function itemIndex(item) {
  return parseInt(item.dataset.index, 10);
}

/**
 * Sets up the custom dropdown whose container has the given id. Returns its handle, or
 * nothing when there is no such element. `onChange(index, text, isUserPreset, item)` runs
 * after the user picks an item; the handle's `onChange` member may be replaced later.
 */
export function initCustomDropdown(dropdownId, onChange) {
  const dropdown = document.getElementById(dropdownId);
  if (!dropdown) return undefined;

  const toggle = dropdown.querySelector(".custom-dropdown-toggle");
  const menu = dropdown.querySelector(".custom-dropdown-menu");
  if (!toggle || !menu) return undefined;

  installDocumentListener();

  const items = () => Array.from(menu.querySelectorAll(".custom-dropdown-item"));

  const markSelected = (item) => {
    for (const other of items()) other.classList.toggle("selected", other === item);
    toggle.textContent = item.textContent;
  };

  const handle = {
    dropdown,
    toggle,
    menu,
    onChange,

    setSelectedIndex(index) {
      const item = items().find((candidate) => itemIndex(candidate) === Number(index));
      if (item) markSelected(item);
    },

    getSelectedIndex() {
      const item = menu.querySelector(".custom-dropdown-item.selected");
      if (!item) return 0;
      const index = itemIndex(item);
      return Number.isNaN(index) ? 0 : index;
    },

    addItem(text, options = {}) {
      const item = document.createElement("div");
      item.className = "custom-dropdown-item";
      item.textContent = text;
      item.dataset.index = String(options.index !== undefined ? options.index : items().length);
      if (options.userPreset) {
        item.classList.add("user-preset");
        item.dataset.userPreset = "true";
      }
      if (options.disabled) item.classList.add("disabled");
      attachItem(item);
      menu.appendChild(item);
      return item;
    },
  };

  function attachItem(item) {
    item.addEventListener("click", (event) => {
      // A disabled item is inert: its click counts as a click elsewhere and closes the menu.
      if (item.classList.contains("disabled")) return;
      event.stopPropagation();
      markSelected(item);
      dropdown.classList.remove("open");
      openDropdowns.delete(dropdown);
      if (typeof handle.onChange === "function")
        handle.onChange(itemIndex(item), item.textContent, item.dataset.userPreset === "true", item);
    });
  }

  toggle.addEventListener("click", (event) => {
    event.stopPropagation();
    closeAllExcept(dropdown);
    if (dropdown.classList.toggle("open")) openDropdowns.add(dropdown);
    else openDropdowns.delete(dropdown);
  });

  items().forEach(attachItem);
  return handle;
}
