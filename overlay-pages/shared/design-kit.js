// The design kit: every numbered design of every family is a row of parameters (category, finish,
// animation family, palette, shape recipe, pattern, font...) over a few shared drawing recipes, so
// that each number a picker offers draws, and no two numbers of a family draw alike. The numbering
// is fixed by the pickers; what a design looks like is this kit's choice. Pure: no DOM.
import { CATALOGUE_NAMES, GOAL_NAMES, IDCARD_NAMES, TIMER_NAMES, TOPGIFT_NAMES } from './design-names.js';

export const FINISHES = Object.freeze({ graphique: 'Graphique', relief: 'Relief', '3d': '3D' });

// The shared recipes a row picks from: the card's outline, the pattern drawn over its background.
export const SHAPES = ['plate', 'pill', 'ribbon', 'bubble', 'slab', 'ticket', 'hex', 'tab', 'badge', 'frame'];
export const PATTERNS = ['none', 'dots', 'stripes', 'grid', 'halftone', 'scan'];

// The mood of a category: base hue, hue step between slots, accent saturation, a light or dark
// card, the card's opacity and the title font (an id of the shared font table).
const TONES = {
  premium: { hue: 42, sat: 58, light: false, opacity: 94, font: 'cinzel' },
  cartoon: { hue: 330, sat: 88, light: true, opacity: 98, font: 'luckiest_guy' },
  comics: { hue: 2, sat: 86, light: true, opacity: 100, font: 'bangers' },
  manga: { hue: 350, sat: 80, light: true, opacity: 100, font: 'bebas_neue' },
  cyber: { hue: 185, sat: 95, light: false, opacity: 88, font: 'orbitron' },
  neon: { hue: 300, sat: 95, light: false, opacity: 86, font: 'audiowide' },
  epure: { hue: 210, sat: 30, light: true, opacity: 96, font: 'inter' },
  gaming: { hue: 25, sat: 90, light: false, opacity: 92, font: 'russo_one' },
  tactique: { hue: 0, sat: 78, light: false, opacity: 94, font: 'chakra_petch' },
  fantasy: { hue: 270, sat: 62, light: false, opacity: 94, font: 'cinzel_decorative' },
  saisons: { hue: 140, sat: 70, light: true, opacity: 97, font: 'fredoka' },
  retro: { hue: 55, sat: 92, light: false, opacity: 90, font: 'press_start_2p' },
  autres: { hue: 160, sat: 66, light: false, opacity: 90, font: 'montserrat' },
  classiques: { hue: 48, sat: 80, light: false, opacity: 90, font: 'poppins' },
};

// The animation family of each category word; the catalogue's are fixed, the others follow them.
const ANIMS = {
  premium: 'sheen',
  cartoon: 'bounce',
  comics: 'impact',
  manga: 'dash',
  cyber: 'light',
  epure: 'calm',
  gaming: 'reveal',
  fantasy: 'magic',
  saisons: 'event',
  retro: 'arcade',
  neon: 'light',
  tactique: 'reveal',
  autres: 'magic',
  classiques: 'arcade',
};
export const ANIM_FAMILIES = [
  'sheen',
  'bounce',
  'impact',
  'dash',
  'light',
  'calm',
  'reveal',
  'magic',
  'event',
  'arcade',
];

