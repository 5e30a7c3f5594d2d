// The dock profiles as the dock page and the interface's Dock page read them: the five designs
// with the defaults each gives a profile made for it, the colour themes, and the rules that bring
// any profile within the values the dock draws (the same rules as the back end's, with the same
// one default whatever the design, so that what a page shows is what the back end stores).
export const DESIGNS = [
  {
    id: 'modern',
    name: 'Trovalen Modern',
    description:
      'Élégant et polyvalent : état, durée et chiffres en haut, onglets Mixte / Cadeaux / Chat / Classement.',
  },
  {
    id: 'compact',
    name: 'Compact',
    description: 'Pour un panneau étroit (≈ 300 px) : petite barre, 3 chiffres, la liste sur toute la hauteur.',
  },
  {
    id: 'studio',
    name: 'Studio',
    description:
      'Comme un logiciel de ZEZA : chiffres et top donateurs en haut, cadeaux et chat ensemble, séparateur réglable.',
  },
  {
    id: 'minimal',
    name: 'Minimal',
    description: 'Le plus simple : en-tête très fin, une seule zone, des onglets. Une chose à la fois.',
  },
  {
    id: 'focus',
    name: 'Focus Cadeaux',
    description:
      'Les cadeaux au premier plan : grandes images, combos et valeurs, total des diamants, petit chat en bas.',
  },
];

const COLOUR_KEYS = ['accent', 'accent2', 'text', 'border', 'value', 'counter', 'bg1', 'bg2'];

export const THEMES = [
  {
    id: 'or',
    name: 'Noir et or Trovalen',
    colours: ['#e5b94d', '#f1cc69', '#f1f1f1', '#34302a', '#f1cc69', '#ffffff', '#0b0c0e', '#191b1e'],
  },
  {
    id: 'blanc',
    name: 'Noir et blanc',
    colours: ['#ffffff', '#c9cbd0', '#f4f4f5', '#3a3b3f', '#e4e4e7', '#ffffff', '#09090b', '#18181b'],
  },
  {
    id: 'bleu',
    name: 'Bleu',
    colours: ['#4f9dff', '#8cc4ff', '#eef4ff', '#24324a', '#7cc4ff', '#ffffff', '#070b14', '#121a2a'],
  },
  {
    id: 'violet',
    name: 'Violet',
    colours: ['#a77bff', '#d1b8ff', '#f3efff', '#342a4a', '#c9a8ff', '#ffffff', '#0b0814', '#1a1428'],
  },
  {
    id: 'rouge',
    name: 'Rouge',
    colours: ['#ff4d5e', '#ff9aa4', '#fff1f2', '#4a2a2e', '#ff8a95', '#ffffff', '#120709', '#22121a'],
  },
  {
    id: 'vert',
    name: 'Vert',
    colours: ['#3ddc84', '#9ff0c3', '#effff5', '#24402f', '#6ff0a8', '#ffffff', '#06100a', '#122019'],
  },
  {
    id: 'rose',
    name: 'Rose',
    colours: ['#ff5fae', '#ffaad4', '#fff0f7', '#4a2a3c', '#ff9fd0', '#ffffff', '#12070d', '#22121c'],
  },
].map((t) => ({ id: t.id, name: t.name, colours: Object.fromEntries(COLOUR_KEYS.map((k, i) => [k, t.colours[i]])) }));

export const STATS = [
  { id: 'diamonds', label: 'Diamants' },
  { id: 'earn', label: 'Gains estimés' },
  { id: 'viewers', label: 'Spectateurs' },
  { id: 'follows', label: 'Followers' },
  { id: 'likes', label: 'Likes' },
  { id: 'gifts', label: 'Cadeaux' },
  { id: 'shares', label: 'Partages' },
  { id: 'messages', label: 'Messages' },
];
const STAT_IDS = STATS.map((s) => s.id);

export const VIEWS = [
  { id: 'tuiles', label: 'Petites tuiles' },
  { id: 'ligne', label: 'Ligne compacte' },
  { id: 'tableau', label: 'Tableau simple' },
];

