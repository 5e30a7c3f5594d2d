// The keyboard settings page (the dock): edits the keyboard document (the capture's settings and
// the display profiles) and sends it whole to the application, shows the capture's status, and
// previews the chosen profile's board, whose keys can be tested by a click and, while the switch
// is on, shown on every open keyboard overlay. Without the link code in its address the page only
// follows the application's stream and never sends.
import { h } from '../shared/dom.js';
import { keyedRows, markUnusable, setAttrs, setText, settle, showValue } from '../shared/drawing.js';
import { applyKeys, createKeyState } from './kb-state.js';
import { BOARD_HEIGHT, boardKeys, keyLabel, keyPlace, shownKeys } from './kb-board.js';
import {
  ALIGNS,
  ANIM_NUMBERS,
  ANIM_TYPES,
  BEHAVIORS,
  DESIGNS,
  HOLDS,
  LAYOUTS,
  LOOK_NUMBERS,
  MAX_PROFILES,
  MODES,
  MOUSE_NUMBERS,
  MOUSE_POSITIONS,
  MOUSE_STYLES,
  RELEASES,
  cleanDocument,
  cleanProfile,
  defaultDocument,
  exportProfile,
  idFromName,
  importProfile,
  MAX_PROFILE_FILE,
  PROFILE_TOO_BIG,
  profileFileName,
} from './kb-doc.js';
import { FIRST_DELAY_MS, cleanStatus, dockSocketUrl, nextDelay, pageId, readFrame, throttle } from './kb-dock-link.js';

const body = document.body;
const id = pageId();
const socketUrl = dockSocketUrl(window.location);
const readOnly = socketUrl === null;
const PREVIEW_UNIT = 26;

let doc = null;
let selected = null;
let socket = null;
let delay = FIRST_DELAY_MS;
let boot = null;
let keyState = createKeyState();
const tests = new Set();
let simOn = false;
const previewKeys = new Map();

const CAPTURE_TEXT = {
  off: 'arrêtée',
  paused: 'en pause',
  waiting: 'en attente du jeu',
  on: 'active',
  unavailable: 'indisponible',
};
const LABELS = {
  keySize: 'Taille des touches',
  scale: 'Échelle (%)',
  gap: 'Espacement (%)',
  font: 'Texte (%)',
  opacity: 'Opacité (%)',
  brightness: 'Luminosité (%)',
  contrast: 'Contraste (%)',
  shadow: 'Ombre (%)',
  outline: 'Contour (%)',
  glow: 'Halo (%)',
  rotate: 'Rotation (°)',
  margin: 'Marge (px)',
  speed: 'Vitesse (%)',
  intensity: 'Intensité (%)',
  depth: 'Profondeur (%)',
  releaseMs: 'Relâchement (ms)',
  size: 'Taille (%)',
  x: 'Position x (px)',
  y: 'Position y (px)',
};

function profile() {
  return doc ? doc.profiles.find((p) => p.id === selected) || doc.profiles[0] : null;
}

// ---- sending -------------------------------------------------------------------------------

function sendOp(op) {
  if (readOnly || !socket || socket.readyState !== WebSocket.OPEN) return;
  socket.send(JSON.stringify(op));
}
const sendDoc = () => sendOp({ op: 'doc', from: id, doc });
const scheduleDoc = throttle(sendDoc);
function sendSim() {
  if (simOn) sendOp({ op: 'sim', d: [...tests].sort() });
}

// Cleans the document after an edit, writes again what depends on it (not the control being
// edited: what the user types stays as typed) and sends it.
function edited() {
  doc = cleanDocument(doc);
  if (!doc.profiles.some((p) => p.id === selected)) selected = doc.active;
  drawProfileList();
  drawPreview();
  scheduleDoc();
}

// ---- the form ------------------------------------------------------------------------------

const controls = [];

