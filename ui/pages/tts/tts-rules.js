// The speech page's rules without the page: names of engines, genders and languages, the words
// of an unavailable voice, the viewer lists' additions, the number fields, the banned words, the
// queue's and the download's texts. The local voices go by the name of the system that gives
// them (`system`: "windows" or "linux", as the settings answer names it).
import { fold } from '../../runtime/fold.js';
import { systemWords } from '../../runtime/system.js';

export const MAX_ALLOW = 500;
export const MAX_BLOCK = 1000;
export const MAX_NAME_CHARS = 64;
export const MAX_NAME_TYPED = 80;
export const MAX_BANNED = 500;
export const MAX_BANNED_CHARS = 60;
export const OFFLINE_ENGINES = ['supertonic', 'piper'];

const ENGINE_NAMES = { google: 'Google', azure: 'Azure', supertonic: 'Supertonic 3', piper: 'Voix Piper' };
export const ENGINE_NOTES = {
  google: 'Une voix par langue, en ligne. Vitesse et hauteur non appliquées.',
  windows: 'Installées sur ce PC, hors ligne. Elles lisent aussi en secours quand une voix en ligne ne répond pas.',
  supertonic:
    "Voix de synthèse IA naturelles, hors ligne (calcul sur ce PC), incluses dans l'app. Conditions d'utilisation à accepter une fois.",
  piper: "Voix de synthèse IA françaises, hors ligne et légères, incluses dans l'app.",
};

// The viewer groups, in the order the back end reads them.
export const GROUPS = [
  { id: 'moderators', label: 'Modérateurs', hint: 'Les modérateurs de votre live.' },
  { id: 'subscribers', label: 'Abonnés', hint: 'Les viewers abonnés (abonnement payant).' },
  { id: 'super_fans', label: 'Super Fans', hint: 'Les viewers avec le badge Super Fan.' },
  {
    id: 'team',
    label: "Membres de l'équipe",
    hint: 'Les membres de votre équipe (fan club) à partir du niveau choisi.',
  },
  { id: 'followers', label: 'Followers', hint: 'Les viewers qui vous suivent.' },
  { id: 'everyone', label: 'Tout le monde', hint: 'Tous les viewers du chat.' },
];

export const LIST_NAMES = { allow: 'Toujours lus', block: 'Jamais lus' };

export function engineName(engine, system = 'windows') {
  if (!engine) return '?';
  if (engine === 'windows') return systemWords(system).localVoices;
  if (ENGINE_NAMES[engine]) return ENGINE_NAMES[engine];
  return String(engine).charAt(0).toUpperCase() + String(engine).slice(1);
}

// The engine of a voice id: the text before its first ":".
export function engineOf(voiceId) {
  const text = String(voiceId ?? '');
  const at = text.indexOf(':');
  return at > 0 ? text.slice(0, at) : '';
}

export function isOffline(engine) {
  return OFFLINE_ENGINES.includes(engine);
}

// The download state of a build that carries no offline voices: nothing to fetch, nothing to retry.
export const NOT_IN_BUILD = 'not_in_build';

// The card's one sentence in such a build.
export function notInBuildText(system = 'windows') {
  return `Les voix hors ligne ne font pas partie de cette version de l'app : ${systemWords(system).aLocalVoice} lit à leur place.`;
}

// The word and the reason shown for a voice that cannot speak now; `absent`: this build has no
// offline voices.
export function unavailableWords(engine, system = 'windows', absent = false) {
  const local = systemWords(system).aLocalVoice;
  if (absent && isOffline(engine)) {
    return {
      word: 'Pas dans cette version',
      reason: `les voix hors ligne n'en font pas partie, ${local} lit à leur place`,
    };
  }
  return isOffline(engine)
    ? {
        word: 'Voix en cours de téléchargement',
        reason: `ces voix se téléchargent une seule fois (onglet TTS, « Voix réalistes (hors ligne) »), ${local} lit à leur place en attendant`,
      }
    : {
        word: "Indisponible pour l'instant",
        reason: `son moteur n'a pas répondu dernièrement (${local} lit à sa place)`,
      };
}

export function genderWord(gender) {
  return gender === 'female' ? 'Femme' : gender === 'male' ? 'Homme' : '';
}

// The primary language of a tag, lower case: the part before "-" or "_".
export function primaryLanguage(lang) {
  return String(lang ?? '')
    .split(/[-_]/)[0]
    .toLowerCase();
}

