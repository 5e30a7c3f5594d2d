// The card of the downloadable offline voices: the download's state with its button, the packs
// with their installed size, the Supertonic terms line, and the credits of the voices.
import { el, icon } from '../../runtime/dom.js';
import { keyedRows, place, setAttrs, setText } from '../../runtime/drawing.js';
import { modal, confirmPrompt } from '../../runtime/dialog.js';
import { errorToast } from '../../runtime/toast.js';
import { inApp } from '../../runtime/client.js';
import { liveRunning, settings, zezaStatus } from '../../runtime/stores.js';
import { systemOf, wordsFor } from '../../runtime/system.js';
import { ttsPacks, ttsVoiceDownloadStart, ttsVoiceDownloadStatus } from '../../runtime/commands.gen.js';
import { onTtsVoiceDownload } from '../../runtime/events.gen.js';
import { SYNTHETIC_NOTE, offlineVoicesAbsent, openTermsDialog, restrictionsList, termsAccepted } from './voices.js';
import { NOT_IN_BUILD, downloadIcon, downloadText, megabytes, progressPercent } from './tts-rules.js';

const LICENCES = [
  { title: 'Supertonic 3 — licence du modèle (OpenRAIL-M)', file: 'supertonic-openrail-m.txt' },
  { title: "Supertonic — code d'inférence (MIT)", file: 'supertonic-mit.txt' },
  { title: 'ONNX Runtime (MIT)', file: 'onnxruntime-mit.txt' },
  { title: 'Piper (MIT)', file: 'piper-mit.txt' },
  { title: 'piper-phonemize (MIT)', file: 'piper-phonemize-mit.txt' },
  { title: 'espeak-ng (GNU GPL v3)', file: 'espeak-ng-gpl-3.txt' },
  { title: 'espeak-ng : code source et offre écrite', file: 'espeak-ng-source.txt' },
  { title: 'Creative Commons Attribution 4.0', file: 'cc-by-4.0.txt' },
];

// A licence text, loaded on demand from the interface's assets.
function openLicence(licence) {
  const text = el('pre', { class: 'tts-licence-text' }, 'Chargement…');
  modal({
    title: licence.title,
    large: true,
    over: true,
    body: [text],
    buttons: [{ label: 'Fermer', value: null, class: 'btn-primary' }],
  });
  fetch(`/licences/${licence.file}`).then(
    (r) => (r.ok ? r.text().then((t) => (text.textContent = t)) : (text.textContent = 'Texte introuvable.')),
    (e) => (text.textContent = `Texte illisible : ${e && e.message ? e.message : e}`),
  );
}

const licenceButton = (title) => {
  const licence = LICENCES.find((l) => l.title === title);
  return el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm', onclick: () => openLicence(licence) },
    icon('fa-scale-balanced'),
    ' ',
    title,
  );
};

function credit(title, lines, licences) {
  return el(
    'section',
    { class: 'tts-credit' },
    el('h4', null, title),
    lines.map((l) => el('p', { class: 'hint' }, l)),
    el('div', { class: 'tts-credit-buttons' }, licences.map(licenceButton)),
  );
}

export function openAboutVoices() {
  modal({
    title: 'À propos des voix',
    large: true,
    body: [
      el('p', { class: 'tts-note' }, icon('fa-robot'), ' ', SYNTHETIC_NOTE),
      credit(
        'Supertonic 3',
        ["Modèle de synthèse vocale de Supertone Inc., sous licence OpenRAIL-M ; code d'inférence sous licence MIT."],
        ['Supertonic 3 — licence du modèle (OpenRAIL-M)', "Supertonic — code d'inférence (MIT)"],
      ),
      credit('ONNX Runtime', ['Moteur de calcul des modèles, de Microsoft, sous licence MIT.'], ['ONNX Runtime (MIT)']),
      credit(
        'Voix Piper française',
        [
          'Modèle « fr_FR-mls-medium », entraîné sur le jeu de données vocales Multilingual LibriSpeech, sous licence Creative Commons Attribution 4.0.',
        ],
        ['Creative Commons Attribution 4.0'],
      ),
      credit(
        'Piper et espeak-ng',
        [
          'Piper et piper-phonemize, sous licence MIT.',
          "espeak-ng, sous licence GNU GPL v3, est un programme à part, lancé tel quel par l'application ; ses sources sont celles du projet espeak-ng.",
        ],
        ['Piper (MIT)', 'piper-phonemize (MIT)', 'espeak-ng (GNU GPL v3)', 'espeak-ng : code source et offre écrite'],
      ),
      el(
        'section',
        { class: 'tts-credit' },
        el('h4', null, "Restrictions d'usage des voix Supertonic (licence OpenRAIL-M, annexe A)"),
        el('p', null, 'Vous vous engagez à ne pas utiliser le modèle ni ses dérivés :'),
        restrictionsList(),
        el(
          'p',
          { class: 'hint' },
          "Le texte anglais de la licence fait foi. Supertone n'est pas lié à Trovalen ZEZA et ne le cautionne pas.",
        ),
      ),
    ],
    buttons: [{ label: 'Fermer', value: null, class: 'btn-primary' }],
  });
}

