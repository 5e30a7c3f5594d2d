// What the instance editor decides without a page: the edit history with its merging, the zoom
// and pan of the preview, the reload watchdog, the messages a preview page may send, and the
// geometry of picking, snapping, moving and resizing an element on the preview.
import { EDIT_NS, MAX_BOXES, boxAccepted } from '../../../../overlay-pages/shared/edit-mode.js';
import { TYPE_PROPS, ELEMENT_TYPES } from '../../../runtime/overlay-looks.js';
import { kindElements } from '../style/style-rules.js';

// ----- the edit history -------------------------------------------------------------------------

export const HISTORY_LIMIT = 100;
export const MERGE_MS = 600;

// A history of {before, after, tag, at, session} entries with a redo list.
export function createHistory({ limit = HISTORY_LIMIT, mergeMs = MERGE_MS } = {}) {
  let entries = [];
  let redos = [];
  return {
    // Records a change at time `at`; a change that leaves the look as it was records nothing.
    // A change with the last one's tag joins it when it comes within `mergeMs`, or whatever the
    // time when it is the same `session` (the keys typed during one focus of a field) or it
    // `continues` the last step (an image fitted once its picture's size is known): a slow
    // machine must not split what the streamer did as one step.
    record(before, after, tag, at, { session = null, continues = false } = {}) {
      if (JSON.stringify(before) === JSON.stringify(after)) return;
      const last = entries[entries.length - 1];
      const joined = continues || (session !== null && session === last?.session) || at - last?.at <= mergeMs;
      if (last && !last.sealed && tag && last.tag === tag && joined && !redos.length) {
        last.after = after;
        last.at = at;
        return;
      }
      entries.push({ before, after, tag: tag || null, at, session });
      while (entries.length > limit) entries.shift();
      redos = [];
    },
    undo() {
      const entry = entries.pop();
      if (!entry) return null;
      redos.push(entry);
      return entry.before;
    },
    redo() {
      const entry = redos.pop();
      if (!entry) return null;
      // Put back sealed: it never merges.
      entries.push({ ...entry, at: -Infinity, sealed: true });
      return entry.after;
    },
    canUndo: () => entries.length > 0,
    canRedo: () => redos.length > 0,
    get size() {
      return entries.length;
    },
  };
}

// ----- zoom and pan -----------------------------------------------------------------------------

export const ZOOM_MIN = 0.05;
export const ZOOM_MAX = 4;
const clampZoom = (z) => Math.round(Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, z)) * 1000) / 1000;

// The scale after "+" (dir 1) or "−" (dir -1); a step that crosses 100 % stops there.
export function zoomStep(scale, dir) {
  const next = dir > 0 ? scale * 1.25 : scale / 1.25;
  if ((scale < 1 && next > 1) || (scale > 1 && next < 1)) return 1;
  return clampZoom(next);
}

// The scale after a wheel turn of `deltaY` over the frame, or 'fit' when it comes back near the
// fitted scale.
export function wheelZoom(scale, deltaY, fitScale) {
  const dy = Math.min(300, Math.max(-300, deltaY));
  const next = clampZoom(scale * Math.exp(-0.0015 * dy));
  return next <= fitScale * 1.02 ? 'fit' : next;
}

// The offset that keeps the page point under `point` in place when the scale changes.
export function zoomAbout(point, offset, oldScale, newScale) {
  return point - ((point - offset) / oldScale) * newScale;
}

// Along one axis: a page smaller than the box is centred, a larger one keeps its offset between
// (box − page − 40) and 40.
export function axisOffset(offset, page, box) {
  if (page <= box) return Math.round((box - page) / 2);
  return Math.min(40, Math.max(box - page - 40, offset));
}

// ----- the reload watchdog ----------------------------------------------------------------------

export const GRACE_MS = 4000;
export const GRACE_MAX_MS = 30000;

// Reloads the preview when a design it was sent is not shown in time, waiting longer each time.
// `timer` is {set(fn, ms) -> handle, clear(handle)}.
export function createWatchdog({ reload, timer, grace = GRACE_MS, max = GRACE_MAX_MS }) {
  let expected = null;
  let lastShown = null;
  let heard = false;
  let wait = grace;
  let handle = null;
  const stop = () => {
    if (handle !== null) timer.clear(handle);
    handle = null;
  };
  const arm = () => {
    stop();
    handle = timer.set(fire, wait);
  };
  function fire() {
    handle = null;
    if (expected === null) return;
    reload();
    heard = false;
    wait = Math.min(max, wait * 2);
    arm();
  }
  const settled = () => {
    expected = null;
    wait = grace;
    stop();
  };
  return {
    // A new frame was made (not by the watchdog): nothing heard from it yet.
    frameMade() {
      heard = false;
      lastShown = null;
      stop();
    },
    ready() {
      heard = true;
    },
    expect(design) {
      if (design === lastShown) {
        settled();
        return;
      }
      expected = design;
      if (heard) arm();
    },
    shown(design) {
      heard = true;
      lastShown = design;
      if (expected === null) return;
      if (design === expected) settled();
      else arm();
    },
    stop() {
      expected = null;
      stop();
    },
    get waiting() {
      return expected;
    },
    get grace() {
      return wait;
    },
  };
}

// ----- messages from the preview page -----------------------------------------------------------

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const within = (v, lo, hi) => typeof v === 'number' && Number.isFinite(v) && v >= lo && v <= hi;