// A control bound to a member: `target()` gives the object holding it (the capture or the chosen
// profile), `path` the member's place in it.
function field(group, target, path, label, kind, options = {}) {
  let input;
  if (kind === 'check') {
    input = h('input', { type: 'checkbox' });
  } else if (kind === 'select') {
    input = h(
      'select',
      null,
      options.choices.map(([value, text]) => h('option', { value }, text)),
    );
  } else if (kind === 'lines') {
    input = h('textarea', { rows: '3', spellcheck: 'false' });
  } else if (kind === 'number') {
    input = h('input', { type: 'number', min: options.min, max: options.max, step: options.step });
  } else {
    input = h('input', {
      type: 'text',
      maxlength: options.max || 84,
      placeholder: options.placeholder || null,
      spellcheck: 'false',
    });
  }
  input.dataset.field = path.join('.');
  const read = () => {
    if (kind === 'check') return input.checked;
    if (kind === 'number') return input.value === '' ? undefined : Number(input.value);
    if (kind === 'lines') return input.value.split('\n');
    return input.value;
  };
  const holder = () => {
    let at = target();
    for (const key of path.slice(0, -1)) at = at ? at[key] : null;
    return at;
  };
  // A document drawn while the streamer types in a field (another page's) leaves its text as typed,
  // the caret where it was (the interface's one rule of what is being typed in), unless the
  // profile it edits is another one now.
  const typed = kind === 'text' || kind === 'number' || kind === 'lines';
  let shownFor = null;
  const show = () => {
    const at = holder();
    const value = at ? at[path[path.length - 1]] : undefined;
    const owner = target() ? target().id : null;
    const sameOwner = owner === shownFor;
    shownFor = owner;
    if (kind === 'check') input.checked = value === true;
    else {
      let text = value === undefined || value === null ? '' : String(value);
      if (kind === 'lines') text = Array.isArray(value) ? value.join('\n') : '';
      if (typed && sameOwner) showValue(input, text);
      else {
        input.value = text;
        settle(input);
      }
    }
    input.disabled = readOnly || !at;
  };
  input.addEventListener(kind === 'check' || kind === 'select' ? 'change' : 'input', () => {
    const at = holder();
    if (readOnly || !at) return;
    at[path[path.length - 1]] = read();
    edited();
  });
  if (typed) {
    // Enter or leaving the field stores its whole text, which a document drawn while it was typed
    // in left out of the document; when the document holds it already, nothing is sent.
    input.addEventListener('change', () => {
      const at = holder();
      if (readOnly || !at) return;
      const before = JSON.stringify(doc);
      at[path[path.length - 1]] = read();
      doc = cleanDocument(doc);
      if (JSON.stringify(doc) !== before) edited();
    });
  }
  controls.push(show);
  group.append(h('label', { class: `field field-${kind}` }, h('span', null, label), input));
}

const choices = (list, texts = {}) => list.map((v) => [v, texts[v] || v]);
const capture = () => (doc ? doc.capture : null);
const chosen = () => profile();

function group(title) {
  const box = h('fieldset', { class: 'group' }, h('legend', null, title));
  form.append(box);
  return box;
}

const statusLine = h('p', { class: 'status', id: 'status' });
const banner = h(
  'p',
  { class: 'banner' },
  readOnly ? 'Lecture seule : ouvre cette page avec son lien pour modifier les réglages.' : '',
);
const profileSelect = h('select', { id: 'profil' });
const activeNote = h('span', { class: 'active-note' });
const message = h('p', { class: 'message', role: 'status' });
const addButton = h('button', { type: 'button' }, 'Ajouter un profil');
const removeButton = h('button', { type: 'button' }, 'Supprimer ce profil');
const useButton = h('button', { type: 'button' }, 'Utiliser ce profil');
const exportButton = h('button', { type: 'button', id: 'export' }, 'Exporter ce profil');
const importButton = h('button', { type: 'button', id: 'import' }, 'Importer un profil…');
const importFile = h('input', {
  type: 'file',
  accept: '.json,application/json',
  class: 'import-file',
  id: 'import-file',
});
const simSwitch = h('input', { type: 'checkbox', id: 'sim' });
const preview = h('div', { class: 'preview', id: 'preview' });
const mousePreview = h('div', { class: 'preview-mouse' });
const form = h('form', { class: 'settings' });

