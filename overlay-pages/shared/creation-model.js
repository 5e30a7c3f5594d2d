// What the creation editor and the creation overlay page compute alike, without any page: the
// page sizes, new elements and their default style, the layout of an action grid, the WIN page
// layout with its themes and the page models, the ring frames' catalogue, gradients, checked
// colours and font families, and the seeded random numbers of the frame outlines. Both the
// interface (bundled) and the overlay pages (served) import this one module.

export const PAGE_SIZES = Object.freeze({
  paysage: Object.freeze({ w: 1920, h: 1080 }),
  portrait: Object.freeze({ w: 1080, h: 1920 }),
});

// The size of a format: portrait for "portrait", landscape for anything else.
export function pageSize(format) {
  return format === 'portrait' ? PAGE_SIZES.portrait : PAGE_SIZES.paysage;
}

// ---- Checked values ---------------------------------------------------------------------------

const COLOUR = /^#[0-9a-f]{6}$/;

// A stored colour, "#rrggbb" in lower case; anything else is no colour.
export function isColour(value) {
  return typeof value === 'string' && COLOUR.test(value);
}

// `value` when it is a stored colour ("#RRGGBB" is lowered), else `fallback`.
export function colourOr(value, fallback) {
  if (typeof value !== 'string') return fallback;
  const lower = value.toLowerCase();
  return COLOUR.test(lower) ? lower : fallback;
}

// What a colour field's text means: "#" optional, then 6 or 3 hexadecimal digits (3 are doubled),
// in lower case; null for any other text.
export function colourField(text) {
  if (typeof text !== 'string') return null;
  const m = /^#?([0-9a-fA-F]{3}|[0-9a-fA-F]{6})$/.exec(text.trim());
  if (!m) return null;
  let digits = m[1].toLowerCase();
  if (digits.length === 3) digits = digits.replace(/./g, (c) => c + c);
  return `#${digits}`;
}

// A frame id of the library: 1 to 40 lower-case letters, digits and "-".
export function isFrameId(value) {
  return typeof value === 'string' && /^[a-z0-9-]{1,40}$/.test(value);
}

