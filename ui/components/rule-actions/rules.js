// The pure rules of a rule's actions and sound: families and icons of actions, parameter ranges
// and their messages, the summary chips, timer durations, and the times of the sound trimmer.
import { fold as foldText } from '../../runtime/fold.js';
import { clipBounds, durationText, MAX_CLIP_MS } from '../library/sound-rules.js';

export { MAX_CLIP_MS };
export const NO_LIMIT = 2147483647;
export const TIMER_SECONDS = 30;
export const MIN_SECONDS = 0.01;
export const MAX_SECONDS = 1000000000;
export const SEARCH_FROM = 12;
export const MAX_TEXT = 200;
export const SHORTEST_MS = 100;
export const LAUNCHABLE_KINDS = ['media', 'wheel', 'loup_louve', 'slots', 'tap_card', 'id_card'];
export const KIND_LABELS = {
  media: 'Afficher un média',
  wheel: 'Roue',
  loup_louve: 'Loup & Louve',
  slots: 'Machine à sous',
  tap_card: 'Carte tapotages',
  id_card: "Carte d'identité",
  timer: 'Timer',
};
export const OVERLAY_GAME = 'overlay';
export const OVERLAY_ACTIONS = ['launch', 'timer_add', 'timer_reset'];

export function fold(text) {
  return foldText(text).trim();
}

export function isObject(v) {
  return !!v && typeof v === 'object' && !Array.isArray(v);
}

export function isOverlayAction(action) {
  return !!action && action.game === OVERLAY_GAME && OVERLAY_ACTIONS.includes(action.action_id);
}

// ----- numbers ----------------------------------------------------------------------------------

const frFormat = new Intl.NumberFormat('fr-FR', { maximumFractionDigits: 3 });
const frTwo = new Intl.NumberFormat('fr-FR', { maximumFractionDigits: 2 });

// French number: digit grouping, decimal comma, up to three decimals.
export function frNum(n) {
  return frFormat.format(n);
}

function finite(v) {
  return typeof v === 'number' && Number.isFinite(v);
}

// The range part of a number's label, or null when the definition declares none.
export function rangeLabel(def) {
  const min = def && finite(def.min) ? def.min : null;
  const max = def && finite(def.max) ? def.max : null;
  if (max !== null && max >= NO_LIMIT) return min !== null ? `≥ ${frNum(min)}, sans limite` : 'sans limite';
  if (min !== null && max !== null) return `${frNum(min)} – ${frNum(max)}`;
  if (min !== null) return `≥ ${frNum(min)}`;
  if (max !== null) return `≤ ${frNum(max)}`;
  return null;
}

// The message for a value outside the declared range, or null.
export function rangeMessage(def, value) {
  if (!def || !finite(value)) return null;
  if (finite(def.max) && def.max < NO_LIMIT && value > def.max) {
    return `La fiche du jeu annonce ${frNum(def.max)} au maximum : ${frNum(value)} est envoyé tel quel, mais le jeu peut le limiter.`;
  }
  if (finite(def.min) && value < def.min) {
    return `La fiche du jeu annonce ${frNum(def.min)} au minimum : ${frNum(value)} est envoyé tel quel, mais le jeu peut le refuser.`;
  }
  return null;
}

// A typed number: the value to store (integers cut toward zero), or undefined to remove it.
export function typedNumber(def, text) {
  const t = String(text ?? '').trim();
  if (!t) return undefined;
  const n = Number(t);
  if (!Number.isFinite(n)) return undefined;
  return def && def.kind === 'int' ? Math.trunc(n) || 0 : n;
}

// The parameters of a newly chosen action: those whose default is present.
export function defaultParams(def) {
  const params = {};
  for (const p of def && Array.isArray(def.params) ? def.params : []) {
    if (p && typeof p.name === 'string' && Object.prototype.hasOwnProperty.call(p, 'default'))
      params[p.name] = p.default;
  }
  return params;
}

