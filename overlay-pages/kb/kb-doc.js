// The keyboard document as every keyboard page sees it: a document received from the application
// (or typed by the user) is cleaned before it is shown or sent, each member within its bounds or
// at its default, numbers rounded to their step and then clamped, texts filtered, profile ids
// unique; members the pages do not know are dropped. Pure: no page, no DOM.
import { BOARD_HEIGHT, BOARD_WIDTH, MOUSE_KEYS, boardKeys } from './kb-board.js';

export const MAX_PROFILES = 40;
export const MAX_KEYS = 160;
export const MAX_APPS = 24;
export const LAYOUTS = ['azerty', 'qwerty', 'qwerty-uk'];
export const MODES = ['compact', 'etendu', 'perso', 'smart'];
export const DESIGNS = ['tactical', 'neon', 'mecha', 'glass', 'cyber', 'graffiti', 'inferno', 'ice', 'comic', 'royal'];
export const BEHAVIORS = ['temp', 'progressive', 'secondary', 'notify', 'none'];
export const ALIGNS = ['start', 'center', 'end'];
export const ANIM_TYPES = ['design', 'press', 'glow', 'pop', 'none'];
export const HOLDS = ['steady', 'pulse', 'glow', 'none'];
export const RELEASES = ['smooth', 'snap', 'fade'];
export const MOUSE_STYLES = ['theme', 'gaming', 'minimal', 'holo', 'cartoon'];
export const MOUSE_POSITIONS = ['right', 'left', 'top', 'bottom', 'custom'];

// Each design's own finish: the strength of its effects and whether it draws its decorations.
export const DESIGN_OPTIONS = {
  tactical: { fx: 40, deco: true },
  neon: { fx: 70, deco: true },
  mecha: { fx: 50, deco: true },
  glass: { fx: 40, deco: false },
  cyber: { fx: 60, deco: true },
  graffiti: { fx: 50, deco: true },
  inferno: { fx: 80, deco: true },
  ice: { fx: 60, deco: true },
  comic: { fx: 50, deco: true },
  royal: { fx: 50, deco: true },
};

// The numeric members: [name, low, high, step, default].
export const LOOK_NUMBERS = [
  ['keySize', 24, 120, 1, 56],
  ['scale', 25, 300, 1, 100],
  ['gap', 0, 300, 1, 100],
  ['font', 50, 200, 1, 100],
  ['opacity', 10, 100, 1, 100],
  ['brightness', 40, 160, 1, 100],
  ['contrast', 50, 160, 1, 100],
  ['shadow', 0, 200, 1, 100],
  ['outline', 0, 200, 1, 100],
  ['glow', 0, 200, 1, 100],
  ['rotate', -10, 10, 0.5, 0],
  ['margin', 0, 200, 1, 16],
];
export const ANIM_NUMBERS = [
  ['speed', 25, 300, 1, 100],
  ['intensity', 0, 200, 1, 100],
  ['depth', 0, 200, 1, 100],
  ['brightness', 0, 200, 1, 100],
  ['releaseMs', 20, 1000, 1, 140],
];
export const MOUSE_NUMBERS = [
  ['size', 40, 200, 1, 100],
  ['x', -2000, 2000, 1, 0],
  ['y', -2000, 2000, 1, 0],
  ['gap', 0, 200, 1, 18],
];

const BOARD = new Set(boardKeys());
const KEY_NAMES = new Set([...BOARD, ...MOUSE_KEYS]);
const ID = /^[a-z0-9-]{1,40}$/;
const EXE_CHARS = /^[A-Za-z0-9 ()\-._]+$/;
const ASCII_SPACE = /^[ \t\r\n\f\v]+|[ \t\r\n\f\v]+$/g;
const DEFAULT_CUSTOM_KEYS = ['KeyW', 'KeyA', 'KeyS', 'KeyD', 'KeyR', 'KeyF', 'KeyG', 'Space', 'ShiftLeft'];

export function isKeyName(name) {
  return typeof name === 'string' && KEY_NAMES.has(name);
}

function object(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? value : null;
}
function pick(value, choices, fallback) {
  return choices.includes(value) ? value : fallback;
}
function flag(value, fallback) {
  return typeof value === 'boolean' ? value : fallback;
}
// Rounded to the step, then clamped; a value that is not a finite number takes the default.
export function stepNumber(value, low, high, step, fallback) {
  if (typeof value !== 'number' || !Number.isFinite(value)) return fallback;
  const rounded = Math.round(value / step) * step;
  return Math.min(high, Math.max(low, rounded === 0 ? 0 : rounded));
}
function numbers(raw, table) {
  const out = {};
  for (const [name, low, high, step, fallback] of table) out[name] = stepNumber(raw[name], low, high, step, fallback);
  return out;
}
function colour(value) {
  return typeof value === 'string' && /^#[0-9a-fA-F]{6}$/.test(value) ? value.toLowerCase() : '';
}