// The CSS value of a font family named by a creation: the name as one quoted CSS string (quotes,
// backslashes and line breaks escaped), then the fallbacks. Meant for style.setProperty: a name
// from a shared creation can never close the string or add a declaration.
export function fontFamilyValue(name, fallback = 'Inter, sans-serif') {
  const text = typeof name === 'string' ? name.trim().slice(0, 80) : '';
  if (!text) return fallback;
  const quoted = text.replace(/[\\"]/g, (c) => `\\${c}`).replace(/[\n\r\f]/g, ' ');
  return `"${quoted}", ${fallback}`;
}

export function clamp(value, min, max) {
  return Math.min(max, Math.max(min, value));
}

// A whole number within bounds, or `fallback` for what is no finite number.
export function intIn(value, min, max, fallback) {
  const n = typeof value === 'number' ? value : Number.NaN;
  return Number.isFinite(n) ? clamp(Math.round(n), min, max) : fallback;
}

// ---- New elements -------------------------------------------------------------------------------

export const DEFAULT_STYLE = Object.freeze({
  fill: '#000000',
  fill_alpha: 0,
  border: '#f5c542',
  border_px: 0,
  radius: 0,
  shadow: false,
  font: 'Inter',
  font_size: 48,
  color: '#ffffff',
  bold: false,
  align: 'centre',
  outline: '#000000',
  outline_px: 0,
  react_color: '#f5c542',
});

export const ELEMENT_KINDS = Object.freeze([
  { type: 'image', label: 'Image', icon: 'fa-image' },
  { type: 'gift', label: 'Cadeau', icon: 'fa-gift' },
  { type: 'case', label: 'Case', icon: 'fa-square' },
  { type: 'text', label: 'Texte', icon: 'fa-font' },
  { type: 'deco', label: 'Élément', icon: 'fa-star' },
  { type: 'grid', label: "Grille d'actions", icon: 'fa-table-cells' },
  { type: 'win', label: 'WIN', icon: 'fa-trophy' },
]);

// A source of new element ids: 8 lower-case hexadecimal digits, never one of `taken`.
export function idSource(taken = [], random = Math.random) {
  const used = new Set(taken);
  return () => {
    for (;;) {
      const id = Math.floor(random() * 0x100000000)
        .toString(16)
        .padStart(8, '0')
        .slice(-8);
      if (!used.has(id)) {
        used.add(id);
        return id;
      }
    }
  };
}

function kindOf(type, format, given) {
  const portrait = format === 'portrait';
  switch (type) {
    case 'image':
      return { type, file: given.file || '', fit: 'remplir' };
    case 'gift':
      return { type, gift_id: given.gift_id > 0 ? given.gift_id : 0, gift_anim: false, react: false };
    case 'case':
      return {
        type,
        look: given.look || { kind: 'forme', shape: 'arrondi' },
        gift_id: null,
        text: '',
        frame: 'aucun',
        background: { kind: 'couleur' },
        picture: '',
        picture_fit: 'remplir',
        animate: false,
        gift_anim: false,
        react: false,
      };
    case 'text':
      return { type, text: 'Votre texte' };
    case 'deco':
      return { type, shape: given.shape || 'etoile' };
    case 'grid':
      return {
        type,
        scene: given.scene || '',
        per_row: portrait ? 4 : 6,
        tile: 220,
        look: { kind: 'design', style: 'cartes-arrondies' },
        show_gift: true,
        show_text: true,
        show_coins: false,
        cases: {},
        gift_anim: false,
        react: false,
      };
    case 'win':
      return { type, overlay: given.overlay || '' };
    default:
      return null;
  }
}

const NEW_SIZES = { image: [600, 400], gift: [200, 200], case: [300, 300], text: [800, 120], deco: [200, 200] };

// A new element of `type` for a page of `format`, with the editor's defaults: its name, size and
// place (centred unless the kind has its own), its kind's fields and style changes. `given` may
// hold `id`, `file`, `gift_id`, `look`, `shape`, `scene`, `overlay`. Null for an unknown type.
export function newElement(type, format, given = {}) {
  const kind = kindOf(type, format, given);
  if (!kind) return null;
  const page = pageSize(format);
  const style = { ...DEFAULT_STYLE };
  let box;
  if (type === 'grid') {
    box = format === 'portrait' ? { x: 60, y: 1080, w: 960, h: 720 } : { x: 160, y: 700, w: 1600, h: 320 };
    style.font = '';
    style.font_size = 32;
  } else if (type === 'win') {
    box = { x: 0, y: 0, w: page.w, h: page.h };
  } else {
    const [w, h] = NEW_SIZES[type];
    box = { x: Math.round((page.w - w) / 2), y: Math.round((page.h - h) / 2), w, h };
  }
  if (type === 'case') {
    style.fill_alpha = 70;
    style.border_px = 4;
    if (kind.look.kind === 'design') style.font = '';
  }
  if (type === 'text') {
    style.font_size = 72;
    style.bold = true;
  }
  const label = ELEMENT_KINDS.find((k) => k.type === type).label;
  return {
    id: given.id || idSource()(),
    name: label,
    kind,
    ...box,
    rotation: 0,
    opacity: 100,
    visible: true,
    locked: false,
    style,
  };
}

// ---- Action grid layout ---------------------------------------------------------------------------

// The cells of a grid of `n` shown cases in a W × H box: their side, their scale against the tile
// size, and each cell's top-left corner (a short last row centred).
export function gridLayout(width, height, n, perRow, tile) {
  if (!(n > 0)) return { side: 0, scale: 0, cells: [] };
  const c = clamp(Math.floor(perRow) || 1, 1, n);
  const r = Math.ceil(n / c);
  const u = Math.min(width / (c + (c + 1) * 0.3), height / (r + (r + 1) * 0.3));
  const t = tile > 0 ? tile : 1;
  const side = Math.max(1, Math.floor(Math.min(t, u)));
  const gx = (width - c * side) / (c + 1);
  const gy = (height - r * side) / (r + 1);
  const cells = [];
  for (let i = 0; i < n; i++) {
    const row = Math.floor(i / c);
    const column = i % c;
    const k = row === r - 1 ? n - row * c : c;
    const start = k < c ? (width - (k * side + (k - 1) * gx)) / 2 : gx;
    cells.push({ x: start + column * (side + gx), y: gy + row * (side + gy) });
  }
  return { side, scale: side / t, cells };
}

// The cases a grid shows from its scene's rows (when the page has them) with the streamer's
// overrides: hidden ones left out, each with its gift, text, picture address and colours.
export function gridCells(grid, rows, key) {
  const kind = grid.kind || {};
  const edits = kind.cases || {};
  const out = [];
  for (const row of Array.isArray(rows) ? rows : []) {
    if (!row || typeof row.rule !== 'string') continue;
    const edit = edits[row.rule] || {};
    const hidden = typeof edit.hidden === 'boolean' ? edit.hidden : !!row.hidden;
    if (hidden) continue;
    let picture = typeof row.custom === 'string' ? row.custom : '';
    if (typeof edit.image === 'string' && edit.image) {
      picture = /^b-/.test(edit.image) ? `/o/bib/${edit.image}` : `/o/creation-image/${key}/${edit.image}`;
    }
    out.push({
      rule: row.rule,
      icon: row.icon,
      gift_id: edit.gift_id != null ? edit.gift_id : row.gift_id,
      text: typeof edit.text === 'string' ? edit.text : row.text || row.name || '',
      coins: row.coins,
      picture,
      fill: colourOr(edit.fill, null),
      border: colourOr(edit.border, null),
      color: colourOr(edit.color, null),
    });
  }
  return out;
}

// ---- Elements of models --------------------------------------------------------------------------

function textBlock(next, format, text, box, look, name) {
  const e = newElement('text', format, { id: next() });
  e.kind.text = text;
  Object.assign(e, box);
  e.name = name || `Titre ${text}`;
  Object.assign(e.style, {
    font: look.font,
    font_size: look.size,
    color: look.color,
    bold: true,
    outline: look.outline,
    outline_px: look.outline_px,
    shadow: !!look.shadow,
  });
  return e;
}

function panel(next, format, box, look) {
  const e = newElement('case', format, { id: next(), look: { kind: 'forme', shape: 'arrondi' } });
  Object.assign(e, box);
  e.name = look.name;
  e.kind.frame = look.frame;
  Object.assign(e.style, {
    fill: look.fill,
    fill_alpha: look.fill_alpha,
    border: look.border,
    border_px: look.border_px,
    radius: look.radius,
    shadow: !!look.shadow,
  });
  return e;
}

function mark(next, format, box, shape, colour) {
  const e = newElement('deco', format, { id: next(), shape });
  Object.assign(e, box);
  e.name = shape === 'ligne' ? 'Trait' : 'Étoile';
  Object.assign(e.style, { fill: colour, border: colour, fill_alpha: 100, border_px: shape === 'ligne' ? 6 : 0 });
  return e;
}

function giftElement(next, format, box, giftId) {
  const e = newElement('gift', format, { id: next(), gift_id: giftId });
  Object.assign(e, box);
  e.name = 'Cadeau';
  return e;
}

export const PAGE_MODELS = Object.freeze([
  {
    id: 'grille',
    label: "Grille d'actions",
    line: 'Un titre et la grille des actions de ta scène',
    swatch: ['#111111', '#f5c542'],
  },
  {
    id: 'bandeau',
    label: 'Bandeau titre',
    line: 'Un bandeau doré avec ton texte en haut',
    swatch: ['#120d02', '#f5c542'],
  },
  {
    id: 'neon',
    label: 'Cadre néon',
    line: 'Un cadre néon autour de la page et un texte en bas',
    swatch: ['#06001a', '#00e5ff', '#ff2bd6'],
  },
]);

// The elements of the page model `id` for `format`, its grid on `scene`; none for another id.
export function buildPageModel(id, format, scene = '', next = idSource()) {
  const { w: W, h: H } = pageSize(format);
  const portrait = format === 'portrait';
  const title = {
    font: 'Cinzel Decorative',
    size: portrait ? 64 : 72,
    color: '#f5c542',
    outline: '#3a2600',
    outline_px: 3,
  };
  if (id === 'grille') {
    const box = { x: Math.round(W * 0.1), y: portrait ? 860 : 560, w: Math.round(W * 0.8), h: 110 };
    const heading = textBlock(next, format, 'LES ACTIONS DU ZEZA', box, title);
    return [heading, newElement('grid', format, { id: next(), scene })];
  }
  if (id === 'bandeau') {
    const bw = portrait ? 960 : 1200;
    const band = { x: Math.round((W - bw) / 2), y: 40, w: bw, h: 150 };
    return [
      panel(next, format, band, {
        name: 'Bandeau',
        frame: 'or',
        fill: '#120d02',
        fill_alpha: 75,
        border: '#f5c542',
        border_px: 4,
        radius: 28,
        shadow: true,
      }),
      textBlock(next, format, 'MON ZEZA', { x: band.x + 40, y: band.y, w: band.w - 80, h: band.h }, title),
      mark(next, format, { x: band.x - 70, y: band.y + 45, w: 60, h: 60 }, 'etoile', '#f5c542'),
      mark(next, format, { x: band.x + band.w + 10, y: band.y + 45, w: 60, h: 60 }, 'etoile', '#f5c542'),
    ];
  }
  if (id === 'neon') {
    return [
      panel(
        next,
        format,
        { x: 16, y: 16, w: W - 32, h: H - 32 },
        {
          name: 'Cadre néon',
          frame: 'neon',
          fill: '#06001a',
          fill_alpha: 0,
          border: '#00e5ff',
          border_px: 6,
          radius: 30,
          shadow: true,
        },
      ),
      textBlock(
        next,
        format,
        'ABONNE-TOI !',
        { x: Math.round(W * 0.15), y: H - 190, w: Math.round(W * 0.7), h: 120 },
        { font: 'Audiowide', size: 64, color: '#ff2bd6', outline: '#000000', outline_px: 0, shadow: true },
      ),
    ];
  }
  return [];
}

// ---- WIN page ---------------------------------------------------------------------------------------

export const WIN_VALUES = Object.freeze({
  gains: Object.freeze(['+75 WIN', '+50 WIN', '+25 WIN']),
  losses: Object.freeze(['\u221250 WIN', '\u221225 WIN', '\u221210 WIN']),
});
export const WIN_DEFAULT_GIFTS = Object.freeze([5655, 5269, 5487, 6064, 5827, 5879]);

const panelLook = (name, frame, fill, fill_alpha, border, border_px, radius, shadow = false) => ({
  name,
  frame,
  fill,
  fill_alpha,
  border,
  border_px,
  radius,
  shadow,
});
const textLook = (font, size, color, outline, outline_px, shadow = false) => ({
  font,
  size,
  color,
  outline,
  outline_px,
  shadow,
});

export const WIN_THEMES = Object.freeze([
  {
    id: 'or',
    label: 'WIN Or Premium',
    line: 'Noir profond et or, cadres dorés',
    swatch: ['#120d02', '#f5c542'],
    panel: panelLook('Cadre', 'or', '#120d02', 60, '#f5c542', 4, 24, true),
    panelLosses: {},
    title: textLook('Cinzel Decorative', 60, '#f5c542', '#3a2600', 3),
    titleLosses: {},
    value: textLook('Cinzel', 0, '#f5c542', '#000000', 2),
    valueLosses: { color: '#ff8a5c' },
    mark: 'etoile',
    marks: ['#f5c542', '#f5c542'],
  },
  {
    id: 'neon',
    label: 'WIN Néon Gaming',
    line: 'Néon cyan et rose sur fond nuit',
    swatch: ['#06001a', '#00e5ff', '#ff2bd6'],
    panel: panelLook('Cadre', 'neon', '#06001a', 45, '#00e5ff', 4, 18, true),
    panelLosses: { border: '#ff2bd6' },
    title: textLook('Audiowide', 58, '#00e5ff', '#000000', 0, true),
    titleLosses: { color: '#ff2bd6' },
    value: textLook('Audiowide', 0, '#00e5ff', '#000000', 0, true),
    valueLosses: { color: '#ff2bd6' },
    mark: 'ligne',
    marks: ['#00e5ff', '#ff2bd6'],
  },
  {
    id: 'cartoon',
    label: 'WIN Cartoon',
    line: 'Bonbon, contours épais et couleurs vives',
    swatch: ['#ffffff', '#ff7ac8', '#ffd23f'],
    panel: panelLook('Cadre', 'toon_bonbon', '#ffffff', 80, '#ff7ac8', 6, 40),
    panelLosses: { border: '#7ac8ff' },
    title: textLook('Luckiest Guy', 70, '#ffd23f', '#3b1f5c', 6),
    titleLosses: { color: '#ff6b6b' },
    value: textLook('Luckiest Guy', 0, '#2fbf71', '#ffffff', 4),
    valueLosses: { color: '#ff4f4f' },
    mark: 'etoile',
    marks: ['#ffd23f', '#ff6b6b'],
  },
  {
    id: 'minimal',
    label: 'WIN Minimaliste',
    line: 'Sobre : fonds discrets, texte blanc',
    swatch: ['#000000', '#ffffff'],
    panel: panelLook('Fond', 'aucun', '#000000', 35, '#ffffff', 0, 20),
    panelLosses: {},
    title: textLook('Montserrat', 48, '#ffffff', '#000000', 0),
    titleLosses: {},
    value: textLook('Montserrat', 0, '#ffffff', '#000000', 0),
    valueLosses: { color: '#d0d0d0' },
    mark: 'ligne',
    marks: ['#ffffff', '#ffffff'],
  },
  {
    id: 'esport',
    label: 'WIN E-sport',
    line: 'Bleu contre rouge, style tournoi',
    swatch: ['#0b0f1a', '#3b82f6', '#ff3b3b'],
    panel: panelLook('Cadre', 'jeu_cyber', '#0b0f1a', 70, '#3b82f6', 3, 10),
    panelLosses: { border: '#ff3b3b' },
    title: textLook('Chakra Petch', 62, '#ffffff', '#000000', 2),
    titleLosses: {},
    value: textLook('Chakra Petch', 0, '#5fa8ff', '#000000', 2),
    valueLosses: { color: '#ff5a5a' },
    mark: 'ligne',
    marks: ['#3b82f6', '#ff3b3b'],
  },
]);

// The boxes of a WIN page for `format`: per side (gains, then losses) its panel, title, mark and
// three rows of a gift and its value, and the value text size.
export function winLayout(format) {
  const { w: W, h: H } = pageSize(format);
  const portrait = format === 'portrait';
  const r = portrait ? 340 : 420;
  const c = portrait ? 220 : 170;
  const titleH = portrait ? 120 : 110;
  const u = H - c - 24;
  const p = Math.floor((u - 40) / 3);
  const d = Math.min(p - 40, Math.round(r * 0.42));
  const side = (x) => ({
    panel: { x, y: c, w: r, h: u },
    title: { x, y: c - titleH - 20, w: r, h: titleH },
    mark: { x: x + r / 2 - 30, y: c - 20, w: 60, h: 14 },
    rows: [0, 1, 2].map((g) => {
      const k = c + 20 + g * p + Math.round((p - d) / 2);
      return { gift: { x: x + 20, y: k, w: d, h: d }, value: { x: x + 30 + d, y: k, w: r - d - 50, h: d } };
    }),
  });
  return { valueSize: portrait ? 40 : 46, sides: [side(24), side(W - r - 24)] };
}

// The 18 elements of the WIN theme `id` for `format` with up to six gift ids (an entry that is no
// positive whole number takes its position's default); none for another id.
export function buildWinTheme(id, format, giftIds = [], next = idSource()) {
  const theme = WIN_THEMES.find((t) => t.id === id);
  if (!theme) return [];
  const layout = winLayout(format);
  const gifts = WIN_DEFAULT_GIFTS.map((fallback, i) => {
    const given = giftIds[i];
    return Number.isInteger(given) && given > 0 ? given : fallback;
  });
  const out = [];
  const sides = ['gains', 'pertes'];
  layout.sides.forEach((s, i) =>
    out.push(
      panel(next, format, s.panel, {
        ...theme.panel,
        ...(i === 1 ? theme.panelLosses : {}),
        name: `${theme.panel.name} ${sides[i]}`,
      }),
    ),
  );
  layout.sides.forEach((s, i) => {
    const losses = i === 1;
    const title = { ...theme.title, ...(losses ? theme.titleLosses : {}) };
    out.push(textBlock(next, format, losses ? 'PERDS' : 'GAGNE', s.title, title));
    out.push(mark(next, format, s.mark, theme.mark, theme.marks[i]));
    const values = losses ? WIN_VALUES.losses : WIN_VALUES.gains;
    s.rows.forEach((row, g) => {
      out.push(giftElement(next, format, row.gift, gifts[i * 3 + g]));
      const value = { ...theme.value, ...(losses ? theme.valueLosses : {}), size: layout.valueSize };
      out.push(textBlock(next, format, values[g], row.value, value, `Valeur ${values[g]}`));
    });
  });
  return out;
}

// The six gifts of the WIN themes: known gifts with a picture and a price, cheapest first (then
// by id); fewer than six leave the defaults in the missing places.
export function winGifts(gifts) {
  const usable = (Array.isArray(gifts) ? gifts : [])
    .filter((g) => g && Number.isInteger(g.id) && g.id > 0 && g.image && g.diamonds > 0)
    .sort((a, b) => a.diamonds - b.diamonds || a.id - b.id)
    .slice(0, 6);
  return WIN_DEFAULT_GIFTS.map((fallback, i) => (usable[i] ? usable[i].id : fallback));
}

// ---- Ring frames ------------------------------------------------------------------------------------

export const RING_THEMES = Object.freeze([
  { id: 'classique', label: 'Classiques' },
  { id: 'cartoon', label: 'Cartoon' },
  { id: 'bd', label: 'BD' },
  { id: 'fantasy', label: 'Fantasy' },
  { id: 'jeu', label: 'Jeu' },
]);

// id, label, flags: R recolourable (follows the case's border colour), A animated.
const RINGS = {
  classique: [
    ['aucun', 'Aucun', 'R'],
    ['simple', 'Simple', 'R'],
    ['double', 'Double trait', 'R'],
    ['epais', 'Épais cartoon', 'R'],
    ['neon', 'Néon', 'RA'],
    ['or', 'Or', 'A'],
    ['bd', 'BD', ''],
    ['pointilles', 'Pointillés', 'R'],
    ['manga', 'Manga', ''],
    ['pixel', 'Pixel', 'R'],
    ['scifi', 'Sci-fi', 'RA'],
    ['arcenciel', 'Arc-en-ciel', 'A'],
    ['holo', 'Holographique', 'A'],
    ['verre', 'Verre dépoli', ''],
    ['neonduo', 'Néon duo', 'A'],
    ['orrose', 'Or rose', ''],
    ['chrome', 'Chrome', ''],
    ['bois', 'Bois', ''],
    ['cristal', 'Cristal', ''],
    ['feu', 'Feu', 'A'],
    ['glace', 'Glace', ''],
    ['coins', 'Coins dorés', 'R'],
    ['ruban', 'Ruban rayé', ''],
    ['polaroid', 'Photo (polaroïd)', ''],
    ['coucher', 'Coucher de soleil', 'A'],
    ['relief', 'Relief', 'R'],
    ['grave', 'Gravé', 'R'],
    ['facettes', 'Double biseau', 'R'],
    ['bloc', 'Bloc 3D', 'R'],
    ['metal', 'Métal 3D', 'RA'],
    ['comete', 'Comète', 'RA'],
    ['defile', 'Défilant', 'RA'],
    ['pulse', 'Pulsation', 'RA'],
    ['halo', 'Halo', 'RA'],
    ['flottant', 'Flottant 3D', 'RA'],
  ],
  cartoon: [
    ['toon_bonbon', 'Bonbon', ''],
    ['toon_gelee', 'Gelée 3D', ''],
    ['toon_bulle', 'Bulle', ''],
    ['toon_pate', 'Pâte à modeler', ''],
    ['toon_sticker', 'Sticker', ''],
    ['toon_pop', 'Toon pop', ''],
    ['toon_nuage', 'Nuage', ''],
    ['toon_biscuit', 'Biscuit', ''],
    ['toon_sorbet', 'Sorbet', ''],
    ['toon_bouton', 'Bouton 3D', 'R'],
  ],
  bd: [
    ['bd_pow', 'POW !', ''],
    ['bd_trame', 'Trame', 'R'],
    ['bd_encre', 'Encre', ''],
    ['bd_case', 'Case de BD', ''],
    ['bd_bulle', 'Phylactère', ''],
    ['bd_danger', 'Bande danger', ''],
    ['bd_retro', 'Rétro', ''],
    ['bd_popart', 'Pop art', ''],
    ['bd_croquis', 'Croquis', ''],
    ['bd_boum', 'Boum', ''],
  ],
  fantasy: [
    ['fan_elfe', 'Elfique', ''],
    ['fan_runes', 'Runes', 'A'],
    ['fan_dragon', 'Écailles de dragon', ''],
    ['fan_magie', 'Magie', 'A'],
    ['fan_arcane', 'Arcane', 'A'],
    ['fan_royal', 'Royal', ''],
    ['fan_foret', 'Forêt enchantée', ''],
    ['fan_lave', 'Lave', 'A'],
    ['fan_fee', 'Poussière de fée', 'A'],
    ['fan_ombre', 'Ombre', 'A'],
  ],
  jeu: [
    ['jeu_rpg', 'RPG', ''],
    ['jeu_retro', '8 bits', ''],
    ['jeu_arcade', 'Arcade', 'A'],
    ['jeu_legendaire', 'Légendaire', 'A'],
    ['jeu_epique', 'Épique', 'A'],
    ['jeu_rare', 'Rare', 'A'],
    ['jeu_manette', 'Manette', ''],
    ['jeu_boss', 'Boss', 'A'],
    ['jeu_cyber', 'Cyberpunk', 'A'],
    ['jeu_coffre', 'Coffre au trésor', ''],
  ],
};

export const RING_FRAMES = Object.freeze(
  RING_THEMES.flatMap(({ id: theme }) =>
    RINGS[theme].map(([id, label, flags]) =>
      Object.freeze({ id, label, theme, recolour: flags.includes('R'), animated: flags.includes('A') }),
    ),
  ),
);
const RING_BY_ID = new Map(RING_FRAMES.map((f) => [f.id, f]));

// The ring frame of a stored `frame` id; "aucun" for an id outside the catalogue.
export function ringFrame(id) {
  return RING_BY_ID.get(id) || RING_BY_ID.get('aucun');
}

// Whether a case of `shape` shows its ring frame moving: animated frames on any shape but the
// hexagon, the sci-fi one only on a circle.
export function ringAnimates(id, shape) {
  const frame = ringFrame(id);
  if (!frame.animated || shape === 'hexagone') return false;
  return id !== 'scifi' || shape === 'cercle';
}

// ---- Gradients --------------------------------------------------------------------------------------

export const DEFAULT_GRADIENT_COLOURS = Object.freeze(['#2f6bff', '#8a3dff']);

// A gradient background as stored: 2 to 8 colours "#rrggbb", an angle 0 to 359 (135 by default),
// stops only when there is one per colour (whole, 0 to 100, never decreasing), `radial` when set.
export function normaliseGradient(given) {
  const g = given && typeof given === 'object' ? given : {};
  const colours = (Array.isArray(g.colors) ? g.colors : [])
    .map((c) => colourOr(c, null))
    .filter(Boolean)
    .slice(0, 8);
  while (colours.length < 2) colours.push(DEFAULT_GRADIENT_COLOURS[colours.length]);
  const out = { kind: 'degrade', colors: colours, angle: intIn(g.angle, 0, 359, 135) };
  if (Array.isArray(g.stops) && g.stops.length === colours.length && g.stops.every((s) => Number.isFinite(s))) {
    let previous = 0;
    out.stops = g.stops.map((s) => (previous = Math.max(previous, clamp(Math.round(s), 0, 100))));
  }
  if (g.radial === true) out.radial = true;
  return out;
}

// The stop of each colour: the stored ones, else spread evenly.
export function gradientStops(gradient) {
  const n = gradient.colors.length;
  if (Array.isArray(gradient.stops) && gradient.stops.length === n) return gradient.stops.slice();
  return gradient.colors.map((_, i) => (n > 1 ? Math.round((i * 100) / (n - 1)) : 0));
}

// The CSS image of a gradient, from its normalised form (only checked colours reach the text).
export function gradientCss(given) {
  const g = normaliseGradient(given);
  const stops = gradientStops(g);
  const parts = g.colors.map((c, i) => `${c} ${stops[i]}%`).join(', ');
  return g.radial ? `radial-gradient(ellipse closest-side, ${parts})` : `linear-gradient(${g.angle}deg, ${parts})`;
}

function mixChannel(a, b) {
  return clamp(Math.round((a + b) / 2), 0, 255);
}

// The editor's operations on a gradient: each answers a new normalised gradient.
export const gradientOps = {
  add(given) {
    const g = normaliseGradient(given);
    if (g.colors.length >= 8) return g;
    const [a, b] = g.colors.slice(-2).map((c) => [1, 3, 5].map((i) => parseInt(c.slice(i, i + 2), 16)));
    const mean = `#${a.map((v, i) => mixChannel(v, b[i]).toString(16).padStart(2, '0')).join('')}`;
    const colors = g.colors.slice(0, -1).concat([mean, g.colors[g.colors.length - 1]]);
    const out = { ...g, colors };
    if (g.stops) {
      const [s1, s2] = g.stops.slice(-2);
      out.stops = g.stops.slice(0, -1).concat([Math.round((s1 + s2) / 2), s2]);
    }
    return normaliseGradient(out);
  },
  remove(given, i) {
    const g = normaliseGradient(given);
    if (g.colors.length <= 2) return g;
    const out = { ...g, colors: g.colors.filter((_, j) => j !== i) };
    if (g.stops) out.stops = g.stops.filter((_, j) => j !== i);
    return normaliseGradient(out);
  },
  move(given, i, by) {
    const g = normaliseGradient(given);
    const j = i + by;
    if (j < 0 || j >= g.colors.length) return g;
    const colors = g.colors.slice();
    [colors[i], colors[j]] = [colors[j], colors[i]];
    return normaliseGradient({ ...g, colors });
  },
  setStop(given, i, value) {
    const g = normaliseGradient(given);
    const stops = gradientStops(g);
    const low = i > 0 ? stops[i - 1] : 0;
    const high = i < stops.length - 1 ? stops[i + 1] : 100;
    stops[i] = clamp(Math.round(value), low, high);
    return normaliseGradient({ ...g, stops });
  },
  reverse(given) {
    const g = normaliseGradient(given);
    const out = { ...g, colors: g.colors.slice().reverse() };
    if (g.stops) out.stops = g.stops.map((s) => 100 - s).reverse();
    return normaliseGradient(out);
  },
  reset(given) {
    const g = normaliseGradient(given);
    return normaliseGradient({ colors: DEFAULT_GRADIENT_COLOURS, angle: 135, radial: g.radial });
  },
  // Colour `i` set to a checked colour (anything else changes nothing).
  setColour(given, i, colour) {
    const g = normaliseGradient(given);
    const c = colourOr(colour, null);
    if (!c || i < 0 || i >= g.colors.length) return g;
    return normaliseGradient({ ...g, colors: g.colors.map((x, j) => (j === i ? c : x)) });
  },
  // A palette's colours in place of the list, spread evenly again.
  palette(given, id) {
    const g = normaliseGradient(given);
    const p = GRADIENT_PALETTES.find((x) => x.id === id);
    if (!p) return g;
    const out = { ...g, colors: p.colors.slice() };
    delete out.stops;
    return normaliseGradient(out);
  },
};

// The palettes of the gradient editor.
export const GRADIENT_PALETTES = Object.freeze(
  [
    ['or-noir', 'Or et noir', '#0d0d0d #e3b440 #0d0d0d'],
    ['bleu-violet', 'Bleu et violet', '#2f6bff #8a3dff'],
    ['rouge-noir', 'Rouge et noir', '#e8222e #120406'],
    ['rose-cyan', 'Rose et cyan', '#ff4fd8 #22e6ff'],
    ['emeraude', 'Vert émeraude', '#0b6b4a #2fd17a #b8ffd9'],
    ['argent-bleu', 'Argent et bleu', '#e8ecf0 #9aa3ad #2f6bff'],
    ['orange-rouge', 'Orange et rouge', '#ffb21f #ff5a1f #c8102e'],
    ['violet-dore', 'Violet et doré', '#4b1a7a #a24dff #e3b440'],
    ['bleu-glace', 'Bleu glacé', '#ffffff #bfe8ff #4aa8d1'],
    ['arc-en-ciel', 'Arc-en-ciel', '#ff3b6b #ffb21f #ffe14a #3dff7a #22c6ff #7b3cff #ff3bd0'],
    ['noel', 'Noël rouge et vert', '#c8102e #ffffff #1f7a3a'],
    ['cyberpunk', 'Cyberpunk rose et bleu', '#ff2b9a #7b2dff #22e6ff'],
    ['fantasy', 'Fantasy violet et turquoise', '#5a1a9a #a24dff #2fe0d0'],
    ['cartoon', 'Cartoon multicolore', '#ff4f6d #ffd23f #3fc6ff #6be36b'],
    ['manga', 'Manga noir-blanc-rouge', '#0d0d0d #ffffff #c8102e'],
  ].map(([id, label, colours]) => Object.freeze({ id, label, colors: Object.freeze(colours.split(' ')) })),
);

// ---- Seeded random numbers ----------------------------------------------------------------------

// The random numbers of a frame outline's seed: xorshift over 32 bits from seed × 2654435761,
// each draw in [0, 1) with five decimal places.
export function seededRandom(seed) {
  let state = Math.imul(Math.trunc(seed) | 0, 2654435761 | 0) >>> 0;
  if (state === 0) state = 1;
  return () => {
    state = (state ^ (state << 13)) >>> 0;
    state = (state ^ (state >>> 17)) >>> 0;
    state = (state ^ (state << 5)) >>> 0;
    return (state % 100000) / 100000;
  };
}