export const ZONES = [
  { id: 'stats', label: 'Statistiques' },
  { id: 'board', label: 'Meilleurs spectateurs' },
  { id: 'gifts', label: 'Cadeaux' },
  { id: 'chat', label: 'Chat' },
];
const ZONE_IDS = ZONES.map((z) => z.id);

// The statistics list of the ids given, on and in that order, then the others off.
export function statsFromIds(ids) {
  const on = ids.filter((id) => STAT_IDS.includes(id));
  return [
    ...on.map((id) => ({ id, on: true })),
    ...STAT_IDS.filter((id) => !on.includes(id)).map((id) => ({ id, on: false })),
  ];
}

// The one default profile: the back end reads every missing value from it, whatever the design.
export function defaultProfile() {
  return {
    id: '',
    name: 'Trovalen Modern',
    design: 'modern',
    look: {
      accent: '#e5b94d',
      accent2: '#f1cc69',
      text: '#f1f1f1',
      border: '#34302a',
      nick: '',
      value: '#f1cc69',
      counter: '#ffffff',
      bg: 'uni',
      bg1: '#0b0c0e',
      bg2: '#191b1e',
      bgAngle: 180,
      bgAlpha: 100,
      panelAlpha: 100,
      radius: 8,
      borderW: 1,
      gap: 6,
      font: 13,
    },
    layout: {
      stats: true,
      board: false,
      gifts: true,
      chat: true,
      events: true,
      fx: true,
      order: ['stats', 'board', 'gifts', 'chat'],
      split: 0.45,
      splitPx: 8,
    },
    gifts: {
      img: 34,
      nick: 13,
      combo: 18,
      diamonds: true,
      name: true,
      rowGap: 5,
      big: true,
      bigAt: 1000,
      newestTop: true,
      density: 'normal',
    },
    chat: {
      text: 13,
      avatar: 24,
      avatars: true,
      nick: '',
      msg: '',
      gap: 4,
      time: false,
      follow: true,
      likes: true,
      share: true,
      joins: false,
      newestTop: false,
      autoscroll: true,
    },
    stats: {
      items: statsFromIds(['diamonds', 'earn', 'viewers', 'follows', 'likes', 'gifts']),
      view: 'tuiles',
      earnRate: 0.005,
    },
    board: { top: 3, avatar: 22, values: true, mode: 'compact' },
    fx: {
      on: true,
      min: 99,
      size: 100,
      position: 'chat',
      reserve: 0,
      volume: 60,
      sound: false,
      caption: 'complet',
      banner: true,
    },
  };
}

// What each design changes in the default, for a profile made for it, reset or moved to it.
const DESIGN_OVERRIDES = {
  modern: {},
  compact: {
    look: { radius: 4, borderW: 0, gap: 4, font: 12.5 },
    gifts: { img: 26, combo: 16, rowGap: 3, density: 'serre', name: false },
    chat: { text: 12.5, avatar: 20, gap: 2 },
    stats: { items: statsFromIds(['diamonds', 'viewers', 'likes']), view: 'ligne' },
    fx: { size: 85 },
  },
  studio: { layout: { board: true, split: 0.42 }, look: { radius: 6 }, stats: { view: 'ligne' } },
  minimal: {
    layout: { stats: false },
    look: { radius: 6, borderW: 0, font: 13.5 },
    gifts: { img: 30, combo: 17 },
    chat: { text: 14, avatar: 22, likes: false, share: false },
    stats: { items: statsFromIds(['diamonds', 'viewers']), view: 'ligne' },
  },
  focus: {
    layout: { split: 0.72, events: false },
    look: { radius: 10, gap: 8 },
    gifts: { img: 48, nick: 14, combo: 24, rowGap: 7, density: 'aere', bigAt: 500 },
    chat: { text: 12.5, avatar: 20, gap: 2 },
    stats: { items: statsFromIds(['diamonds', 'gifts', 'earn']) },
    fx: { min: 199, position: 'cadeaux' },
  },
};

