// The state of the page, shared by the modules of the screen.

export const FIRST_RETRY_S = 15;

export const page = {
  state: null, // the last DesktopState received
  autoPending: false, // an automatic opening waits for the active server
  retryDelay: FIRST_RETRY_S,
  retryTimer: null,
  countdownTimer: null,
  countdown: 0,
  checkSeq: 0, // a newer check makes the answer of an older one moot
  opening: false,
  openServer: null, // public account server, when the build carries one
  drawerOpen: false,
};

export const servers = () =>
  page.state && Array.isArray(page.state.servers) ? page.state.servers : [];
export const activeProfile = () => servers().find((p) => p.url === page.state.active) ?? null;
export const offlineReady = () => {
  const p = activeProfile();
  return p !== null && Boolean(p.last_opened);
};
