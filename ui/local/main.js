/*
 * ZEVA Notara — local launcher screen.
 *
 * Runs only in the local window; reaches the native side through
 * window.__ZEVA__.invoke(command, args), which resolves with the command's
 * JSON result or rejects with a French sentence (a string or an Error).
 *
 * Hooks for tests driving the page in the real engine
 * ---------------------------------------------------
 * window.__zevaTestClock — every timer of the page (retry, countdown, focus
 *   delays, drawer backdrop, remove confirmation) goes through this clock.
 *     freeze([epochMs])  stop real time; pending timers become virtual. With an
 *                        argument, "now" jumps to that instant (ages of
 *                        last_ok are computed from it); pending delays keep
 *                        their remaining time.
 *     advance(ms)        move virtual time forward, firing due timers in order.
 *     release()          back to real time; pending timers keep their remaining
 *                        delay.
 *     now()              current time in ms (virtual while frozen).
 *     pending()          [{label, inMs}] of pending timers; labels: "retry",
 *                        "countdown", "remove-confirm", "focus", "backdrop".
 *     frozen()           true while frozen.
 * window.__zevaScreen.snapshot() — read-only copy of the page state:
 *   {view, state, autoPending, retryDelay, retryPending, countdown, drawerOpen}.
 * window.showServerSettings(), window.refreshDesktopState() — called by the
 *   native side.
 * navigator.onLine is read at every use and "online"/"offline" events are
 *   handled, so a test may redefine navigator.onLine and dispatch the event.
 *
 * DOM to drive (attributes, plus ids where a label needs one):
 *   body[data-view] = loading | splash | first | home; section[data-panel]
 *   [data-net] (value online|offline), [data-settings-toggle], [data-result]
 *   splash: [data-splash-host], [data-splash-step], [data-cancel-auto]
 *   first:  [data-mode-tabs], [data-mode=personal|org], [data-mode-panel],
 *           [data-open-account-go], [data-open-account-login], [data-open-diag],
 *           [data-open-host], form[data-first-form], #first-address
 *           [data-first-address], #first-label [data-first-label],
 *           [data-first-submit], [data-first-diag]
 *   home:   [data-active-initials], [data-active-label], [data-active-host],
 *           [data-status] (checking|ok|degraded|down), [data-status-title],
 *           [data-status-detail], [data-recheck], [data-open],
 *           [data-open-label], [data-open-key], [data-pages] > button[data-page],
 *           [data-offline-hint], [data-retry-sentence], [data-retry-in],
 *           [data-open-offline], [data-offline-never], #auto-open
 *           [data-auto-open]
 *   drawer: #server-settings, [data-drawer-close] (backdrop and ✕),
 *           [data-server-list] > li[data-url] (data-active on the active row)
 *           with buttons [data-use], [data-edit], [data-remove] (data-armed
 *           while waiting for the confirming click), form[data-server-form],
 *           #server-address [data-server], #server-label [data-server-label],
 *           [data-probe], [data-test], [data-diag]
 *   diagnostic lists: ul[data-diag-state=idle|pending|done] >
 *           li.diag-step[data-step=idle|pending|pass|fail|skip],
 *           li.diag-summary
 */
