// The servers drawer: opening and closing it, its list of saved servers
// (use, edit, remove with a confirming second click) and its form.
import { invoke, errorText } from './bridge.js';
import { showFirst, showHeldState, showHome } from './checks.js';
import { clearTimer, setTimer } from './clock.js';
import { drawDiagError, drawDiagPending, drawDiagResult, testAndSave } from './diagnostics.js';
import { $, $$, el, ui } from './dom.js';
import { age, hostOf, initials } from './format.js';
import { page, servers } from './page.js';
import { message } from './screen.js';
import { TEXT } from './texts.js';

const REMOVE_CONFIRM_MS = 3000;

// Where the message line lives while the drawer is closed.
const resultHome = { parent: ui.result.parentNode, next: ui.result.nextSibling };

let drawerFocusTimer = null;
let backdropTimer = null;
let armed = null; // {button, timer, restore}

export function openDrawer() {
  if (page.drawerOpen) return;
  page.drawerOpen = true;
  ui.body.dataset.drawerOpen = '';
  // The drawer covers the page: messages are shown at its foot meanwhile.
  ui.drawer.append(ui.result);
  drawServerList();
  if (backdropTimer !== null) clearTimer(backdropTimer);
  backdropTimer = null;
  ui.backdrop.hidden = false;
  void ui.backdrop.offsetWidth; // start the fade from the hidden state
  ui.backdrop.classList.add('is-open');
  ui.drawer.classList.add('is-open');
  ui.drawer.setAttribute('aria-hidden', 'false');
  ui.toggle.setAttribute('aria-expanded', 'true');
  drawerFocusTimer = setTimer(() => {
    drawerFocusTimer = null;
    if (page.drawerOpen) ui.server.focus();
  }, 120, 'focus');
}

export function closeDrawer() {
  if (!page.drawerOpen) return;
  page.drawerOpen = false;
  delete ui.body.dataset.drawerOpen;
  resultHome.parent.insertBefore(ui.result, resultHome.next);
  disarm();
  if (drawerFocusTimer !== null) clearTimer(drawerFocusTimer);
  drawerFocusTimer = null;
  const hadFocus = ui.drawer.contains(document.activeElement);
  ui.drawer.classList.remove('is-open');
  ui.drawer.setAttribute('aria-hidden', 'true');
  ui.toggle.setAttribute('aria-expanded', 'false');
  ui.backdrop.classList.remove('is-open');
  backdropTimer = setTimer(() => {
    backdropTimer = null;
    ui.backdrop.hidden = true;
  }, 220, 'backdrop');
  if (hadFocus) ui.toggle.focus();
}

export function toggleDrawer() {
  if (page.drawerOpen) closeDrawer();
  else openDrawer();
}

// Tab and Shift+Tab stay inside the open drawer.
export function trapFocus(event) {
  const focusable = $$('button, input, [href], [tabindex]:not([tabindex="-1"])', ui.drawer).filter(
    (n) => !n.disabled && n.offsetParent !== null,
  );
  if (focusable.length === 0) return;
  const first = focusable[0];
  const last = focusable[focusable.length - 1];
  const inside = ui.drawer.contains(document.activeElement);
  if (event.shiftKey && (document.activeElement === first || !inside)) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (document.activeElement === last || !inside)) {
    event.preventDefault();
    first.focus();
  }
}

// ---------------------------------------------------------------- server list

function disarm() {
  if (!armed) return;
  clearTimer(armed.timer);
  armed.restore();
  armed = null;
}

function iconButton(symbol, hint, name, attribute) {
  const button = el('button', 'btn-icon', symbol);
  button.type = 'button';
  button.title = hint;
  button.setAttribute('aria-label', `${hint} ${name}`);
  button.dataset[attribute] = '';
  return button;
}