// The card; `isAlive` tells whether the page is still shown.
export function createPacksCard(isAlive) {
  let status = null;
  let packs = null;
  let packsError = null;
  let missing = null;
  const state = el('div', { class: 'tts-download' });
  const packList = el('div', { class: 'tts-packs' });
  const terms = el('div', { class: 'tts-terms-line' });
  const note = el('p', { class: 'tts-note' }, icon('fa-robot'), ' ', SYNTHETIC_NOTE);
  const promise = el(
    'p',
    { class: 'hint tts-offline-hint' },
    "Des voix plus naturelles qui marchent sans Internet. Elles se téléchargent toutes seules, une seule fois (environ 530 Mo), à part des mises à jour de l'app : rien à faire. Elles sont calculées par le processeur de ce PC et apparaissent dans la liste des voix.",
  );
  const card = el(
    'div',
    { class: 'card tts-offline' },
    el(
      'div',
      { class: 'card-header' },
      el('h3', null, icon('fa-wand-magic-sparkles'), ' Voix réalistes (hors ligne)'),
      el(
        'button',
        { type: 'button', class: 'btn btn-ghost btn-sm', onclick: openAboutVoices },
        icon('fa-circle-info'),
        ' À propos des voix',
      ),
    ),
    el('div', { class: 'card-body' }, note, promise, inApp ? state : null, packList, terms),
  );

  async function start() {
    const during = liveRunning(zezaStatus.get());
    if (during || (status && status.state === 'waiting_zeza')) {
      const left = Math.max(
        0,
        (Number(status && status.total_bytes) || 0) - (Number(status && status.done_bytes) || 0),
      );
      const ok = await confirmPrompt(
        'Télécharger les voix pendant le live ?',
        `Tu es en live. Le téléchargement des voix (encore ${megabytes(left)}) sera ralenti pour ne pas gêner ton live. Sinon, il reprendra tout seul après le live.`,
        'Télécharger quand même',
      );
      if (!ok) return;
    }
    try {
      setStatus(await ttsVoiceDownloadStart({ duringZeza: during || (status && status.state === 'waiting_zeza') }));
    } catch (e) {
      errorToast(e);
    }
  }

  // The download's line is made once: a push of the state (several a second while the voices
  // arrive) updates it in place, so that its button stays the element a click is made on.
  const stateIcon = el('i', { 'aria-hidden': 'true' });
  const stateText = el('span', { class: 'tts-download-text' });
  const waitButton = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm', onclick: start },
    icon('fa-play'),
    ' Télécharger quand même',
  );
  const retryButton = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm', onclick: start },
    icon('fa-rotate-right'),
    ' Réessayer',
  );
  const line = el('div', { class: 'tts-download-line' });
  const bar = el('div', { class: 'tts-progress-bar' });
  const progress = el('div', { class: 'tts-progress' }, bar);

  function drawState() {
    // A build without the voices says so in one sentence: no promise, no packs, no terms, no retry.
    const absent = !!status && status.state === NOT_IN_BUILD;
    for (const part of [note, promise, packList, terms]) part.hidden = absent;
    if (offlineVoicesAbsent.get() !== absent) offlineVoicesAbsent.set(absent);
    const showBar = status && status.state && !['ready', 'checking', NOT_IN_BUILD].includes(status.state);
    const button =
      status && status.state === 'waiting_zeza' ? waitButton : status && status.state === 'error' ? retryButton : null;
    setAttrs(stateIcon, { class: `fa-solid ${downloadIcon(status)}` });
    setText(stateText, downloadText(status, systemOf(settings.get())));
    bar.style.width = `${status ? progressPercent(status) : 0}%`;
    place(line, stateIcon, stateText, button);
    // The bar keeps its place while the download comes and goes: nothing below moves then.
    progress.classList.toggle('idle', !showBar);
    place(state, line, progress);
  }

  // The packs: a row each, made once, or the line saying they are being read (or why not).
  const packRows = el('div', { class: 'tts-pack-list' });
  const packsHint = el('p', { class: 'hint' });
  function drawPacks() {
    if (!packs) {
      setText(packsHint, packsError || 'Chargement…');
      place(packList, packsHint);
      return;
    }
    const failed = status && status.state === 'error';
    const local = wordsFor(settings.get()).aLocalVoice;
    keyedRows(packRows, packs, {
      key: (p) => p.id,
      build: (row) => {
        row.glyph = icon('fa-circle-check');
        row.name = el('strong');
        row.summary = el('span', { class: 'hint' });
        row.licence = el('span');
        row.state = el('span', { class: 'tts-pack-state' });
        return el(
          'div',
          { class: 'tts-pack', 'data-pack': row.item.id },
          row.glyph,
          el(
            'div',
            { class: 'tts-pack-text' },
            row.name,
            row.summary,
            el('span', { class: 'hint' }, icon('fa-scale-balanced'), ' ', row.licence),
            row.state,
          ),
        );
      },
      update: (row, p) => {
        setAttrs(row.glyph, { class: `fa-solid ${p.installed ? 'fa-circle-check' : 'fa-triangle-exclamation'}` });
        setText(row.name, p.name);
        setText(row.summary, p.summary);
        setText(row.licence, p.licence);
        setText(
          row.state,
          p.installed
            ? `Téléchargées · prêtes · ${megabytes(p.installed_bytes)}`
            : failed
              ? `Pas encore téléchargées (${local} lit à leur place en attendant)`
              : `Voix en cours de téléchargement (${local} lit à leur place en attendant)`,
        );
      },
    });
    place(packList, packRows);
  }

  // The terms' line: accepted, or the button that opens them; each made once.
  const termsDone = el('p', null, icon('fa-check'), " Conditions d'utilisation des voix Supertonic acceptées.");
  const termsAsked = el(
    'p',
    null,
    "Voix Supertonic : leurs conditions d'utilisation (OpenRAIL-M) vous seront présentées au premier choix ou à la première écoute d'une de ces voix. ",
    el(
      'button',
      { type: 'button', class: 'btn btn-secondary btn-sm', onclick: () => openTermsDialog() },
      icon('fa-file-signature'),
      ' Lire et accepter',
    ),
  );
  function drawTerms() {
    place(terms, termsAccepted.get() ? termsDone : termsAsked);
  }

  function readPacks() {
    ttsPacks().then(
      (list) => {
        if (!isAlive()) return;
        packs = Array.isArray(list) ? list : [];
        packsError = null;
        drawPacks();
      },
      (e) => {
        if (!isAlive()) return;
        packsError = String(e);
        drawPacks();
      },
    );
  }

  function setStatus(next) {
    if (!next || typeof next !== 'object') return;
    const changed = !status || status.state !== next.state || next.missing_files !== missing;
    status = next;
    drawState();
    drawPacks();
    if (changed) {
      missing = next.missing_files;
      readPacks();
    }
  }

  const stops = [termsAccepted.subscribe(drawTerms)];
  drawState();
  drawPacks();
  if (inApp) {
    stops.push(onTtsVoiceDownload((s) => isAlive() && setStatus(s)));
    ttsVoiceDownloadStatus().then(
      (s) => isAlive() && setStatus(s),
      () => {},
    );
  }
  readPacks();
  return { card, destroy: () => stops.splice(0).forEach((f) => f()), missingChanged: () => missing };
}