export function designOf(id) {
  return DESIGNS.find((d) => d.id === id) || DESIGNS[0];
}

// A profile of the design's defaults (an unknown design: "modern"), with `id` and `name` when given.
export function designProfile(design, { id = '', name } = {}) {
  const d = designOf(design);
  const profile = defaultProfile();
  for (const [group, values] of Object.entries(DESIGN_OVERRIDES[d.id]))
    Object.assign(profile[group], structuredClone(values));
  profile.design = d.id;
  profile.id = id;
  profile.name = name === undefined ? d.name : name;
  return profile;
}

// The look's keys a move to another design keeps.
const KEPT_ON_MOVE = ['accent', 'accent2', 'text', 'border', 'nick', 'value', 'counter', 'bg', 'bg1', 'bg2', 'bgAngle'];

// `profile` moved to `design`: the new design's defaults, with the profile's colours, id and name.
export function moveToDesign(profile, design) {
  const moved = designProfile(design, { id: profile.id, name: profile.name });
  for (const key of KEPT_ON_MOVE) moved.look[key] = profile.look[key];
  return moved;
}

// `profile` with the eight colours of `theme`.
export function withTheme(profile, theme) {
  const out = structuredClone(profile);
  Object.assign(out.look, theme.colours);
  return out;
}

// ---- Bringing a profile within bounds ---------------------------------------------------------

const WHITE = '\\s\\u0085\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000';
const TRIM = new RegExp(`^[${WHITE}]+|[${WHITE}]+$`, 'g');
const RUNS = new RegExp(`[${WHITE}]+`, 'g');

export function isProfileId(id) {
  return typeof id === 'string' && /^p-[0-9a-f]{8}$/.test(id);
}

// A colour "#rrggbb" (trimmed, small letters), else `fallback`.
export function hexColour(value, fallback) {
  if (typeof value !== 'string') return fallback;
  const colour = value.replace(TRIM, '').replace(/[A-Z]/g, (c) => c.toLowerCase());
  return /^#[0-9a-f]{6}$/.test(colour) ? colour : fallback;
}

function optionalColour(value) {
  return value === '' || value === undefined ? '' : hexColour(value, '');
}

function word(value, allowed, fallback) {
  return allowed.includes(value) ? value : fallback;
}

function whole(value, min, max, fallback) {
  if (typeof value !== 'number' || !Number.isFinite(value)) return fallback;
  return Math.min(max, Math.max(min, Math.round(value)));
}

// Within bounds on a grid of `steps` per unit, halves away from zero.
function stepped(value, min, max, steps, fallback) {
  if (typeof value !== 'number' || !Number.isFinite(value)) return fallback;
  const v = Math.min(max, Math.max(min, value)) * steps;
  return (Math.sign(v) * Math.round(Math.abs(v))) / steps;
}

function flag(value, fallback) {
  return typeof value === 'boolean' ? value : fallback;
}

// The name as the back end stores it: control characters gone, white space collapsed, at most 40
// characters, "Mon dock" when nothing is left; "<" and ">" stay, a name is always shown as text.
export function cleanName(name) {
  if (typeof name !== 'string') return 'Mon dock';
  const kept = name
    .replace(/[\u0000-\u001f\u007f-\u009f]/g, '')
    .split(RUNS)
    .filter((p) => p !== '')
    .join(' ');
  const cut = Array.from(kept).slice(0, 40).join('');
  return cut === '' ? 'Mon dock' : cut;
}

const obj = (value) => (value && typeof value === 'object' && !Array.isArray(value) ? value : {});

