// The keyboard overlay's board: where each key sits (in key units on a 22.5 x 6.25 board), the
// label it shows for each layout, and which keys a cleaned profile shows.

export const BOARD_WIDTH = 22.5;
export const BOARD_HEIGHT = 6.25;
export const MOUSE_KEYS = ['MouseLeft', 'MouseMiddle', 'MouseRight', 'MouseX1', 'MouseX2', 'WheelUp', 'WheelDown'];

const KEYS = new Map();
function row(y, x, specs) {
  for (const spec of specs) {
    if (typeof spec === 'number') {
      x += spec;
      continue;
    }
    const [code, w = 1, h = 1] = spec.split(':').map((v, i) => (i === 0 ? v : Number(v)));
    KEYS.set(code, { x, y, w, h });
    x += w;
  }
}
const range = (prefix, from, to) => Array.from({ length: to - from + 1 }, (_, i) => `${prefix}${from + i}`);
const letters = (text) => [...text].map((c) => `Key${c}`);

row(0, 0, [
  'Escape',
  1,
  ...range('F', 1, 4),
  0.5,
  ...range('F', 5, 8),
  0.5,
  ...range('F', 9, 12),
  0.25,
  'PrintScreen',
  'ScrollLock',
  'Pause',
]);
row(1.25, 0, [
  'Backquote',
  ...range('Digit', 1, 9),
  'Digit0',
  'Minus',
  'Equal',
  'Backspace:2',
  0.25,
  'Insert',
  'Home',
  'PageUp',
  0.25,
  'NumLock',
  'NumpadDivide',
  'NumpadMultiply',
  'NumpadSubtract',
]);
row(2.25, 0, [
  'Tab:1.5',
  ...letters('QWERTYUIOP'),
  'BracketLeft',
  'BracketRight',
  'Enter:1.5:2',
  0.25,
  'Delete',
  'End',
  'PageDown',
  0.25,
  'Numpad7',
  'Numpad8',
  'Numpad9',
  'NumpadAdd:1:2',
]);
row(3.25, 0, [
  'CapsLock:1.75',
  ...letters('ASDFGHJKL'),
  'Semicolon',
  'Quote',
  'Backslash',
  3.75,
  'Numpad4',
  'Numpad5',
  'Numpad6',
]);
row(4.25, 0, [
  'ShiftLeft:1.25',
  'IntlBackslash',
  ...letters('ZXCVBNM'),
  'Comma',
  'Period',
  'Slash',
  'ShiftRight:2.75',
  1.25,
  'ArrowUp',
  1.25,
  'Numpad1',
  'Numpad2',
  'Numpad3',
  'NumpadEnter:1:2',
]);
row(5.25, 0, [
  'ControlLeft:1.25',
  'MetaLeft:1.25',
  'AltLeft:1.25',
  'Space:6.25',
  'AltRight:1.25',
  'MetaRight:1.25',
  'ContextMenu:1.25',
  'ControlRight:1.25',
  0.25,
  'ArrowLeft',
  'ArrowDown',
  'ArrowRight',
  0.25,
  'Numpad0:2',
  'NumpadDecimal',
]);

export function keyPlace(code) {
  return KEYS.get(code) || null;
}
export function boardKeys() {
  return [...KEYS.keys()];
}

