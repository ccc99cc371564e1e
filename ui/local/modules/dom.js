// Element helpers and the elements the screen drives, found once.

export function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

export const $ = (selector, root = document) => root.querySelector(selector);
export const $$ = (selector, root = document) => [...root.querySelectorAll(selector)];

export const ui = Object.freeze({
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
});
