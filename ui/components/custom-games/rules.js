// The checks and texts of personal games that need no page: names, placeholders, web-hook
// addresses and bodies, server commands, key names and summaries. The back end checks the same
// things again; these give the streamer the reason before anything is sent.

export const MAX_NAME = 60;
export const MAX_ACTIONS = 100;
export const NAME_TOO_LONG = 'Nom trop long (60 caractères max).';

// Lengths count code points, as the back end does: an emoji is one character.
export function codePoints(text) {
  return [...String(text)].length;
}

// A trimmed name, or {error} with `blank` as the message for an empty one.
export function checkName(text, blank) {
  const name = String(text ?? '').trim();
  if (!name) return { error: blank };
  if (codePoints(name) > MAX_NAME) return { error: NAME_TOO_LONG };
  return { name };
}

// ----- placeholders -----------------------------------------------------------------------------

// A placeholder: ASCII letters, digits and "_" between braces (the back end's shape, so other
// braces, such as a JSON value in a server command, are left alone).
const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;

const ALIASES = new Map();
for (const [target, names] of Object.entries({
  username: ['username', 'uniqueid'],
  pseudo: ['user', 'nickname', 'nick', 'viewer', 'name'],
  cadeau: ['gift', 'giftname', 'gift_name'],
  quantite: ['count', 'quantity', 'amount', 'repeatcount', 'repeat_count', 'nombre', 'qty'],
  message: ['comment', 'text', 'texte', 'commentaire', 'msg'],
  avatar: ['profilepicture', 'profile_picture', 'profilepictureurl', 'userpicture', 'photo'],
  diamants: ['diamonds', 'diamondcount', 'diamond_count'],
})) {
  for (const n of names) ALIASES.set(n, target);
}

// Rewrites the other programs' names of the placeholders (compared without case).
export function rewriteAliases(text) {
  return String(text).replace(PLACEHOLDER, (all, name) => {
    const target = ALIASES.get(name.toLowerCase());
    return target ? `{${target}}` : all;
  });
}

function placeholders(text) {
  return [...String(text).matchAll(PLACEHOLDER)].map((m) => m[1]);
}

export const WEBHOOK_VARS = ['pseudo', 'username', 'quantite', 'cadeau', 'message', 'avatar', 'diamants'];
// Web hooks know their placeholders whatever their case (server commands only as written).
const webhookVar = (name) => WEBHOOK_VARS.includes(name.toLowerCase());
const WEBHOOK_LIST = '(variables : {pseudo} {username} {quantite} {cadeau} {message} {avatar} {diamants})';