// ----- families and icons -------------------------------------------------------------------------

const FAMILIES = {
  aider: { key: 'aider', colour: '#3ccf7a', icon: 'fa-hand-holding-heart', hint: 'Aide le streamer' },
  'pas aider': { key: 'pas aider', colour: '#f2994a', icon: 'fa-hand-fist', hint: 'Gêne le streamer' },
  chaos: { key: 'chaos', colour: '#e5484d', icon: 'fa-bomb', hint: 'Sème le désordre' },
  zeza: { key: 'zeza', colour: '#4ea8ff', icon: 'fa-tower-broadcast', hint: "Pour l'ambiance du live" },
  overlays: { key: 'overlays', colour: '#d4af37', icon: 'fa-layer-group', hint: 'Dans OBS, jamais dans le jeu' },
};
const OTHER_FAMILY = { key: 'autre', colour: '#9aa3ad', icon: 'fa-bolt', hint: null };

// The family of a group of actions: colour, icon and hint.
export function familyOf(group) {
  return FAMILIES[fold(group)] || OTHER_FAMILY;
}

// The chip class of an action, from its category.
export function chipFamily(category, overlay = false) {
  if (overlay) return 'fam-overlay';
  const f = fold(category);
  if (f === 'aider') return 'fam-aide';
  if (f === 'pas aider') return 'fam-gene';
  if (f === 'chaos') return 'fam-chaos';
  return 'fam-autre';
}

const ICONS = [
  [/reset|remise a zero|reinitialis/, 'fa-rotate-left'],
  [/sauvegard/, 'fa-floppy-disk'],
  [/aspirateur|vol d.argent|voler/, 'fa-hand-holding-dollar'],
  [/coffre/, 'fa-vault'],
  [/liasse|argent|billet|cash|piece|dollar|\$/, 'fa-sack-dollar'],
  [/diamant|gemme/, 'fa-gem'],
  [/prison|immobilis|bloqu|gel/, 'fa-lock'],
  [/teleport/, 'fa-location-crosshairs'],
  [/explos|bombe|tnt|grenade/, 'fa-bomb'],
  [/feu|flamme|brul/, 'fa-fire'],
  [/temps|ralenti|distorsion|timer|seconde|secondes/, 'fa-hourglass-half'],
  [/frenesie|boost|vitesse|turbo|rapide/, 'fa-bolt'],
  [/niveau|level|xp|experience|competence/, 'fa-arrow-up-right-dots'],
  [/vie|soin|heal|sante|coeur/, 'fa-heart-pulse'],
  [/arme|tir|balle|munition|fusil/, 'fa-gun'],
  [/zombie|monstre|ennemi|boss|mob/, 'fa-skull'],
  [/spawn|appara|invoqu|creer/, 'fa-wand-magic-sparkles'],
  [/pluie|avalanche|tomb/, 'fa-cloud-showers-heavy'],
  [/broyeur|broie|detrui|casse|mur/, 'fa-hammer'],
  [/outil|ameliora|upgrade/, 'fa-screwdriver-wrench'],
  [/ticket|spectateur|carte/, 'fa-ticket'],
  [/son|musique|bruit/, 'fa-volume-high'],
  [/camera|vue|ecran/, 'fa-video'],
  [/saut|jump|gravite|\bvol\b|voler/, 'fa-person-falling'],
  [/cadeau|gift/, 'fa-gift'],
  [/overlay/, 'fa-layer-group'],
  [/nouvelle action/, 'fa-plus'],
];

// The icon of a tile: the first match of its folded label, else its family's icon.
export function tileIcon(label, group) {
  const f = fold(label);
  for (const [pattern, name] of ICONS) if (pattern.test(f)) return name;
  return familyOf(group).icon;
}

