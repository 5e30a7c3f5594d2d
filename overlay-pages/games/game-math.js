// Numbers and clocks as the game pages print them. Pure: no page, no clock of its own.

// A count with its thousands grouped by a narrow space ("12 345"); anything that is not a finite
// number prints as 0.
export function formatCount(value) {
  const n = Number.isFinite(value) ? Math.trunc(value) : 0;
  const digits = String(Math.abs(n));
  let out = '';
  for (let i = 0; i < digits.length; i++) {
    if (i > 0 && (digits.length - i) % 3 === 0) out += '\u202f';
    out += digits[i];
  }
  return n < 0 ? `-${out}` : out;
}

// A share of a whole as a number from 0 to 1; no whole, or a missing value, is 0.
export function ratio(part, whole) {
  if (!Number.isFinite(part) || !Number.isFinite(whole) || whole <= 0) return 0;
  return Math.min(1, Math.max(0, part / whole));
}

// The time left at `nowMs` of a clock that had `leftMs` left at `sinceMs`, counting down only
// while it runs; never below 0.
export function leftAt(leftMs, sinceMs, nowMs, running) {
  const left = Number.isFinite(leftMs) ? leftMs : 0;
  if (!running) return Math.max(0, left);
  return Math.max(0, left - Math.max(0, nowMs - sinceMs));
}
