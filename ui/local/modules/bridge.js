// The command bridge the shell gives this window: window.__ZEVA__.invoke(
// command, args) resolves with the command's JSON result or rejects with a
// French sentence (a string or an Error).
import { TEXT } from './texts.js';

export function hasBridge() {
  const z = window.__ZEVA__;
  return Boolean(z && typeof z.invoke === 'function');
}

export function invoke(command, args = {}) {
  if (!hasBridge()) return Promise.reject(new Error(TEXT.outside));
  try {
    return Promise.resolve(window.__ZEVA__.invoke(command, args));
  } catch (error) {
    return Promise.reject(error);
  }
}

// The native side rejects with a sentence; it may come wrapped in an Error.
export function errorText(error) {
  if (typeof error === 'string') return error;
  if (error && typeof error.message === 'string') return error.message;
  return String(error);
}
