/*
 * ZEVA Notara — local launcher screen.
 *
 * Runs only in the local window and reaches the native side through the
 * command bridge (modules/bridge.js). The modules under modules/ each hold
 * one concern: the clock, the bridge, the views, the checks, the drawer…
 * This entry starts the screen, binds what the whole page listens to and
 * defines the two functions the native side calls:
 * window.showServerSettings() and window.refreshDesktopState().
 */
import { errorText, hasBridge, invoke } from './modules/bridge.js';
import { checkActive, recheckNow, showFirst, showHeldState, showHome } from './modules/checks.js';
import { drawDiagIdle } from './modules/diagnostics.js';
import { $$, ui } from './modules/dom.js';
import { closeDrawer, bindDrawer, drawServerList, openDrawer, trapFocus } from './modules/drawer.js';
import { hostOf } from './modules/format.js';
import { drawHome } from './modules/home.js';
import { loadTiles, openByUser, openPlatform } from './modules/opening.js';
import { activeProfile, offlineReady, page, servers } from './modules/page.js';
import { drawNet, drawVersion, focusLater, message, setView, view } from './modules/screen.js';
import { TEXT } from './modules/texts.js';
import { bindWelcome, loadPersonalMode } from './modules/welcome.js';

// Set once the automatic opening was tried in this run of the application:
// the window's session storage outlives reloads of the screen, not a launch.
const START_FLAG = 'zeva-notara-desktop-auto';

function readStartFlag() {
  try {
    return window.sessionStorage.getItem(START_FLAG) === '1';
  } catch {
    return false;
  }
}

function writeStartFlag() {
  try {
    window.sessionStorage.setItem(START_FLAG, '1');
  } catch {
    // Without storage the screen may offer the automatic opening again; harmless.
  }
}

async function autoOpenChanged() {
  const enabled = ui.autoOpen.checked;
  try {
    page.state = await invoke('set_auto_open', { enabled });
  } catch (error) {
    // The switch shows what the program holds, which a failed write keeps.
    await showHeldState(errorText(error));
    return;
  }
  drawHome();
  message(enabled ? TEXT.autoOn : TEXT.autoOff);
}

async function start() {
  drawNet();
  if (!hasBridge()) {
    showFirst();
    message(TEXT.outside);
    for (const control of $$('button, input')) control.disabled = true;
    return;
  }
  try {
    page.state = await invoke('desktop_state');
    drawVersion();
    if (servers().length === 0) {
      showFirst();
      focusLater(ui.firstAddress, 50);
      return;
    }
    const alreadyTried = readStartFlag();
    writeStartFlag();
    if (page.state.auto_open && !page.state.platform_open && !alreadyTried) {
      const profile = activeProfile();
      ui.splashHost.textContent = (profile && profile.label) || hostOf(page.state.active);
      setView('splash');
      page.autoPending = true;
      const ok = await checkActive();
      // true: opened already, and this screen waits behind it at home.
      if (ok === true) {
        if (view() === 'splash') {
          setView('home');
          drawHome();
        }
        return;
      }
      // null: the user stayed on this screen meanwhile.
      if (ok === null || !page.autoPending) return;
      setView('home');
      drawHome();
      if (offlineReady()) {
        page.autoPending = false;
        if (await openPlatform('home', true)) message(TEXT.startUnreachable);
      }
      return;
    }
    showHome();
  } catch (error) {
    showFirst();
    message(errorText(error));
  }
}

async function refresh() {
  page.state = await invoke('desktop_state');
  drawVersion();
  if (page.drawerOpen) drawServerList();
  if (servers().length === 0) showFirst();
  else showHome();
}

function onKeydown(event) {
  if (event.key === 'Escape' && page.drawerOpen) {
    event.preventDefault();
    closeDrawer();
    return;
  }
  if (event.key === 'Tab' && page.drawerOpen) {
    trapFocus(event);
    return;
  }
  if ((event.ctrlKey || event.metaKey) && !event.altKey && typeof event.key === 'string' &&
      event.key.toLowerCase() === 'o' && view() === 'home') {
    event.preventDefault();
    if (!ui.open.disabled) openByUser('home');
  }
}

function bind() {
  window.addEventListener('online', () => {
    drawNet();
    if (view() === 'home') recheckNow();
  });
  window.addEventListener('offline', drawNet);
  document.addEventListener('keydown', onKeydown);

  ui.cancelAuto.addEventListener('click', () => {
    page.autoPending = false;
    showHome();
  });
  ui.recheck.addEventListener('click', recheckNow);
  ui.open.addEventListener('click', () => openByUser('home'));
  ui.openOffline.addEventListener('click', () => openByUser('home'));
  ui.autoOpen.addEventListener('change', autoOpenChanged);
  bindWelcome();
  bindDrawer();
}

// Called by the native side when the local window is brought back.
window.showServerSettings = () => {
  if (page.state) openDrawer();
};
window.refreshDesktopState = () => {
  if (!page.state) return;
  refresh().catch((error) => message(errorText(error)));
};

for (const list of [ui.openDiag, ui.firstDiag, ui.diag]) drawDiagIdle(list);
ui.retrySentence.hidden = true;
bind();
start();
if (hasBridge()) {
  loadTiles();
  loadPersonalMode();
}
