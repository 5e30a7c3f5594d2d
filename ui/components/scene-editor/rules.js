// What the scene editor decides without a page: chat command words and their patterns, scene
// names, new rules and their ids, trigger labels and icons, the gifts and sounds other rules use,
// the order by gift price, the trigger picker's checks and the test answers' texts.
import { QUEUE_WORDS, statusWord } from '../../runtime/dispatch.js';
import { giftName, giftPrice } from '../gift-rules.js';

export const SAVE_DELAY_MS = 400;
export const GIFTS_RELOAD_MS = 1000;
export const KEY_TEST_DELAY_MS = 3000;
export const MAX_LIKES = 1000000;
export const DEFAULT_LIKES = 100;
export const MAX_COMMAND = 30;
export const MAX_NAME = 60;

export const NAME_ERROR = 'Le nom de la scène doit contenir de 1 à 60 caractères.';
export const NO_GIFT = 'Choisissez un cadeau dans la grille.';
export const BAD_LIKES = 'Indiquez un nombre entier de likes entre 1 et 1 000 000.';
export const NO_COMMAND = 'Écrivez le mot de la commande (lettres, chiffres, _ ou -), par exemple saut pour !saut.';

// ----- chat commands ------------------------------------------------------------------------------

export const ANY_COMMENT = '\\S';
const PREFIX = '(?i)^\\s*!';
const SUFFIX = '(\\s|$)';
// The characters the back end takes in a command word: letters of any script, decimal digits,
// "_" and "-".
const WORD_CHAR = /^[\p{L}\p{Nd}_-]$/u;

// The command word of a typed text: the first token after the leading "!" signs, lower-cased,
// kept to its word characters and to 30 of them ("" when nothing is left).
export function commandWord(text) {
  const rest = String(text ?? '').replace(/^[\p{White_Space}!]+/u, '');
  const token = rest.split(/\p{White_Space}/u)[0].toLowerCase();
  return Array.from(token)
    .filter((c) => WORD_CHAR.test(c))
    .slice(0, MAX_COMMAND)
    .join('');
}

// The pattern the back end stores for a command word.
export function commandPattern(word) {
  return `${PREFIX}${String(word).replace(/-/g, '\\-')}${SUFFIX}`;
}

// What a stored pattern means: {kind: 'any'}, {kind: 'word', word} when it reads back as a
// command word, else {kind: 'other'} (written by hand).
export function readCommand(pattern) {
  if (pattern === ANY_COMMENT) return { kind: 'any' };
  const p = typeof pattern === 'string' ? pattern : '';
  if (p.length < PREFIX.length + SUFFIX.length || !p.startsWith(PREFIX) || !p.endsWith(SUFFIX))
    return { kind: 'other' };
  const word = p.slice(PREFIX.length, p.length - SUFFIX.length).replace(/\\/g, '');
  const chars = Array.from(word);
  if (!chars.length || chars.length > MAX_COMMAND || !chars.every((c) => WORD_CHAR.test(c))) return { kind: 'other' };
  return commandPattern(word) === p ? { kind: 'word', word } : { kind: 'other' };
}

// ----- rules this version cannot run ------------------------------------------------------------

const TRIGGER_KINDS = [
  'gift_exact',
  'gift_any',
  'gift_threshold',
  'like_threshold',
  'follow',
  'share',
  'subscribe',
  'comment_command',
];
const COUNT_MODES = ['repeat', 'scale', 'once'];

export const UNREAD_RULE =
  "Ce déclencheur vient d'une version plus récente de l'application (ou il est abîmé) : cette version ne sait pas le lancer. Il reste enregistré tel quel, désactivé ; supprimez-le ou refaites-le.";

// The back end's mark on a rule it keeps aside (one this version could not read: a newer
// version's trigger, a member missing): the reason, for the streamer. A rule handed back with it
// is stored again exactly as it was read, whatever else is sent for it; the editor keeps it and
// offers no edit of such a rule (lockedRule).
export const KEPT_ASIDE = 'kept_aside';
export const KEPT_ASIDE_BADGE = 'Mis de côté';

export function keptAside(rule) {
  return !!rule && typeof rule === 'object' && Object.prototype.hasOwnProperty.call(rule, KEPT_ASIDE);
}

// The badge's title: what a kept-aside rule is, then why this version could not read it.
export function keptAsideTitle(rule) {
  const why = keptAside(rule) && typeof rule[KEPT_ASIDE] === 'string' ? rule[KEPT_ASIDE].trim() : '';
  return why ? `${UNREAD_RULE}\n(${why})` : UNREAD_RULE;
}

// Whether this version knows the rule's trigger kind and count mode. The back end keeps a rule
// holding another (a newer version's) switched off, as it was stored, and takes it back only
// unchanged.
export function knownRule(rule) {
  const kind = rule && rule.trigger && rule.trigger.kind;
  const mode = rule && rule.options && rule.options.count_mode;
  return TRIGGER_KINDS.includes(kind) && COUNT_MODES.includes(mode);
}