(() => {
  'use strict';

  // ---------------------------------------------------------------- texts

  const TEXT = Object.freeze({
    outside: 'Ouvrez cet écran dans ZEVA Notara.',
    checking: 'Vérification de la connexion…',
    checkFailed: 'Vérification impossible',
    available: 'Serveur disponible',
    degraded: 'Service de données indisponible',
    unreachable: 'Serveur injoignable',
    offline: 'Ce PC est hors connexion',
    autoOpened: 'ZEVA Notara ouvert automatiquement. Cette fenêtre reste disponible pour changer de serveur.',
    startUnreachable:
      'Serveur injoignable : ZEVA Notara affiche la dernière copie de vos séances. Vos notes partiront à son retour.',
    openPlatform: 'Ouvrir la plateforme',
    backToPlatform: 'Revenir à la plateforme',
    lastSuccess: ' · dernière connexion réussie : ',
    netOn: 'Réseau disponible',
    netOff: 'Hors connexion',
    noServer: 'Aucun serveur enregistré.',
    closeFirst: 'Fermez d’abord la fenêtre de la plateforme pour changer de serveur.',
    use: 'Utiliser',
    edit: 'Modifier',
    remove: 'Retirer',
    confirmHint: 'Cliquer de nouveau pour confirmer',
    savedHere: 'Serveur vérifié et enregistré sur ce PC.',
    savedOpening: 'Serveur vérifié et enregistré. Ouverture de ZEVA Notara…',
    personalDown:
      'Le serveur des comptes personnels ne répond pas. Vérifiez votre connexion Internet et réessayez.',
    personalLabel: 'ZEVA Notara — compte personnel',
    signupOpened: 'Inscription ouverte : adresse, code reçu par e-mail, puis mot de passe.',
    signIn: 'Connectez-vous avec votre adresse e-mail et votre mot de passe.',
    autoOn: 'ZEVA Notara s’ouvrira automatiquement au prochain démarrage.',
    autoOff: 'Cet écran s’affichera au prochain démarrage.',
    never: 'jamais vérifié',
    justNow: 'à l’instant',
  });

  const DIAG_STEPS = Object.freeze([
    'Adresse valide et sécurisée (HTTPS)',
    'Serveur Web ZEVA joignable',
    'Service de données (Backend) disponible',
  ]);
  // Read by screen readers after each step name; the marks themselves are hidden.
  const DIAG_SPOKEN = Object.freeze({
    idle: '',
    pending: ' : en cours',
    pass: ' : réussi',
    fail: ' : échec',
    skip: ' : non testé',
  });
  const DIAG_MARK = Object.freeze({ idle: '', pending: '…', pass: '✓', fail: '✕', skip: '–' });

  const MONTHS = Object.freeze([
    'janv.', 'févr.', 'mars', 'avr.', 'mai', 'juin',
    'juil.', 'août', 'sept.', 'oct.', 'nov.', 'déc.',
  ]);

  const START_FLAG = 'zeva-notara-desktop-auto';
  const FIRST_RETRY_S = 15;
  const MAX_RETRY_S = 60;
  const REMOVE_CONFIRM_MS = 3000;

  // ---------------------------------------------------------------- clock

  // One place for time, so tests can freeze it and step through the retries.
  const clock = (() => {
    const timers = new Map(); // id -> {id, due, fn, label, handle}
    let nextId = 1;
    let frozenAt = null;

    const realNow = () => Date.now();
    const now = () => (frozenAt === null ? realNow() : frozenAt);

    function arm(t) {
      t.handle = window.setTimeout(() => fire(t.id), Math.max(0, t.due - realNow()));
    }

    function fire(id) {
      const t = timers.get(id);
      if (!t) return;
      timers.delete(id);
      t.fn();
    }

    function setTimeout(fn, ms, label = '') {
      const t = { id: nextId++, due: now() + Math.max(0, ms), fn, label, handle: null };
      timers.set(t.id, t);
      if (frozenAt === null) arm(t);
      return t.id;
    }

    function clearTimeout(id) {
      const t = timers.get(id);
      if (!t) return;
      timers.delete(id);
      if (t.handle !== null) window.clearTimeout(t.handle);
    }

    function rebase(from, to) {
      for (const t of timers.values()) t.due = to + (t.due - from);
    }

    const hooks = Object.freeze({
      now,
      frozen: () => frozenAt !== null,
      freeze(at) {
        const before = now();
        if (frozenAt === null) {
          for (const t of timers.values()) {
            if (t.handle !== null) window.clearTimeout(t.handle);
            t.handle = null;
          }
        }
        frozenAt = Number.isFinite(at) ? at : before;
        rebase(before, frozenAt);
      },
      advance(ms) {
        if (frozenAt === null) throw new Error('freeze() the clock first');
        const end = frozenAt + Math.max(0, Number(ms) || 0);
        for (;;) {
          let next = null;
          for (const t of timers.values()) {
            if (t.due <= end && (next === null || t.due < next.due || (t.due === next.due && t.id < next.id))) {
              next = t;
            }
          }
          if (next === null) break;
          frozenAt = Math.max(frozenAt, next.due);
          fire(next.id);
        }
        frozenAt = end;
      },
      release() {
        if (frozenAt === null) return;
        rebase(frozenAt, realNow());
        frozenAt = null;
        for (const t of timers.values()) arm(t);
      },
      pending() {
        const at = now();
        return [...timers.values()]
          .sort((a, b) => a.due - b.due || a.id - b.id)
          .map((t) => ({ label: t.label, inMs: t.due - at }));
      },
    });

    return { now, setTimeout, clearTimeout, hooks };
  })();

  // ---------------------------------------------------------------- bridge

  function bridge() {
    const z = window.__ZEVA__;
    return z && typeof z.invoke === 'function' ? z : null;
  }

  function invoke(command, args = {}) {
    const z = bridge();
    if (!z) return Promise.reject(new Error(TEXT.outside));
    try {
      return Promise.resolve(z.invoke(command, args));
    } catch (error) {
      return Promise.reject(error);
    }
  }

  // The native side rejects with a sentence; it may come wrapped in an Error.
  function errorText(error) {
    if (typeof error === 'string') return error;
    if (error && typeof error.message === 'string') return error.message;
    return String(error);
  }

  // ---------------------------------------------------------------- helpers

  function hostOf(address) {
    try {
      return new URL(address).host;
    } catch {
      return String(address ?? '');
    }
  }

  function initials(name) {
    if (name === undefined || name === null) return 'Z';
    const words = String(name)
      .normalize('NFC')
      .replace(/[^\p{L}\p{Nd}\s]/gu, ' ')
      .trim()
      .split(/\s+/)
      .filter(Boolean)
      .slice(0, 2);
    const letters = words.map((w) => Array.from(w)[0]).join('').toUpperCase();
    return letters || 'Z';
  }

  function age(seconds) {
    if (!seconds) return TEXT.never;
    const nowS = Math.floor(clock.now() / 1000);
    const d = Math.max(0, nowS - seconds);
    if (d < 60) return TEXT.justNow;
    if (d < 3600) return `il y a ${Math.round(d / 60)} min`;
    if (d < 86400) return `il y a ${Math.round(d / 3600)} h`;
    const date = new Date(seconds * 1000);
    return `${date.getDate()} ${MONTHS[date.getMonth()]} ${date.getFullYear()}`;
  }

  function el(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  const $ = (selector, root = document) => root.querySelector(selector);
  const $$ = (selector, root = document) => [...root.querySelectorAll(selector)];

  // ---------------------------------------------------------------- elements

  const ui = {
    body: document.body,
    panels: $$('[data-panel]'),
    net: $('[data-net]'),
    netText: $('[data-net-text]'),
    toggle: $('[data-settings-toggle]'),
    version: $('[data-version]'),
    result: $('[data-result]'),

    splashHost: $('[data-splash-host]'),
    cancelAuto: $('[data-cancel-auto]'),

    modeTabs: $('[data-mode-tabs]'),
    tabs: $$('[data-mode]'),
    modePanels: $$('[data-mode-panel]'),
    accountGo: $('[data-open-account-go]'),
    accountLogin: $('[data-open-account-login]'),
    openDiag: $('[data-open-diag]'),
    openHost: $('[data-open-host]'),
    firstForm: $('[data-first-form]'),
    firstAddress: $('[data-first-address]'),
    firstLabel: $('[data-first-label]'),
    firstSubmit: $('[data-first-submit]'),
    firstDiag: $('[data-first-diag]'),

    activeInitials: $('[data-active-initials]'),
    activeLabel: $('[data-active-label]'),
    activeHost: $('[data-active-host]'),
    status: $('[data-status]'),
    statusTitle: $('[data-status-title]'),
    statusDetail: $('[data-status-detail]'),
    recheck: $('[data-recheck]'),
    open: $('[data-open]'),
    openLabel: $('[data-open-label]'),
    openKey: $('[data-open-key]'),
    pages: $('[data-pages]'),
    offlineHint: $('[data-offline-hint]'),
    retrySentence: $('[data-retry-sentence]'),
    retryIn: $('[data-retry-in]'),
    openOffline: $('[data-open-offline]'),
    offlineNever: $('[data-offline-never]'),
    autoOpen: $('[data-auto-open]'),

    drawer: $('#server-settings'),
    backdrop: $('.backdrop[data-drawer-close]'),
    drawerClosers: $$('[data-drawer-close]'),
    serverList: $('[data-server-list]'),
    serverForm: $('[data-server-form]'),
    server: $('[data-server]'),
    serverLabel: $('[data-server-label]'),
    probe: $('[data-probe]'),
    test: $('[data-test]'),
    diag: $('[data-diag]'),
  };

  // ---------------------------------------------------------------- page state

  let state = null; // last DesktopState
  let autoPending = false;
  let retryDelay = FIRST_RETRY_S;
  let retryTimer = null;
  let countdownTimer = null;
  let countdown = 0;
  let checkSeq = 0; // a newer check makes the answer of an older one moot
  let opening = false;
  let openServer = null; // public account server, when the build carries one
  let drawerOpen = false;
  let drawerFocusTimer = null;
  let backdropTimer = null;
  let armed = null; // {button, timer, restore}

  const servers = () => (state && Array.isArray(state.servers) ? state.servers : []);
  const activeProfile = () => servers().find((p) => p.url === state.active) ?? null;
  const offlineReady = () => {
    const p = activeProfile();
    return p !== null && Boolean(p.last_opened);
  };
  const view = () => ui.body.dataset.view;

  function message(text) {
    ui.result.textContent = text ?? '';
  }

  function setView(name) {
    ui.body.dataset.view = name;
    for (const panel of ui.panels) panel.hidden = panel.dataset.panel !== name;
    // Nothing left to check once the last server is gone.
    if (name === 'first') cancelRetry();
  }

  function focusLater(target, ms) {
    clock.setTimeout(() => {
      if (target && !target.disabled && target.offsetParent !== null) target.focus();
    }, ms, 'focus');
  }

  // ---------------------------------------------------------------- network

  const isOnline = () => navigator.onLine !== false;

  function drawNet() {
    const on = isOnline();
    ui.net.dataset.net = on ? 'online' : 'offline';
    ui.netText.textContent = on ? TEXT.netOn : TEXT.netOff;
  }

  // ---------------------------------------------------------------- home

  function drawVersion() {
    ui.version.textContent = `v${state.version} · ${state.os}`;
    if (state.os !== 'macOS') ui.openKey.textContent = 'Ctrl+O';
  }

  function drawHome() {
    const profile = activeProfile();
    if (!profile) return;
    const title = profile.label || hostOf(profile.url);
    ui.activeLabel.textContent = title;
    ui.activeHost.textContent = profile.url + TEXT.lastSuccess + age(profile.last_ok);
    ui.activeInitials.textContent = initials(title);
    ui.autoOpen.checked = Boolean(state.auto_open);
    ui.openLabel.textContent = state.platform_open ? TEXT.backToPlatform : TEXT.openPlatform;
    drawOfflineChoice();
  }

  function drawOfflineChoice() {
    const ready = offlineReady();
    ui.openOffline.hidden = !ready;
    ui.offlineNever.hidden = ready;
  }

  function setStatus(kind, title, detail) {
    ui.status.dataset.status = kind;
    ui.statusTitle.textContent = title;
    ui.statusDetail.textContent = detail ?? '';
    ui.recheck.hidden = kind === 'ok';
    const troubled = kind !== 'ok' && kind !== 'checking';
    ui.offlineHint.hidden = !troubled;
    if (troubled) drawOfflineChoice();
  }

  function showHome() {
    setView('home');
    drawHome();
    checkActive();
  }

  // ---------------------------------------------------------------- checks

  function cancelRetry() {
    if (retryTimer !== null) clock.clearTimeout(retryTimer);
    if (countdownTimer !== null) clock.clearTimeout(countdownTimer);
    retryTimer = null;
    countdownTimer = null;
    ui.retrySentence.hidden = true;
  }

  function drawCountdown() {
    ui.retryIn.textContent = `dans ${countdown} s`;
  }

  function tick() {
    countdown = Math.max(0, countdown - 1);
    drawCountdown();
    countdownTimer = countdown > 0 ? clock.setTimeout(tick, 1000, 'countdown') : null;
  }

  function scheduleRetry() {
    cancelRetry();
    const seconds = retryDelay;
    retryDelay = Math.min(seconds * 2, MAX_RETRY_S);
    countdown = seconds;
    drawCountdown();
    ui.retrySentence.hidden = false;
    countdownTimer = clock.setTimeout(tick, 1000, 'countdown');
    retryTimer = clock.setTimeout(() => {
      retryTimer = null;
      checkActive();
    }, seconds * 1000, 'retry');
  }

  // Resolves true when the server answered fully, false when it did not, and
  // null when a newer check took over meanwhile.
  async function checkActive() {
    cancelRetry();
    const seq = ++checkSeq;
    setStatus('checking', TEXT.checking, hostOf(state ? state.active : ''));

    let diagnostic;
    try {
      diagnostic = await invoke('check_active');
    } catch (error) {
      if (seq !== checkSeq) return null;
      setStatus('down', TEXT.checkFailed, errorText(error));
      return false;
    }
    if (seq !== checkSeq) return null;

    const d = diagnostic ?? {};
    if (d.web_ok === true && d.backend_ok === true) {
      retryDelay = FIRST_RETRY_S;
      setStatus('ok', TEXT.available, d.message);
      try {
        state = await invoke('desktop_state');
        drawHome();
      } catch {
        // The check itself succeeded; the previous state stays on screen.
      }
      if (autoPending) {
        autoPending = false;
        await openPlatform('home', true);
      }
      return true;
    }

    if (d.web_ok === true) setStatus('degraded', TEXT.degraded, d.message);
    else setStatus('down', isOnline() ? TEXT.unreachable : TEXT.offline, d.message);
    scheduleRetry();
    return false;
  }

  function recheckNow() {
    retryDelay = FIRST_RETRY_S;
    checkActive();
  }

  // ---------------------------------------------------------------- opening

  function setOpenBusy(busy) {
    ui.open.disabled = busy;
    ui.openOffline.disabled = busy;
    for (const tile of $$('button', ui.pages)) tile.disabled = busy;
  }

  // Resolves true when the platform window was opened.
  async function openPlatform(target, automatic) {
    opening = true;
    setOpenBusy(true);
    try {
      await invoke('open_platform', { target });
      message(automatic ? TEXT.autoOpened : '');
      try {
        state = await invoke('desktop_state');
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
      opening = false;
      setOpenBusy(false);
    }
  }

  function openByUser(target) {
    if (!opening) openPlatform(target, false);
  }

  async function loadTiles() {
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

  // ---------------------------------------------------------------- diagnostics

  function drawDiag(list, results, summary) {
    const items = DIAG_STEPS.map((name, i) => {
      const result = results[i];
      const item = el('li', 'diag-step');
      item.dataset.step = result;
      const mark = el('span', 'diag-mark', DIAG_MARK[result]);
      mark.setAttribute('aria-hidden', 'true');
      item.append(mark, el('span', 'diag-name', name));
      if (DIAG_SPOKEN[result]) item.append(el('span', 'visually-hidden', DIAG_SPOKEN[result]));
      return item;
    });
    if (summary !== undefined) items.push(el('li', 'diag-summary', summary));
    list.replaceChildren(...items);
    const pending = results[0] === 'pending';
    list.dataset.diagState = results[0] === 'idle' ? 'idle' : pending ? 'pending' : 'done';
    list.setAttribute('aria-busy', pending ? 'true' : 'false');
  }

  const drawDiagIdle = (list) => drawDiag(list, ['idle', 'idle', 'idle']);
  const drawDiagPending = (list) => drawDiag(list, ['pending', 'pending', 'pending']);

  function drawDiagResult(list, diagnostic) {
    const d = diagnostic ?? {};
    const first = d.address_ok === true ? 'pass' : 'fail';
    const second = first === 'fail' ? 'skip' : d.web_ok === true ? 'pass' : 'fail';
    const third = d.web_ok !== true ? 'skip' : d.backend_ok === true ? 'pass' : 'fail';
    drawDiag(list, [first, second, third], String(d.message ?? ''));
  }

  function drawDiagError(list, text) {
    drawDiag(list, ['fail', 'skip', 'skip'], text);
  }

  // Shared by the drawer, the institution form and the personal account.
  async function testAndSave({ address, label, buttons, list }) {
    for (const b of buttons) b.disabled = true;
    drawDiagPending(list);
    try {
      const reply = await invoke('save_server', { address, label });
      const d = (reply && reply.diagnostic) || {};
      drawDiagResult(list, d);
      const ok = d.address_ok === true && d.web_ok === true && d.backend_ok === true;
      if (ok) state = reply.state;
      return ok;
    } catch (error) {
      drawDiagError(list, errorText(error));
      return false;
    } finally {
      for (const b of buttons) b.disabled = false;
    }
  }

  // ---------------------------------------------------------------- drawer

  function openDrawer() {
    if (drawerOpen) return;
    drawerOpen = true;
    ui.body.dataset.drawerOpen = '';
    drawServerList();
    if (backdropTimer !== null) clock.clearTimeout(backdropTimer);
    backdropTimer = null;
    ui.backdrop.hidden = false;
    void ui.backdrop.offsetWidth; // start the fade from the hidden state
    ui.backdrop.classList.add('is-open');
    ui.drawer.classList.add('is-open');
    ui.drawer.setAttribute('aria-hidden', 'false');
    ui.toggle.setAttribute('aria-expanded', 'true');
    drawerFocusTimer = clock.setTimeout(() => {
      drawerFocusTimer = null;
      if (drawerOpen) ui.server.focus();
    }, 120, 'focus');
  }

  function closeDrawer() {
    if (!drawerOpen) return;
    drawerOpen = false;
    delete ui.body.dataset.drawerOpen;
    disarm();
    if (drawerFocusTimer !== null) clock.clearTimeout(drawerFocusTimer);
    drawerFocusTimer = null;
    const hadFocus = ui.drawer.contains(document.activeElement);
    ui.drawer.classList.remove('is-open');
    ui.drawer.setAttribute('aria-hidden', 'true');
    ui.toggle.setAttribute('aria-expanded', 'false');
    ui.backdrop.classList.remove('is-open');
    backdropTimer = clock.setTimeout(() => {
      backdropTimer = null;
      ui.backdrop.hidden = true;
    }, 220, 'backdrop');
    if (hadFocus) ui.toggle.focus();
  }

  function trapFocus(event) {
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
    clock.clearTimeout(armed.timer);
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
    const isActive = profile.url === state.active;
    const name = profile.label || hostOf(profile.url);

    const row = el('li', 'server-row');
    row.dataset.url = profile.url;
    if (isActive) row.dataset.active = '';

    const avatar = el('span', 'avatar', initials(name));
    avatar.setAttribute('aria-hidden', 'true');

    const info = el('div', 'server-info');
    info.append(el('p', 'server-name', name), el('p', 'server-url', profile.url));
    let meta;
    if (isActive) {
      meta = `Actif · vérifié ${age(profile.last_ok)}`;
    } else {
      meta = `Vérifié ${age(profile.last_ok)}`;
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

  function drawServerList() {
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
      state = await invoke('desktop_state');
    } catch {
      // Decide on the state already known.
    }
    if (state && state.platform_open) {
      message(TEXT.closeFirst);
      return;
    }
    try {
      state = await invoke('select_server', { url });
    } catch {
      return; // the screen stays as it was
    }
    drawServerList();
    showHome();
  }

  async function removeClicked(button, url) {
    if (armed && armed.button === button) {
      disarm();
      try {
        state = await invoke('remove_server', { url });
      } catch {
        return;
      }
      drawServerList();
      if (servers().length > 0) showHome();
      else setView('first');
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
      timer: clock.setTimeout(disarm, REMOVE_CONFIRM_MS, 'remove-confirm'),
      restore() {
        button.textContent = '🗑';
        button.title = TEXT.remove;
        delete button.dataset.armed;
      },
    };
  }

  // ---------------------------------------------------------------- forms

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
    const ok = await testAndSave({
      address: ui.server.value,
      label: ui.serverLabel.value,
      buttons: [ui.probe, ui.test],
      list: ui.diag,
    });
    if (!ok) return;
    ui.server.value = '';
    ui.serverLabel.value = '';
    drawServerList();
    showHome();
    message(TEXT.savedHere);
  }

  async function firstFormSubmitted(event) {
    event.preventDefault();
    const ok = await testAndSave({
      address: ui.firstAddress.value,
      label: ui.firstLabel.value,
      buttons: [ui.firstSubmit],
      list: ui.firstDiag,
    });
    if (!ok) return;
    message(TEXT.savedOpening);
    await openPlatform('home', true);
    showHome();
  }

  // ---------------------------------------------------------------- personal account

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

  async function loadPersonalMode() {
    let info;
    try {
      info = await invoke('module_info');
    } catch {
      return;
    }
    const address = info && typeof info.open_server === 'string' ? info.open_server.trim() : '';
    if (!address) return;
    openServer = address;
    ui.modeTabs.hidden = false;
    ui.openHost.textContent = hostOf(openServer);
    chooseMode('personal');
  }

  async function personalAccount(signup) {
    if (!openServer) return;
    const ok = await testAndSave({
      address: openServer,
      label: TEXT.personalLabel,
      buttons: [ui.accountGo, ui.accountLogin],
      list: ui.openDiag,
    });
    if (!ok) {
      message(TEXT.personalDown);
      return;
    }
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

  // ---------------------------------------------------------------- settings

  async function autoOpenChanged() {
    const enabled = ui.autoOpen.checked;
    try {
      state = await invoke('set_auto_open', { enabled });
    } catch (error) {
      ui.autoOpen.checked = !enabled;
      message(errorText(error));
      return;
    }
    drawHome();
    message(enabled ? TEXT.autoOn : TEXT.autoOff);
  }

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

  // ---------------------------------------------------------------- start and refresh

  async function start() {
    drawNet();
    if (!bridge()) {
      setView('first');
      message(TEXT.outside);
      for (const control of $$('button, input')) control.disabled = true;
      return;
    }
    try {
      state = await invoke('desktop_state');
      drawVersion();
      if (servers().length === 0) {
        setView('first');
        focusLater(ui.firstAddress, 50);
        return;
      }
      const alreadyTried = readStartFlag();
      writeStartFlag();
      if (state.auto_open && !state.platform_open && !alreadyTried) {
        const profile = activeProfile();
        ui.splashHost.textContent = (profile && profile.label) || hostOf(state.active);
        setView('splash');
        autoPending = true;
        const ok = await checkActive();
        // true: opened already; null: the user stayed on this screen meanwhile.
        if (ok !== false || !autoPending) return;
        setView('home');
        drawHome();
        if (offlineReady()) {
          autoPending = false;
          if (await openPlatform('home', true)) message(TEXT.startUnreachable);
        }
        return;
      }
      showHome();
    } catch (error) {
      setView('first');
      message(errorText(error));
    }
  }

  async function refresh() {
    state = await invoke('desktop_state');
    drawVersion();
    if (drawerOpen) drawServerList();
    if (servers().length === 0) setView('first');
    else showHome();
  }

  // ---------------------------------------------------------------- events

  function onKeydown(event) {
    if (event.key === 'Escape' && drawerOpen) {
      event.preventDefault();
      closeDrawer();
      return;
    }
    if (event.key === 'Tab' && drawerOpen) {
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

    ui.toggle.addEventListener('click', () => (drawerOpen ? closeDrawer() : openDrawer()));
    for (const closer of ui.drawerClosers) closer.addEventListener('click', closeDrawer);

    ui.cancelAuto.addEventListener('click', () => {
      autoPending = false;
      showHome();
    });
    ui.recheck.addEventListener('click', recheckNow);
    ui.open.addEventListener('click', () => openByUser('home'));
    ui.openOffline.addEventListener('click', () => openByUser('home'));
    ui.autoOpen.addEventListener('change', autoOpenChanged);

    for (const tab of ui.tabs) {
      tab.addEventListener('click', () => chooseMode(tab.dataset.mode));
      tab.addEventListener('keydown', tabKeydown);
    }
    ui.accountGo.addEventListener('click', () => personalAccount(true));
    ui.accountLogin.addEventListener('click', () => personalAccount(false));
    ui.firstForm.addEventListener('submit', firstFormSubmitted);

    ui.probe.addEventListener('click', probeClicked);
    ui.serverForm.addEventListener('submit', serverFormSubmitted);
  }

  // Called by the native side when the local window is brought back.
  window.showServerSettings = () => {
    if (state) openDrawer();
  };
  window.refreshDesktopState = () => {
    if (!state) return;
    refresh().catch((error) => message(errorText(error)));
  };

  window.__zevaTestClock = clock.hooks;
  window.__zevaScreen = Object.freeze({
    snapshot: () => ({
      view: view(),
      state: state === null ? null : JSON.parse(JSON.stringify(state)),
      autoPending,
      retryDelay,
      retryPending: retryTimer !== null,
      countdown,
      drawerOpen,
    }),
  });

  for (const list of [ui.openDiag, ui.firstDiag, ui.diag]) drawDiagIdle(list);
  ui.retrySentence.hidden = true;
  bind();
  start();
  if (bridge()) {
    loadTiles();
    loadPersonalMode();
  }
})();
