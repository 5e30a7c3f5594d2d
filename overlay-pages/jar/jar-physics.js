// Where the coins lie in the jar and how a new one falls in. Pure: the page measures the jar,
// this places the coins. Coins pile up from the bottom in rows, every other row shifted by half a
// coin as round things settle; each coin keeps a small tilt and offset of its own, drawn from its
// number, so that every page shows the same pile.

// A small pseudo-random number in [0, 1) from a coin's number and a salt: the same on every page.
export function coinNoise(seq, salt) {
  let x = (Math.floor(Number(seq) || 0) * 2654435761 + salt * 40503) >>> 0;
  x ^= x >>> 16;
  x = Math.imul(x, 2246822507) >>> 0;
  x ^= x >>> 13;
  x = Math.imul(x, 3266489909) >>> 0;
  x ^= x >>> 16;
  return (x >>> 0) / 4294967296;
}

// The coins a row of the jar holds: at least one.
export function perRow(width, coinSize) {
  if (!(coinSize > 0) || !(width > 0)) return 1;
  return Math.max(1, Math.floor(width / coinSize));
}

// The resting place of the coin at `index` (0 the oldest) of the pile: its centre, in pixels from
// the jar's bottom left, and its tilt in degrees.
export function coinPlace(index, seq, width, coinSize) {
  const size = coinSize > 0 ? coinSize : 1;
  const cols = perRow(width, size);
  const row = Math.floor(index / cols);
  const col = index % cols;
  const shift = row % 2 === 1 ? size / 2 : 0;
  const spare = Math.max(0, width - cols * size - shift);
  const x = shift + spare / 2 + col * size + size / 2 + (coinNoise(seq, 1) - 0.5) * size * 0.2;
  // Rows pack a little closer than a coin's size, as discs nest in the row below.
  const y = row * size * 0.86 + size / 2 + (coinNoise(seq, 2) - 0.5) * size * 0.1;
  const tilt = (coinNoise(seq, 3) - 0.5) * 50;
  return { x: Math.round(x * 10) / 10, y: Math.round(y * 10) / 10, tilt: Math.round(tilt * 10) / 10 };
}

// The height of a fall from `from` down to `to` (pixels from the bottom) at `t` (0 to 1 of its
// time): under gravity, then two small bounces that lose most of their height.
export function fallHeight(from, to, t) {
  const x = Math.min(1, Math.max(0, Number.isFinite(t) ? t : 1));
  const drop = Math.max(0, from - to);
  // The fall takes 70 % of the time, the bounces the rest.
  if (x <= 0.7) {
    const k = x / 0.7;
    return to + drop * (1 - k * k);
  }
  const bounce = (start, length, height) => {
    const k = (x - start) / length;
    return 4 * height * k * (1 - k);
  };
  if (x <= 0.88) return to + bounce(0.7, 0.18, drop * 0.08);
  return to + bounce(0.88, 0.12, drop * 0.02);
}

// How full the jar looks, 0 to 1: its coins over its capacity.
export function fillShare(count, capacity) {
  if (!(capacity > 0)) return 0;
  return Math.min(1, Math.max(0, count / capacity));
}
