// The canvas editor's rules, without the page: whether the working copy differs from the saved
// one, element clamping, the limited move of a selection, corner and side resizing, and the
// preview messages it takes.
import { pageSize } from '../../../overlay-pages/shared/creation-model.js';

export const MIN_VISIBLE = 40;
export const MIN_SIZE = 4;
export const MAX_SIZE = 4000;
export const NS = 'trovalen-creation';
const PICTURE = /^f-[0-9a-f]{16}\.(png|jpg|webp|gif)$/;

// JSON with object keys sorted, `updated_ms` left out.
function canonical(value) {
  if (Array.isArray(value)) return `[${value.map(canonical).join(',')}]`;
  if (value && typeof value === 'object') {
    const keys = Object.keys(value)
      .filter((k) => k !== 'updated_ms')
      .sort();
    return `{${keys.map((k) => `${JSON.stringify(k)}:${canonical(value[k])}`).join(',')}}`;
  }
  return JSON.stringify(value === undefined ? null : value);
}

export const sameCreation = (a, b) => canonical(a) === canonical(b);

const hold = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

// The element with its size rounded into the bounds and its place keeping 40 px inside the page.
export function clampElement(e, format) {
  const { w: W, h: H } = pageSize(format);
  const w = hold(Math.round(e.w), MIN_SIZE, MAX_SIZE);
  const h = hold(Math.round(e.h), MIN_SIZE, MAX_SIZE);
  return {
    ...e,
    w,
    h,
    x: hold(Math.round(e.x), MIN_VISIBLE - w, W - MIN_VISIBLE),
    y: hold(Math.round(e.y), MIN_VISIBLE - h, H - MIN_VISIBLE),
  };
}

// The delta (dx, dy) applied to `elements` from their start, limited so that each keeps its
// minimum visible part: the intersection of the allowed ranges, rounded inwards.
export function limitedDelta(elements, dx, dy, format) {
  const { w: W, h: H } = pageSize(format);
  const axis = (d, pos, size, page) => {
    let lo = -Infinity;
    let hi = Infinity;
    for (const e of elements) {
      lo = Math.max(lo, MIN_VISIBLE - e[size] - e[pos]);
      hi = Math.min(hi, page - MIN_VISIBLE - e[pos]);
    }
    if (!elements.length || lo > hi) return 0;
    return hold(Math.round(d), Math.ceil(lo), Math.floor(hi));
  };
  return { dx: axis(dx, 'x', 'w', W), dy: axis(dy, 'y', 'h', H) };
}

// Whether an element keeps its proportions when resized by a corner.
export function keepsRatio(e) {
  if (typeof e.keep_ratio === 'boolean') return e.keep_ratio;
  const type = e.kind && e.kind.type;
  return type === 'image' || type === 'gift' || type === 'case';
}

// The element resized from its state at the press `start` by the handle `handle` (n, ne, e, se,
// s, sw, w, nw) moved by (dx, dy) page pixels; `shift` inverts the element's proportions rule.
export function resized(start, handle, dx, dy, shift, format) {
  const side = handle.length === 1;
  const west = handle.includes('w');
  const north = handle.includes('n');
  const movesX = handle.includes('e') || west;
  const movesY = north || handle.includes('s');
  let w = start.w + (movesX ? (west ? -dx : dx) : 0);
  let h = start.h + (movesY ? (north ? -dy : dy) : 0);
  const ratio = !side && keepsRatio(start) !== !!shift;
  if (ratio) {
    const fw = w / start.w;
    const fh = h / start.h;
    let f = Math.abs(fw - 1) >= Math.abs(fh - 1) ? fw : fh;
    f = hold(f, Math.max(MIN_SIZE / start.w, MIN_SIZE / start.h), Math.min(MAX_SIZE / start.w, MAX_SIZE / start.h));
    w = start.w * f;
    h = start.h * f;
  }
  w = hold(Math.round(w), MIN_SIZE, MAX_SIZE);
  h = hold(Math.round(h), MIN_SIZE, MAX_SIZE);
  const x = west ? start.x + start.w - w : start.x;
  const y = north ? start.y + start.h - h : start.y;
  return clampElement({ ...start, x, y, w, h }, format);
}

// The preview's message when it is one the editor takes: {type: 'ready'} or {type: 'picture',
// file, w, h}; null for anything else.
export function previewAnswer(data) {
  if (!data || typeof data !== 'object' || data.ns !== NS || data.v !== 1) return null;
  if (data.type === 'ready') return { type: 'ready' };
  if (data.type !== 'picture' || typeof data.file !== 'string' || !PICTURE.test(data.file)) return null;
  const ok = (n) => typeof n === 'number' && n > 0 && n <= 100000;
  return ok(data.w) && ok(data.h) ? { type: 'picture', file: data.file, w: data.w, h: data.h } : null;
}

// The page-to-screen mapping of a frame of fw × fh showing a page of the format, centred.
export function frameMapping(fw, fh, format) {
  const { w: W, h: H } = pageSize(format);
  const scale = Math.round(Math.max(0.01, Math.min(fw / W, fh / H)) * 1e5) / 1e5;
  return {
    scale,
    ox: Math.round(((fw - W * scale) / 2) * 10) / 10,
    oy: Math.round(((fh - H * scale) / 2) * 10) / 10,
  };
}
