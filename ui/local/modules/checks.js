// The check of the active server, its status box and the retries with
// growing delays.
import { invoke, errorText } from './bridge.js';
import { clearTimer, setTimer } from './clock.js';
import { ui } from './dom.js';
import { hostOf } from './format.js';
import { drawHome, drawOfflineChoice } from './home.js';
import { openPlatform } from './opening.js';
import { FIRST_RETRY_S, page, servers } from './page.js';
import { drawVersion, isOnline, message, setView, view } from './screen.js';
import { TEXT } from './texts.js';

const MAX_RETRY_S = 60;

function setStatus(kind, title, detail) {
  ui.status.dataset.status = kind;
  ui.statusTitle.textContent = title;
  ui.statusDetail.textContent = detail ?? '';
  ui.recheck.hidden = kind === 'ok';
  const troubled = kind !== 'ok' && kind !== 'checking';
  ui.offlineHint.hidden = !troubled;
  if (troubled) drawOfflineChoice();
}

export function cancelRetry() {
  if (page.retryTimer !== null) clearTimer(page.retryTimer);
  if (page.countdownTimer !== null) clearTimer(page.countdownTimer);
  page.retryTimer = null;
  page.countdownTimer = null;
  ui.retrySentence.hidden = true;
}

function drawCountdown() {
  ui.retryIn.textContent = `dans ${page.countdown} s`;
}

function tick() {
  page.countdown = Math.max(0, page.countdown - 1);
  drawCountdown();
  page.countdownTimer = page.countdown > 0 ? setTimer(tick, 1000, 'countdown') : null;
}

function scheduleRetry() {
  cancelRetry();
  const seconds = page.retryDelay;
  page.retryDelay = Math.min(seconds * 2, MAX_RETRY_S);
  page.countdown = seconds;
  drawCountdown();
  ui.retrySentence.hidden = false;
  page.countdownTimer = setTimer(tick, 1000, 'countdown');
  page.retryTimer = setTimer(() => {
    page.retryTimer = null;
    checkActive();
  }, seconds * 1000, 'retry');
}

// Resolves true when the server answered fully, false when it did not, and
// null when a newer check took over meanwhile.
export async function checkActive() {
  cancelRetry();
  const seq = ++page.checkSeq;
  setStatus('checking', TEXT.checking, hostOf(page.state ? page.state.active : ''));

  let diagnostic;
  try {
    diagnostic = await invoke('check_active');
  } catch (error) {
    if (seq !== page.checkSeq) return null;
    setStatus('down', TEXT.checkFailed, errorText(error));
    return false;
  }
  if (seq !== page.checkSeq) return null;

  const d = diagnostic ?? {};
  if (d.web_ok === true && d.backend_ok === true) {
    page.retryDelay = FIRST_RETRY_S;
    setStatus('ok', TEXT.available, d.message);
    try {
      page.state = await invoke('desktop_state');
      drawHome();
    } catch {
      // The check itself succeeded; the previous state stays on screen.
    }
    if (page.autoPending) {
      page.autoPending = false;
      // Opened meanwhile (a link, the menu): the user stays on that page.
      if (!page.state?.platform_open) await openPlatform('home', true);
    }
    return true;
  }

  if (d.web_ok === true) setStatus('degraded', TEXT.degraded, d.message);
  else setStatus('down', isOnline() ? TEXT.unreachable : TEXT.offline, d.message);
  scheduleRetry();
  return false;
}

// The home view, its server checked now.
export function showHome() {
  setView('home');
  drawHome();
  checkActive();
}

// The first-use view: nothing left to check once the last server is gone.
export function showFirst() {
  setView('first');
  cancelRetry();
}

export function recheckNow() {
  page.retryDelay = FIRST_RETRY_S;
  checkActive();
}

// A change was refused: the native side may still hold it in memory (a
// settings file that could not be written), and the platform opens on what
// it holds. The screen draws that state and says why the change failed;
// `quiet` leaves the message line alone when nothing changed (the refusal
// is shown elsewhere).
export async function showHeldState(text, { quiet = false } = {}) {
  const before = page.state;
  try {
    page.state = await invoke('desktop_state');
    drawVersion();
  } catch {
    // The state last received stays on screen.
  }
  const changed = JSON.stringify(before) !== JSON.stringify(page.state);
  if (quiet && !changed) return;
  if (servers().length === 0) showFirst();
  else if (view() !== 'home' || !before || before.active !== page.state.active) showHome();
  else drawHome();
  message(text);
}
