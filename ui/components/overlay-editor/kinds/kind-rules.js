// What the kinds' settings editors decide without a page: the texts they parse (seconds, hours
// and minutes, word lists, levels, milestones, blocked words, Riot IDs, commands), the values they
// show (media descriptions, chances and odds, durations, the timer's conversion line) and the
// records they clean (coin settings, timer portraits, hearts colours, WIN scene actions).
import { fold } from '../../../runtime/fold.js';
import { codePoints, decimalText, spaced } from '../../overlay-form/checks.js';

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const hex = (v) => (typeof v === 'string' && /^#[0-9a-fA-F]{6}$/.test(v) ? v.toLowerCase() : null);

// ----- media ------------------------------------------------------------------------------------

const frDecimal = new Intl.NumberFormat('fr-FR', { maximumFractionDigits: 1 });

// A size in bytes as "812 o", "14 Ko" or "3,5 Mo"; '' for a size that is not a number or negative.
export function byteSize(n) {
  if (typeof n !== 'number' || !Number.isFinite(n) || n < 0) return '';
  if (n < 1024) return `${frDecimal.format(Math.round(n))} o`;
  if (n < 1048576) return `${frDecimal.format(Math.round(n / 1024))} Ko`;
  return `${frDecimal.format(Math.round((n / 1048576) * 10) / 10)} Mo`;
}

// "Vidéo · 3,5 Mo · 1:05" or "Image · 14 Ko".
export function mediaDescription(record) {
  const r = isObject(record) ? record : {};
  const parts = [r.kind === 'video' ? 'Vidéo' : 'Image'];
  const size = byteSize(r.size);
  if (size) parts.push(size);
  if (r.kind === 'video' && typeof r.duration_ms === 'number' && r.duration_ms > 0) {
    const s = Math.round(r.duration_ms / 1000);
    parts.push(`${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`);
  }
  return parts.join(' · ');
}

// The colours a custom hearts palette starts from: the valid stored ones (six at most), else one.
export function heartsColours(stored) {
  const list = (Array.isArray(stored) ? stored : []).map(hex).filter(Boolean).slice(0, 6);
  return list.length ? list : ['#fe2c55'];
}

// ----- Valorant ---------------------------------------------------------------------------------

// A Riot ID "Pseudo#TAG" split at its last "#": {name, tag}; empty for an empty text; null when
// it does not parse.
export function parseRiotId(text) {
  const t = String(text ?? '').trim();
  if (!t) return { name: '', tag: '' };
  const at = t.lastIndexOf('#');
  if (at < 0) return null;
  const name = t.slice(0, at).trim();
  const tag = t.slice(at + 1).trim();
  const nameOk = /^[\p{L}\p{N} ._-]+$/u.test(name) && codePoints(name) >= 3 && codePoints(name) <= 16;
  const tagOk = /^[\p{L}\p{N}]+$/u.test(tag) && codePoints(tag) >= 3 && codePoints(tag) <= 5;
  return nameOk && tagOk ? { name, tag } : null;
}

// Whether a pasted key has the shape of a key: 20 to 100 printable ASCII characters, no space.
export function keyShaped(text) {
  return /^[\x21-\x7e]{20,100}$/.test(String(text ?? '').trim());
}

export const REFRESH_CHOICES = [
  [60, '60 s'],
  [90, '90 s'],
  [120, '2 min'],
  [180, '3 min'],
  [300, '5 min'],
  [600, '10 min'],
];

// ----- durations --------------------------------------------------------------------------------

// "90 s" below a minute, else "1 min 30 s" or "2 min".
export function minutesText(seconds) {
  if (seconds < 60) return `${seconds} s`;
  const m = Math.floor(seconds / 60);
  const s = seconds % 60;
  return s ? `${m} min ${s} s` : `${m} min`;
}

// A seconds field's value: 1 to 7 digits with at most two decimals (a comma or a point), within
// 0..max; else null.
export function parseSeconds(text, max) {
  const t = String(text ?? '')
    .trim()
    .replace(',', '.');
  if (!/^\d{1,7}(\.\d{1,2})?$/.test(t)) return null;
  const n = Number(t);
  return n <= max ? n : null;
}

export const secondsText = (n) => decimalText(n, 2);

export function secondsMessage(label, max) {
  return `${label} doivent être un nombre entre 0 et ${max} (deux décimales au plus).`;
}

export const MAX_HMS = 3599999;

export function hmsParts(total) {
  const t = Number.isInteger(total) && total > 0 ? total : 0;
  return { h: Math.floor(t / 3600), m: Math.floor((t % 3600) / 60), s: t % 60 };
}

// The total of three hours, minutes and seconds texts (each empty or 1 to 7 digits), or null.
export function readHms(h, m, s) {
  const parts = [h, m, s].map((x) => String(x ?? '').trim());
  if (parts.some((p) => p !== '' && !/^\d{1,7}$/.test(p))) return null;
  const [hh, mm, ss] = parts.map((p) => (p === '' ? 0 : Number(p)));
  return hh * 3600 + mm * 60 + ss;
}

// "2 h 05 min 3 s." and friends; the range hint for a total out of range.
export function hmsText(total) {
  if (total === null || total < 1 || total > MAX_HMS) return 'De 1 s à 999 h 59 min 59 s.';
  const { h, m, s } = hmsParts(total);
  const parts = [];
  if (h) parts.push(`${h} h`);
  if (m) parts.push(`${h ? String(m).padStart(2, '0') : m} min`);
  if (s || (!h && !m)) parts.push(`${s} s`);
  return `${parts.join(' ')}.`;
}

// The timer's automatic conversion line.
export function conversionLine(mode, value) {
  if (typeof value !== 'number' || !(value > 0)) return "Aucune (un cadeau n'ajoute rien)";
  return `1 ${mode === 'per_gift' ? 'CADEAU' : 'PIÈCE'} = ${decimalText(value, 2)} SECONDE${value >= 2 ? 'S' : ''}`;
}

// The battle's live hint for a round length.
export function battleTimerHint(seconds) {
  const head = seconds === null ? 'De 10 à 3 600 secondes' : minutesText(seconds);
  return `${head}. L'équipe qui a le plus de points à la fin gagne (égalité : aucune règle).`;
}

// ----- timer portrait ---------------------------------------------------------------------------

const PORTRAIT_NUMBERS = {
  size: [40, 200, 100],
  zoom: [100, 300, 100],
  x: [-100, 100, 0],
  y: [-100, 100, 0],
  opacity: [0, 100, 100],
};

// A portrait with every field in range, missing or empty ones at their defaults.
export function normalisePortrait(p) {
  const o = isObject(p) ? p : {};
  const agent =
    typeof o.agent === 'string' && /^[0-9a-fA-F-]{1,40}$/.test(o.agent) && /[0-9a-fA-F]/.test(o.agent)
      ? o.agent.toLowerCase()
      : '';
  const image =
    typeof o.image === 'string' && /^\/o\/media\/m-[0-9a-f]{16}\.(png|jpg|webp|gif)$/.test(o.image) ? o.image : '';
  const out = { agent, image, show: typeof o.show === 'boolean' ? o.show : true };
  for (const [key, [lo, hi, d]] of Object.entries(PORTRAIT_NUMBERS)) {
    out[key] =
      typeof o[key] === 'number' && Number.isFinite(o[key]) ? Math.min(hi, Math.max(lo, Math.round(o[key]))) : d;
  }
  out.fit = ['visage', 'buste', 'entier'].includes(o.fit) ? o.fit : 'visage';
  return {
    agent: out.agent,
    image: out.image,
    show: out.show,
    size: out.size,
    zoom: out.zoom,
    x: out.x,
    y: out.y,
    opacity: out.opacity,
    fit: out.fit,
  };
}

// ----- leaderboard and goal ---------------------------------------------------------------------

const COIN_DEFAULTS = {
  tourne: true,
  tour_s: 6,
  cadeau_anime: true,
  levitation: true,
  glow: true,
  gleam: true,
  plus_n: true,
  confettis: true,
  texte: 'aucun',
  taille: 180,
  contour_px: 4,
  contour: '',
  glow_couleur: '',
};
const COIN_RANGES = { tour_s: [2, 30], taille: [80, 400], contour_px: [0, 12] };

// Stored coin settings as the editor reads them: booleans that are booleans, integers within
// their ranges, a known text effect, colours in colour form; the defaults for the rest.
export function readCoin(stored) {
  const s = isObject(stored) ? stored : {};
  const out = {};
  for (const [key, d] of Object.entries(COIN_DEFAULTS)) {
    const v = s[key];
    if (typeof d === 'boolean') out[key] = typeof v === 'boolean' ? v : d;
    else if (COIN_RANGES[key])
      out[key] = Number.isInteger(v) && v >= COIN_RANGES[key][0] && v <= COIN_RANGES[key][1] ? v : d;
    else if (key === 'texte') out[key] = ['aucun', 'arc_en_ciel', 'vague'].includes(v) ? v : d;
    else out[key] = hex(v) || '';
  }
  return out;
}

export const MAX_LEVELS = 10;
export const LEVELS_ERROR = `Les paliers sont des nombres entiers entre 1 et 1 000 000 000, séparés par des virgules (${MAX_LEVELS} au plus).`;

// The levels of a goal ("40, 200"): distinct integers 1..10^9 in ascending order, 1 to 10 of them;
// null when the text is refused.
export function parseLevels(text) {
  const entries = String(text ?? '')
    .split(/[\s,;]+/)
    .filter(Boolean)
    .map((e) => e.replace(/[.'’]/g, ''));
  const out = [];
  for (const e of entries) {
    if (!/^\d+$/.test(e)) return null;
    const n = Number(e);
    if (!(n >= 1 && n <= 1e9)) return null;
    if (!out.includes(n)) out.push(n);
  }
  if (!out.length || out.length > MAX_LEVELS) return null;
  return out.sort((a, b) => a - b);
}

// A stored goal metric read: {mode, giftId}; "gift:5655" is the gift mode with gift 5655.
export function readGoalMetric(metric) {
  if (typeof metric === 'string' && metric.startsWith('gift:')) {
    const rest = metric.slice(5);
    const id = /^\d+$/.test(rest) ? Number(rest) : NaN;
    return Number.isSafeInteger(id) && id >= 1 ? { mode: 'gift', giftId: id } : { mode: 'likes', giftId: null };
  }
  return ['likes', 'diamonds', 'follows', 'shares'].includes(metric)
    ? { mode: metric, giftId: null }
    : { mode: 'likes', giftId: null };
}

// ----- wheels and slots -------------------------------------------------------------------------

const share = (w, sum) => (sum > 0 ? Math.round((w / sum) * 1000) / 10 : 0);
export const percentText = (n) => `${decimalText(n, 1)} %`;

// The chance of each case from its weight text (a weight that does not parse counts 0).
export function chances(weights) {
  const ws = weights.map((w) => {
    const n = /^\s*\d+\s*$/.test(String(w)) ? Number(w) : 0;
    return n;
  });
  const sum = ws.reduce((a, b) => a + b, 0);
  return ws.map((w) => share(w, sum));
}

// The slots' odds {jackpot, pair, lose} in percent, one decimal, from the symbols' weights and
// the forced jackpot share (0 to 50 %).
export function slotsOdds(weights, forced) {
  const ws = weights.map((w) => (/^\s*\d+\s*$/.test(String(w)) ? Number(w) : 0));
  const sum = ws.reduce((a, b) => a + b, 0);
  if (!(sum > 0)) return { jackpot: 0, pair: 0, lose: 0 };
  const p = ws.map((w) => w / sum);
  const f = Math.min(50, Math.max(0, Number.isFinite(forced) ? forced : 0)) / 100;
  const c = p.reduce((a, x) => a + x ** 3, 0);
  const q = p.reduce((a, x) => a + 3 * x * x * (1 - x), 0);
  const j = f + (1 - f) * c;
  const pair = (1 - f) * q;
  const lose = Math.max(0, 1 - j - pair);
  const r = (x) => Math.round(x * 1000) / 10;
  return { jackpot: r(j), pair: r(pair), lose: r(lose) };
}

export const WOLF_TEAMS = [
  ['loup', 'Loup', '#3b82f6'],
  ['louve', 'Louve', '#ec4899'],
  ['mixte', 'Mixte', '#a855f7'],
];
const PALETTE = ['#f59e0b', '#ef4444', '#10b981', '#3b82f6', '#a855f7', '#64748b'];

// The case added after `cases` on a wheel or (wolf) on the wolf wheel.
export function newCase(cases, wolf) {
  if (!wolf)
    return { text: `Case ${cases.length + 1}`, color: PALETTE[cases.length % 6], weight: 10, team: null, link: null };
  const last = cases.length ? cases[cases.length - 1].team : null;
  const at = WOLF_TEAMS.findIndex((t) => t[0] === last);
  const [team, label, color] = WOLF_TEAMS[(at + 1) % WOLF_TEAMS.length];
  return { text: label, color, weight: 10, team, link: null };
}

export const SLOT_SUGGESTIONS = ['🍒', '🍋', '🔔', '⭐', '💎', '7️⃣', '🍇', '🍀', '🔥', '💰', '👑', '🎁', 'BAR'];

// The first suggestion that no symbol uses yet, else "?".
export function nextSymbol(used) {
  return SLOT_SUGGESTIONS.find((s) => !used.includes(s)) || '?';
}

// ----- word board -------------------------------------------------------------------------------

// The words to count: {words: "a, b"} or {error}.
export function parseWords(text) {
  const seen = new Set();
  const words = [];
  for (const piece of String(text ?? '').split(/[,;\r\n]+/)) {
    const w = piece.trim();
    if (!w) continue;
    if (codePoints(w) > 30)
      return { error: `« ${Array.from(w).slice(0, 12).join('')}… » est trop long : 30 caractères au plus par mot.` };
    const key = fold(w);
    if (seen.has(key)) continue;
    seen.add(key);
    words.push(w);
  }
  if (!words.length) return { error: 'Écris au moins un mot à compter.' };
  if (words.length > 10) return { error: '10 mots au plus.' };
  return { words: words.join(', ') };
}

// A round's length typed as minutes or minutes:seconds: {seconds} or {error}.
export function parseRound(text) {
  const m = /^(\d{1,2})(?::([0-5]\d))?$/.exec(String(text ?? '').trim());
  if (!m) return { error: 'Durée en minutes:secondes, par exemple « 2:30 » (ou « 3 » pour 3 minutes).' };
  const seconds = Number(m[1]) * 60 + (m[2] ? Number(m[2]) : 0);
  if (seconds < 60 || seconds > 3600) return { error: 'La manche dure de 1 à 60 minutes.' };
  return { seconds };
}

// ----- chat and cards ---------------------------------------------------------------------------

// The blocked words of a text: at most 500 entries of at most 60 characters, each once by its
// folded form.
export function parseBlockedWords(text) {
  const seen = new Set();
  const out = [];
  for (const piece of String(text ?? '').split(/[,;\r\n]+/)) {
    const w = Array.from(piece.replace(/\p{Cc}/gu, '').trim())
      .slice(0, 60)
      .join('')
      .trim();
    if (!w) continue;
    const key = fold(w);
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(w);
    if (out.length >= 500) break;
  }
  return out;
}

// Milestones typed as "1 000, 10 000": {milestones} or {error}.
export function parseMilestones(text) {
  const out = [];
  for (const piece of String(text ?? '').split(/[,;\r\n]+/)) {
    const p = piece.replace(/[ \u00a0\u202f.]/g, '');
    if (!p) continue;
    if (!/^\d+$/.test(p)) return { error: `« ${piece.trim()} » n'est pas un nombre entier.` };
    const n = Number(p);
    if (!(n >= 1 && n <= 1e9)) return { error: 'Chaque palier va de 1 à 1 000 000 000 tapotages.' };
    if (!out.includes(n)) out.push(n);
  }
  if (out.length > 20) return { error: '20 paliers au maximum.' };
  return { milestones: out.sort((a, b) => a - b) };
}

export function milestonesText(list) {
  return (Array.isArray(list) ? list : [])
    .filter((n) => Number.isInteger(n))
    .map(spaced)
    .join(', ');
}

// A card's chat command: {command} or {error}.
export function checkCommand(text, example) {
  const t = String(text ?? '')
    .trim()
    .replace(/^！/, '!');
  if (!t) return { error: `Commande requise (par exemple ${example}).` };
  if (/\s/.test(t)) return { error: "La commande ne peut pas contenir d'espace." };
  if (codePoints(t) > 20) return { error: 'La commande fait 20 caractères au maximum.' };
  return { command: t };
}

// Whether a command text shows the warning about a missing "!".
export function commandWithoutBang(text) {
  const t = String(text ?? '').trim();
  return !!t && !t.startsWith('!') && !t.startsWith('！');
}

// ----- WIN --------------------------------------------------------------------------------------

const NOT_VALUE = ['times', 'repeat', 'repeats', 'fois', 'count_times'];
const VALUE_NAMES = ['value', 'valeur', 'n', 'amount', 'montant', 'win', 'wins', 'point', 'points'];

// The numeric parameters of an action that can carry a value.
export function numberParams(def) {
  return (def && Array.isArray(def.params) ? def.params : []).filter(
    (p) =>
      p &&
      (p.kind === 'int' || p.kind === 'float') &&
      !NOT_VALUE.includes(String(p.name).toLowerCase()) &&
      !String(p.label || '')
        .toLowerCase()
        .includes('nombre de fois'),
  );
}

// The parameter a chosen action takes as its value by default, or null.
export function defaultNumberParam(def) {
  const list = numberParams(def);
  const named = list.find(
    (p) => VALUE_NAMES.includes(String(p.name).toLowerCase()) || /win|valeur/.test(String(p.label || '').toLowerCase()),
  );
  return (named || list[0] || {}).name ?? null;
}

// The (game, action) pairs of the enabled gift rules of a scene, in order, with the gifts each.
export function sceneActionPairs(scene) {
  const pairs = [];
  for (const rule of scene && Array.isArray(scene.rules) ? scene.rules : []) {
    if (
      !rule ||
      rule.enabled === false ||
      !rule.trigger ||
      rule.trigger.kind !== 'gift_exact' ||
      rule.trigger.gift_id === null ||
      rule.trigger.gift_id === undefined
    )
      continue;
    for (const a of Array.isArray(rule.actions) ? rule.actions : []) {
      if (!a || a.game === 'overlay') continue;
      let pair = pairs.find((p) => p.game === a.game && p.action_id === a.action_id);
      if (!pair) pairs.push((pair = { game: a.game, action_id: a.action_id, rules: [] }));
      pair.rules.push({ gift_id: rule.trigger.gift_id, params: a.params || {} });
    }
  }
  return pairs;
}

const word = (text, words) => words.some((w) => new RegExp(`(^|[^\\p{L}])${w}($|[^\\p{L}])`, 'iu').test(text));
const GAIN = ['plus', 'ajout', 'ajoute', 'add', 'give', 'gagne', 'gain', 'up'];
const LOSS = ['moins', 'retir', 'retire', 'remove', 'take', 'perd', 'perte', 'down', 'minus'];

export function looksLikeGain(text) {
  return word(text, GAIN) || text.includes('+');
}

export function looksLikeLoss(text) {
  const t = text.toLowerCase();
  return LOSS.some((w) => t.includes(w)) || t.includes('−') || /-\s*win/.test(t);
}

// The first guess of the WIN + and WIN − actions among the pairs labelled `label(pair)`.
export function guessWinActions(pairs, label) {
  const text = (p) => `${label(p)} ${p.action_id}`;
  const wins = pairs.filter((p) => /win/i.test(text(p)));
  const plus = wins.find((p) => looksLikeGain(text(p)) && !looksLikeLoss(text(p))) || null;
  const minus = wins.find((p) => p !== plus && looksLikeLoss(text(p))) || null;
  return { plus, minus };
}

// The value a scene gives each gift for one side's action: gift id -> value.
export function giftValues(pair, param) {
  const values = new Map();
  for (const r of pair ? pair.rules : []) {
    const raw = param ? r.params[param] : undefined;
    const v = typeof raw === 'number' && Number.isFinite(raw) && Math.round(raw) >= 1 ? Math.round(raw) : 1;
    values.set(r.gift_id, (values.get(r.gift_id) || 0) + v);
  }
  return values;
}
