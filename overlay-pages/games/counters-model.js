// The arithmetic of the win counter and the Valorant statistics pages, apart from the page: the
// colours and sizes their settings allow, and the numbers as they print. No DOM here.
import { formatCount } from './game-math.js';

// A "#rrggbb" colour of the settings, or the fallback when the value is anything else.
export function hexColor(value, fallback) {
  return typeof value === 'string' && /^#[0-9a-fA-F]{6}$/.test(value) ? value.toLowerCase() : fallback;
}

// A setting in percent as a factor, held to `lo`..`hi` percent; 100 % when it is not a number.
export function pctFactor(value, lo, hi) {
  const v = Number.isFinite(value) ? Math.min(hi, Math.max(lo, value)) : 100;
  return v / 100;
}

// A setting in pixels held to 0..`hi`.
export function pixels(value, hi) {
  return Number.isFinite(value) ? Math.min(hi, Math.max(0, Math.round(value))) : 0;
}

// A count with its sign always shown ("+18", "-12", "0"); the thousands grouped.
export function signed(value) {
  const n = Number.isFinite(value) ? Math.trunc(value) : 0;
  return n > 0 ? `+${formatCount(n)}` : formatCount(n);
}

// What a gift of the win counter is worth, with the counter's word: "+3 WIN", "-1 WIN".
export function winValueText(side, value, mot) {
  const n = Number.isFinite(value) && value > 0 ? Math.trunc(value) : 0;
  const word = typeof mot === 'string' && mot.trim() !== '' ? ` ${mot.trim()}` : '';
  return `${side === 'minus' ? '-' : '+'}${formatCount(n)}${word}`;
}

// Where the win columns sit in the page's height.
const VALIGNS = { haut: 'start', centre: 'center', bas: 'end', serre: 'center' };
export const winAlign = (valign) => VALIGNS[valign] || 'center';

// The last move of the counter: the moved gift and the move's number, or null when the value is
// not a pair of numbers.
export function winBump(bump) {
  if (!Array.isArray(bump) || bump.length !== 2 || !bump.every((v) => Number.isFinite(v) && v >= 0)) return null;
  return { giftId: bump[0], seq: bump[1] };
}

// Kills per death from the hundredths sent: "1,52"; "–" without a value.
export function kdText(kdX100) {
  if (!Number.isFinite(kdX100) || kdX100 < 0) return '–';
  return (Math.round(kdX100) / 100).toFixed(2).replace('.', ',');
}

// A count that may be missing: "–" without a value.
export const maybeCount = (value) => (Number.isFinite(value) ? formatCount(value) : '–');

// A match's outcome: "win", "loss" or "draw".
export function matchOutcome(match) {
  if (match && match.draw === true) return 'draw';
  return match && match.won === true ? 'win' : 'loss';
}

// The day's record: "5 V · 2 D", with " · 1 N" when there were draws.
export function recordText(today) {
  const n = (v) => (Number.isFinite(v) && v > 0 ? Math.trunc(v) : 0);
  const t = today && typeof today === 'object' ? today : {};
  const draws = n(t.draws);
  return `${n(t.wins)} V · ${n(t.losses)} D${draws ? ` · ${draws} N` : ''}`;
}

// The look of the Valorant statistics: 1 to 7.
export const valorantLook = (look) => (Number.isInteger(look) && look >= 1 && look <= 7 ? look : 1);
// The look of the win counter: 1 to 10.
export const winLook = (look) => (Number.isInteger(look) && look >= 1 && look <= 10 ? look : 1);
