// Opening the platform: the open buttons and the page tiles.
import { invoke, errorText } from './bridge.js';
import { $$, el, ui } from './dom.js';
import { drawHome } from './home.js';
import { page } from './page.js';
import { message, setView } from './screen.js';
import { TEXT } from './texts.js';

function setOpenBusy(busy) {
  ui.open.disabled = busy;
  ui.openOffline.disabled = busy;
  for (const tile of $$('button', ui.pages)) tile.disabled = busy;
}

// Resolves true when the platform window was opened.
export async function openPlatform(target, automatic) {
  page.opening = true;
  setOpenBusy(true);
  try {
    await invoke('open_platform', { target });
    message(automatic ? TEXT.autoOpened : '');
    try {
      page.state = await invoke('desktop_state');
      drawHome();
    } catch {
      // The platform is open; only the button text may lag behind.
    }
    return true;
  } catch (error) {
    message(errorText(error));
    setView('home');
    drawHome();
    return false;
  } finally {
    page.opening = false;
    setOpenBusy(false);
  }
}

export function openByUser(target) {
  if (!page.opening) openPlatform(target, false);
}

export async function loadTiles() {
  let info;
  try {
    info = await invoke('module_info');
  } catch {
    return;
  }
  const pages = Array.isArray(info && info.pages) ? info.pages : [];
  const tiles = [];
  for (const pair of pages) {
    if (!Array.isArray(pair) || pair.length < 2 || pair[0] === 'home') continue;
    const [id, label] = pair;
    const tile = el('button', 'tile');
    tile.type = 'button';
    tile.dataset.page = String(id);
    tile.append(el('span', 'tile-label', String(label)));
    const mark = el('span', 'tile-mark', '›');
    mark.setAttribute('aria-hidden', 'true');
    tile.append(mark);
    tile.addEventListener('click', () => openByUser(String(id)));
    tiles.push(tile);
  }
  ui.pages.replaceChildren(...tiles);
}