// A name or game: no control characters nor angle brackets, trimmed, 40 characters at most.
export function cleanText(value) {
  if (typeof value !== 'string') return '';
  // eslint-disable-next-line no-control-regex
  const kept = value.replace(/[\u0000-\u001f<>]/g, '').trim();
  return Array.from(kept).slice(0, 40).join('').trim();
}

// A program's file name as the application compares it (the part after the last folder
// separator, trimmed), or "" when it is not one. The application runs on Linux as well, where
// programs carry no ".exe": a name is kept as written when its characters are plain.
export function cleanExeName(value) {
  if (typeof value !== 'string') return '';
  let name = value.replace(ASCII_SPACE, '');
  name = name.slice(Math.max(name.lastIndexOf('\\'), name.lastIndexOf('/')) + 1).replace(ASCII_SPACE, '');
  if (name.length === 0 || name.length > 84 || name.startsWith('.') || !EXE_CHARS.test(name)) return '';
  return name;
}

// Distinct key names, in order, at most 160.
export function keyList(value) {
  if (!Array.isArray(value)) return [];
  return [...new Set(value.filter(isKeyName))].slice(0, MAX_KEYS);
}

function cleanRect(raw) {
  const rect = object(raw);
  if (!rect) return { x0: 0, y0: 1.25, x1: 7.25, y1: 6.25 };
  const x0 = stepNumber(rect.x0, 0, BOARD_WIDTH, 0.25, 1.5);
  const y0 = stepNumber(rect.y0, 0, BOARD_HEIGHT, 0.25, 2.25);
  const x1 = stepNumber(rect.x1, 0, BOARD_WIDTH, 0.25, 5.5);
  const y1 = stepNumber(rect.y1, 0, BOARD_HEIGHT, 0.25, 5.25);
  return { x0: Math.min(x0, x1), y0: Math.min(y0, y1), x1: Math.max(x0, x1), y1: Math.max(y0, y1) };
}

function cleanLook(raw) {
  const look = object(raw) || {};
  const given = object(look.designOpts) || {};
  const designOpts = {};
  for (const design of DESIGNS) {
    const opts = object(given[design]) || {};
    const fallback = DESIGN_OPTIONS[design];
    designOpts[design] = { fx: stepNumber(opts.fx, 0, 100, 1, fallback.fx), deco: flag(opts.deco, fallback.deco) };
  }
  const n = numbers(look, LOOK_NUMBERS);
  return {
    keySize: n.keySize,
    scale: n.scale,
    gap: n.gap,
    font: n.font,
    opacity: n.opacity,
    brightness: n.brightness,
    contrast: n.contrast,
    shadow: n.shadow,
    outline: n.outline,
    glow: n.glow,
    rest: colour(look.rest),
    press: colour(look.press),
    ink: colour(look.ink),
    align: pick(look.align, ALIGNS, 'center'),
    rotate: n.rotate,
    margin: n.margin,
    mobile: flag(look.mobile, false),
    perf: flag(look.perf, false),
    designOpts,
  };
}

function cleanAnim(raw) {
  const anim = object(raw) || {};
  const n = numbers(anim, ANIM_NUMBERS);
  return {
    enabled: flag(anim.enabled, true),
    type: pick(anim.type, ANIM_TYPES, 'design'),
    speed: n.speed,
    intensity: n.intensity,
    depth: n.depth,
    brightness: n.brightness,
    hold: pick(anim.hold, HOLDS, 'steady'),
    release: pick(anim.release, RELEASES, 'smooth'),
    releaseMs: n.releaseMs,
    combo: flag(anim.combo, true),
    secondary: flag(anim.secondary, true),
  };
}

function cleanMouse(raw) {
  const mouse = object(raw) || {};
  const n = numbers(mouse, MOUSE_NUMBERS);
  return {
    show: flag(mouse.show, true),
    style: pick(mouse.style, MOUSE_STYLES, 'theme'),
    size: n.size,
    position: pick(mouse.position, MOUSE_POSITIONS, 'right'),
    x: n.x,
    y: n.y,
    gap: n.gap,
    clicks: flag(mouse.clicks, true),
    wheel: flag(mouse.wheel, true),
    side: flag(mouse.side, true),
    pressFx: flag(mouse.pressFx, true),
  };
}