function buildForm() {
  const cap = group('Capture');
  field(cap, capture, ['enabled'], 'Capture active', 'check');
  field(cap, capture, ['paused'], 'En pause', 'check');
  field(cap, capture, ['autoProfile'], 'Profil choisi selon le jeu', 'check');
  field(cap, capture, ['apps'], 'Programmes autorisés (un par ligne)', 'lines');

  const list = group('Profils');
  list.append(
    h('div', { class: 'row' }, profileSelect, activeNote),
    h('div', { class: 'row' }, addButton, removeButton, useButton),
    h('div', { class: 'row' }, exportButton, importButton, importFile),
    message,
  );

  const main = group('Profil');
  field(main, chosen, ['name'], 'Nom', 'text', { max: 40 });
  field(main, chosen, ['game'], 'Jeu', 'text', { max: 40 });
  field(main, chosen, ['exe'], 'Programme du jeu', 'text', { placeholder: 'jeu.exe' });
  field(main, chosen, ['layout'], 'Disposition', 'select', {
    choices: choices(LAYOUTS, { azerty: 'AZERTY', qwerty: 'QWERTY', 'qwerty-uk': 'QWERTY (R.-U.)' }),
  });
  field(main, chosen, ['mode'], 'Mode', 'select', {
    choices: choices(MODES, { compact: 'Compact', etendu: 'Étendu', perso: 'Personnalisé', smart: 'Intelligent' }),
  });
  field(main, chosen, ['percent'], 'Part du clavier (%)', 'number', { min: 10, max: 100, step: 5 });
  field(main, chosen, ['anchor'], 'Centre', 'select', {
    choices: boardKeys().map((k) => [k, `${keyLabel(k, 'azerty')} (${k})`]),
  });
  field(main, chosen, ['dx'], 'Décalage x', 'number', { min: -22.5, max: 22.5, step: 0.25 });
  field(main, chosen, ['dy'], 'Décalage y', 'number', { min: -6.25, max: 6.25, step: 0.25 });
  field(main, chosen, ['smart', 'behavior'], 'Comportement intelligent', 'select', { choices: choices(BEHAVIORS) });
  field(main, chosen, ['smart', 'returnMs'], 'Retour (ms)', 'number', { min: 500, max: 30000, step: 100 });
  field(main, chosen, ['design'], 'Design', 'select', { choices: choices(DESIGNS) });

  const look = group('Apparence');
  for (const [name, min, max, step] of LOOK_NUMBERS)
    field(look, chosen, ['look', name], LABELS[name], 'number', { min, max, step });
  field(look, chosen, ['look', 'rest'], 'Couleur au repos', 'text', { max: 7, placeholder: '#rrggbb' });
  field(look, chosen, ['look', 'press'], 'Couleur appuyée', 'text', { max: 7, placeholder: '#rrggbb' });
  field(look, chosen, ['look', 'ink'], 'Couleur du texte', 'text', { max: 7, placeholder: '#rrggbb' });
  field(look, chosen, ['look', 'align'], 'Alignement', 'select', {
    choices: choices(ALIGNS, { start: 'Début', center: 'Centre', end: 'Fin' }),
  });
  field(look, chosen, ['look', 'mobile'], 'Format mobile', 'check');
  field(look, chosen, ['look', 'perf'], 'Mode économe', 'check');

  const anim = group('Animations');
  field(anim, chosen, ['anim', 'enabled'], 'Animations', 'check');
  field(anim, chosen, ['anim', 'type'], 'Type', 'select', { choices: choices(ANIM_TYPES) });
  for (const [name, min, max, step] of ANIM_NUMBERS) {
    field(anim, chosen, ['anim', name], name === 'brightness' ? 'Éclat (%)' : LABELS[name], 'number', {
      min,
      max,
      step,
    });
  }
  field(anim, chosen, ['anim', 'hold'], 'Maintien', 'select', { choices: choices(HOLDS) });
  field(anim, chosen, ['anim', 'release'], 'Relâche', 'select', { choices: choices(RELEASES) });
  field(anim, chosen, ['anim', 'combo'], 'Combos', 'check');
  field(anim, chosen, ['anim', 'secondary'], 'Effets secondaires', 'check');

  const mouse = group('Souris');
  field(mouse, chosen, ['mouse', 'show'], 'Afficher la souris', 'check');
  field(mouse, chosen, ['mouse', 'style'], 'Style', 'select', { choices: choices(MOUSE_STYLES) });
  field(mouse, chosen, ['mouse', 'position'], 'Position', 'select', { choices: choices(MOUSE_POSITIONS) });
  for (const [name, min, max, step] of MOUSE_NUMBERS) {
    field(mouse, chosen, ['mouse', name], name === 'gap' ? 'Écart (px)' : LABELS[name], 'number', { min, max, step });
  }
  for (const [name, text] of [
    ['clicks', 'Clics'],
    ['wheel', 'Molette'],
    ['side', 'Boutons latéraux'],
    ['pressFx', "Effet d'appui"],
  ]) {
    field(mouse, chosen, ['mouse', name], text, 'check');
  }
}

