// One place for time: every timer of the screen (retry, countdown, focus
// delays, drawer backdrop, remove confirmation) carries a label and goes
// through here, so the source of time can be swapped as a whole (a virtual
// clock steps through the retries without waiting).

const realTime = Object.freeze({
  now: () => Date.now(),
  arm: (fire, ms) => window.setTimeout(fire, ms),
  disarm: (handle) => window.clearTimeout(handle),
});

const timers = new Map(); // id -> {id, due, fn, label, handle}
let nextId = 1;
let source = realTime;

function fire(id) {
  const t = timers.get(id);
  if (!t) return;
  timers.delete(id);
  t.fn();
}

function arm(t) {
  t.handle = source.arm(() => fire(t.id), Math.max(0, t.due - source.now()), t.label, t.id);
}

export const now = () => source.now();

export function setTimer(fn, ms, label = '') {
  const t = { id: nextId++, due: now() + Math.max(0, ms), fn, label, handle: null };
  timers.set(t.id, t);
  arm(t);
  return t.id;
}

export function clearTimer(id) {
  const t = timers.get(id);
  if (!t) return;
  timers.delete(id);
  source.disarm(t.handle);
}

// Moves to another source of time ({now(), arm(fire, ms, label, id) ->
// handle, disarm(handle)}; none for real time). Pending timers keep their
// remaining delay.
export function useTimeSource(next) {
  const target = next ?? realTime;
  const before = now();
  for (const t of timers.values()) {
    source.disarm(t.handle);
    t.handle = null;
  }
  source = target;
  const after = now();
  for (const t of timers.values()) {
    t.due = after + (t.due - before);
    arm(t);
  }
}