// One profile, every member written in the documented order; `position` (from 1) names a
// profile whose id is not valid. The id is not made unique here (see cleanDocument).
export function cleanProfile(raw, position = 1) {
  const p = object(raw) || {};
  const custom = object(p.custom) || {};
  const smart = object(p.smart) || {};
  return {
    id: typeof p.id === 'string' && ID.test(p.id) ? p.id : `profil-${position}`,
    name: cleanText(p.name) || 'Profil',
    game: cleanText(p.game),
    exe: cleanExeName(p.exe),
    layout: pick(p.layout, LAYOUTS, 'azerty'),
    mode: pick(p.mode, MODES, 'compact'),
    percent: typeof p.percent === 'number' ? stepNumber(p.percent, 10, 100, 5, 10) : p.percent === undefined ? 20 : 10,
    anchor: BOARD.has(p.anchor) ? p.anchor : 'KeyW',
    dx: stepNumber(p.dx, -22.5, 22.5, 0.25, 0),
    dy: stepNumber(p.dy, -6.25, 6.25, 0.25, 0),
    custom: {
      kind: pick(custom.kind, ['zone', 'keys'], 'zone'),
      rect: cleanRect(custom.rect),
      keys: Array.isArray(custom.keys) ? keyList(custom.keys) : [...DEFAULT_CUSTOM_KEYS],
      hideUnused: flag(custom.hideUnused, true),
    },
    smart: {
      behavior: pick(smart.behavior, BEHAVIORS, 'temp'),
      returnMs: stepNumber(smart.returnMs, 500, 30000, 100, 2500),
    },
    allowed: keyList(p.allowed),
    excluded: keyList(p.excluded),
    design: pick(p.design, DESIGNS, 'royal'),
    look: cleanLook(p.look),
    anim: cleanAnim(p.anim),
    mouse: cleanMouse(p.mouse),
  };
}

const range = (prefix, from, to) => Array.from({ length: to - from + 1 }, (_, i) => `${prefix}${from + i}`);
const MOVE = ['KeyW', 'KeyA', 'KeyS', 'KeyD', 'ShiftLeft', 'ControlLeft', 'Space'];
const MOUSE_SET = ['MouseLeft', 'MouseRight', 'MouseMiddle', 'MouseX1', 'MouseX2', 'WheelUp', 'WheelDown'];
const PROPOSED = [
  [
    'valorant',
    'Valorant',
    'Valorant',
    'VALORANT-Win64-Shipping.exe',
    'neon',
    25,
    ['KeyC', 'KeyQ', 'KeyE', 'KeyX', 'KeyF', 'KeyG', 'KeyR', 'KeyB', 'KeyV', 'Tab', ...range('Digit', 1, 4)],
  ],
  [
    'call-of-duty',
    'Call of Duty',
    'Call of Duty',
    'cod.exe',
    'tactical',
    30,
    ['KeyC', 'KeyQ', 'KeyE', 'KeyR', 'KeyF', 'KeyG', 'KeyV', 'KeyX', 'KeyZ', 'Tab', ...range('Digit', 1, 4)],
  ],
  [
    'fortnite',
    'Fortnite',
    'Fortnite',
    'FortniteClient-Win64-Shipping.exe',
    'comic',
    35,
    [
      'KeyQ',
      'KeyE',
      'KeyR',
      'KeyF',
      'KeyG',
      'KeyZ',
      'KeyX',
      'KeyC',
      'KeyV',
      'Tab',
      ...range('Digit', 1, 6),
      ...range('F', 1, 4),
    ],
  ],
  [
    'apex',
    'Apex Legends',
    'Apex Legends',
    'r5apex_dx12.exe',
    'inferno',
    30,
    ['KeyQ', 'KeyZ', 'KeyE', 'KeyR', 'KeyG', 'KeyH', 'KeyC', 'KeyV', 'KeyX', 'Tab', ...range('Digit', 1, 4)],
  ],
  [
    'fps',
    'FPS générique',
    '',
    '',
    'royal',
    30,
    ['KeyQ', 'KeyE', 'KeyR', 'KeyF', 'KeyG', 'KeyC', 'KeyT', 'Tab', ...range('Digit', 1, 4)],
  ],
];

// The six proposed profiles, cleaned.
export function proposedProfiles() {
  const profiles = PROPOSED.map(([id, name, game, exe, design, percent, keys]) =>
    cleanProfile({ id, name, game, exe, mode: 'smart', design, percent, allowed: [...MOVE, ...keys, ...MOUSE_SET] }),
  );
  profiles.push(cleanProfile({ id: 'perso', name: 'Personnalisé', mode: 'compact', design: 'royal', percent: 50 }));
  return profiles;
}