// The profiles as the select's options, kept per profile.
const profileOptions = {
  key: (p) => p.id,
  build: (row) => h('option', { value: row.key }),
  update: (row, p) => setText(row.node, p.name),
};

function drawProfileList() {
  keyedRows(profileSelect, doc.profiles, profileOptions);
  showValue(profileSelect, selected);
  const active = doc.profiles.find((p) => p.id === doc.active);
  setText(activeNote, active ? `Profil utilisé : ${active.name}` : '');
  profileSelect.disabled = false;
  // A button its own press leaves unable to act (« Supprimer ce profil » down to one profile,
  // « Utiliser ce profil » once used) keeps the keyboard, marked unusable; its press does nothing.
  for (const [button, off] of [
    [addButton, doc.profiles.length >= MAX_PROFILES],
    [removeButton, doc.profiles.length <= 1],
    [useButton, doc.active === selected],
  ]) {
    button.disabled = readOnly;
    markUnusable(button, off);
  }
  importButton.disabled = readOnly;
  importFile.disabled = readOnly;
}

// Shows the whole document: every control from its member.
function showDocument() {
  if (!doc.profiles.some((p) => p.id === selected)) selected = doc.active;
  drawProfileList();
  for (const show of controls) show();
  drawPreview();
  body.dataset.profile = selected;
}

profileSelect.addEventListener('change', () => {
  selected = profileSelect.value;
  showDocument();
});
addButton.addEventListener('click', () => {
  if (readOnly || !doc) return;
  if (doc.profiles.length >= MAX_PROFILES) {
    setText(message, "40 profils au plus : supprime-en un d'abord.");
    return;
  }
  const name = 'Nouveau profil';
  const added = cleanProfile({ id: idFromName(name, doc.profiles), name });
  doc.profiles.push(added);
  selected = added.id;
  setText(message, '');
  edited();
  showDocument();
});
removeButton.addEventListener('click', () => {
  if (readOnly || !doc || doc.profiles.length <= 1) return;
  doc.profiles = doc.profiles.filter((p) => p.id !== selected);
  selected = null;
  edited();
  showDocument();
});
useButton.addEventListener('click', () => {
  if (readOnly || !doc || doc.active === selected) return;
  doc.active = selected;
  edited();
});