// `raw` (any value) as a profile the dock can draw: every field within its bounds, a missing or
// invalid one taking the default profile's value, the zones and the statistics complete.
export function normalizeProfile(raw) {
  const p = obj(raw);
  const base = defaultProfile();
  const look = obj(p.look);
  const layout = obj(p.layout);
  const gifts = obj(p.gifts);
  const chat = obj(p.chat);
  const stats = obj(p.stats);
  const board = obj(p.board);
  const fx = obj(p.fx);
  const b = base;
  const outLayout = {
    stats: flag(layout.stats, b.layout.stats),
    board: flag(layout.board, b.layout.board),
    gifts: flag(layout.gifts, b.layout.gifts),
    chat: flag(layout.chat, b.layout.chat),
    events: flag(layout.events, b.layout.events),
    fx: flag(layout.fx, b.layout.fx),
    order: zoneOrder(Array.isArray(layout.order) ? layout.order : b.layout.order),
    split: stepped(layout.split, 0.15, 0.8, 100, b.layout.split),
    splitPx: whole(layout.splitPx, 4, 16, b.layout.splitPx),
  };
  if (!outLayout.gifts && !outLayout.chat) outLayout.gifts = true;
  const top = whole(board.top, 0, 255, b.board.top);
  return {
    id: isProfileId(p.id) ? p.id : '',
    name: cleanName(typeof p.name === 'string' ? p.name : b.name),
    design: word(
      p.design,
      DESIGNS.map((d) => d.id),
      'modern',
    ),
    look: {
      accent: hexColour(look.accent, b.look.accent),
      accent2: hexColour(look.accent2, b.look.accent2),
      text: hexColour(look.text, b.look.text),
      border: hexColour(look.border, b.look.border),
      nick: optionalColour(look.nick),
      value: hexColour(look.value, b.look.value),
      counter: hexColour(look.counter, b.look.counter),
      bg: word(look.bg, ['uni', 'degrade'], 'uni'),
      bg1: hexColour(look.bg1, b.look.bg1),
      bg2: hexColour(look.bg2, b.look.bg2),
      bgAngle: whole(look.bgAngle, 0, 360, b.look.bgAngle),
      bgAlpha: whole(look.bgAlpha, 0, 100, b.look.bgAlpha),
      panelAlpha: whole(look.panelAlpha, 0, 100, b.look.panelAlpha),
      radius: whole(look.radius, 0, 20, b.look.radius),
      borderW: whole(look.borderW, 0, 3, b.look.borderW),
      gap: whole(look.gap, 0, 16, b.look.gap),
      font: stepped(look.font, 11, 18, 2, b.look.font),
    },
    layout: outLayout,
    gifts: {
      img: whole(gifts.img, 20, 64, b.gifts.img),
      nick: stepped(gifts.nick, 11, 18, 2, b.gifts.nick),
      combo: whole(gifts.combo, 12, 30, b.gifts.combo),
      diamonds: flag(gifts.diamonds, b.gifts.diamonds),
      name: flag(gifts.name, b.gifts.name),
      rowGap: whole(gifts.rowGap, 0, 14, b.gifts.rowGap),
      big: flag(gifts.big, b.gifts.big),
      bigAt: whole(gifts.bigAt, 1, 10000000, b.gifts.bigAt),
      newestTop: flag(gifts.newestTop, b.gifts.newestTop),
      density: word(gifts.density, ['serre', 'normal', 'aere'], 'normal'),
    },
    chat: {
      text: stepped(chat.text, 11, 18, 2, b.chat.text),
      avatar: whole(chat.avatar, 16, 40, b.chat.avatar),
      avatars: flag(chat.avatars, b.chat.avatars),
      nick: optionalColour(chat.nick),
      msg: optionalColour(chat.msg),
      gap: whole(chat.gap, 0, 14, b.chat.gap),
      time: flag(chat.time, b.chat.time),
      follow: flag(chat.follow, b.chat.follow),
      likes: flag(chat.likes, b.chat.likes),
      share: flag(chat.share, b.chat.share),
      joins: flag(chat.joins, b.chat.joins),
      newestTop: flag(chat.newestTop, b.chat.newestTop),
      autoscroll: flag(chat.autoscroll, b.chat.autoscroll),
    },
    stats: {
      items: statItems(Array.isArray(stats.items) ? stats.items : b.stats.items),
      view: word(
        stats.view,
        VIEWS.map((v) => v.id),
        'tuiles',
      ),
      earnRate: stepped(stats.earnRate, 0.001, 0.05, 10000, b.stats.earnRate),
    },
    board: {
      top: [3, 5, 10].includes(top) ? top : 3,
      avatar: whole(board.avatar, 16, 40, b.board.avatar),
      values: flag(board.values, b.board.values),
      mode: word(board.mode, ['compact', 'detail'], 'compact'),
    },
    fx: {
      on: flag(fx.on, b.fx.on),
      min: whole(fx.min, 1, 10000000, b.fx.min),
      size: whole(fx.size, 30, 100, b.fx.size),
      position: word(fx.position, ['chat', 'cadeaux', 'dock'], 'chat'),
      reserve: whole(fx.reserve, 0, 60, b.fx.reserve),
      volume: whole(fx.volume, 0, 100, b.fx.volume),
      sound: flag(fx.sound, b.fx.sound),
      caption: word(fx.caption, ['complet', 'court'], 'complet'),
      banner: flag(fx.banner, b.fx.banner),
    },
  };
}