function cleanCapture(raw) {
  const capture = object(raw) || {};
  const apps = [];
  for (const app of Array.isArray(capture.apps) ? capture.apps : []) {
    const name = cleanExeName(app);
    if (name && !apps.includes(name) && apps.length < MAX_APPS) apps.push(name);
  }
  return {
    enabled: flag(capture.enabled, false),
    paused: flag(capture.paused, false),
    autoProfile: flag(capture.autoProfile, false),
    apps,
  };
}

export function defaultDocument() {
  return { version: 1, active: 'fps', capture: cleanCapture(null), profiles: proposedProfiles() };
}

// Makes every id unique in order: a repeated id becomes its first 36 characters, a hyphen and
// the first free counter from 2.
export function uniqueIds(profiles) {
  const taken = new Set();
  for (const profile of profiles) {
    if (taken.has(profile.id)) {
      const stem = profile.id.slice(0, 36);
      let n = 2;
      while (taken.has(`${stem}-${n}`)) n += 1;
      profile.id = `${stem}-${n}`;
    }
    taken.add(profile.id);
  }
  return profiles;
}

// The profile the overlay draws when its stream names none: the default document's active one.
export function defaultProfile() {
  const doc = defaultDocument();
  return doc.profiles.find((p) => p.id === doc.active);
}

// A whole document, cleaned; anything that is not a document gives the default one.
export function cleanDocument(raw) {
  const root = object(raw);
  if (!root) return defaultDocument();
  const older =
    (typeof root.version !== 'number' || root.version < 1) && ['design', 'percent', 'layout'].some((k) => k in root);
  let profiles;
  let active = root.active;
  if (older) {
    profiles = [cleanProfile({ ...root, id: 'perso', name: 'Mon profil' })];
    active = 'perso';
  } else {
    const given = Array.isArray(root.profiles) ? root.profiles.filter((p) => object(p)) : [];
    profiles = uniqueIds(given.slice(0, MAX_PROFILES).map((p, i) => cleanProfile(p, i + 1)));
  }
  if (profiles.length === 0) profiles = proposedProfiles();
  if (!profiles.some((p) => p.id === active)) active = profiles[0].id;
  return { version: 1, active, capture: cleanCapture(root.capture), profiles };
}

// A new profile's id from its name: its letters and digits folded to a-z, 0-9 and hyphens,
// unique among `profiles`.
export function idFromName(name, profiles) {
  const stem =
    String(name)
      .normalize('NFD')
      .replace(/[\u0300-\u036f]/g, '')
      .toLowerCase()
      .replace(/[^a-z0-9]+/g, '-')
      .replace(/^-+|-+$/g, '')
      .slice(0, 36) || 'profil';
  const taken = new Set(profiles.map((p) => p.id));
  if (!taken.has(stem)) return stem;
  let n = 2;
  while (taken.has(`${stem}-${n}`)) n += 1;
  return `${stem}-${n}`;
}

// A profile's file: the profile under a format marker, pretty-printed with two spaces.
export const PROFILE_FORMAT = 'trovalen-keyboard-live';
export const MAX_PROFILE_FILE = 200000;
export const PROFILE_TOO_BIG = 'Fichier trop gros pour un profil.';

export function profileFileName(profile) {
  return `keyboard-live-${profile.id}.json`;
}

export function exportProfile(profile) {
  return JSON.stringify({ format: PROFILE_FORMAT, version: 1, profile: cleanProfile(profile) }, null, 2);
}

// Adds the profile of a file's text to a cleaned document: cleaned, with a new id from its name,
// and made the active profile. Answers {doc, id} or {error} (a French sentence) and changes
// nothing then.
export function importProfile(doc, text) {
  if (typeof text !== 'string' || text.length > MAX_PROFILE_FILE) return { error: PROFILE_TOO_BIG };
  let file;
  try {
    file = JSON.parse(text);
  } catch {
    return { error: "Ce fichier n'est pas un profil TROVALEN KEYBOARD ZEZA (JSON illisible)." };
  }
  if (!object(file) || file.format !== PROFILE_FORMAT || !object(file.profile))
    return { error: "Ce fichier n'est pas un profil TROVALEN KEYBOARD ZEZA." };
  const current = cleanDocument(doc);
  if (current.profiles.length >= MAX_PROFILES) return { error: "40 profils au plus : supprime-en un d'abord." };
  const profile = cleanProfile(file.profile);
  profile.id = idFromName(profile.name, current.profiles);
  current.profiles.push(profile);
  current.active = profile.id;
  return { doc: current, id: profile.id };
}
