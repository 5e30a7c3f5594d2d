// What the speech page's parts share for the whole interface: the voice list, the voice samples
// that failed, the flag that the Supertonic terms are accepted, the samples themselves (through
// the sound preview player) and the terms dialog.
import { el, icon } from '../../runtime/dom.js';
import { createStore } from '../../runtime/store.js';
import { modal } from '../../runtime/dialog.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { inApp, OUTSIDE_APP } from '../../runtime/client.js';
import { errorText } from '../../runtime/errors.js';
import { player } from '../../components/library/sounds.js';
import { ttsAcceptSupertonicTerms, ttsVoices } from '../../runtime/commands.gen.js';
import { engineOf } from './tts-rules.js';

export const voiceList = createStore([]);
export const failedSamples = createStore({}); // voice id -> error text
export const termsAccepted = createStore(false);
export const termsAnswer = createStore(null); // the last settings the terms command answered
// Whether this build has no offline voices (the download status says so).
export const offlineVoicesAbsent = createStore(false);

export const SYNTHETIC_NOTE =
  'Voix de synthèse IA : les messages sont lus par une voix générée par ordinateur, pas par une vraie personne.';

const RELOAD_GAP_MS = 5000;
let lastRead = 0;
let waitingRead = null;

export function readVoices(refresh = false) {
  lastRead = Date.now();
  return ttsVoices({ refresh }).then((list) => {
    voiceList.set(Array.isArray(list) ? list : []);
    return voiceList.get();
  });
}

// Reads the list again, at most once per 5 seconds; a later request waits for the rest of that
// time. Failures are only logged.
export function readVoicesSoon() {
  if (waitingRead) return;
  const wait = Math.max(0, lastRead + RELOAD_GAP_MS - Date.now());
  waitingRead = setTimeout(() => {
    waitingRead = null;
    readVoices(false).catch((e) => console.warn('tts_voices:', e));
  }, wait);
}

export function voiceById(id, list = voiceList.get()) {
  return (list || []).find((v) => v && v.id === id) || null;
}

export function setSampleFailure(id, error) {
  const next = { ...failedSamples.get() };
  if (error) next[id] = error;
  else delete next[id];
  failedSamples.set(next);
}

// The restrictions of the Supertonic model's licence (OpenRAIL-M, attachment A), in French.
export const RESTRICTIONS = [
  "d'une manière qui enfreint une loi ou une réglementation nationale, fédérale, régionale, locale ou internationale ;",
  "pour exploiter, nuire ou tenter d'exploiter ou de nuire à des mineurs de quelque manière que ce soit ;",
  'pour produire ou diffuser des informations manifestement fausses dans le but de nuire à autrui ;',
  "pour produire ou diffuser des données personnelles permettant d'identifier une personne dans le but de lui nuire ;",
  'pour diffamer, dénigrer ou harceler autrui ;',
  "pour imiter la voix d'une personne réelle sans son consentement, ou pour faire croire qu'une voix de synthèse est celle d'une personne réelle ;",
  "pour prendre des décisions entièrement automatisées qui portent atteinte aux droits légaux d'une personne ;",
  'pour discriminer ou nuire à des personnes ou à des groupes en raison de leur comportement social ou de caractéristiques personnelles ;',
  "pour exploiter les vulnérabilités d'un groupe de personnes (âge, handicap, situation sociale) afin d'altérer leur comportement et de leur nuire ;",
  'pour discriminer des personnes en raison de caractéristiques protégées par la loi ;',
  'pour fournir des conseils médicaux ou interpréter des résultats médicaux ;',
  "pour produire ou diffuser des informations destinées à l'administration de la justice, au maintien de l'ordre ou au contrôle aux frontières ;",
  'pour générer du contenu trompeur qui se fait passer pour un contenu humain sans le signaler.',
];

const LETTERS = 'abcdefghijklm';

export function restrictionsList() {
  return el(
    'ol',
    { class: 'tts-restrictions', type: 'a' },
    RESTRICTIONS.map((text, i) => el('li', { 'data-letter': LETTERS[i] }, text)),
  );
}

let termsOpen = null;

// Asks for the terms when needed: true when they are (or become) accepted.
export function ensureTerms(voiceId) {
  if (engineOf(voiceId) !== 'supertonic' || termsAccepted.get()) return Promise.resolve(true);
  return openTermsDialog();
}

export function openTermsDialog() {
  if (!inApp) {
    toast(OUTSIDE_APP, 'warning');
    return Promise.resolve(false);
  }
  if (termsOpen) return termsOpen;
  termsOpen = modal({
    title: "Voix Supertonic : conditions d'utilisation",
    large: true,
    body: [
      'Les voix Supertonic (Supertone Inc.) sont sous licence OpenRAIL-M. Pour les utiliser, vous acceptez cette licence et vous vous engagez à ne pas utiliser ces voix :',
      restrictionsList(),
      el('p', { class: 'tts-note' }, icon('fa-robot'), ' ', SYNTHETIC_NOTE),
      el(
        'p',
        { class: 'hint' },
        'Le texte anglais de la licence fait foi (« À propos des voix »). Accepté une seule fois ; les autres voix ne sont pas concernées.',
      ),
    ],
    buttons: [
      { label: 'Refuser', value: false, class: 'btn-ghost' },
      {
        label: "J'accepte",
        value: true,
        class: 'btn-primary',
        onClick: async () => {
          try {
            const saved = await ttsAcceptSupertonicTerms();
            termsAnswer.set(saved);
            termsAccepted.set(true);
            return true;
          } catch (e) {
            errorToast(e);
            return false;
          }
        },
      },
    ],
  }).then((value) => {
    termsOpen = null;
    return value === true;
  });
  return termsOpen;
}

// Plays or stops the sample of a voice (the player's key "tts:" + id).
export async function toggleSample(voiceId) {
  const key = `tts:${voiceId}`;
  if (player.playing === key) {
    player.stop();
    return;
  }
  if (!(await ensureTerms(voiceId))) return;
  const voice = voiceById(voiceId);
  try {
    await player.playVoice(key, voiceId);
    setSampleFailure(voiceId, null);
  } catch (e) {
    const text = errorText(e);
    setSampleFailure(voiceId, text);
    toast(`${voice ? voice.name : voiceId} : ${text}`, 'error');
  }
}