// The French name of a language code, with a capital first letter; the code when none is known,
// "Autre" for none.
export function languageName(code) {
  if (!code) return 'Autre';
  let name = '';
  try {
    name = new Intl.DisplayNames(['fr'], { type: 'language' }).of(code) || '';
  } catch {
    name = '';
  }
  if (!name || name === code) return code;
  return name.charAt(0).toUpperCase() + name.slice(1);
}

// The languages of a voice list with their counts: French first, the others by name in French
// order.
export function voiceLanguages(voices) {
  const counts = new Map();
  for (const v of voices) {
    const code = primaryLanguage(v.lang);
    counts.set(code, (counts.get(code) || 0) + 1);
  }
  const list = [...counts.entries()].map(([code, count]) => ({ code, name: languageName(code), count }));
  list.sort((a, b) => (a.code === 'fr' ? -1 : b.code === 'fr' ? 1 : a.name.localeCompare(b.name, 'fr')));
  return list;
}

// The details of a voice: "{engine} · {gender} · {lang}", empty parts left out.
export function voiceDetails(voice, system = 'windows') {
  return [engineName(voice.engine, system), genderWord(voice.gender), voice.lang].filter(Boolean).join(' · ');
}

// Whether a voice passes the picker's filters.
export function voiceMatches(voice, { engine = '', gender = '', language = '', search = '' } = {}, system = 'windows') {
  if (engine && voice.engine !== engine) return false;
  if (gender && voice.gender !== gender) return false;
  if (language && primaryLanguage(voice.lang) !== language) return false;
  const words = fold(search).trim();
  if (!words) return true;
  const text = fold(
    `${voice.name} ${voice.lang} ${engineName(voice.engine, system)} ${languageName(primaryLanguage(voice.lang))}`,
  );
  return words.split(/\s+/).every((w) => text.includes(w));
}

// A typed name as the lists keep it: trimmed, leading "@" signs removed, cut to 64 characters.
export function cleanName(text) {
  return Array.from(
    String(text ?? '')
      .trim()
      .replace(/^@+/, '')
      .trim(),
  )
    .slice(0, MAX_NAME_CHARS)
    .join('');
}

const nameKey = (text) => fold(text);

// The refusal of an addition to `list` ('allow' or 'block'), or null when it may be added.
export function additionRefusal(config, list, typed) {
  const name = cleanName(typed);
  if (!name) return 'Écrivez un pseudo.';
  const key = nameKey(name);
  const entries = (which) => (which === 'allow' ? config.allow.map((e) => e.user) : config.block);
  const other = list === 'allow' ? 'block' : 'allow';
  if (entries(list).some((u) => nameKey(u) === key)) return `« ${name} » est déjà dans « ${LIST_NAMES[list]} ».`;
  if (entries(other).some((u) => nameKey(u) === key)) {
    return `« ${name} » est dans « ${LIST_NAMES[other]} » : retirez-le d'abord.`;
  }
  const max = list === 'allow' ? MAX_ALLOW : MAX_BLOCK;
  if (entries(list).length >= max) return `« ${LIST_NAMES[list]} » est plein (${max} pseudos au plus).`;
  return null;
}

// A long list's names put in blocks of about `size`, each block laid out on its own. A name stays
// in the block it was in at the last drawing (`home`: name -> block id), so that a name removed or
// added changes its block only: a new name joins the block of the name before it until that block
// holds `size` (or more, when the names after it are of that block too), then opens a new block
// named by `fresh()`; a block left small joins the one before it when both together hold at most
// half a block; a name met after its block was left (the list reordered) joins the block being
// filled. Returns the blocks in order, [{ id, names }].
export function nameBlocks(names, home, size, fresh) {
  const left = new Map();
  for (const n of names) {
    const h = home.get(n);
    if (h !== undefined) left.set(h, (left.get(h) || 0) + 1);
  }
  const blocks = [];
  const met = new Set();
  let cur = null;
  const open = (id) => {
    cur = { id, names: [] };
    blocks.push(cur);
  };
  names.forEach((n, i) => {
    const h = home.get(n);
    if (h === undefined) {
      const full = cur && cur.names.length >= size && home.get(names[i + 1]) !== cur.id;
      if (!cur || full) open(fresh());
    } else if (!met.has(h)) {
      met.add(h);
      if (!cur || cur.names.length + left.get(h) > size / 2) open(h);
    }
    cur.names.push(n);
  });
  return blocks;
}