function serverRow(profile) {
  const isActive = profile.url === page.state.active;
  const name = profile.label || hostOf(profile.url);

  const row = el('li', 'server-row');
  row.dataset.url = profile.url;
  if (isActive) row.dataset.active = '';

  const avatar = el('span', 'avatar', initials(name));
  avatar.setAttribute('aria-hidden', 'true');

  const info = el('div', 'server-info');
  info.append(el('p', 'server-name', name), el('p', 'server-url', profile.url));
  // "jamais vérifié" is the age of a server never checked: it stands alone.
  const checked = profile.last_ok ? `vérifié ${age(profile.last_ok)}` : TEXT.never;
  let meta;
  if (isActive) {
    meta = `Actif · ${checked}`;
  } else {
    meta = checked.charAt(0).toUpperCase() + checked.slice(1);
    if (profile.last_latency_ms) meta += ` · ${profile.last_latency_ms} ms`;
  }
  info.append(el('p', 'server-meta', meta));

  const actions = el('div', 'server-actions');
  if (!isActive) {
    const use = el('button', 'btn btn-secondary btn-small', TEXT.use);
    use.type = 'button';
    use.dataset.use = '';
    use.setAttribute('aria-label', `${TEXT.use} ${name}`);
    use.addEventListener('click', () => useServer(profile.url));
    actions.append(use);
  }
  const edit = iconButton('✎', TEXT.edit, name, 'edit');
  edit.addEventListener('click', () => {
    ui.server.value = profile.url;
    ui.serverLabel.value = profile.label ?? '';
    ui.server.focus();
  });
  const remove = iconButton('🗑', TEXT.remove, name, 'remove');
  remove.addEventListener('click', () => removeClicked(remove, profile.url));
  actions.append(edit, remove);

  row.append(avatar, info, actions);
  return row;
}

export function drawServerList() {
  disarm();
  const list = servers();
  if (list.length === 0) {
    ui.serverList.replaceChildren(el('li', 'server-empty', TEXT.noServer));
    return;
  }
  ui.serverList.replaceChildren(...list.map(serverRow));
}

async function useServer(url) {
  // The platform may have opened since the state was drawn (the drawer is
  // also reached from the platform's own link): ask the native side.
  try {
    page.state = await invoke('desktop_state');
  } catch {
    // Decide on the state already known.
  }
  if (page.state && page.state.platform_open) {
    message(TEXT.closeFirst);
    return;
  }
  try {
    page.state = await invoke('select_server', { url });
  } catch (error) {
    await showHeldState(errorText(error));
    drawServerList();
    return;
  }
  drawServerList();
  showHome();
}

async function removeClicked(button, url) {
  if (armed && armed.button === button) {
    disarm();
    try {
      page.state = await invoke('remove_server', { url });
    } catch (error) {
      await showHeldState(errorText(error));
      drawServerList();
      return;
    }
    drawServerList();
    if (servers().length > 0) showHome();
    else showFirst();
    const next = $('button', ui.serverList);
    (next ?? ui.server).focus();
    return;
  }
  disarm();
  button.textContent = '?';
  button.title = TEXT.confirmHint;
  button.dataset.armed = '';
  armed = {
    button,
    timer: setTimer(disarm, REMOVE_CONFIRM_MS, 'remove-confirm'),
    restore() {
      button.textContent = '🗑';
      button.title = TEXT.remove;
      delete button.dataset.armed;
    },
  };
}

// ---------------------------------------------------------------- form

async function probeClicked() {
  ui.probe.disabled = true;
  drawDiagPending(ui.diag);
  try {
    drawDiagResult(ui.diag, await invoke('probe_server', { address: ui.server.value }));
  } catch (error) {
    drawDiagError(ui.diag, errorText(error));
  } finally {
    ui.probe.disabled = false;
  }
}

async function serverFormSubmitted(event) {
  event.preventDefault();
  const outcome = await testAndSave({
    address: ui.server.value,
    label: ui.serverLabel.value,
    buttons: [ui.probe, ui.test],
    list: ui.diag,
  });
  if (outcome === 'refused') drawServerList();
  if (outcome !== 'saved') return;
  ui.server.value = '';
  ui.serverLabel.value = '';
  drawServerList();
  showHome();
  message(TEXT.savedHere);
}

export function bindDrawer() {
  ui.toggle.addEventListener('click', toggleDrawer);
  for (const closer of ui.drawerClosers) closer.addEventListener('click', closeDrawer);
  ui.probe.addEventListener('click', probeClicked);
  ui.serverForm.addEventListener('submit', serverFormSubmitted);
}
