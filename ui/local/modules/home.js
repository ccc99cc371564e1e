// The home view: the active server, its switch and the offline choice.
// Imports run one way: screen ← home ← opening ← checks.
import { ui } from './dom.js';
import { age, hostOf, initials } from './format.js';
import { activeProfile, offlineReady, page } from './page.js';
import { TEXT } from './texts.js';

export function drawOfflineChoice() {
  const ready = offlineReady();
  ui.openOffline.hidden = !ready;
  ui.offlineNever.hidden = ready;
}

export function drawHome() {
  const profile = activeProfile();
  if (!profile) return;
  const title = profile.label || hostOf(profile.url);
  ui.activeLabel.textContent = title;
  ui.activeHost.textContent = profile.url + TEXT.lastSuccess + age(profile.last_ok);
  ui.activeInitials.textContent = initials(title);
  ui.autoOpen.checked = Boolean(page.state.auto_open);
  ui.openLabel.textContent = page.state.platform_open ? TEXT.backToPlatform : TEXT.openPlatform;
  drawOfflineChoice();
}