// A tile's description from its option title: the part from "Dans le jeu :" on, trailing dots and
// spaces and a leading copy of the label removed, first letter in capitals; null when nothing is
// left or it only repeats the label.
export function tileDescription(title, label) {
  let t = String(title ?? '');
  const cut = /Dans le jeu\s*:/.exec(t);
  if (cut) t = t.slice(0, cut.index);
  t = t.replace(/[.\s]+$/, '').trim();
  const l = String(label ?? '').trim();
  if (l && t.startsWith(l) && t !== l) t = t.slice(l.length).replace(/^[\s:,.–—-]+/, '');
  if (!t) return null;
  t = t[0].toUpperCase() + t.slice(1);
  return t === l ? null : t;
}

// Whether an option matches the picker's search (folded, in "{label} {description} {group}").
export function tileMatches(option, query) {
  const q = fold(query);
  if (!q) return true;
  return fold(`${option.label} ${option.description || ''} ${option.group || ''}`).includes(q);
}

// ----- choices --------------------------------------------------------------------------------------

export function choiceMatches(choice, query) {
  const q = String(query ?? '')
    .trim()
    .toLowerCase();
  if (!q) return true;
  return [choice.value, choice.label, choice.group].some((t) => typeof t === 'string' && t.toLowerCase().includes(q));
}

// The count line of a searched choice list.
export function choiceCountText(total, shown, searching) {
  if (!searching) return `${frNum(total)} choix`;
  return shown === 1 ? '1 résultat' : `${frNum(shown)} résultats`;
}

// ----- chips and summaries --------------------------------------------------------------------------

const COUNT_NAMES = ['count', 'amount', 'quantite', 'quantity', 'nombre', 'nb', 'n'];

// One numeric parameter as the chip shows it.
export function chipValue(def, value) {
  const name = String(def.name || '').toLowerCase();
  const label = String(def.label || '');
  if (COUNT_NAMES.includes(name) || /\(\s*×\s*\)\s*$/.test(label)) return `×${frNum(value)}`;
  const unit = /\(([^()]{1,4})\)\s*$/.exec(label);
  if (unit && unit[1].trim()) return `${frNum(value)} ${unit[1].trim()}`;
  return frNum(value);
}

// A timer's added time: "{m} min {s} s", "{m} min" or "{s} s"; "?" when invalid.
export function timerDurationText(seconds) {
  if (!finite(seconds) || seconds <= 0) return '?';
  const m = Math.floor(seconds / 60);
  const s = Math.round((seconds - m * 60) * 100) / 100;
  if (m && s) return `${frTwo.format(m)} min ${frTwo.format(s)} s`;
  if (m) return `${frTwo.format(m)} min`;
  return `${frTwo.format(s)} s`;
}

function nameIn(list, id) {
  const found = (list || []).find((o) => o && o.id === id);
  return found && typeof found.name === 'string' && found.name ? found.name : null;
}

// The summary text of an action (chip of an overlay action, line of the card's title).
export function summaryText(action, def, overlays = []) {
  const p = isObject(action.params) ? action.params : {};
  if (action.game === OVERLAY_GAME) {
    const name = nameIn(overlays, p.overlay_id);
    if (action.action_id === 'timer_add') {
      const d = `${p.remove === true ? '−' : '+'} ${timerDurationText(p.seconds)}`;
      return name ? `Timer « ${name} » ${d}` : `Timer ${d}`;
    }
    if (action.action_id === 'timer_reset') return name ? `Relancer « ${name} »` : 'Relancer le timer';
    if (action.action_id === 'launch') return name ? `Overlay « ${name} »` : "Lancer l'overlay";
  }
  const label = def && def.label ? def.label : String(action.action_id ?? '?');
  const n = Object.prototype.hasOwnProperty.call(p, 'count') ? p.count : p.amount;
  return Number.isInteger(n) && n > 1 ? `${label} ×${n}` : label;
}

