// The canvas editor's rules, without the page: whether the working copy differs from the saved
// one, element clamping, the limited move of a selection, corner and side resizing, and the
// preview messages it takes.
import { pageSize } from '../../../overlay-pages/shared/creation-model.js';
import { linesOf, snapAxis } from '../../components/overlay-editor/editor/edit-math.js';

export const MIN_VISIBLE = 40;
export const MIN_SIZE = 4;
export const MAX_SIZE = 4000;
export const NS = 'trovalen-creation';
const PICTURE = /^f-[0-9a-f]{16}\.(png|jpg|webp|gif)$/;

// JSON with object keys sorted, `updated_ms` left out. The editor never changes a creation's
// objects in place (every change makes new ones), so each object's text is kept once made: a
// drag over a page of many elements then writes only the moved ones again.
const texts = new WeakMap();
function canonical(value) {
  if (!value || typeof value !== 'object') return JSON.stringify(value === undefined ? null : value);
  const known = texts.get(value);
  if (known !== undefined) return known;
  let text;
  if (Array.isArray(value)) text = `[${value.map(canonical).join(',')}]`;
  else {
    const keys = Object.keys(value)
      .filter((k) => k !== 'updated_ms')
      .sort();
    text = `{${keys.map((k) => `${JSON.stringify(k)}:${canonical(value[k])}`).join(',')}}`;
  }
  texts.set(value, text);
  return text;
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

// The size `w` × `h` asked of `box` with its proportions kept: the factor (new / old) farther
// from 1 applies to both sides (ties take the width's), held so that both stay within 4 to 4000.
function sameRatio(box, w, h) {
  const fw = w / box.w;
  const fh = h / box.h;
  let f = Math.abs(fw - 1) >= Math.abs(fh - 1) ? fw : fh;
  f = hold(f, Math.max(MIN_SIZE / box.w, MIN_SIZE / box.h), Math.min(MAX_SIZE / box.w, MAX_SIZE / box.h));
  return { w: box.w * f, h: box.h * f };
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
  if (ratio) ({ w, h } = sameRatio(start, w, h));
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

// ----- gifts -----------------------------------------------------------------------------------

// The two triggers that stand for likes and follows wherever a gift id is expected.
export const LIKE_ID = 9000000001;
export const FOLLOW_ID = 9000000002;

// ----- copies, duplicates and pasting ------------------------------------------------------------

const LIBRARY_NAME = /^b-[0-9a-f]{12}\./;
const clone = (v) => JSON.parse(JSON.stringify(v));

// Calls `visit(holder, field)` for every picture name an element refers to: an image's file, a
// case's cadre look, background picture and own picture, a grid's cadre look and case pictures.
function eachPicture(e, visit) {
  const kind = e && e.kind;
  if (!kind || typeof kind !== 'object') return;
  const at = (holder, field) => {
    if (holder && typeof holder === 'object' && typeof holder[field] === 'string' && holder[field])
      visit(holder, field);
  };
  if (kind.type === 'image') at(kind, 'file');
  if (kind.type === 'case') {
    at(kind.look, 'file');
    at(kind.background, 'file');
    at(kind, 'picture');
  }
  if (kind.type === 'grid') {
    at(kind.look, 'file');
    for (const edit of Object.values(kind.cases || {})) at(edit, 'image');
  }
}

// The pictures of `elements` that belong to their creation (library pictures are shared by all
// and stay as they are), each once, in the order met.
export function foreignPictures(elements) {
  const out = [];
  for (const e of elements)
    eachPicture(e, (holder, field) => {
      const name = holder[field];
      if (!LIBRARY_NAME.test(name) && !out.includes(name)) out.push(name);
    });
  return out;
}

// Deep copies of `elements` whose own pictures are renamed through `names` (a Map from the
// source's name to the destination's); a picture with no new name becomes empty.
export function withPictures(elements, names) {
  return elements.map((source) => {
    const e = clone(source);
    eachPicture(e, (holder, field) => {
      if (!LIBRARY_NAME.test(holder[field])) holder[field] = names.get(holder[field]) || '';
    });
    return e;
  });
}

// Copies of `elements` with new ids from `nextId`, moved by `offset` and clamped; members of one
// source group form one new group of their own (ids from `nextGroup`). `rename` marks duplicates.
export function copiesOf(elements, { nextId, nextGroup, offset, format, rename = false }) {
  const groups = new Map();
  return elements.map((source) => {
    const e = clone(source);
    e.id = nextId();
    if (rename) e.name = `${source.name} (copie)`;
    if (typeof source.group === 'string' && source.group) {
      if (!groups.has(source.group)) groups.set(source.group, nextGroup());
      e.group = groups.get(source.group);
    }
    return clampElement({ ...e, x: e.x + offset, y: e.y + offset }, format);
  });
}

// "« name »" for one element, "{n} éléments" for more: what a copy or a deletion toast names.
export function whatText(elements) {
  return elements.length === 1 ? `« ${elements[0].name} »` : `${elements.length} éléments`;
}
export const plural = (n) => (n >= 2 ? 's' : '');

// ----- grids -----------------------------------------------------------------------------------

// The scene ids used by the grid elements of a creation, each once.
export function gridScenes(creation) {
  const out = [];
  for (const e of (creation && creation.elements) || [])
    if (e && e.kind && e.kind.type === 'grid' && typeof e.kind.scene === 'string' && e.kind.scene)
      if (!out.includes(e.kind.scene)) out.push(e.kind.scene);
  return out;
}

// The rows to send with a draft: each scene of the creation's grids that was read (its rows, or
// null when the read failed); scenes not read yet are left out.
export function draftGrids(creation, rows) {
  const out = {};
  for (const scene of gridScenes(creation)) if (rows.has(scene)) out[scene] = rows.get(scene);
  return out;
}

// ----- zoom ------------------------------------------------------------------------------------

export const ZOOM_CHOICES = ['fit', 0.5, 1, 2, 4];

// A stored zoom: "fit", or a number between 0.05 and 4 (anything else counts as "fit").
export function storedZoom(own, global) {
  for (const v of [own, global]) {
    if (v === null || v === undefined || v === '') continue;
    if (v === 'fit') return 'fit';
    const n = Number(v);
    return Number.isFinite(n) && n >= 0.05 && n <= 4 ? n : 'fit';
  }
  return 'fit';
}

// The zoom after "Zoomer" (dir 1) or "Dézoomer" (dir −1) from `zoom` ("fit" counts as the fitted
// zoom): × or ÷ 1.25, stopping at 100 % when the step crosses it, at most 4, 3 decimals; at or
// below 1.02 × the fitted zoom it becomes "fit".
export function zoomStep(zoom, dir, fitted) {
  const current = zoom === 'fit' ? fitted : zoom;
  let next = dir > 0 ? current * 1.25 : current / 1.25;
  if ((current < 1 && next > 1) || (current > 1 && next < 1)) next = 1;
  next = Math.round(Math.min(4, next) * 1000) / 1000;
  return next <= fitted * 1.02 ? 'fit' : next;
}

// The zoom after a wheel turn of `delta` pixels (clamped to ±300) from `zoom`.
export function wheelZoom(zoom, delta, fitted) {
  const current = zoom === 'fit' ? fitted : zoom;
  const d = Math.min(300, Math.max(-300, delta));
  const next = Math.min(4, current * Math.exp(-d * 0.0015));
  return next <= fitted * 1.02 ? 'fit' : Math.round(next * 1000) / 1000;
}

// The wheel's delta in pixels: lines count 33, pages 400.
export const wheelPixels = (deltaY, mode) => deltaY * (mode === 1 ? 33 : mode === 2 ? 400 : 1);

// ----- snapping --------------------------------------------------------------------------------

export const GRID_STEP = 10;

// The bounding box of elements.
export function boundsOf(elements) {
  if (!elements.length) return null;
  const x = Math.min(...elements.map((e) => e.x));
  const y = Math.min(...elements.map((e) => e.y));
  const r = Math.max(...elements.map((e) => e.x + e.w));
  const b = Math.max(...elements.map((e) => e.y + e.h));
  return { x, y, w: r - x, h: b - y };
}

// The ticks of a ruler `length` screen pixels long whose page 0 lies `origin` screen pixels from
// its start, at `scale` screen pixels per page pixel: every 10 page pixels from a scale of 0.5,
// else every 100; those on multiples of 100 are major; labels on multiples of 500 below a scale
// of 0.3, of 200 below 0.6, else of 100. Only ticks on the ruler are given.
export function rulerTicks(scale, origin, length) {
  if (!(scale > 0) || !(length > 0) || !Number.isFinite(origin)) return [];
  const step = scale >= 0.5 ? 10 : 100;
  const every = scale < 0.3 ? 500 : scale < 0.6 ? 200 : 100;
  const first = Math.ceil(-origin / scale / step) * step || 0;
  const last = Math.floor((length - origin) / scale / step) * step;
  const ticks = [];
  for (let value = first; value <= last; value += step) {
    const at = origin + value * scale;
    if (at < 0 || at > length) continue;
    const label = value % every === 0 ? String(value) : null;
    ticks.push({ at, value, major: value % 100 === 0, label });
  }
  return ticks;
}

// One axis of a snap: the travel `d` of what starts at `start` and is `size` long, snapped when
// `guides` is on to the nearest of `lines` within `threshold` page pixels, else, when `grid` is
// on, to a start on a multiple of 10. Returns the snapped travel and the guide line (or null).
function snapOnAxis(start, size, d, lines, { guides, grid, threshold }) {
  if (guides && threshold > 0) {
    const snap = snapAxis(start, size, d, lines, threshold);
    if (snap.guide !== null) return { d: snap.shift, guide: snap.guide };
  }
  if (grid) return { d: Math.round((start + d) / GRID_STEP) * GRID_STEP - start, guide: null };
  return { d, guide: null };
}
const pageLines = (page) => [0, page / 2, page];

// The move (dx, dy) of the box of `moving` snapped, when `guides` is on, to the page's edges and
// centre and to the edges and centres of `targets` within `threshold` page pixels, and, when
// `grid` is on, on each axis that got no guide, to a left (top) on a multiple of 10. Returns the
// snapped delta and the guide line of each axis (or null).
export function snappedMove(moving, targets, dx, dy, options, format) {
  const box = boundsOf(moving);
  if (!box) return { dx, dy, guides: { x: null, y: null } };
  const { w: W, h: H } = pageSize(format);
  const lines = (name, page) => [...pageLines(page), ...targets.flatMap((t) => linesOf(t, name))];
  const x = snapOnAxis(box.x, box.w, dx, lines('x', W), options);
  const y = snapOnAxis(box.y, box.h, dy, lines('y', H), options);
  return { dx: x.d, dy: y.d, guides: { x: x.guide, y: y.guide } };
}

// The travel (dx, dy) of the corner a resize handle of `start` (the element at the press) moves,
// snapped as a move is (guides of the page and of `targets`, then the grid), the corner as a
// point: a side handle moves one edge, and the other axis keeps its travel as it is.
export function snappedResize(start, handle, dx, dy, targets, options, format) {
  const { w: W, h: H } = pageSize(format);
  const edge = (name) => {
    const [a, s, far, near] = name === 'x' ? [start.x, start.w, 'e', 'w'] : [start.y, start.h, 's', 'n'];
    return handle.includes(far) ? a + s : handle.includes(near) ? a : null;
  };
  const axis = (name, d, page) => {
    const at = edge(name);
    if (at === null) return { d, guide: null };
    return snapOnAxis(at, 0, d, [...pageLines(page), ...targets.flatMap((t) => linesOf(t, name))], options);
  };
  const x = axis('x', dx, W);
  const y = axis('y', dy, H);
  return { dx: x.d, dy: y.d, guides: { x: x.guide, y: y.guide } };
}

// ----- background-move mode ----------------------------------------------------------------------

// Whether `e` is a case with a background picture (the one kind of element whose picture moves
// inside it).
export const hasBackgroundPicture = (e) =>
  !!(
    e &&
    e.kind &&
    e.kind.type === 'case' &&
    e.kind.background &&
    e.kind.background.kind === 'image' &&
    e.kind.background.file
  );

// The case `e` with its background picture dragged by (dx, dy) page pixels from `start` (the
// background at the press): its place in percent, moved against the drag, held within 0 to 100.
export function movedBackground(e, start, dx, dy) {
  const zoom = hold(Number(start.zoom) || 100, 100, 400);
  const along = (from, d, size) =>
    hold(Math.round((Number.isFinite(from) ? from : 50) - (d / Math.max(1, (size * zoom) / 100)) * 100), 0, 100);
  const background = { ...start, x: along(start.x, dx, e.w), y: along(start.y, dy, e.h) };
  return { ...e, kind: { ...e.kind, background } };
}

// The case `e` with its background picture zoomed by `notches` wheel notches (up zooms in): 10 %
// each, held within 100 to 400.
export function zoomedBackground(e, notches) {
  const bg = e.kind.background;
  const zoom = hold(Math.round((Number(bg.zoom) || 100) + 10 * notches), 100, 400);
  return { ...e, kind: { ...e.kind, background: { ...bg, zoom } } };
}

// ----- spacing ---------------------------------------------------------------------------------

// The extents of a box on an axis and on the other one.
const span = (b, axis) => (axis === 'x' ? [b.x, b.x + b.w] : [b.y, b.y + b.h]);
const across = (b, axis) => span(b, axis === 'x' ? 'y' : 'x');

// The gap on `axis` from box `a` to box `b`: `b` starts after `a` ends and their extents on the
// other axis overlap. Its marker runs from `a`'s end to `b`'s start at the middle of the overlap.
export function gapOf(a, b, axis) {
  const [, end] = span(a, axis);
  const [start] = span(b, axis);
  const [a0, a1] = across(a, axis);
  const [b0, b1] = across(b, axis);
  const lo = Math.max(a0, b0);
  const hi = Math.min(a1, b1);
  if (start < end || hi <= lo) return null;
  return { axis, from: end, to: start, at: (lo + hi) / 2, length: start - end };
}

// The nearest gap before `box` (from one of `others`) and the nearest after it, on `axis`.
function nearestGaps(box, others, axis) {
  let before = null;
  let after = null;
  for (const o of others) {
    const b = gapOf(o, box, axis);
    if (b && (!before || b.length < before.length)) before = b;
    const a = gapOf(box, o, axis);
    if (a && (!after || a.length < after.length)) after = a;
  }
  return { before, after };
}

// The gaps between any two of `others` on each axis. They do not change while a selection moves
// past them: a drag takes them once.
export function gapsAmong(others) {
  const among = (axis) => {
    const gaps = [];
    for (const a of others) for (const b of others) if (a !== b) gaps.push(gapOf(a, b, axis));
    return gaps.filter(Boolean);
  };
  return { x: among('x'), y: among('y') };
}

// Equal spacing for a moving `box` among the visible `others`, on each axis: the smallest rounded
// shift (at most `threshold`) that makes the box's gap before, or after, equal to a gap between
// two others, or (with gaps on both sides) both gaps equal. Returns the shift of each axis (0
// without one) and the equal gaps it found, as markers.
export function spacingSnap(box, others, threshold, gaps = gapsAmong(others)) {
  const result = { dx: 0, dy: 0, equal: [] };
  for (const axis of ['x', 'y']) {
    const known = gaps[axis];
    const { before, after } = nearestGaps(box, others, axis);
    let best = null;
    const offer = (shift, found) => {
      const s = Math.round(shift);
      if (Math.abs(s) <= threshold && (!best || Math.abs(s) < Math.abs(best.shift))) best = { shift: s, found };
    };
    for (const g of known) {
      if (before) offer(g.length - before.length, g);
      if (after) offer(after.length - g.length, g);
    }
    if (before && after) offer((after.length - before.length) / 2, null);
    if (!best) continue;
    result[axis === 'x' ? 'dx' : 'dy'] = best.shift;
    if (best.found) result.equal.push({ ...best.found, equal: true });
  }
  return result;
}

// The gap markers of a moved `box`: its nearest gaps on each axis, marked equal when one is
// within half a pixel of a gap between two others or of its gap on the other side, plus `equal`
// (the pairs the snap matched).
export function gapMarkers(box, others, equal = [], gaps = gapsAmong(others)) {
  const marks = [];
  for (const axis of ['x', 'y']) {
    const lengths = gaps[axis].map((g) => g.length);
    const { before, after } = nearestGaps(box, others, axis);
    const sides = [before, after].filter(Boolean);
    for (const g of sides) {
      const twin = sides.length === 2 && Math.abs(before.length - after.length) <= 0.5;
      const same = lengths.some((l) => Math.abs(l - g.length) <= 0.5);
      marks.push({ ...g, equal: twin || same });
    }
  }
  for (const g of equal) marks.push({ ...g, equal: true });
  return marks.map((g) => ({ ...g, label: `${Math.round(g.length)} px` }));
}

// ----- marquee ---------------------------------------------------------------------------------

export const MARQUEE_COVER = 0.6;

// The elements a marquee band catches: visible, not locked, and their box cut to the page inside
// the band or covered at 60 % by it (no area inside the page: never). `locked` counts the locked
// ones it would have caught.
export function marqueeCatch(elements, band, format) {
  const { w: W, h: H } = pageSize(format);
  const caught = [];
  let locked = 0;
  for (const e of elements) {
    if (e.visible === false) continue;
    const x0 = Math.max(0, e.x);
    const y0 = Math.max(0, e.y);
    const x1 = Math.min(W, e.x + e.w);
    const y1 = Math.min(H, e.y + e.h);
    if (x1 <= x0 || y1 <= y0) continue;
    const ix = Math.min(x1, band.x + band.w) - Math.max(x0, band.x);
    const iy = Math.min(y1, band.y + band.h) - Math.max(y0, band.y);
    const inside = ix > 0 && iy > 0 ? ix * iy : 0;
    const whole = x0 >= band.x && y0 >= band.y && x1 <= band.x + band.w && y1 <= band.y + band.h;
    if (!whole && inside < MARQUEE_COVER * (x1 - x0) * (y1 - y0)) continue;
    if (e.locked) locked += 1;
    else caught.push(e.id);
  }
  return { caught, locked };
}

// `ids` extended to every member of the groups they touch, in the order met.
export function withGroups(elements, ids) {
  const groups = new Set(
    elements.filter((e) => ids.includes(e.id) && typeof e.group === 'string' && e.group).map((e) => e.group),
  );
  const out = [...ids];
  for (const e of elements) if (groups.has(e.group) && !out.includes(e.id)) out.push(e.id);
  return out;
}

// The elements with the selected ones in a new group `group`; groups left with fewer than two
// members are dissolved.
export function grouped(elements, ids, group) {
  const marked = elements.map((e) => (ids.includes(e.id) ? { ...e, group } : e));
  return dissolveSmallGroups(marked);
}

// The elements with every group touched by `ids` removed.
export function ungrouped(elements, ids) {
  const touched = new Set(elements.filter((e) => ids.includes(e.id) && e.group).map((e) => e.group));
  return elements.map((e) => {
    if (!touched.has(e.group)) return e;
    const { group, ...rest } = e;
    return rest;
  });
}

function dissolveSmallGroups(elements) {
  const counts = new Map();
  for (const e of elements) if (e.group) counts.set(e.group, (counts.get(e.group) || 0) + 1);
  return elements.map((e) => {
    if (!e.group || counts.get(e.group) >= 2) return e;
    const { group, ...rest } = e;
    return rest;
  });
}

// ----- align, distribute, same size ------------------------------------------------------------

export const ALIGNMENTS = [
  ['left', 'fa-align-left', 'Aligner à gauche'],
  ['hcentre', 'fa-align-center', 'Aligner au centre (horizontal)'],
  ['right', 'fa-align-right', 'Aligner à droite'],
  ['top', 'fa-arrows-up-to-line', 'Aligner en haut'],
  ['vmiddle', 'fa-grip-lines', 'Aligner au milieu (vertical)'],
  ['bottom', 'fa-arrows-down-to-line', 'Aligner en bas'],
];
// Axis, icon, what it does, its short label.
export const DISTRIBUTIONS = [
  ['h', 'fa-arrows-left-right-to-line', 'Répartir horizontalement', 'Horizontal'],
  ['v', 'fa-up-down', 'Répartir verticalement', 'Vertical'],
];

// The unlocked elements aligned on their bounding box.
export function aligned(elements, how) {
  const b = boundsOf(elements);
  const place = {
    left: (e) => ({ x: b.x }),
    hcentre: (e) => ({ x: b.x + Math.round((b.w - e.w) / 2) }),
    right: (e) => ({ x: b.x + b.w - e.w }),
    top: (e) => ({ y: b.y }),
    vmiddle: (e) => ({ y: b.y + Math.round((b.h - e.h) / 2) }),
    bottom: (e) => ({ y: b.y + b.h - e.h }),
  }[how];
  return new Map(elements.map((e) => [e.id, { ...e, ...place(e) }]));
}

// The elements spread along an axis ('h' or 'v'): sorted by start (ties: end), the first and the
// last stay, the inner ones get equal gaps.
export function distributed(elements, axis) {
  const [pos, size] = axis === 'h' ? ['x', 'w'] : ['y', 'h'];
  const sorted = [...elements].sort((a, b) => a[pos] - b[pos] || a[pos] + a[size] - (b[pos] + b[size]));
  const first = sorted[0];
  const last = sorted[sorted.length - 1];
  const total = sorted.reduce((s, e) => s + e[size], 0);
  const gap = (last[pos] + last[size] - first[pos] - total) / (sorted.length - 1);
  const out = new Map();
  let at = first[pos];
  sorted.forEach((e, i) => {
    if (i > 0 && i < sorted.length - 1) out.set(e.id, { ...e, [pos]: Math.round(at) });
    at += e[size] + gap;
  });
  return out;
}

// ----- scaling a selection -----------------------------------------------------------------------

// The box of a selection after a corner handle (nw, ne, se, sw) of its group box moved by (dx, dy)
// page pixels. `alt` doubles the travel about the centre, which stays; otherwise the opposite
// corner stays. The proportions stay unless `shift`: the factor farther from 1 (the width's on a
// tie) applies to both sides, within the size bounds.
export function scaledBox(box, handle, dx, dy, { alt = false, shift = false } = {}) {
  const west = handle.includes('w');
  const north = handle.includes('n');
  const k = alt ? 2 : 1;
  let w = box.w + k * (west ? -dx : dx);
  let h = box.h + k * (north ? -dy : dy);
  if (!shift) ({ w, h } = sameRatio(box, w, h));
  w = hold(Math.round(w), MIN_SIZE, MAX_SIZE);
  h = hold(Math.round(h), MIN_SIZE, MAX_SIZE);
  if (alt) return { x: box.x + (box.w - w) / 2, y: box.y + (box.h - h) / 2, w, h };
  return { x: west ? box.x + box.w - w : box.x, y: north ? box.y + box.h - h : box.y, w, h };
}

// The box of a selection given one side (`axis` 'w' or 'h') from the inspector: the other side
// keeps the box's proportions; the top left corner stays.
export function sizedBox(box, axis, value) {
  const v = hold(Math.round(value), MIN_SIZE, MAX_SIZE);
  if (axis === 'w') return { x: box.x, y: box.y, w: v, h: hold(Math.round((v * box.h) / box.w), MIN_SIZE, MAX_SIZE) };
  return { x: box.x, y: box.y, w: hold(Math.round((v * box.w) / box.h), MIN_SIZE, MAX_SIZE), h: v };
}

const SCALED_STYLE = [
  ['font_size', 8, 400],
  ['border_px', -Infinity, Infinity],
  ['outline_px', -Infinity, Infinity],
  ['radius', -Infinity, Infinity],
];

// The unlocked elements mapped from the box `from` to the box `to`: their corners scale with the
// box, their font size, border and outline widths and radius by the square root of the product of
// the two factors; then each is clamped. Locked ones stay as they are. Returns id -> element.
export function scaledElements(elements, from, to, format) {
  const rx = to.w / from.w;
  const ry = to.h / from.h;
  const c = Math.sqrt(rx * ry);
  const out = new Map();
  for (const e of elements) {
    if (e.locked) continue;
    const x = to.x + (e.x - from.x) * rx;
    const y = to.y + (e.y - from.y) * ry;
    const r = to.x + (e.x + e.w - from.x) * rx;
    const b = to.y + (e.y + e.h - from.y) * ry;
    let style = e.style;
    if (style && typeof style === 'object') {
      style = { ...style };
      for (const [field, lo, hi] of SCALED_STYLE)
        if (typeof style[field] === 'number' && Number.isFinite(style[field]))
          style[field] = hold(Math.round(style[field] * c), lo, hi);
    }
    const moved = {
      ...e,
      x: Math.round(x),
      y: Math.round(y),
      w: Math.round(r) - Math.round(x),
      h: Math.round(b) - Math.round(y),
    };
    if (style !== e.style) moved.style = style;
    out.set(e.id, clampElement(moved, format));
  }
  return out;
}

// A selection scaled by a corner handle of its group box: the box of its unlocked elements, the new
// box, and id -> element for the unlocked ones (none: nothing changes).
export function scaledSelection(elements, handle, dx, dy, modifiers, format) {
  const free = elements.filter((e) => !e.locked);
  const box = boundsOf(free);
  if (!box) return { box: null, to: null, elements: new Map() };
  const to = scaledBox(box, handle, dx, dy, modifiers);
  return { box, to, elements: scaledElements(free, box, to, format) };
}

// ----- format ------------------------------------------------------------------------------------

// The elements for a page switched from `from` to `to`: an unrotated image covering exactly the
// old page covers the new one (no crop, fit "remplir"); every other element is clamped.
export function switchedFormat(elements, from, to) {
  const old = pageSize(from);
  const page = pageSize(to);
  return elements.map((e) => {
    const cover =
      e.kind && e.kind.type === 'image' && !e.rotation && e.x === 0 && e.y === 0 && e.w === old.w && e.h === old.h;
    if (!cover) return clampElement(e, to);
    const { crop, ...rest } = e;
    return { ...rest, w: page.w, h: page.h, kind: { ...e.kind, fit: 'remplir' } };
  });
}

// ----- crop --------------------------------------------------------------------------------------

export const CROP_UNIT = 10000;
export const CROP_MAX = 9000;

// The whole picture's box of an image from its visible box and its crop.
export function fullBox(e) {
  const c = e.crop || {};
  const [t, r, b, l] = [c.t, c.r, c.b, c.l].map((v) => Number(v) || 0);
  const w = e.w / (1 - (l + r) / CROP_UNIT);
  const h = e.h / (1 - (t + b) / CROP_UNIT);
  return { x: e.x - (l / CROP_UNIT) * w, y: e.y - (t / CROP_UNIT) * h, w, h };
}

// The image cropped from its state at the press `start` by the handle `handle` moved by (dx, dy):
// each dragged edge moves within the whole picture, keeping 4 pixels of it and a tenth of the
// picture (what the crop's bounds allow); the crop follows the
// new visible box (each side at most 9000, two opposite sides at most 9000 together) and goes
// away when nothing is cut any more. The picture itself stays in place.
export function cropped(start, handle, dx, dy) {
  const full = fullBox(start);
  let left = start.x;
  let right = start.x + start.w;
  let top = start.y;
  let bottom = start.y + start.h;
  // What stays visible: 4 pixels, and never less than the crop's bounds leave of the picture.
  const keepW = Math.max(MIN_SIZE, full.w * (1 - CROP_MAX / CROP_UNIT));
  const keepH = Math.max(MIN_SIZE, full.h * (1 - CROP_MAX / CROP_UNIT));
  if (handle.includes('w')) left = hold(start.x + dx, full.x, right - keepW);
  if (handle.includes('e')) right = hold(start.x + start.w + dx, left + keepW, full.x + full.w);
  if (handle.includes('n')) top = hold(start.y + dy, full.y, bottom - keepH);
  if (handle.includes('s')) bottom = hold(start.y + start.h + dy, top + keepH, full.y + full.h);
  const x = Math.round(left);
  const y = Math.round(top);
  const w = hold(Math.round(right - left), MIN_SIZE, MAX_SIZE);
  const h = hold(Math.round(bottom - top), MIN_SIZE, MAX_SIZE);
  const part = (v, size) => hold(Math.round((v / size) * CROP_UNIT), 0, CROP_MAX);
  const t = part(y - full.y, full.h);
  const l = part(x - full.x, full.w);
  const b = Math.min(part(full.y + full.h - (y + h), full.h), CROP_MAX - t);
  const r = Math.min(part(full.x + full.w - (x + w), full.w), CROP_MAX - l);
  const { crop, ...rest } = start;
  const out = { ...rest, x, y, w, h };
  if (t || r || b || l) out.crop = { t, r, b, l };
  return out;
}