// A rule kept aside, or one this version cannot run: the back end takes it back only as it was
// read, so the editor offers only what keeps it so (moving it, deleting it). A copy or an edit of
// it would lose what the version that wrote it left there, or be refused with the whole scene.
export function lockedRule(rule) {
  return keptAside(rule) || !knownRule(rule);
}

export const KEPT_ASIDE_NOTE =
  "Ce déclencheur est gardé tel qu'il a été lu : cette version peut seulement le déplacer ou le supprimer.";

// The back end's mark on a rule the load switched off (its action left the game, or a value this
// version refuses): it is shown off, while the file keeps the streamer's switch through every
// edit but one of the switch itself, which drops the mark.
export const OFF_AT_LOAD = 'off_at_load';

export function dropOffAtLoad(rule) {
  if (rule && typeof rule === 'object' && Object.prototype.hasOwnProperty.call(rule, OFF_AT_LOAD))
    delete rule[OFF_AT_LOAD];
}

// ----- scene names --------------------------------------------------------------------------------

// Trimmed of Unicode white space at both ends, as the back end trims it (U+0085 included, U+FEFF
// kept).
export function trimName(text) {
  return String(text ?? '').replace(/^\p{White_Space}+|\p{White_Space}+$/gu, '');
}

// {name} when the trimmed name has 1 to 60 characters (code points), else {error}.
export function checkSceneName(text) {
  const name = trimName(text);
  const length = Array.from(name).length;
  return length >= 1 && length <= MAX_NAME ? { name } : { error: NAME_ERROR };
}

// ----- rules ------------------------------------------------------------------------------------

// A random version-4 UUID, else "r-", the time in base 36, "-" and 8 random base-36 characters.
export function newRuleId({ crypto = globalThis.crypto, now = Date.now(), random = Math.random } = {}) {
  if (crypto && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  let tail = '';
  for (let i = 0; i < 8; i++) tail += Math.floor(random() * 36).toString(36);
  return `r-${now.toString(36)}-${tail}`;
}

// The first action of a catalogue entry that is not hidden, with its default parameters, or null.
export function firstVisibleAction(catalog) {
  const def =
    catalog && Array.isArray(catalog.actions)
      ? catalog.actions.find((a) => a && typeof a.id === 'string' && !a.hidden)
      : null;
  if (!def) return null;
  const params = {};
  for (const p of Array.isArray(def.params) ? def.params : []) {
    if (p && typeof p.name === 'string' && p.default !== undefined && p.default !== null) params[p.name] = p.default;
  }
  return { game: catalog.game, action_id: def.id, params };
}

export function newRule(catalog, id) {
  const first = firstVisibleAction(catalog);
  return {
    id,
    name: '',
    enabled: true,
    trigger: { kind: 'follow' },
    actions: first ? [first] : [],
    options: { cooldown_ms: 0, per_user_cooldown_ms: 0, count_mode: 'repeat' },
  };
}

// A deep copy of JSON data (rules, params of any shape).
export function copyJson(value) {
  return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
}

// ----- rules changed elsewhere --------------------------------------------------------------------

// Whether two JSON values hold the same data (an object's keys in any order). It runs over every
// rule of a scene at each pushed change: it makes no lists of keys nor copies.
const hasKey = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
export function sameJson(a, b) {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  const list = Array.isArray(a);
  if (list !== Array.isArray(b)) return false;
  if (list) {
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; i += 1) if (!sameJson(a[i], b[i])) return false;
    return true;
  }
  let keys = 0;
  for (const k in a) {
    if (!hasKey(a, k)) continue;
    if (!hasKey(b, k) || !sameJson(a[k], b[k])) return false;
    keys += 1;
  }
  for (const k in b) if (hasKey(b, k)) keys -= 1;
  return keys === 0;
}

// Each rule of `list` by its id, or null when a rule has no id or shares it with another.
function byId(list) {
  const rules = new Map();
  for (const rule of Array.isArray(list) ? list : []) {
    const id = rule && typeof rule.id === 'string' && rule.id ? rule.id : null;
    if (!id || rules.has(id)) return null;
    rules.set(id, rule);
  }
  return rules;
}