// A catalogue action's chip: {family, label, values: [{text, capped}], title}.
export function chipOf(action, def) {
  const category = def && typeof def.category === 'string' && def.category ? def.category : 'Autres';
  const label = String(def && def.label ? def.label : (action.action_id ?? '?'))
    .replace(/⚠/g, '')
    .trim();
  const params = isObject(action.params) ? action.params : {};
  const values = [];
  const lines = [];
  for (const p of def && Array.isArray(def.params) ? def.params : []) {
    if (!p || (p.kind !== 'int' && p.kind !== 'float')) continue;
    const v = params[p.name];
    if (!finite(v)) continue;
    const message = rangeMessage(p, v);
    values.push({ text: chipValue(p, v), capped: !!message });
    if (message) lines.push(`${p.label} : ${message}`);
  }
  const text = values.length ? `${label} ${values.map((v) => v.text).join(' · ')}` : label;
  return { family: chipFamily(category), label, values, title: [`${category} : ${text}`, ...lines].join('\n') };
}

// ----- timer seconds ---------------------------------------------------------------------------------

// Typed seconds (decimal comma accepted): the value kept to two decimals, or null when it is not
// a number from 0.01 to 1,000,000,000.
export function parseSeconds(text) {
  const t = String(text ?? '')
    .trim()
    .replace(',', '.');
  if (!/^\d+(\.\d*)?$|^\.\d+$/.test(t)) return null;
  const n = Math.round(Number(t) * 100) / 100;
  return n >= MIN_SECONDS && n <= MAX_SECONDS ? n : null;
}

export function secondsText(n) {
  return finite(n) ? String(n).replace('.', ',') : '';
}

// ----- screen media and targets -------------------------------------------------------------------------

const HEX8 = /^[0-9a-f]{8}$/;

// "ecran-{screen}-{item}" for a screen medium, both ids 8 lowercase hexadecimal digits.
export function screenMediumId(screenId, itemId) {
  return HEX8.test(String(screenId)) && HEX8.test(String(itemId)) ? `ecran-${screenId}-${itemId}` : null;
}

export function parseScreenMedium(id) {
  const m = /^ecran-([0-9a-f]{8})-([0-9a-f]{8})$/.exec(String(id ?? ''));
  return m ? { screen: m[1], item: m[2] } : null;
}

// The launchable targets: [{id, label, group}] of the launchable overlays then the screens' media.
export function launchTargets(overlays = [], screens = []) {
  const list = [];
  for (const o of overlays || []) {
    if (o && typeof o.id === 'string' && LAUNCHABLE_KINDS.includes(o.kind))
      list.push({ id: o.id, label: `${KIND_LABELS[o.kind]} · ${o.name ?? ''}`, group: 'Overlays' });
  }
  for (const s of screens || []) {
    for (const item of s && Array.isArray(s.items) ? s.items : []) {
      const id = item && screenMediumId(s.id, item.id);
      if (id) list.push({ id, label: `${s.name ?? ''} · ${item.name ?? ''}`, group: 'Écrans' });
    }
  }
  return list;
}

export function timerTargets(overlays = []) {
  return (overlays || []).filter((o) => o && typeof o.id === 'string' && o.kind === 'timer');
}

// The problem line of a launch action once the overlays are loaded, or null.
export function launchProblem(id, overlays = [], screens = []) {
  if (!id) return "Choisissez l'overlay à lancer.";
  const medium = parseScreenMedium(id);
  if (medium) {
    const screen = (screens || []).find((s) => s && s.id === medium.screen);
    if (!screen) return "L'écran de ce média a été supprimé : choisissez autre chose ou retirez l'action.";
    const items = Array.isArray(screen.items) ? screen.items : [];
    return items.some((i) => i && i.id === medium.item)
      ? null
      : "Ce média a été retiré de l'écran : choisissez-en un autre ou retirez l'action.";
  }
  const o = (overlays || []).find((x) => x && x.id === id);
  if (!o) return "L'overlay à lancer a été supprimé : choisissez-en un autre ou retirez l'action.";
  return LAUNCHABLE_KINDS.includes(o.kind)
    ? null
    : `« ${o.name ?? ''} » ne se lance pas : choisissez un média, une roue ou une machine à sous.`;
}

