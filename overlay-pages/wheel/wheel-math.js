// The maths of a drawn wheel. The application draws the result; the page only turns the wheel
// towards it, the same way on every page, so that two pages opened at different moments of one
// spin show the same position.
//
// A position on the wheel is counted in cases: `u` = 2.5 is the middle of case 2 (counted from
// 0). Cases follow one another clockwise from the pointer, so a wheel turning clockwise brings
// higher positions under the pointer; after a whole turn (`count` cases) it reads the same case.

// The share of the spin's way done at `t` (0 to 1 of its time): fast at first, slowing to rest.
export function easeOut(t) {
  const x = Math.min(1, Math.max(0, Number.isFinite(t) ? t : 0));
  return 1 - Math.pow(1 - x, 3);
}

// The position where a spin stops: `turns` whole turns, then the drawn case `index` at `jitter`
// inside it. A spin always starts at position 0, so its course depends on the spin alone.
export function spinEnd(count, index, jitter, turns) {
  const n = Math.max(1, Math.floor(count) || 0);
  const i = Math.min(n - 1, Math.max(0, Math.floor(index) || 0));
  const j = Number.isFinite(jitter) ? Math.min(0.999999, Math.max(0, jitter)) : 0.5;
  const t = Math.max(0, Math.floor(turns) || 0);
  return t * n + i + j;
}

// The position of a spin `elapsedMs` into its `spinMs`: 0 at the start, `spinEnd` from the end on.
export function spinPosition(end, elapsedMs, spinMs) {
  if (!(spinMs > 0)) return end;
  return end * easeOut(elapsedMs / spinMs);
}

// The case under the pointer at position `u`, and where inside it (0 to 1).
export function caseAt(u, count) {
  const n = Math.max(1, Math.floor(count) || 0);
  const wrapped = ((u % n) + n) % n;
  const index = Math.min(n - 1, Math.floor(wrapped));
  return { index, pos: wrapped - index };
}

// The position of a wheel at rest: `rest` is [case, position inside it]; none yet is position 0.
export function restPosition(rest, count) {
  if (!Array.isArray(rest) || rest.length < 2) return 0;
  const n = Math.max(1, Math.floor(count) || 0);
  const index = Math.min(n - 1, Math.max(0, Math.floor(rest[0]) || 0));
  const pos = Number.isFinite(rest[1]) ? Math.min(1, Math.max(0, rest[1])) : 0;
  return index + pos;
}

// The pointer's angle, clockwise from the top, in degrees.
export const POINTER_ANGLE = Object.freeze({ top: 0, right: 90, bottom: 180, left: 270 });

// The rotation of a disc, clockwise in degrees, that puts position `u` under a pointer standing at
// `pointer`: the disc's cases are drawn counter-clockwise from its own 0 degrees, case i from
// -i×360/n to -(i+1)×360/n.
export function discRotation(u, count, pointer = 'top') {
  const n = Math.max(1, Math.floor(count) || 0);
  return (POINTER_ANGLE[pointer] ?? 0) + (u * 360) / n;
}

// The case boundaries of a disc of `count` cases: each case's start and end angles, clockwise from
// the top in degrees (the end is below the start: the cases go counter-clockwise).
export function discCases(count) {
  const n = Math.max(1, Math.floor(count) || 0);
  const step = 360 / n;
  return Array.from({ length: n }, (_, i) => ({ from: -i * step, to: -(i + 1) * step, mid: -(i + 0.5) * step }));
}

// A point at `angle` degrees clockwise from the top on a circle of `radius` around (cx, cy).
export function polar(cx, cy, radius, angle) {
  const a = (angle * Math.PI) / 180;
  return { x: cx + radius * Math.sin(a), y: cy - radius * Math.cos(a) };
}

// The SVG path of one case of a disc: the sector between two angles.
export function sectorPath(cx, cy, radius, from, to) {
  const a = polar(cx, cy, radius, from);
  const b = polar(cx, cy, radius, to);
  const large = Math.abs(from - to) > 180 ? 1 : 0;
  const sweep = to > from ? 1 : 0;
  const r = (v) => Math.round(v * 1000) / 1000;
  if (Math.abs(from - to) >= 360) {
    const c = polar(cx, cy, radius, from + 180);
    return `M ${r(a.x)} ${r(a.y)} A ${radius} ${radius} 0 1 1 ${r(c.x)} ${r(c.y)} A ${radius} ${radius} 0 1 1 ${r(a.x)} ${r(a.y)} Z`;
  }
  return `M ${cx} ${cy} L ${r(a.x)} ${r(a.y)} A ${radius} ${radius} 0 ${large} ${sweep} ${r(b.x)} ${r(b.y)} Z`;
}

// The offset of a strip wheel (cases in a row, or a column), in case widths, that puts position
// `u` under a pointer at the strip's middle; the strip holds `copies` rounds of the cases and is
// shown from its second round on so that a case is always on both sides of the pointer.
export function stripOffset(u, count) {
  const n = Math.max(1, Math.floor(count) || 0);
  const wrapped = ((u % n) + n) % n;
  return n + wrapped;
}

// How many rounds of the cases a strip holds so that `visible` cases fill both sides of the middle.
export function stripCopies(count, visible) {
  const n = Math.max(1, Math.floor(count) || 0);
  return Math.ceil(visible / n) + 2;
}