// Each zone once, in the order given, the missing ones appended in their usual order.
export function zoneOrder(order) {
  const kept = [];
  for (const id of order) if (ZONE_IDS.includes(id) && !kept.includes(id)) kept.push(id);
  return [...kept, ...ZONE_IDS.filter((id) => !kept.includes(id))];
}

// Each figure once, in the order given, the missing ones appended off.
export function statItems(items) {
  const kept = [];
  for (const item of items) {
    const i = obj(item);
    if (STAT_IDS.includes(i.id) && !kept.some((k) => k.id === i.id)) kept.push({ id: i.id, on: i.on === true });
  }
  return [...kept, ...STAT_IDS.filter((id) => !kept.some((k) => k.id === id)).map((id) => ({ id, on: false }))];
}

// Whether two profiles differ in anything but their id and name.
export function sameSettings(a, b) {
  const strip = (p) => JSON.stringify({ ...p, id: '', name: '' });
  return strip(a) === strip(b);
}

// ---- The settings of an older dock ------------------------------------------------------------

// A profile made from the settings an older dock copied ({kind: "trovalen-dock-v1", settings}),
// or null when `text` is not such settings.
export function profileFromOldDock(text) {
  let parsed;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  if (!parsed || typeof parsed !== 'object' || parsed.kind !== 'trovalen-dock-v1') return null;
  const s = obj(parsed.settings);
  const style = s.style === 'tableau' ? 'tableau' : 'studio';
  const oldLayout = s.layout === 'onglets' ? 'onglets' : 'studio';
  const shown = obj(s.chatShow);
  const kinds = {
    follow: flag(shown.follow, true),
    share: flag(shown.share, true),
    likes: flag(shown.likes, true),
    joins: flag(shown.joins, false),
  };
  const profile = designProfile(oldLayout === 'studio' ? 'studio' : 'modern', { name: 'Mon ancien dock' });
  profile.layout.split = stepped(s.split, 0.15, 0.8, 100, 0.4);
  profile.layout.events = Object.values(kinds).some(Boolean);
  profile.layout.board = style === 'studio';
  profile.stats.view = style === 'tableau' ? 'tuiles' : 'ligne';
  const earn = flag(s.earn, true);
  profile.stats.items = profile.stats.items.map((item) => (item.id === 'earn' ? { id: 'earn', on: earn } : item));
  profile.stats.earnRate = stepped(s.earnRate, 0.001, 0.05, 10000, 0.005);
  Object.assign(profile.chat, kinds);
  profile.gifts.bigAt = whole(s.bigAt, 1, 10000000, 1000);
  profile.gifts.diamonds = flag(s.diamonds, true);
  profile.gifts.newestTop = flag(s.newestTop, true);
  profile.fx.on = flag(s.fx, true);
  profile.fx.min = whole(s.fxMin, 1, 10000000, 99);
  profile.fx.sound = flag(s.fxSound, false);
  profile.fx.volume = whole(s.fxVolume, 0, 100, 60);
  return normalizeProfile(profile);
}
