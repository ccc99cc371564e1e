// The welcome view: the institution form and the personal account on the
// public account server.
import { invoke, errorText } from './bridge.js';
import { showHome } from './checks.js';
import { testAndSave } from './diagnostics.js';
import { ui } from './dom.js';
import { hostOf } from './format.js';
import { openPlatform } from './opening.js';
import { page } from './page.js';
import { message } from './screen.js';
import { TEXT } from './texts.js';

async function firstFormSubmitted(event) {
  event.preventDefault();
  const outcome = await testAndSave({
    address: ui.firstAddress.value,
    label: ui.firstLabel.value,
    buttons: [ui.firstSubmit],
    list: ui.firstDiag,
  });
  if (outcome !== 'saved') return;
  message(TEXT.savedOpening);
  await openPlatform('home', true);
  showHome();
}

function chooseMode(mode) {
  for (const tab of ui.tabs) {
    const chosen = tab.dataset.mode === mode;
    tab.setAttribute('aria-selected', chosen ? 'true' : 'false');
    tab.tabIndex = chosen ? 0 : -1;
  }
  for (const panel of ui.modePanels) panel.hidden = panel.dataset.modePanel !== mode;
}

function tabKeydown(event) {
  const index = ui.tabs.indexOf(event.currentTarget);
  let next = null;
  if (event.key === 'ArrowRight' || event.key === 'ArrowDown') next = (index + 1) % ui.tabs.length;
  else if (event.key === 'ArrowLeft' || event.key === 'ArrowUp') next = (index - 1 + ui.tabs.length) % ui.tabs.length;
  else if (event.key === 'Home') next = 0;
  else if (event.key === 'End') next = ui.tabs.length - 1;
  if (next === null) return;
  event.preventDefault();
  chooseMode(ui.tabs[next].dataset.mode);
  ui.tabs[next].focus();
}

export async function loadPersonalMode() {
  let info;
  try {
    info = await invoke('module_info');
  } catch {
    return;
  }
  const address = info && typeof info.open_server === 'string' ? info.open_server.trim() : '';
  if (!address) return;
  page.openServer = address;
  ui.modeTabs.hidden = false;
  ui.openHost.textContent = hostOf(page.openServer);
  chooseMode('personal');
}

async function personalAccount(signup) {
  if (!page.openServer) return;
  const outcome = await testAndSave({
    address: page.openServer,
    label: TEXT.personalLabel,
    buttons: [ui.accountGo, ui.accountLogin],
    list: ui.openDiag,
  });
  // A refusal has been shown with the state the program holds.
  if (outcome === 'failed') message(TEXT.personalDown);
  if (outcome !== 'saved') return;
  if (signup) {
    try {
      await invoke('open_signup');
    } catch (error) {
      message(errorText(error));
      return;
    }
    showHome();
    message(TEXT.signupOpened);
  } else if (await openPlatform('home', true)) {
    showHome();
    message(TEXT.signIn);
  }
}

export function bindWelcome() {
  for (const tab of ui.tabs) {
    tab.addEventListener('click', () => chooseMode(tab.dataset.mode));
    tab.addEventListener('keydown', tabKeydown);
  }
  ui.accountGo.addEventListener('click', () => personalAccount(true));
  ui.accountLogin.addEventListener('click', () => personalAccount(false));
  ui.firstForm.addEventListener('submit', firstFormSubmitted);
}