export function timerProblem(id, overlays = []) {
  if (!id) return 'Choisissez le timer.';
  const o = (overlays || []).find((x) => x && x.id === id);
  if (!o) return "Ce timer a été supprimé : choisissez-en un autre ou retirez l'action.";
  return o.kind === 'timer' ? null : `« ${o.name ?? ''} » n'est pas un timer.`;
}

// ----- sound times -----------------------------------------------------------------------------------------

// m:ss.t of a time in milliseconds.
export function timeText(ms) {
  return durationText(ms);
}

// A typed time: milliseconds, or null when it is not "m:ss.t" (minutes optional).
export function parseTime(text) {
  const t = String(text ?? '').replace(/\s+/g, '');
  const m = /^(?:(\d{1,3}):)?(\d{1,4})(?:[.,](\d{1,3}))?$/.exec(t);
  if (!m) return null;
  const seconds = Number(m[2]);
  if (m[1] !== undefined && seconds >= 60) return null;
  const fraction = m[3] ? Number(`0.${m[3]}`) : 0;
  return Math.round(((m[1] ? Number(m[1]) * 60 : 0) + seconds + fraction) * 1000);
}

// The usable length of the trimmer: the duration capped at 10 minutes, or 10 minutes unknown.
export function trimMax(durationMs) {
  return clipBounds(null, durationMs).usable;
}

// Start and end held within the trimmer's bounds; `yielding` names the side that gives way.
export function trimBounds(start, end, durationMs, yielding) {
  const b = clipBounds({ start_ms: start, end_ms: end }, durationMs, yielding === 'start' ? 'start' : 'end');
  return { start: b.start, end: b.end, max: b.usable };
}

export function snap(ms) {
  return Math.round(ms / SHORTEST_MS) * SHORTEST_MS;
}

// The new value of a handle for a key, or null for another key.
export function keyedTime(key, shift, value, max) {
  const step = shift ? 1000 : SHORTEST_MS;
  if (key === 'ArrowLeft' || key === 'ArrowDown') return Math.max(0, value - step);
  if (key === 'ArrowRight' || key === 'ArrowUp') return Math.min(max, value + step);
  if (key === 'Home') return 0;
  if (key === 'End') return max;
  return null;
}

function knownDuration(durationMs) {
  return finite(durationMs) && durationMs > 0 ? Math.round(durationMs) : null;
}

// The stored end of a part: null when it reaches the known end of a file of at most 10 minutes,
// or when the file's length is unknown and the part runs to the trimmer's end as it did.
export function storedEnd(end, durationMs, previousEnd = null) {
  const d = knownDuration(durationMs);
  if (d !== null && d <= MAX_CLIP_MS && end === d) return null;
  if (d === null && end === MAX_CLIP_MS && (previousEnd === null || previousEnd === undefined)) return null;
  return end;
}

// The sound a newly chosen file gets.
export function newSound(file, durationMs, previous) {
  const d = knownDuration(durationMs);
  const volume = previous && finite(previous.volume) ? previous.volume : 80;
  return { file, start_ms: 0, end_ms: d !== null && d <= MAX_CLIP_MS ? null : MAX_CLIP_MS, volume };
}

// The stored sound held within a file's length, or null when it needs no change.
export function correctedSound(sound, durationMs) {
  if (!sound || knownDuration(durationMs) === null) return null;
  const b = trimBounds(sound.start_ms, sound.end_ms, durationMs, 'end');
  const end = storedEnd(b.end, durationMs, sound.end_ms);
  if (b.start === sound.start_ms && end === (sound.end_ms ?? null)) return null;
  return { ...sound, start_ms: b.start, end_ms: end };
}