// What a message of the preview means, or null: {type: 'ready'}, {type: 'shown', design} or
// {type: 'boxes', w, h, boxes}. The caller checks the window and the origin first.
export function previewMessage(data, kind) {
  if (!isObject(data) || data.ns !== EDIT_NS || data.v !== 1 || !kindElements(kind).length) return null;
  if (data.type === 'ready') return { type: 'ready' };
  if (data.type === 'shown')
    return {
      type: 'shown',
      design: Number.isInteger(data.design) && data.design >= 1 && data.design <= 78 ? data.design : 0,
    };
  if (data.type === 'boxes') {
    if (
      !within(data.w, 1, 20000) ||
      !within(data.h, 1, 20000) ||
      !Array.isArray(data.boxes) ||
      data.boxes.length > MAX_BOXES
    )
      return null;
    const ids = kindElements(kind);
    const boxes = data.boxes
      .filter((b) => isObject(b) && ids.includes(b.el) && boxAccepted(b, kind))
      .map((b) => ({ el: b.el, x: b.x, y: b.y, w: b.w, h: b.h, z: b.z, zoom: b.zoom, k: b.k }));
    return { type: 'boxes', w: data.w, h: data.h, boxes };
  }
  return null;
}

// ----- picking, snapping, moving and resizing ---------------------------------------------------

export const movable = (id) => (TYPE_PROPS[ELEMENT_TYPES[id]] || []).includes('x');
export const resizable = (id) => (TYPE_PROPS[ELEMENT_TYPES[id]] || []).includes('size');

// A pointer position in page pixels.
export function toPage(px, py, origin, fit) {
  return { x: (px - origin.x - fit.x) / fit.scale, y: (py - origin.y - fit.y) / fit.scale };
}

// The box under a point: the smallest containing it, the higher `z` among equal areas.
export function boxAt(boxes, x, y) {
  let best = null;
  for (const b of boxes) {
    if (x < b.x || y < b.y || x > b.x + b.w || y > b.y + b.h) continue;
    const area = b.w * b.h;
    const bestArea = best ? best.w * best.h : Infinity;
    if (area < bestArea || (area === bestArea && b.z > best.z)) best = b;
  }
  return best;
}

// The box of element `el` nearest (by centre) to `previous`; on a tie the one with the same `z`.
export function nearestBox(boxes, el, previous) {
  const mine = boxes.filter((b) => b.el === el);
  if (!mine.length) return null;
  if (!previous) return mine[0];
  const cx = previous.x + previous.w / 2;
  const cy = previous.y + previous.h / 2;
  let best = null;
  let bestD = Infinity;
  for (const b of mine) {
    const d = Math.hypot(b.x + b.w / 2 - cx, b.y + b.h / 2 - cy);
    if (d < bestD || (d === bestD && b.z === previous.z)) {
      best = b;
      bestD = d;
    }
  }
  return best;
}

// Snaps a shift along one axis: the element's start, centre and end after the shift against the
// lines (page edges and centre, then the targets' edges and centres): {shift, guide} where guide
// is the line snapped to, or null.
export function snapAxis(start, size, shift, lines, threshold) {
  let best = null;
  for (const own of [start + shift, start + shift + size / 2, start + shift + size]) {
    for (const line of lines) {
      const d = Math.abs(line - own);
      if (d <= threshold && (!best || d < best.d)) best = { d, line, diff: line - own };
    }
  }
  return best ? { shift: shift + best.diff, guide: best.line } : { shift, guide: null };
}

// The lines a box offers to snap to along x ('x') or y ('y').
export function linesOf(box, axis) {
  const [a, s] = axis === 'x' ? [box.x, box.w] : [box.y, box.h];
  return [a, a + s / 2, a + s];
}

const clamp800 = (v) => Math.min(800, Math.max(-800, Math.round(v)));

// The element's offset after a shift of `shift` page pixels, its own zooms `k` included.
export function movedOffset(startValue, shift, k) {
  return clamp800(startValue + shift / k);
}

// The size factor of a resize: the pointer's projection on the line from the opposite corner to
// the dragged one, relative to that line's length (at least 0.05; 1 for a box without extent).
export function resizeFactor(box, corner, pointer) {
  const west = corner.includes('w');
  const north = corner.includes('n');
  const ox = west ? box.x + box.w : box.x;
  const oy = north ? box.y + box.h : box.y;
  const dx = (west ? box.x : box.x + box.w) - ox;
  const dy = (north ? box.y : box.y + box.h) - oy;
  const len2 = dx * dx + dy * dy;
  if (!(len2 > 0)) return 1;
  const t = ((pointer.x - ox) * dx + (pointer.y - oy) * dy) / len2;
  return Math.max(0.05, t);
}

// The new size, and for a movable element the offsets that keep its opposite corner in place.
export function resizedValues({ startSize, startX, startY, box, corner, k, factor, drift = { x: 0, y: 0 }, move }) {
  const size = Math.min(500, Math.max(50, Math.round(startSize * factor)));
  if (!move) return { size };
  const c = size / startSize;
  const l = k * c;
  const u = size - startSize;
  const x = (startX * k + (corner.includes('w') ? box.w * (1 - c) : 0) - drift.x * u) / l;
  const y = (startY * k + (corner.includes('n') ? box.h * (1 - c) : 0) - drift.y * u) / l;
  return { size, x: clamp800(x), y: clamp800(y) };
}

// The status line's values of an element: "X 12 px · Y −4 px · Taille 120 %".
export function valuesText(id, settings) {
  const s = settings || {};
  const num = (n) => String(n).replace('-', '\u2212');
  const parts = [];
  if (movable(id)) parts.push(`X ${num(s.x ?? 0)} px`, `Y ${num(s.y ?? 0)} px`);
  if (resizable(id)) parts.push(`Taille ${s.size ?? 100} %`);
  return parts.length ? parts.join(' · ') : "Réglable dans l'onglet Éléments";
}
