// The maths of the slot machine's three reels. The application draws the symbols each reel stops
// on and when; the page turns each reel towards its symbol so that every page shows the same
// moment of one spin.

// Symbol rows a reel runs through, at the least, before it stops (the later reels run further).
export const RUN_ROWS = 12;

// The strip of one reel, as symbol indexes from top to bottom: the symbols in order, repeated
// for at least `rows` rows.
export function reelStrip(symbolCount, rows) {
  const n = Math.max(1, Math.floor(symbolCount) || 0);
  const length = Math.max(n, Math.ceil(rows / n) * n);
  return Array.from({ length }, (_, i) => i % n);
}

// The row a reel stops on: its drawn symbol `target`, in the round after `RUN_ROWS` × (reel + 1)
// rows, and one round further than the reel before it however many symbols there are. A reel
// runs from row 0 (the reel's start) down to that row.
export function stopRow(symbolCount, target, reel) {
  const n = Math.max(1, Math.floor(symbolCount) || 0);
  const t = Math.min(n - 1, Math.max(0, Math.floor(target) || 0));
  const rounds = Math.ceil((RUN_ROWS * (reel + 1)) / n) + reel;
  return rounds * n + t;
}

// The rows a reel's strip holds: the last reel's longest run, a round of rest rows before it and
// a row under the pay line.
export function stripRows(symbolCount) {
  const n = Math.max(1, Math.floor(symbolCount) || 0);
  return stopRow(n, n - 1, 2) + n + 2;
}

// The row a reel shows `elapsedMs` into the spin when it stops at `stopMs` on row `row`: a steady
// run, then a slowing into place over the last third of its time.
export function reelRow(row, elapsedMs, stopMs) {
  if (!(stopMs > 0) || elapsedMs >= stopMs) return row;
  const t = Math.max(0, elapsedMs) / stopMs;
  // Linear up to two thirds, then an ease-out that meets the line's speed at the joint.
  const knee = 2 / 3;
  const share = t <= knee ? t * 0.8 : 0.8 * knee + (1 - 0.8 * knee) * (1 - Math.pow(1 - (t - knee) / (1 - knee), 2));
  return row * share;
}

// The rows the three reels show at rest: the drawn symbols of `rest`, or 0, 1, 2 before any spin.
export function restRows(rest, symbolCount) {
  const n = Math.max(1, Math.floor(symbolCount) || 0);
  return [0, 1, 2].map((i) => {
    const v = Array.isArray(rest) ? Math.floor(rest[i]) : i;
    return Number.isFinite(v) ? ((v % n) + n) % n : i % n;
  });
}

// Which reels have stopped `elapsedMs` into the spin.
export function stoppedReels(stopsMs, elapsedMs) {
  return [0, 1, 2].map((i) => Array.isArray(stopsMs) && Number.isFinite(stopsMs[i]) && elapsedMs >= stopsMs[i]);
}
