// The About panel: opened from the maker's logo, filled once from the editor's product
// information, closed by a click outside the dialog or by Escape.

export const DEFAULT_WEBSITE = 'https://orvelaudio.example/voltbloom';
const COPIED_SHOWN_MS = 1500;

function nativeCaller(ctx, name) {
  try {
    return ctx && typeof ctx.getNativeFunction === 'function' ? ctx.getNativeFunction(name) : null;
  } catch (error) {
    return null;
  }
}

function setText(id, text) {
  const element = document.getElementById(id);
  if (element) element.textContent = text;
}

function isText(value) {
  return typeof value === 'string' && value !== '';
}

/** Sets up the logo's click target, the overlay's closing rules, the copy button and the
  dialog's texts. */
export function setupAbout(ctx) {
  const overlay = document.getElementById('about-overlay');
  const logo = document.getElementById('logo-btn');
  const copyButton = document.getElementById('about-copy-btn');
  const copied = document.getElementById('about-copied');
  let website = DEFAULT_WEBSITE;
  let copiedTimer = null;

  const isOpen = () => overlay !== null && overlay.classList.contains('visible');
  const close = () => { if (overlay) overlay.classList.remove('visible'); };

  if (logo && overlay) logo.addEventListener('click', () => overlay.classList.add('visible'));

  if (overlay) {
    overlay.addEventListener('click', (event) => {
      if (event.target === overlay) close();
    });
  }

  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && isOpen()) close();
  });

  if (copyButton) {
    copyButton.addEventListener('click', async () => {
      try {
        await navigator.clipboard.writeText(website);
      } catch (error) {
        console.log('Copy failed:', error);
        return;
      }
      if (!copied) return;
      copied.classList.add('visible');
      clearTimeout(copiedTimer);
      copiedTimer = setTimeout(() => copied.classList.remove('visible'), COPIED_SHOWN_MS);
    });
  }

  setText('about-website', website);

  const getPluginInfo = nativeCaller(ctx, 'getPluginInfo');
  if (typeof getPluginInfo !== 'function') return;

  (async () => {
    try {
      const info = JSON.parse(await getPluginInfo());
      if (info === null || typeof info !== 'object') throw new TypeError('unexpected info reply');

      if (isText(info.version)) setText('about-version', 'Version ' + info.version);
      if (isText(info.company) || isText(info.year)) {
        const year = isText(info.year) ? info.year : String(new Date().getFullYear());
        const company = isText(info.company) ? info.company : 'Orvel Audio';
        setText('about-copyright', '\u00a9 ' + year + ' ' + company);
      }
      if (isText(info.website)) {
        website = info.website;
        setText('about-website', website);
      }
    } catch (error) {
      console.error('[ABOUT] Failed to read plugin info:', error);
    }
  })();
}
