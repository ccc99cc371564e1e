// Texts derived from data: hosts, initials, ages.
import { now } from './clock.js';
import { MONTHS, TEXT } from './texts.js';

export function hostOf(address) {
  try {
    return new URL(address).host;
  } catch {
    return String(address ?? '');
  }
}

export function initials(name) {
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

export function age(seconds) {
  if (!seconds) return TEXT.never;
  const nowS = Math.floor(now() / 1000);
  const d = Math.max(0, nowS - seconds);
  if (d < 60) return TEXT.justNow;
  if (d < 3600) return `il y a ${Math.round(d / 60)} min`;
  if (d < 86400) return `il y a ${Math.round(d / 3600)} h`;
  const date = new Date(seconds * 1000);
  return `${date.getDate()} ${MONTHS[date.getMonth()]} ${date.getFullYear()}`;
}
