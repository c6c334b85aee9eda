// The impulse-response loader under the CABINET jack: load and clear buttons, the file-name
// label, and the page function the editor calls whenever the impulse response changes.

const CABINET_LABEL = '4 x 12" CABINET';
const AUDIO_EXTENSION = /\.(wav|aiff|aif)$/i;

/** The label text for a loaded file: its name without a final audio extension. */
export function irDisplayName(fileName) {
  return fileName.replace(AUDIO_EXTENSION, '');
}

function nativeCaller(ctx, name) {
  try {
    return ctx && typeof ctx.getNativeFunction === 'function' ? ctx.getNativeFunction(name) : null;
  } catch (error) {
    return null;
  }
}

/** Sets up the loader's buttons, publishes `updateIRStatus` and asks the editor once for the
  impulse response in use. */
export function setupIRLoader(ctx) {
  const label = document.getElementById('ir-filename');
  const loadButton = document.getElementById('load-ir-btn');
  const clearButton = document.getElementById('clear-ir-btn');
  const showLoadIRDialog = nativeCaller(ctx, 'showLoadIRDialog');
  const clearIR = nativeCaller(ctx, 'clearIR');
  const getIRStatus = nativeCaller(ctx, 'getIRStatus');

  function showClearButton(visible) {
    if (!clearButton) return;
    clearButton.hidden = !visible;
    clearButton.style.display = visible ? '' : 'none';
  }

  function updateIRStatus(loaded, fileName) {
    try {
      if (typeof loaded !== 'boolean') return;
      if (loaded && typeof fileName !== 'string') return;

      const userFile = loaded && fileName !== '';
      if (label) {
        label.textContent = userFile ? irDisplayName(fileName) : CABINET_LABEL;
        label.classList.add('loaded');
      }
      showClearButton(userFile);
    } catch (error) {
      console.error('[IR] updateIRStatus error:', error);
    }
  }

  window.updateIRStatus = updateIRStatus;

  if (loadButton) {
    loadButton.addEventListener('click', async () => {
      try {
        if (typeof showLoadIRDialog !== 'function') throw new Error('showLoadIRDialog is not available');
        await showLoadIRDialog();
      } catch (error) {
        console.error('[IR] Load dialog error:', error);
      }
    });
  }

  if (clearButton) {
    clearButton.addEventListener('click', async () => {
      try {
        if (typeof clearIR !== 'function') throw new Error('clearIR is not available');
        await clearIR();
      } catch (error) {
        console.error('[IR] Clear error:', error);
      }
    });
  }

  if (typeof getIRStatus === 'function') {
    (async () => {
      try {
        const status = JSON.parse(await getIRStatus());
        if (status === null || typeof status !== 'object' || typeof status.loaded !== 'boolean') {
          throw new TypeError('unexpected status reply');
        }
        updateIRStatus(status.loaded, typeof status.fileName === 'string' ? status.fileName : '');
      } catch (error) {
        console.error('[IR] Failed to parse status:', error);
      }
    })();
  }

  return updateIRStatus;
}
