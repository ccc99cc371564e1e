// What every view shares: the current view, the message line, the network
// indicator and the version text.
import { setTimer } from './clock.js';
import { ui } from './dom.js';
import { page } from './page.js';
import { TEXT } from './texts.js';

export const view = () => ui.body.dataset.view;

export function message(text) {
  ui.result.textContent = text ?? '';
  // The line sits under the panels (or at the drawer's foot): bring it to
  // where the user can read it.
  if (ui.result.textContent) ui.result.scrollIntoView({ block: 'nearest' });
}

export function setView(name) {
  ui.body.dataset.view = name;
  for (const panel of ui.panels) panel.hidden = panel.dataset.panel !== name;
}

export function focusLater(target, ms) {
  setTimer(() => {
    if (target && !target.disabled && target.offsetParent !== null) target.focus();
  }, ms, 'focus');
}

export const isOnline = () => navigator.onLine !== false;

export function drawNet() {
  const on = isOnline();
  ui.net.dataset.net = on ? 'online' : 'offline';
  ui.netText.textContent = on ? TEXT.netOn : TEXT.netOff;
}

export function drawVersion() {
  ui.version.textContent = `v${page.state.version} · ${page.state.os}`;
  if (page.state.os !== 'macOS') ui.openKey.textContent = 'Ctrl+O';
}
