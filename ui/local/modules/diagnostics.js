// The three-step diagnostic lists and the test-and-save shared by the
// drawer, the institution form and the personal account.
import { invoke, errorText } from './bridge.js';
import { showHeldState } from './checks.js';
import { el } from './dom.js';
import { page } from './page.js';
import { DIAG_MARK, DIAG_SPOKEN, DIAG_STEPS } from './texts.js';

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

export const drawDiagIdle = (list) => drawDiag(list, ['idle', 'idle', 'idle']);
export const drawDiagPending = (list) => drawDiag(list, ['pending', 'pending', 'pending']);

export function drawDiagResult(list, diagnostic) {
  const d = diagnostic ?? {};
  const first = d.address_ok === true ? 'pass' : 'fail';
  const second = first === 'fail' ? 'skip' : d.web_ok === true ? 'pass' : 'fail';
  const third = d.web_ok !== true ? 'skip' : d.backend_ok === true ? 'pass' : 'fail';
  drawDiag(list, [first, second, third], String(d.message ?? ''));
}

export function drawDiagError(list, text) {
  drawDiag(list, ['fail', 'skip', 'skip'], text);
}

// Resolves 'saved', 'failed' (the check did not pass; nothing stored) or
// 'refused' (the command was rejected; the screen then shows what the
// program holds, which a failed write may have changed).
export async function testAndSave({ address, label, buttons, list }) {
  for (const b of buttons) b.disabled = true;
  drawDiagPending(list);
  try {
    const reply = await invoke('save_server', { address, label });
    const d = (reply && reply.diagnostic) || {};
    drawDiagResult(list, d);
    const ok = d.address_ok === true && d.web_ok === true && d.backend_ok === true;
    if (ok) page.state = reply.state;
    return ok ? 'saved' : 'failed';
  } catch (error) {
    const text = errorText(error);
    drawDiagError(list, text);
    await showHeldState(text, { quiet: true });
    return 'refused';
  } finally {
    for (const b of buttons) b.disabled = false;
  }
}