// The editor's rules once the stored ones changed elsewhere (another window, a command): `base`
// the rules as stored when the editor last heard of them, `theirs` as stored now, `mine` the
// editor's; `edited` the ids of the rules the streamer changed here since, `moved` whether they
// were put in another order here since. What changed elsewhere is taken: a rule changed there and
// not here, a rule added or deleted there, and the order made there unless the streamer reordered
// here (then the editor's order holds). A rule added here stays after the one it followed, a rule
// deleted here stays deleted, and a rule deleted there goes even if it was changed here. Each
// entry is `{ mine }` (the editor's rule, kept) or `{ theirs, mine }` (the stored rule, taking the
// place of the editor's one, or of none). Null when the ids do not name each rule once.
export function mergeRules({ base, mine, theirs, edited, moved }) {
  const was = byId(base);
  const own = byId(mine);
  const now = byId(theirs);
  if (!was || !own || !now) return null;
  const kept = (id) => (own.has(id) ? now.has(id) || !was.has(id) : now.has(id) && !was.has(id));
  const entry = (id) => {
    const rule = own.get(id) || null;
    if (rule && (edited.has(id) || !now.has(id))) return { mine: rule };
    const stored = now.get(id);
    if (rule && was.has(id) && sameJson(stored, was.get(id))) return { mine: rule };
    // Stored as the editor holds it (its own save coming back): nothing to take, nothing to draw.
    if (rule && sameJson(stored, rule)) return { mine: rule };
    return { theirs: stored, mine: rule };
  };
  // The order followed, and the rules only the other side holds, each after the one it follows
  // there.
  const [first, second, inFirst] = moved ? [mine, theirs, own] : [theirs, mine, now];
  const after = new Map();
  let anchor = null;
  for (const rule of second) {
    if (!kept(rule.id)) continue;
    if (inFirst.has(rule.id)) anchor = rule.id;
    else if (after.has(anchor)) after.get(anchor).push(rule.id);
    else after.set(anchor, [rule.id]);
  }
  const out = (after.get(null) || []).map(entry);
  for (const rule of first) {
    if (!kept(rule.id)) continue;
    out.push(entry(rule.id));
    for (const id of after.get(rule.id) || []) out.push(entry(id));
  }
  return out;
}

export function canCarrySound(kind) {
  return kind === 'gift_exact' || kind === 'follow';
}

export function actionCountText(n) {
  if (n === 0) return 'Aucune action';
  return n === 1 ? '1 action' : `${n} actions`;
}

export function ruleWhere(index) {
  return `déclencheur n° ${index + 1}`;
}

// ----- triggers ---------------------------------------------------------------------------------

const kindOf = (trigger) => (trigger && typeof trigger.kind === 'string' ? trigger.kind : '');
const hasId = (trigger) => trigger && trigger.gift_id !== null && trigger.gift_id !== undefined;
const storedName = (trigger) => (trigger && typeof trigger.gift_name === 'string' ? trigger.gift_name : '');

// The gift of a gift trigger in the gift list: by id, else by name ignoring case.
export function findGift(gifts, trigger) {
  const list = Array.isArray(gifts) ? gifts : [];
  if (hasId(trigger)) {
    const byId = list.find((g) => g && g.id === trigger.gift_id);
    if (byId) return byId;
  }
  const name = storedName(trigger).trim().toLowerCase();
  return name ? list.find((g) => giftName(g).toLowerCase() === name) || null : null;
}

// The name a gift trigger shows, or "" when it knows none.
export function giftTriggerName(trigger, gifts) {
  const gift = findGift(gifts, trigger);
  return (gift && giftName(gift)) || storedName(trigger);
}

export function triggerLabel(trigger, gifts) {
  switch (kindOf(trigger)) {
    case 'gift_exact': {
      const name = giftTriggerName(trigger, gifts);
      if (name) return name;
      return hasId(trigger) ? `Cadeau #${trigger.gift_id}` : 'Cadeau à choisir';
    }
    case 'like_threshold':
      return trigger.every_n === 1 ? 'Chaque like' : `Tous les ${trigger.every_n} likes`;
    case 'follow':
      return 'Follow';
    case 'share':
      return 'Partage';
    case 'subscribe':
      return 'Abonnement';
    case 'gift_any':
      return 'Tout cadeau';
    case 'gift_threshold':
      return `Cadeau ≥ ${trigger.min_diamonds} diamants`;
    case 'comment_command': {
      const read = readCommand(trigger.pattern);
      if (read.kind === 'any') return 'Tout commentaire';
      return read.kind === 'word' ? `Commande !${read.word}` : `Commande ${trigger.pattern}`;
    }
    default:
      return '?';
  }
}

const ICONS = {
  gift_exact: 'fa-gift',
  gift_any: 'fa-gift',
  gift_threshold: 'fa-gift',
  like_threshold: 'fa-heart',
  follow: 'fa-user-plus',
  share: 'fa-share',
  subscribe: 'fa-star',
  comment_command: 'fa-comment-dots',
};
const PICTURES = { like_threshold: '/img/triggers/like.webp', follow: '/img/triggers/follow.webp' };

export function triggerIcon(kind) {
  return ICONS[kind] || 'fa-bolt';
}