// A profile's file: offered as a download and copied to the clipboard (a dock of the broadcasting
// software may take neither downloads nor the clipboard: the message says what was done).
exportButton.addEventListener('click', async () => {
  const p = profile();
  if (!p) return;
  const text = exportProfile(p);
  const name = profileFileName(p);
  const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
  const link = h('a', { href: url, download: name });
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
  let copied = false;
  try {
    if (navigator.clipboard) {
      await navigator.clipboard.writeText(text);
      copied = true;
    }
  } catch {
    copied = false;
  }
  setText(
    message,
    copied ? `Profil exporté dans « ${name} » et copié dans le presse-papiers.` : `Profil exporté dans « ${name} ».`,
  );
});
importButton.addEventListener('click', () => {
  if (!readOnly) importFile.click();
});
importFile.addEventListener('change', async () => {
  const file = importFile.files && importFile.files[0];
  importFile.value = '';
  if (readOnly || !doc || !file) return;
  // A file far larger than a profile is not read at all (its text has at most 4 bytes a character).
  if (file.size > 4 * MAX_PROFILE_FILE) {
    setText(message, PROFILE_TOO_BIG);
    return;
  }
  const result = importProfile(doc, await file.text());
  if (result.error) {
    setText(message, result.error);
    return;
  }
  doc = result.doc;
  selected = result.id;
  edited();
  showDocument();
  const added = profile();
  setText(message, `Profil importé : ${added ? added.name : result.id}.`);
});

// ---- the preview ---------------------------------------------------------------------------

// A key of the preview, kept per key code: a click tests it. `placed` keys stand where the board
// has them; the mouse's go one after the other.
const previewRows = (placed) => ({
  key: (k) => k.code,
  build: (row) => {
    const key = h('button', { type: 'button', class: 'pkey', title: row.key });
    key.dataset.code = row.key;
    key.addEventListener('click', () => toggleTest(row.key));
    return key;
  },
  update: (row, k) => {
    setText(row.node, k.label);
    if (!placed) return;
    row.node.style.left = `${k.left}px`;
    row.node.style.top = `${k.top}px`;
    row.node.style.width = `${k.width}px`;
    row.node.style.height = `${k.height}px`;
  },
});
const boardRows = previewRows(true);
const mouseRows = previewRows(false);

function drawPreview() {
  const p = profile();
  const { keys, mouse } = p ? shownKeys(p) : { keys: [], mouse: [] };
  let left = Infinity;
  let top = Infinity;
  let right = 0;
  for (const code of keys) {
    const place = keyPlace(code);
    left = Math.min(left, place.x);
    top = Math.min(top, place.y);
    right = Math.max(right, place.x + place.w);
  }
  const label = (code) => keyLabel(code, p.layout);
  const board = keys.map((code) => {
    const place = keyPlace(code);
    return {
      code,
      label: label(code),
      left: (place.x - left) * PREVIEW_UNIT,
      top: (place.y - top) * PREVIEW_UNIT,
      width: place.w * PREVIEW_UNIT - 2,
      height: place.h * PREVIEW_UNIT - 2,
    };
  });
  previewKeys.clear();
  for (const key of keyedRows(preview, board, boardRows)) previewKeys.set(key.dataset.code, key);
  for (const key of keyedRows(
    mousePreview,
    mouse.map((code) => ({ code, label: label(code) })),
    mouseRows,
  ))
    previewKeys.set(key.dataset.code, key);
  if (!p) return;
  preview.style.width = keys.length ? `${(right - left) * PREVIEW_UNIT}px` : '0px';
  preview.style.height = `${BOARD_HEIGHT * PREVIEW_UNIT}px`;
  setAttrs(preview, { class: `preview design-${p.design}` });
  refreshPreview();
}

function refreshPreview() {
  for (const [code, key] of previewKeys) {
    key.classList.toggle('pressed', keyState.held.has(code));
    key.classList.toggle('test', tests.has(code));
  }
  body.dataset.tests = [...tests].sort().join(' ');
}