export function checkAddress(raw) {
  const url = String(raw ?? '').trim();
  if (!url) return 'Adresse du webhook vide.';
  if (codePoints(url) > 2048) return 'Adresse trop longue (2048 caractères max).';
  if (/\s/.test(url)) return "L'adresse ne doit pas contenir d'espace ni de saut de ligne.";
  const m = /^https?:\/\//i.exec(url);
  if (!m) return "L'adresse doit commencer par http ou https.";
  const host = url.slice(m[0].length).split(/[/?#\\]/)[0];
  if (!host) return 'Adresse du webhook invalide.';
  if (/[{}]/.test(host)) return 'Les variables ne sont pas permises dans le nom du serveur.';
  const unknown = placeholders(url).find((n) => !webhookVar(n));
  if (unknown) return `Variable inconnue dans l'adresse : {${unknown}} ${WEBHOOK_LIST}.`;
  return null;
}

// A sample text escaped for a JSON string: a quote, a backslash and a space.
const SAMPLE = JSON.stringify('a" b\\').slice(1, -1);

export function checkBody(body) {
  const text = String(body ?? '');
  if (codePoints(text) > 4096) return 'Corps trop long (4096 caractères max).';
  const unknown = placeholders(text).find((n) => !webhookVar(n));
  if (unknown) return `Variable inconnue dans le corps : {${unknown}} ${WEBHOOK_LIST}.`;
  if (!text.trim()) return null;
  const filled = text.replace(PLACEHOLDER, (all, n) =>
    ['quantite', 'diamants'].includes(n.toLowerCase()) ? '1000' : SAMPLE,
  );
  try {
    JSON.parse(filled);
  } catch {
    return 'Le corps doit être du JSON valide (mettez {pseudo} et {cadeau} entre guillemets)';
  }
  return null;
}

const COMMAND_VARS = ['pseudo', 'cadeau', 'quantite'];
const NAME_WORD = 'Une variable ne peut pas remplacer le nom de la commande';

export function checkCommand(raw) {
  const line = String(raw ?? '').trim();
  if (!line) return 'Commande vide';
  if (codePoints(line) > 1000) return 'Commande trop longue (1000 caractères max)';
  const unknown = placeholders(line).find((n) => !COMMAND_VARS.includes(n));
  if (unknown === 'joueur')
    return "{joueur} n'existe pas pour un jeu personnalisé (variables : {pseudo} {quantite} {cadeau})";
  if (unknown) return `Variable inconnue : {${unknown}} (variables : {pseudo} {quantite} {cadeau})`;
  const words = line.split(/\s+/);
  const hasVar = (w) => /\{[A-Za-z0-9_]+\}/.test(w);
  if (hasVar(words[0])) return NAME_WORD;
  for (let i = 0; i + 1 < words.length; i++) {
    if (words[i] === 'run' && hasVar(words[i + 1])) return NAME_WORD;
  }
  const filled = line.replace(PLACEHOLDER, (all, n) => (n === 'quantite' ? '0000' : 'x'.repeat(32)));
  if (codePoints(filled) > 1000 || new TextEncoder().encode(filled).length > 1400) {
    return 'Commande trop longue une fois les variables remplacées (1000 caractères max, en comptant 32 caractères pour {pseudo} et {cadeau})';
  }
  return null;
}

export function commandLines(text) {
  return String(text ?? '')
    .split(/\r\n|\r|\n|\u2028|\u2029|\u0085/)
    .map((l) => l.trim())
    .filter((l) => l);
}

// Whether a combo is sent once with its quantity.
export function usesQuantity(kind) {
  if (!kind) return false;
  const has = (t) => typeof t === 'string' && (kind.type === 'webhook' ? /\{quantite\}/i : /\{quantite\}/).test(t);
  if (kind.type === 'webhook') return has(kind.url) || has(kind.body);
  if (kind.type === 'rcon') return Array.isArray(kind.commands) && kind.commands.some(has);
  return false;
}

// ----- keys -------------------------------------------------------------------------------------

export const MODIFIERS = ['ControlLeft', 'ControlRight', 'ShiftLeft', 'ShiftRight', 'AltLeft', 'AltRight'];
const NAMES = new Map([
  ['ControlLeft', 'Ctrl'],
  ['ControlRight', 'CtrlDroit'],
  ['ShiftLeft', 'Shift'],
  ['ShiftRight', 'ShiftDroit'],
  ['AltLeft', 'Alt'],
  ['AltRight', 'AltDroit'],
  ['Space', 'Espace'],
  ['Enter', 'Entrée'],
  ['Tab', 'Tab'],
  ['Escape', 'Échap'],
  ['Backspace', 'Retour'],
  ['Insert', 'Inser'],
  ['Delete', 'Suppr'],
  ['Home', 'Début'],
  ['End', 'Fin'],
  ['PageUp', 'PageHaut'],
  ['PageDown', 'PageBas'],
  ['ArrowUp', 'Haut'],
  ['ArrowDown', 'Bas'],
  ['ArrowLeft', 'Gauche'],
  ['ArrowRight', 'Droite'],
  ['NumpadAdd', 'NumPlus'],
  ['NumpadSubtract', 'NumMoins'],
  ['NumpadMultiply', 'NumFois'],
  ['NumpadDivide', 'NumDiv'],
  ['NumpadDecimal', 'NumPoint'],
  ['NumpadEnter', 'NumEntrée'],
]);
for (const c of 'ABCDEFGHIJKLMNOPQRSTUVWXYZ') NAMES.set(`Key${c}`, c);
for (let d = 0; d <= 9; d++) {
  NAMES.set(`Digit${d}`, String(d));
  NAMES.set(`Numpad${d}`, `Num${d}`);
}
for (let f = 1; f <= 24; f++) NAMES.set(`F${f}`, `F${f}`);
for (const c of [
  'Minus',
  'Equal',
  'BracketLeft',
  'BracketRight',
  'Semicolon',
  'Quote',
  'Backquote',
  'Backslash',
  'Comma',
  'Period',
  'Slash',
  'IntlBackslash',
  'CapsLock',
]) {
  NAMES.set(c, c);
}

export function keyName(code) {
  return NAMES.get(code) ?? null;
}

export function isModifier(code) {
  return MODIFIERS.includes(code);
}

// What kind a modifier is: 'Control', 'Shift' or 'Alt'.
export function modifierKind(code) {
  return isModifier(code) ? code.replace(/(Left|Right)$/, '') : null;
}

// The key names of a binding ("ControlLeft+KeyA" gives "Ctrl+A"); typed parts stay as typed.
export function bindingNames(binding) {
  const text = String(binding ?? '');
  if (!text) return '';
  if (text.includes('KEY_')) return text;
  return text
    .split('+')
    .map((p) => keyName(p.trim()) ?? p.trim())
    .join('+');
}

// A binding typed in the field: parts around "+" trimmed; a text holding "KEY_" keeps its form
// with its runs of spaces collapsed.
export function typedBinding(text) {
  const t = String(text ?? '');
  if (t.includes('KEY_')) return t.replace(/\s+/g, ' ').trim();
  return t
    .split('+')
    .map((p) => p.trim())
    .filter((p) => p)
    .join('+');
}

// ----- texts ------------------------------------------------------------------------------------

const seconds = new Intl.NumberFormat('fr-FR', { maximumFractionDigits: 2 });

export function secondsText(ms) {
  return seconds.format(ms / 1000);
}

export function actionSummary(action) {
  const k = (action && action.kind) || {};
  if (k.type === 'key') {
    const held = Number(k.hold_ms) > 0 ? ` · maintenue ${secondsText(k.hold_ms)} s` : '';
    return `Touche ${bindingNames(k.binding)}${held}`;
  }
  if (k.type === 'webhook') return `${k.method} ${k.url}`;
  if (k.type === 'rcon') {
    const list = Array.isArray(k.commands) ? k.commands : [];
    const more = list.length > 1 ? ` (+${list.length - 1})` : '';
    const pause = Number(k.delay_ms) > 0 ? ` · pause ${secondsText(k.delay_ms)} s` : '';
    return `RCON ${list[0] ?? ''}${more}${pause}`;
  }
  return '';
}

export function actionIcon(action) {
  const t = action && action.kind && action.kind.type;
  return t === 'key' ? 'fa-keyboard' : t === 'rcon' ? 'fa-terminal' : 'fa-globe';
}

// A game id's hash: from 5381, times 33 plus each UTF-16 unit, kept to 32 bits unsigned. The
// colours of the games' blocks come from it.
export function idHash(id) {
  let hash = 5381;
  const text = String(id ?? '');
  for (let i = 0; i < text.length; i++) hash = (hash * 33 + text.charCodeAt(i)) >>> 0;
  return hash;
}

// The hue of a personal game's block, from its id.
export function gameHue(id) {
  const hue = idHash(id) % 289;
  return hue >= 250 ? hue + 71 : hue;
}

export function countText(n, one, many) {
  return `${n} ${n > 1 ? many : one}`;
}
