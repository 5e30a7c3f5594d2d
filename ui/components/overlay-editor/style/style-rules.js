// The style of an overlay as the designer handles it, without a page: the normalisers of the
// style and of its per-element overrides (from the look registry's one table of keys), which keys
// and elements apply to a kind, the effective style, saved-style names and the comparison that
// marks the current template.
import {
  CHOICES,
  DESIGNS,
  ELEMENT_IDS,
  ELEMENT_TYPES,
  EL_RANGES,
  FONTS,
  KIND_ELEMENTS,
  STYLE_KEYS,
  TYPE_PROPS,
} from '../../../runtime/overlay-looks.js';

const own = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const finite = (v) => typeof v === 'number' && Number.isFinite(v);
const colour = (v) => (typeof v === 'string' && /^#[0-9a-fA-F]{6}$/.test(v) ? v.toLowerCase() : undefined);

// ----- per-element overrides --------------------------------------------------------------------

// The order in which an element's settings are stored.
export const ELEMENT_PROPS = [
  'visible',
  'opacity',
  'size',
  'x',
  'y',
  'rotate',
  'width',
  'color',
  'font',
  'weight',
  'italic',
  'uppercase',
  'outline_width',
  'outline_color',
  'shadow',
  'shadow_color',
  'bg',
  'bg_opacity',
  'radius',
];
const ELEMENT_PLAIN = { size: 100, x: 0, y: 0, rotate: 0, opacity: 100 };
const ELEMENT_COLOURS = ['color', 'bg', 'outline_color', 'shadow_color'];

function normaliseElement(o, type) {
  const takes = new Set(TYPE_PROPS[type] || []);
  const out = {};
  for (const key of ELEMENT_PROPS) {
    if (!takes.has(key) || !own(o, key)) continue;
    const v = o[key];
    let kept;
    if (key === 'visible') kept = v === false ? false : undefined;
    else if (own(EL_RANGES, key)) {
      if (!finite(v)) continue;
      const [lo, hi] = EL_RANGES[key];
      kept = Math.min(hi, Math.max(lo, Math.round(v)));
      if (key === 'weight') kept = Math.min(900, Math.floor((kept + 50) / 100) * 100);
      if (own(ELEMENT_PLAIN, key) && kept === ELEMENT_PLAIN[key]) kept = undefined;
    } else if (ELEMENT_COLOURS.includes(key)) kept = colour(v);
    else if (key === 'font') kept = typeof v === 'string' && own(FONTS, v) ? v : undefined;
    else if (key === 'italic' || key === 'uppercase') kept = typeof v === 'boolean' ? v : undefined;
    else if (key === 'shadow') kept = typeof v === 'string' && CHOICES.shadow_mode.includes(v) ? v : undefined;
    if (kept !== undefined) out[key] = kept;
  }
  if (out.bg === undefined) delete out.bg_opacity;
  return out;
}

// The overrides of the element table's ids, each with only its type's properties, in range.
export function normaliseElements(elements) {
  const out = {};
  if (!isObject(elements)) return out;
  for (const id of ELEMENT_IDS) {
    if (!own(elements, id) || !isObject(elements[id])) continue;
    const e = normaliseElement(elements[id], ELEMENT_TYPES[id]);
    if (Object.keys(e).length) out[id] = e;
  }
  return out;
}

// The overrides with property `key` of element `id` set to `value` (removed when the value is
// empty or absent).
export function withElementProp(elements, id, key, value) {
  const next = isObject(elements) ? structuredClone(elements) : {};
  const e = isObject(next[id]) ? next[id] : {};
  if (value === undefined || value === null || value === '') delete e[key];
  else e[key] = value;
  next[id] = e;
  return normaliseElements(next);
}

// ----- the style --------------------------------------------------------------------------------

// A style as the designer reads, builds and sends it.
export function normaliseStyle(style) {
  const s = isObject(style) ? style : {};
  const out = {};
  for (const def of STYLE_KEYS) {
    const v = s[def.key];
    let kept;
    if (def.type === 'int') {
      if (finite(v)) {
        kept = Math.min(def.max, Math.max(def.min, Math.round(v)));
        if (def.plain !== undefined && kept === def.plain) kept = undefined;
      }
    } else if (def.type === 'font') kept = typeof v === 'string' && own(FONTS, v) ? v : undefined;
    else if (def.type === 'colour') kept = colour(v);
    else if (def.type === 'choice') kept = typeof v === 'string' && CHOICES[def.choices].includes(v) ? v : undefined;
    else if (def.type === 'flag') kept = v === true ? true : undefined;
    else if (def.type === 'elements') {
      const e = normaliseElements(v);
      kept = Object.keys(e).length ? e : undefined;
    }
    if (def.key === 'bg_mode' && kept === 'solid') kept = undefined;
    // An older record held a boolean `shadow`.
    if (def.key === 'shadow_mode' && kept === undefined && !own(s, 'shadow_mode') && typeof s.shadow === 'boolean')
      kept = s.shadow ? 'soft' : 'none';
    if (kept !== undefined) out[def.key] = kept;
  }
  return out;
}

// ----- what applies to a kind -------------------------------------------------------------------

export const AVATAR_KINDS = ['alerts', 'leaderboard', 'word_board', 'chat', 'events', 'score', 'tap_card', 'id_card'];
export const ANIM_IN_KINDS = ['alerts', 'score', 'tap_card', 'id_card', 'chat', 'events', 'leaderboard', 'word_board'];
export const ANIM_OUT_KINDS = ['alerts', 'score', 'tap_card', 'id_card'];

// The named elements of a kind's page, in list order (the Valorant page has none to edit).
export function kindElements(kind) {
  if (kind === 'valorant') return [];
  return own(KIND_ELEMENTS, kind) ? KIND_ELEMENTS[kind] : [];
}

// Whether `key` applies to `kind` given the style's own values.
export function applies(kind, key, style = {}) {
  const s = isObject(style) ? style : {};
  switch (key) {
    case 'nick_size':
    case 'avatar_size':
    case 'avatar_shape':
      return AVATAR_KINDS.includes(kind);
    case 'bar_size':
      return kind === 'goal_bar';
    case 'anim_in':
    case 'anim_speed':
      return ANIM_IN_KINDS.includes(kind);
    case 'anim_out':
      return ANIM_OUT_KINDS.includes(kind);
    case 'bg_mode':
      return s.background !== 'none';
    case 'bg_color2':
    case 'bg_angle':
      return s.background !== 'none' && (s.bg_mode === 'gradient' || s.bg_mode === 'pattern');
    case 'bg_pattern':
      return s.background !== 'none' && s.bg_mode === 'pattern';
    case 'shadow_color':
      return s.shadow_mode === 'offset' || s.shadow_mode === 'glow';
    default:
      return true;
  }
}

// The effective style of an instance: its normalised style without the keys that do not apply to
// its kind and with only the kind's elements.
export function effectiveStyle(kind, raw) {
  const s = normaliseStyle(raw);
  const out = {};
  for (const [key, value] of Object.entries(s)) {
    if (key === 'elements') {
      const ids = kindElements(kind);
      const kept = Object.fromEntries(Object.entries(value).filter(([id]) => ids.includes(id)));
      if (Object.keys(kept).length) out.elements = kept;
    } else if (applies(kind, key, s)) out[key] = value;
  }
  return out;
}

// The raw style after a whole effective style is set: the raw keys that do not apply stay (never
// the elements), the given style's keys replace the rest.
export function mergeEffective(kind, raw, effective) {
  const r = normaliseStyle(raw);
  const kept = {};
  for (const [key, value] of Object.entries(r)) if (key !== 'elements' && !applies(kind, key, r)) kept[key] = value;
  return normaliseStyle({ ...kept, ...(isObject(effective) ? effective : {}) });
}

// The number of a group's set keys that apply.
export function setCount(kind, keys, style) {
  const s = normaliseStyle(style);
  return keys.filter((k) => own(s, k) && applies(kind, k, s)).length;
}

export function countText(n) {
  return n === 1 ? '1 réglage' : `${n} réglages`;
}

// The design's values that a control shows for an absent key.
export function designRecord(n) {
  return DESIGNS[(Number.isInteger(n) && n >= 1 && n <= DESIGNS.length ? n : 1) - 1];
}

// ----- comparing looks --------------------------------------------------------------------------

// The JSON text of a value with the keys of every object sorted.
export function sortedJson(value) {
  const sort = (v) =>
    Array.isArray(v)
      ? v.map(sort)
      : isObject(v)
        ? Object.fromEntries(
            Object.keys(v)
              .sort()
              .map((k) => [k, sort(v[k])]),
          )
        : v;
  return JSON.stringify(sort(value));
}

// Whether a template is the instance's current look.
export function isCurrentTemplate(template, kind, design, effective) {
  return (
    !!template && template.design === design && sortedJson(normaliseStyle(template.style)) === sortedJson(effective)
  );
}

// ----- saved styles -----------------------------------------------------------------------------

export const MAX_STYLES = 50;
const ZWJ = '\u200d';
const FORMAT = /\p{Cf}/u;
const SPACE = /\s/u;

// A style name cleaned before use and comparison.
export function cleanStyleName(name) {
  const chars = Array.from(
    String(name ?? '')
      .replace(/\s+/gu, ' ')
      .replace(/\p{Cc}/gu, ''),
  );
  const joins = (c) => c !== undefined && c.codePointAt(0) > 0x7f && !FORMAT.test(c) && !SPACE.test(c);
  const kept = chars.filter((c, i) => (c === ZWJ ? joins(chars[i - 1]) && joins(chars[i + 1]) : !FORMAT.test(c)));
  return Array.from(kept.join('').trim()).slice(0, 40).join('').trim();
}

export function sameStyleName(a, b) {
  return cleanStyleName(a).toLowerCase() === cleanStyleName(b).toLowerCase();
}

// What "Enregistrer ce style…" says of a name: {name} or {error}, and whether it replaces one.
export function checkNewStyleName(text, styles) {
  const name = cleanStyleName(text);
  if (!name) return { error: 'Nom requis.' };
  const existing = (styles || []).find((s) => sameStyleName(s.name, name)) || null;
  if (!existing && (styles || []).length >= MAX_STYLES) return { error: `${MAX_STYLES} styles au maximum.` };
  return { name, existing };
}

// What "Renommer…" says of a name for style `id`.
export function checkRenamedStyle(text, styles, id) {
  const name = cleanStyleName(text);
  if (!name) return { error: 'Nom requis.' };
  if ((styles || []).some((s) => s.id !== id && sameStyleName(s.name, name)))
    return { error: 'Un style porte déjà ce nom.' };
  return { name };
}

// A saved style's entry in the select: "name · n · design name".
export function savedStyleLabel(style) {
  const n = Number.isInteger(style.design) ? Math.min(78, Math.max(1, style.design)) : 1;
  return `${style.name} · ${n} · ${DESIGNS[n - 1].name}`;
}