// A number field's entry: a decimal comma accepted; empty or invalid keeps `stored`; otherwise
// the nearest whole number within the bounds.
export function readNumber(text, stored, min, max) {
  const t = String(text ?? '')
    .trim()
    .replace(',', '.');
  if (!t || !/^[-+]?(\d+\.?\d*|\.\d+)$/.test(t)) return stored;
  const n = Math.round(Number(t));
  if (!Number.isFinite(n)) return stored;
  return Math.min(max, Math.max(min, n));
}

// The banned words of the text area: split at line breaks, commas and semicolons, control
// characters removed, trimmed, cut to 60 characters; empty pieces and folded repeats dropped; at
// most 500.
export function parseBannedWords(text) {
  const out = [];
  const keys = new Set();
  for (const piece of String(text ?? '').split(/[\n,;]/)) {
    // eslint-disable-next-line no-control-regex
    const word = Array.from(piece.replace(/[\u0000-\u001f\u007f-\u009f]/g, '').trim())
      .slice(0, MAX_BANNED_CHARS)
      .join('')
      .trim();
    if (!word) continue;
    const key = fold(word);
    if (keys.has(key)) continue;
    keys.add(key);
    out.push(word);
    if (out.length >= MAX_BANNED) break;
  }
  return out;
}

// "+5 %", "−5 %", "0 %".
export function pitchText(v) {
  if (v > 0) return `+${v} %`;
  if (v < 0) return `\u2212${-v} %`;
  return '0 %';
}

function queueCount(pending) {
  if (!pending) return 'Aucun message en attente';
  if (pending === 1) return '1 message en attente';
  return `${pending} messages en attente`;
}

// The queue box's text.
export function queueText(status) {
  const pending = Number(status && status.pending) || 0;
  const text = queueCount(pending);
  if (status && status.speaking) return `Lecture en cours · ${text.charAt(0).toLowerCase()}${text.slice(1)}`;
  return text;
}

// Sizes in megabytes to one decimal with a decimal comma.
export function megabytes(bytes) {
  return `${(Math.max(0, Number(bytes) || 0) / 1e6).toFixed(1).replace('.', ',')} Mo`;
}

export function progressText(status) {
  const done = megabytes(status.done_bytes);
  if (!(Number(status.total_bytes) > 0)) return done;
  return `${done} / ${megabytes(status.total_bytes)} (${progressPercent(status)} %)`;
}

export function progressPercent(status) {
  const total = Number(status.total_bytes) || 0;
  if (!(total > 0)) return 0;
  return Math.min(100, Math.floor(((Number(status.done_bytes) || 0) * 100) / total));
}

// The download state's text.
export function downloadText(status, system = 'windows') {
  const state = status && status.state;
  if (!state || state === 'checking') return 'Vérification des voix…';
  if (state === NOT_IN_BUILD) return notInBuildText(system);
  if (state === 'ready')
    return `Voix téléchargées et vérifiées (${megabytes(status.total_bytes)}). Les mises à jour de l'app n'y touchent pas.`;
  if (state === 'downloading')
    return `Téléchargement des voix : ${progressText(status)}${status.during_zeza ? ' · ralenti pendant le live' : ''}`;
  if (state === 'waiting_zeza')
    return `Téléchargement en pause pendant ton live (${progressText(status)}) : il reprendra tout seul après.`;
  if (state === 'error') {
    return `Téléchargement impossible pour l'instant : ${status.error || 'pas de connexion ?'}. Nouvel essai automatique dans quelques minutes.`;
  }
  return 'Vérification des voix…';
}

export function downloadIcon(status) {
  const state = status && status.state;
  if (!state || state === 'checking') return 'fa-magnifying-glass';
  if (state === NOT_IN_BUILD) return 'fa-circle-info';
  if (state === 'ready') return 'fa-circle-check';
  if (state === 'error') return 'fa-triangle-exclamation';
  if (state === 'waiting_zeza') return 'fa-circle-pause';
  return 'fa-cloud-arrow-down';
}

// Whether a Supertonic voice is in use (the default voice, a ticked group's, a viewer's) while
// its terms are not accepted.
export function supertonicWithoutTerms(config, accepted) {
  if (accepted || config.supertonic_terms_accepted) return false;
  const isSupertonic = (v) => engineOf(v) === 'supertonic';
  if (isSupertonic(config.default_voice)) return true;
  if (GROUPS.some((g) => config.groups[g.id] && config.groups[g.id].enabled && isSupertonic(config.groups[g.id].voice)))
    return true;
  return config.allow.some((e) => isSupertonic(e.voice));
}

export function noGroupTicked(config) {
  return !GROUPS.some((g) => config.groups[g.id] && config.groups[g.id].enabled);
}
