// Hooks for tests driving the local screen in the real engine. The tests
// evaluate this in the local page once it has loaded; the page users get
// has none of it. It resolves when both hooks are in place.
//
// window.__zevaTestClock — a virtual clock for every timer of the page
//   (retry, countdown, focus delays, drawer backdrop, remove confirmation):
//     freeze([epochMs])  stop real time; pending timers become virtual. With an
//                        argument, "now" jumps to that instant (ages of
//                        last_ok are computed from it); pending delays keep
//                        their remaining time.
//     advance(ms)        move virtual time forward, firing due timers in order.
//     release()          back to real time; pending timers keep their remaining
//                        delay.
//     now()              current time in ms (virtual while frozen).
//     pending()          [{label, inMs}] of pending timers while frozen; labels:
//                        "retry", "countdown", "remove-confirm", "focus",
//                        "backdrop".
//     frozen()           true while frozen.
// window.__zevaScreen.snapshot() — read-only copy of the page state:
//   {view, state, autoPending, retryDelay, retryPending, countdown, drawerOpen}.
(async () => {
  const clock = await import(new URL('modules/clock.js', document.baseURI).href);
  const { page } = await import(new URL('modules/page.js', document.baseURI).href);

  // A source of time that moves only when told to.
  function virtualTime(start) {
    const armed = new Map(); // handle -> {due, fire, label, order}
    let at = start;
    let nextHandle = 1;
    return {
      now: () => at,
      arm(fire, ms, label, order) {
        const handle = nextHandle++;
        armed.set(handle, { due: at + ms, fire, label, order });
        return handle;
      },
      disarm: (handle) => armed.delete(handle),
      advance(ms) {
        const end = at + Math.max(0, Number(ms) || 0);
        for (;;) {
          let next = null;
          for (const [handle, t] of armed) {
            if (t.due > end) continue;
            if (next === null || t.due < next.t.due || (t.due === next.t.due && t.order < next.t.order)) {
              next = { handle, t };
            }
          }
          if (next === null) break;
          armed.delete(next.handle);
          at = Math.max(at, next.t.due);
          next.t.fire();
        }
        at = end;
      },
      pending: () =>
        [...armed.values()]
          .sort((a, b) => a.due - b.due || a.order - b.order)
          .map((t) => ({ label: t.label, inMs: t.due - at })),
    };
  }

  let virtual = null;
  window.__zevaTestClock = Object.freeze({
    now: () => clock.now(),
    frozen: () => virtual !== null,
    freeze(at) {
      virtual = virtualTime(Number.isFinite(at) ? at : clock.now());
      clock.useTimeSource(virtual);
    },
    advance(ms) {
      if (virtual === null) throw new Error('freeze() the clock first');
      virtual.advance(ms);
    },
    release() {
      if (virtual === null) return;
      virtual = null;
      clock.useTimeSource(null);
    },
    pending() {
      if (virtual === null) throw new Error('freeze() the clock first');
      return virtual.pending();
    },
  });

  window.__zevaScreen = Object.freeze({
    snapshot: () => ({
      view: document.body.dataset.view,
      state: page.state === null ? null : JSON.parse(JSON.stringify(page.state)),
      autoPending: page.autoPending,
      retryDelay: page.retryDelay,
      retryPending: page.retryTimer !== null,
      countdown: page.countdown,
      drawerOpen: page.drawerOpen,
    }),
  });
  return true;
})()
