// The plain nodes a library frame is drawn with ({ tag, attrs, children }, turned into SVG nodes by
// frame-svg.js) and the checks their attributes pass: a colour reaches an attribute only once
// checked (a bad one becomes black), and only the listed presentation attributes are written.
import { colourOr } from './creation-model.js';
import { pathOf } from './creation-frames.js';

export const TAU = Math.PI * 2;

// A number as an attribute: one decimal, no trailing zero.
export function num(v) {
  const r = Math.round((Number.isFinite(v) ? v : 0) * 10) / 10;
  return String(Object.is(r, -0) ? 0 : r);
}

export const node = (tag, attrs = {}, ...children) => ({ tag, attrs, children: children.flat(Infinity) });

// A paint an attribute may carry: a definition of this drawing, "none", or a checked colour.
export function paint(value) {
  if (typeof value === 'string' && (/^url\(#[a-z0-9-]+\)$/i.test(value) || value === 'none')) return value;
  return colourOr(value, '#000000');
}

// Extra presentation attributes of a primitive: only these names, numbers written as numbers.
const EXTRA = new Set([
  'opacity',
  'fill-opacity',
  'stroke-opacity',
  'stroke-dasharray',
  'stroke-linecap',
  'filter',
  'clip-path',
  'transform',
]);
export function extra(attrs, more) {
  for (const [k, v] of Object.entries(more || {})) {
    if (!EXTRA.has(k) || v === undefined || v === null) continue;
    attrs[k] = typeof v === 'number' ? String(Math.round(v * 100) / 100) : String(v);
  }
  return attrs;
}

export const polyPath = (points) => pathOf(points);