const NAMED = {
  Escape: 'Échap',
  Backspace: '⌫',
  Tab: 'Tab',
  Enter: 'Entrée',
  CapsLock: 'Verr. Maj',
  ShiftLeft: 'Maj',
  ShiftRight: 'Maj',
  ControlLeft: 'Ctrl',
  ControlRight: 'Ctrl',
  MetaLeft: 'Win',
  MetaRight: 'Win',
  AltLeft: 'Alt',
  AltRight: 'Alt Gr',
  ContextMenu: 'Menu',
  Space: 'Espace',
  PrintScreen: 'Impr',
  ScrollLock: 'Arrêt défil',
  Pause: 'Pause',
  Insert: 'Inser',
  Home: 'Début',
  PageUp: 'Pg préc',
  Delete: 'Suppr',
  End: 'Fin',
  PageDown: 'Pg suiv',
  ArrowUp: '↑',
  ArrowDown: '↓',
  ArrowLeft: '←',
  ArrowRight: '→',
  NumLock: 'Verr num',
  NumpadDivide: '/',
  NumpadMultiply: '*',
  NumpadSubtract: '-',
  NumpadAdd: '+',
  NumpadEnter: 'Entrée',
  NumpadDecimal: '.',
  MouseLeft: 'Clic G',
  MouseRight: 'Clic D',
  MouseMiddle: 'Molette',
  MouseX1: 'X1',
  MouseX2: 'X2',
  WheelUp: '▲',
  WheelDown: '▼',
};
const QWERTY = {
  Backquote: '`',
  Minus: '-',
  Equal: '=',
  BracketLeft: '[',
  BracketRight: ']',
  Semicolon: ';',
  Quote: "'",
  Backslash: '\\',
  IntlBackslash: '\\',
  Comma: ',',
  Period: '.',
  Slash: '/',
};
const UK = { ...QWERTY, Backslash: '#' };
const AZERTY = {
  KeyQ: 'A',
  KeyW: 'Z',
  KeyA: 'Q',
  KeyZ: 'W',
  KeyM: ',',
  Semicolon: 'M',
  Comma: ';',
  Period: ':',
  Slash: '!',
  Backquote: '²',
  Minus: ')',
  Equal: '=',
  BracketLeft: '^',
  BracketRight: '$',
  Quote: 'ù',
  Backslash: '*',
  IntlBackslash: '<',
};

export function keyLabel(code, layout) {
  if (NAMED[code]) return NAMED[code];
  const table = layout === 'qwerty' ? QWERTY : layout === 'qwerty-uk' ? UK : AZERTY;
  if (table[code]) return table[code];
  if (/^Key[A-Z]$/.test(code)) return code.slice(3);
  if (/^Digit[0-9]$/.test(code)) return code.slice(5);
  if (/^Numpad[0-9]$/.test(code)) return code.slice(6);
  if (/^F[0-9]{1,2}$/.test(code)) return code;
  return code;
}

function centre(place) {
  return { x: place.x + place.w / 2, y: place.y + place.h / 2 };
}

// The keys of `among` nearest to the anchor, the frame shifted by dx, dy: as many as `percent` of
// the board's keys.
export function zoneKeys(profile, among = boardKeys()) {
  const a = centre(KEYS.get(profile.anchor) || KEYS.get('KeyW'));
  const at = { x: a.x + profile.dx, y: a.y + profile.dy };
  const count = Math.max(1, Math.round((KEYS.size * profile.percent) / 100));
  return among
    .map((k) => ({ k, c: centre(KEYS.get(k)) }))
    .sort((u, v) => Math.hypot(u.c.x - at.x, (u.c.y - at.y) * 1.5) - Math.hypot(v.c.x - at.x, (v.c.y - at.y) * 1.5))
    .slice(0, count)
    .map((e) => e.k);
}

// The board keys a cleaned profile shows, and whether it shows the mouse.
export function shownKeys(profile) {
  let keys;
  if (profile.mode === 'etendu') {
    keys = boardKeys();
  } else if (profile.mode === 'perso') {
    if (profile.custom.kind === 'keys') {
      keys = profile.custom.keys.filter((k) => KEYS.has(k));
    } else {
      const r = profile.custom.rect;
      keys = boardKeys().filter((k) => {
        const c = centre(KEYS.get(k));
        return c.x >= r.x0 && c.x <= r.x1 && c.y >= r.y0 && c.y <= r.y1;
      });
    }
  } else if (profile.mode === 'smart') {
    // As many keys as the share of the board, nearest the anchor, among those the capture reads
    // (every key when the profile lets every key through); a key used outside them is the smart
    // behaviour's.
    const allowed = profile.allowed.filter((k) => KEYS.has(k));
    keys = zoneKeys(profile, allowed.length ? allowed : boardKeys());
  } else {
    keys = zoneKeys(profile);
  }
  const excluded = new Set(profile.excluded);
  keys = keys.filter((k) => !excluded.has(k));
  const allowedMouse = profile.allowed.filter((k) => MOUSE_KEYS.includes(k));
  const mouse = profile.mouse.show
    ? (allowedMouse.length ? allowedMouse : MOUSE_KEYS).filter((k) => !excluded.has(k))
    : [];
  return { keys, mouse };
}