export function triggerPicture(kind) {
  return PICTURES[kind] || null;
}

// Whether two gift triggers name the same gift: by id when both have one, else by name.
function sameGift(a, b, gifts) {
  if (hasId(a) && hasId(b)) return a.gift_id === b.gift_id;
  const name = (t) => giftTriggerName(t, gifts).trim().toLowerCase();
  return !!name(a) && name(a) === name(b);
}

// "déclencheur n° {k}" of the first other gift rule on the same gift as `trigger`, or null.
export function giftUsedBy(rules, rule, trigger, gifts) {
  if (kindOf(trigger) !== 'gift_exact') return null;
  const at = rules.findIndex(
    (r) => r !== rule && kindOf(r.trigger) === 'gift_exact' && sameGift(r.trigger, trigger, gifts),
  );
  return at < 0 ? null : ruleWhere(at);
}

// The gifts that the scene's other gift rules use, for the gift picker: gift id -> where.
export function usedGifts(rules, rule, gifts) {
  const used = new Map();
  rules.forEach((r, i) => {
    if (r === rule || kindOf(r.trigger) !== 'gift_exact') return;
    const gift = findGift(gifts, r.trigger);
    const id = gift ? gift.id : hasId(r.trigger) ? r.trigger.gift_id : null;
    if (id !== null && !used.has(id)) used.set(id, ruleWhere(i));
  });
  return used;
}

// The sound files of the scene's other rules: file -> where.
export function usedSounds(rules, rule) {
  const used = new Map();
  rules.forEach((r, i) => {
    const file = r !== rule && r.sound && typeof r.sound.file === 'string' ? r.sound.file : null;
    if (file && !used.has(file)) used.set(file, ruleWhere(i));
  });
  return used;
}

// The rules from the cheapest gift to the dearest (a stable order); other rules and gifts missing
// from the list come last.
export function sortByPrice(rules, gifts) {
  const price = (r) => {
    const gift = kindOf(r.trigger) === 'gift_exact' ? findGift(gifts, r.trigger) : null;
    return gift ? giftPrice(gift) : Infinity;
  };
  return rules
    .map((r, i) => ({ r, i, p: price(r) }))
    .sort((a, b) => (a.p === b.p ? a.i - b.i : a.p < b.p ? -1 : 1))
    .map((x) => x.r);
}

// The picker tab a trigger opens on.
export function pickerTab(trigger) {
  switch (kindOf(trigger)) {
    case 'like_threshold':
      return 'likes';
    case 'follow':
      return 'follow';
    case 'share':
      return 'share';
    case 'subscribe':
      return 'subscribe';
    case 'comment_command':
      return 'chat';
    default:
      return 'gift';
  }
}

// The trigger of a gift picked in the grid: a gift of the built-in list is matched by name only.
export function giftTrigger(gift) {
  const name = giftName(gift);
  return { kind: 'gift_exact', gift_id: gift.source === 'fallback' ? null : gift.id, gift_name: name || null };
}

// The picker's "Valider": {trigger} or {error}. `state` holds the gift trigger chosen, the likes
// field's text, the chat mode ('any' | 'word') and the command field's text.
export function pickerResult(tab, state) {
  switch (tab) {
    case 'gift':
      return state.gift ? { trigger: state.gift } : { error: NO_GIFT };
    case 'likes': {
      const text = String(state.likes ?? '').trim();
      const n = Number(text);
      return text !== '' && Number.isInteger(n) && n >= 1 && n <= MAX_LIKES
        ? { trigger: { kind: 'like_threshold', every_n: n } }
        : { error: BAD_LIKES };
    }
    case 'chat': {
      if (state.chat !== 'word') return { trigger: { kind: 'comment_command', pattern: ANY_COMMENT } };
      const word = commandWord(state.command);
      return word ? { trigger: { kind: 'comment_command', pattern: commandPattern(word) } } : { error: NO_COMMAND };
    }
    case 'follow':
      return { trigger: { kind: 'follow' } };
    case 'share':
      return { trigger: { kind: 'share' } };
    case 'subscribe':
      return { trigger: { kind: 'subscribe' } };
    default:
      return { error: NO_GIFT };
  }
}

// ----- tests ------------------------------------------------------------------------------------

// The toast of one tested action: "{label} : {status}" and " · {message}"; success when `ok`.
export function testAnswer(label, ack) {
  const a = ack && typeof ack === 'object' ? ack : {};
  const message = typeof a.message === 'string' && a.message ? ` · ${a.message}` : '';
  return {
    text: `${label} : ${statusWord(a.status, QUEUE_WORDS)}${message}`,
    level: a.ok === true ? 'success' : 'error',
  };
}

// The parameters a test sends: a copy of an object, else none.
export function testParams(params) {
  return params && typeof params === 'object' && !Array.isArray(params) ? copyJson(params) : null;
}