function toggleTest(code) {
  if (tests.has(code)) tests.delete(code);
  else tests.add(code);
  refreshPreview();
  sendSim();
}

simSwitch.addEventListener('change', () => {
  if (readOnly) return;
  if (simSwitch.checked) {
    simOn = true;
    sendSim();
  } else {
    sendSim();
    sendOp({ op: 'sim', d: [] });
    simOn = false;
  }
});

// ---- the channel ---------------------------------------------------------------------------

function showStatus(data) {
  const s = cleanStatus(data);
  const parts = [`Capture : ${CAPTURE_TEXT[s.capture]}`];
  if (s.fg) parts.push(`programme : ${s.fg}`);
  if (s.profile) parts.push(`profil : ${s.profile}`);
  if (s.error) parts.push(`erreur : ${s.error}`);
  setText(statusLine, parts.join(' · '));
  body.dataset.capture = s.capture;
}

function onItem(event, text) {
  if (event !== 'doc' && event !== 'status' && event !== 'keys') return;
  let data;
  try {
    data = JSON.parse(text);
  } catch {
    return;
  }
  if (!data || typeof data !== 'object') return;
  if (event === 'doc') {
    if ((data.doc === null || data.doc === undefined) && doc === null) {
      doc = defaultDocument();
      selected = doc.active;
      showDocument();
      // The application keeps the proposed profiles from now on.
      sendDoc();
    } else if (!(data.from === id && doc !== null)) {
      doc = cleanDocument(data.doc);
      showDocument();
    }
    if (typeof data.rev === 'number') body.dataset.rev = String(data.rev);
  } else if (event === 'status') {
    showStatus(data);
  } else {
    applyKeys(keyState, data);
    refreshPreview();
  }
}

async function checkBoot() {
  try {
    const answer = await (await fetch('/o/ping', { cache: 'no-store' })).json();
    if (!answer || typeof answer !== 'object') return;
    if (boot !== null && answer.boot !== boot) window.location.reload();
    boot = answer.boot;
  } catch {
    // The next opening asks again.
  }
}

function opened() {
  delay = FIRST_DELAY_MS;
  body.dataset.link = 'open';
  checkBoot();
}

// Nothing stays pressed on the preview while the application is away.
function lost(reopen) {
  keyState = createKeyState();
  tests.clear();
  refreshPreview();
  body.dataset.link = 'lost';
  setTimeout(reopen, delay);
  delay = nextDelay(delay);
}

function openSocket() {
  const ws = new WebSocket(socketUrl);
  socket = ws;
  ws.onopen = opened;
  ws.onmessage = (e) => {
    const frame = readFrame(e.data);
    if (frame) onItem(frame.event, frame.data);
  };
  ws.onclose = () => {
    if (socket === ws) socket = null;
    lost(openSocket);
  };
}

function openEvents() {
  const source = new EventSource('/o/kb/dock/events');
  for (const name of ['doc', 'status', 'keys']) source.addEventListener(name, (e) => onItem(name, e.data));
  source.onopen = opened;
  source.onerror = () => {
    if (source.readyState !== EventSource.CLOSED) return;
    source.close();
    lost(openEvents);
  };
}

buildForm();
body.classList.toggle('read-only', readOnly);
body.dataset.readonly = readOnly ? '1' : '0';
simSwitch.disabled = readOnly;
document
  .getElementById('dock')
  .append(
    h('header', null, h('h1', null, 'Clavier en direct'), statusLine, banner),
    h(
      'section',
      { class: 'board-box' },
      h('h2', null, 'Aperçu'),
      h('label', { class: 'switch' }, simSwitch, h('span', null, "Montrer les tests sur l'overlay")),
      h('div', { class: 'preview-row' }, preview, mousePreview),
    ),
    form,
  );
form.addEventListener('submit', (e) => e.preventDefault());
if (readOnly) openEvents();
else openSocket();