const CATALOGUE_CATEGORIES = [
  ['premium', 'Premium / Luxe', 'P'],
  ['cartoon', 'Cartoon 3D', 'C'],
  ['comics', 'BD / Comics', 'B'],
  ['manga', 'Manga / Shōnen', 'M'],
  ['cyber', 'Néon / Cyber', 'N'],
  ['epure', 'Épuré / Moderne', 'E'],
  ['gaming', 'Gaming / E-sport', 'G'],
  ['fantasy', 'Fantasy / Mythique', 'F'],
  ['saisons', 'Saisons / Événements', 'S'],
  ['retro', 'Rétro / Arcade', 'R'],
];
const TOPGIFT_CATEGORIES = [
  ['premium', 'Premium', 'P'],
  ['cartoon', 'Cartoon', 'C'],
  ['comics', 'BD / Comics', 'B'],
  ['manga', 'Manga / Shōnen', 'M'],
  ['cyber', 'Néon / Cyber', 'N'],
  ['epure', 'Épuré', 'E'],
  ['gaming', 'Gaming / E-sport', 'G'],
  ['fantasy', 'Fantasy', 'F'],
];
const IDCARD_CATEGORIES = [
  ['cartoon', 'Cartoon', 'C'],
  ['comics', 'BD / Comics', 'B'],
  ['premium', 'Premium', 'P'],
  ['epure', 'Épuré', 'E'],
  ['manga', 'Manga / Shōnen', 'M'],
  ['cyber', 'Néon / Cyber', 'N'],
];
// Looks numbered by range, in the pickers' tab order: id, label, first and last number.
const GOAL_CATEGORIES = [
  ['cartoon', 'Cartoon', 14, 21],
  ['premium', 'Premium', 22, 29],
  ['epure', 'Épuré', 30, 37],
  ['neon', 'Néon', 38, 45],
  ['autres', 'Autres', 46, 53],
  ['classiques', 'Classiques', 1, 13],
];
const TIMER_CATEGORIES = [
  ['cartoon', 'Cartoon', 13, 22],
  ['premium', 'Premium', 23, 32],
  ['epure', 'Épuré', 33, 42],
  ['tactique', 'Tactique', 43, 52],
  ['autres', 'Autres', 53, 72],
  ['classiques', 'Classiques', 1, 12],
];

const TOPGIFT_RELIEF = new Set(
  'P02 P05 P13 P15 C04 C10 C13 C15 B02 B08 B12 B15 M03 M07 M08 M10 N04 N08 N12 N13 E05 E09 E12 E15 G06 G08 G10 G13 F03 F06 F10 F13'.split(
    ' ',
  ),
);
const TOPGIFT_3D = new Set(
  'P03 P09 P12 C06 C09 C12 B03 B13 B14 M12 M14 M15 N05 N11 N15 E07 E08 E11 G09 G14 G15 F05 F12 F15'.split(' '),
);

const slotFinish = (slot, graphique, relief) => (slot <= graphique ? 'graphique' : slot <= relief ? 'relief' : '3d');

// Categories of equal size, numbered in order from 1, with a letter-and-slot key.
function lettered(table, size, names) {
  return table.map(([id, label, letter], i) => ({
    id,
    label,
    letter,
    from: i * size + 1,
    to: (i + 1) * size,
    names: names[id].split('; '),
  }));
}
function ranged(table, names) {
  return table.map(([id, label, from, to]) => ({ id, label, letter: '', from, to, names: names[id].split('; ') }));
}

export const FAMILIES = Object.freeze({
  catalogue: {
    count: 300,
    categories: lettered(CATALOGUE_CATEGORIES, 30, CATALOGUE_NAMES),
    finish: (slot) => slotFinish(slot, 8, 20),
    layout: () => 'card',
  },
  topgift: {
    count: 120,
    categories: lettered(TOPGIFT_CATEGORIES, 15, TOPGIFT_NAMES),
    finish: (slot, key) => (TOPGIFT_RELIEF.has(key) ? 'relief' : TOPGIFT_3D.has(key) ? '3d' : 'graphique'),
    layout: () => 'card',
  },
  idcard: {
    count: 120,
    categories: lettered(IDCARD_CATEGORIES, 20, IDCARD_NAMES),
    finish: (slot) => slotFinish(slot, 7, 14),
    layout: () => 'card',
  },
  goal: {
    count: 53,
    categories: ranged(GOAL_CATEGORIES, GOAL_NAMES),
    finish: (slot) => ['graphique', 'relief', '3d'][(slot - 1) % 3],
    // 1 to 13 are bars, the others gift cards, 47 a band.
    layout: (n) => (n <= 13 ? 'bar' : n === 47 ? 'band' : 'card'),
  },
  timer: {
    count: 72,
    categories: ranged(TIMER_CATEGORIES, TIMER_NAMES),
    finish: (slot) => ['graphique', 'relief', '3d'][(slot - 1) % 3],
    // 1 to 12 are the classic clocks, the others bands.
    layout: (n) => (n <= 12 ? 'clock' : 'band'),
  },
});

const hex2 = (v) =>
  Math.round(Math.min(255, Math.max(0, v)))
    .toString(16)
    .padStart(2, '0');

