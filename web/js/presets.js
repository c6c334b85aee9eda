// The PRESET menu, its save and load buttons, the page functions the editor calls when a
// preset dialog has finished, and the redraw of the patchbay after a preset load.

const SEPARATOR_TEXT = '\u2500'.repeat(11);
const SEPARATOR_INDEX = 11;
const FIRST_USER_PRESET_INDEX = 12;
const REDRAW_DELAY_MS = 50;

const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let latestRedraw = 0;
let redrawQueue = Promise.resolve();

/** Removes every cable from the patchbay and draws the loaded preset's cables again.
  Redraws run one after another, and only the latest request draws: two quick picks
  never leave the cables of both presets on the panel. */
export const PresetVisuals = {
  guitarInputCable: null,

  clearAllCables() {
    if (this.guitarInputCable) {
      this.guitarInputCable.remove();
      this.guitarInputCable = null;
    }
    // The patchbay owns this list; it is emptied in place so its reference stays valid.
    const cables = window._userCables;
    if (Array.isArray(cables)) {
      for (const cable of cables) {
        if (cable && typeof cable.remove === 'function') cable.remove();
      }
      cables.length = 0;
    }
  },

  apply(hints) {
    const ticket = ++latestRedraw;
    const run = redrawQueue.then(() => redrawCables(ticket, hints));
    redrawQueue = run.catch(() => {});
    return run;
  },
};

window.PresetVisuals = PresetVisuals;

async function redrawCables(ticket, hints) {
  if (ticket !== latestRedraw) return;

  PresetVisuals.clearAllCables();
  await delay(REDRAW_DELAY_MS);
  if (ticket !== latestRedraw) return;

  if (typeof window.syncPatchbayFromRouting === 'function') {
    await window.syncPatchbayFromRouting(true);
  }
  if (ticket !== latestRedraw) return;

  const inputDest = inputDestOf(hints);
  if (inputDest > 0 && typeof window.drawGuitarInputCable === 'function') {
    await window.drawGuitarInputCable(inputDest);
  }
}

function inputDestOf(hints) {
  if (hints == null || typeof hints !== 'object') return 0;
  const value = Number(hints.inputDest);
  return Number.isFinite(value) ? value : 0;
}

/** The hints of a preset-load reply; anything but a JSON object gives empty hints. */
export function parseHints(reply) {
  if (typeof reply !== 'string' || !reply.startsWith('{')) return {};
  try {
    const parsed = JSON.parse(reply);
    return parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed) ? parsed : {};
  } catch (error) {
    console.warn('[PRESET] Could not parse UI hints:', error);
    return {};
  }
}

function menuItems(dropdown) {
  return dropdown && dropdown.menu ? Array.from(dropdown.menu.querySelectorAll('.custom-dropdown-item')) : [];
}

/** Selects the first menu item showing this name, adding it as a user preset when none
  does. Selecting loads nothing. The separator is not a preset and never matches. */
function selectPresetName(dropdown, name) {
  if (!dropdown || typeof name !== 'string' || name === '') return;

  const match = menuItems(dropdown).find(
    (item) => item.textContent === name && !item.classList.contains('disabled'));

  if (match) {
    dropdown.setSelectedIndex(parseInt(match.dataset.index, 10));
    return;
  }

  const added = dropdown.addItem(name, { userPreset: true });
  if (added) dropdown.setSelectedIndex(parseInt(added.dataset.index, 10));
}

function nativeCaller(ctx, name) {
  try {
    return ctx && typeof ctx.getNativeFunction === 'function' ? ctx.getNativeFunction(name) : null;
  } catch (error) {
    return null;
  }
}

function requireCaller(caller, name) {
  if (typeof caller !== 'function') throw new Error(name + ' is not available');
  return caller;
}

function panelCollapsed(id) {
  const panel = document.getElementById(id);
  return panel ? panel.classList.contains('collapsed') : false;
}

async function addUserPresets(dropdown, listUserPresets) {
  try {
    const names = JSON.parse(await requireCaller(listUserPresets, 'listUserPresets')());
    if (!Array.isArray(names)) throw new TypeError('the preset list is not an array');

    const usable = names.filter((name) => typeof name === 'string' && name !== '');
    if (usable.length === 0 || !dropdown) return;

    dropdown.addItem(SEPARATOR_TEXT, { disabled: true, index: SEPARATOR_INDEX });
    usable.forEach((name, i) => dropdown.addItem(name, { userPreset: true, index: FIRST_USER_PRESET_INDEX + i }));
  } catch (error) {
    console.error('[PRESET] Failed to load user presets:', error);
  }
}

/** Sets up the PRESET menu's picks, the user presets listed at start, the save and load
  buttons and the page functions of the preset dialogs. Returns the pick handler. */
export function setupPresetMenu(ctx) {
  const dropdown = ctx && ctx.dropdowns ? ctx.dropdowns.preset : null;
  const loadPreset = nativeCaller(ctx, 'loadPreset');
  const loadUserPresetByName = nativeCaller(ctx, 'loadUserPresetByName');
  const listUserPresets = nativeCaller(ctx, 'listUserPresets');
  const setPanelState = nativeCaller(ctx, 'setPanelState');
  const showSavePresetDialog = nativeCaller(ctx, 'showSavePresetDialog');
  const showLoadPresetDialog = nativeCaller(ctx, 'showLoadPresetDialog');

  async function pickPreset(index, text, isUserPreset) {
    try {
      const reply = isUserPreset
        ? await requireCaller(loadUserPresetByName, 'loadUserPresetByName')(text)
        : await requireCaller(loadPreset, 'loadPreset')(index);
      await PresetVisuals.apply(parseHints(reply));
    } catch (error) {
      console.error('[PRESET] loadPreset error:', error);
    }
  }

  if (dropdown) dropdown.onChange = (index, text, isUserPreset) => pickPreset(index, text, isUserPreset);

  const saveButton = document.getElementById('save-preset-btn');
  if (saveButton) {
    saveButton.addEventListener('click', async () => {
      try {
        // The faceplate never collapses; the editor stores the panel layout with the file.
        await requireCaller(setPanelState, 'setPanelState')(
          false, panelCollapsed('center-panel'), panelCollapsed('right-panel'));
        await requireCaller(showSavePresetDialog, 'showSavePresetDialog')();
      } catch (error) {
        console.error('[PRESET] Save dialog error:', error);
      }
    });
  }

  const loadButton = document.getElementById('load-preset-btn');
  if (loadButton) {
    loadButton.addEventListener('click', async () => {
      try {
        await requireCaller(showLoadPresetDialog, 'showLoadPresetDialog')();
      } catch (error) {
        console.error('[PRESET] Load dialog error:', error);
      }
    });
  }

  window.onPresetSaved = (presetName) => {
    try {
      selectPresetName(dropdown, presetName);
    } catch (error) {
      console.error('[PRESET] onPresetSaved error:', error);
    }
  };

  window.onUserPresetLoaded = (hints) => {
    try {
      const safeHints = hints !== null && typeof hints === 'object' ? hints : {};
      selectPresetName(dropdown, safeHints.presetName);
      PresetVisuals.apply(safeHints).catch((error) => console.error('[PRESET] loadPreset error:', error));
    } catch (error) {
      console.error('[PRESET] onUserPresetLoaded error:', error);
    }
  };

  window.onPresetLoaded = () => {
    PresetVisuals.apply({}).catch((error) => console.error('[PRESET] loadPreset error:', error));
  };

  if (listUserPresets) addUserPresets(dropdown, listUserPresets);

  return pickPreset;
}