// "#rrggbb" of a colour given as hue (degrees), saturation and lightness (percent).
export function hslHex(hue, sat, light) {
  const h = (((hue % 360) + 360) % 360) / 360;
  const s = sat / 100;
  const l = light / 100;
  const q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  const p = 2 * l - q;
  const channel = (t) => {
    const u = t < 0 ? t + 1 : t > 1 ? t - 1 : t;
    if (u < 1 / 6) return p + (q - p) * 6 * u;
    if (u < 1 / 2) return q;
    if (u < 2 / 3) return p + (q - p) * (2 / 3 - u) * 6;
    return p;
  };
  return `#${hex2(channel(h + 1 / 3) * 255)}${hex2(channel(h) * 255)}${hex2(channel(h - 1 / 3) * 255)}`;
}

function paletteOf(tone, slot, size) {
  // Hues spread over the wheel across a category's slots, so two slots never share an accent.
  const hue = tone.hue + (slot - 1) * Math.floor(330 / size);
  return {
    accent: hslHex(hue, tone.sat, tone.light ? 48 : 60),
    text: tone.light ? hslHex(hue, 40, 13) : hslHex(hue, 30, 95),
    secondary: hslHex(hue + 150, Math.round(tone.sat * 0.8), tone.light ? 42 : 66),
    card: tone.light ? hslHex(hue, 45, 95) : hslHex(hue, 32, 9),
    opacity: tone.opacity,
  };
}

const rowCache = new Map();

// The parameter row of design `n` of `family`, or null when the family has no such number.
export function designRow(family, n) {
  const fam = FAMILIES[family];
  if (!fam || !Number.isInteger(n) || n < 1 || n > fam.count) return null;
  const cacheKey = `${family}:${n}`;
  const cached = rowCache.get(cacheKey);
  if (cached) return cached;
  const catIndex = fam.categories.findIndex((c) => n >= c.from && n <= c.to);
  const cat = fam.categories[catIndex];
  const slot = n - cat.from + 1;
  const size = cat.to - cat.from + 1;
  const key = cat.letter ? `${cat.letter}${String(slot).padStart(2, '0')}` : String(n);
  const tone = TONES[cat.id];
  const row = Object.freeze({
    family,
    n,
    key,
    cat: cat.id,
    catLabel: cat.label,
    slot,
    name: cat.names[slot - 1],
    finish: fam.finish(slot, key),
    anim: ANIMS[cat.id],
    layout: fam.layout(n),
    shape: SHAPES[(slot - 1) % SHAPES.length],
    pattern: PATTERNS[(slot - 1 + catIndex) % PATTERNS.length],
    palette: Object.freeze(paletteOf(tone, slot, size)),
    font: tone.font,
    angle: 90 + ((slot * 37) % 180),
    radius: 4 + ((slot * 5) % 22),
  });
  rowCache.set(cacheKey, row);
  return row;
}

// Every row of a family, in number order.
export function familyRows(family) {
  const fam = FAMILIES[family];
  if (!fam) return [];
  const rows = [];
  for (let n = 1; n <= fam.count; n++) rows.push(designRow(family, n));
  return rows;
}

// What the drawing of a row depends on: two rows of a family never share it.
export function drawnSignature(row) {
  const p = row.palette;
  return [
    row.shape,
    row.pattern,
    row.finish,
    row.anim,
    row.layout,
    p.accent,
    p.text,
    p.secondary,
    p.card,
    p.opacity,
    row.font,
    row.angle,
    row.radius,
  ].join('|');
}

function cardRgba(card, opacity) {
  const v = parseInt(card.slice(1), 16);
  return `rgba(${(v >> 16) & 255}, ${(v >> 8) & 255}, ${v & 255}, ${opacity / 100})`;
}

// What draws a row through the shared recipes of design-kit.css, on a gallery's tile and on an
// overlay's own page alike: custom properties (--dk-*) and classes for the node that wears the
// design (its title font is `row.font`, an id of the shared font table). The instance's style still
// wins where it sets a value.
export function designLook(row) {
  const p = row.palette;
  const vars = {
    '--dk-accent': p.accent,
    '--dk-text': p.text,
    '--dk-second': p.secondary,
    '--dk-card': cardRgba(p.card, p.opacity),
    '--dk-angle': `${row.angle}deg`,
    '--dk-radius': `${row.radius}px`,
  };
  return {
    key: `${row.family}:${row.n}`,
    vars,
    classes: [
      'dk',
      `dk-shape-${row.shape}`,
      `dk-pat-${row.pattern}`,
      `dk-fin-${row.finish}`,
      `dk-anim-${row.anim}`,
      `dk-lay-${row.layout}`,
    ],
  };
}

// The look of a gallery tile: the same as on the overlay's page.
export const tileLook = designLook;
