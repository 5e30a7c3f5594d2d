// The voice field (the chosen voice, its details, its sample and its state) and the voice picker
// (search, language, engine and gender filters, the voices grouped by engine).
import { el, icon } from '../../runtime/dom.js';
import { keyedRows, place, setAttrs, setText } from '../../runtime/drawing.js';
import { modal } from '../../runtime/dialog.js';
import { player } from '../../components/library/sounds.js';
import { registerMenuProvider } from '../../runtime/menu.js';
import { settings } from '../../runtime/stores.js';
import { systemOf, systemWords } from '../../runtime/system.js';
import { failedSamples, offlineVoicesAbsent, voiceById, voiceList, ensureTerms, toggleSample } from './voices.js';
import {
  ENGINE_NOTES,
  engineName,
  engineOf,
  genderWord,
  isOffline,
  unavailableWords,
  voiceDetails,
  voiceLanguages,
  voiceMatches,
} from './tts-rules.js';

// The system whose local voices the list shows ("windows", "linux").
const system = () => systemOf(settings.get());

// The line under an engine's head when none of its voices can speak.
function noneAvailableText(engine) {
  if (isOffline(engine) && offlineVoicesAbsent.get()) {
    const w = unavailableWords(engine, system(), true);
    return `${w.word} : ${w.reason}.`;
  }
  if (isOffline(engine)) {
    return `Voix en cours de téléchargement (voir « Voix réalistes (hors ligne) ») : ${systemWords(system()).aLocalVoice} lit à leur place en attendant.`;
  }
  return `${unavailableWords(engine, system()).word} : ce moteur n'a pas répondu dernièrement.`;
}

// The picker's filters live while the interface runs.
const filters = { engine: '', gender: '', language: null, search: '' };

// A sample button, made once: `voiceOf()` names the voice it plays, read when it is clicked and at
// each draw (hidden while there is none), so that a sample ending or a voice changing writes its
// icon and labels without taking the button from under the pointer.
function sampleButton(voiceOf) {
  const glyph = icon('fa-play');
  const node = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-ghost btn-sm tts-sample',
      title: 'Écouter',
      'aria-label': 'Écouter',
      onclick: (e) => {
        e.stopPropagation();
        const id = voiceOf();
        if (id) toggleSample(id);
      },
    },
    glyph,
  );
  const draw = () => {
    const id = voiceOf();
    const playing = !!id && player.playing === `tts:${id}`;
    node.hidden = !id;
    setAttrs(node, {
      class: playing ? 'btn btn-ghost btn-sm tts-sample playing' : 'btn btn-ghost btn-sm tts-sample',
      title: playing ? 'Arrêter' : 'Écouter',
      'aria-label': playing ? 'Arrêter' : 'Écouter',
      'data-voice': id || null,
    });
    setAttrs(glyph, { class: `fa-solid ${playing ? 'fa-stop' : 'fa-play'}` });
  };
  return { node, draw };
}

function genderIcon(gender) {
  return gender === 'female' ? 'fa-person-dress' : gender === 'male' ? 'fa-person' : 'fa-microphone';
}

// A voice field: `value` is a voice id, or null for the default voice when `allowDefault`.
// `onPick(id)` receives a new choice once its terms are accepted. Made once: the voice list, the
// samples' failures and the player write into it in place.
export function createVoiceField({ title, allowDefault = false, defaultVoice = () => null, onPick }) {
  let value = null;
  const stops = [];
  const shownId = () => (value === null ? defaultVoice() : value);

  const openPicker = async () => {
    const chosen = await pickVoice({ title, allowDefault, current: value, defaultVoice: defaultVoice() });
    if (chosen === undefined || chosen === value) return;
    if (chosen !== null && !(await ensureTerms(chosen))) return;
    onPick(chosen);
  };

  const name = el('span', { class: 'tts-voice-name' });
  const details = el('span', { class: 'tts-voice-details' });
  const offText = el('span');
  // A voice that cannot speak says so in the place of its details: the voices are read after the
  // page is drawn, and a line of its own coming under the field would move what follows it.
  const off = el('span', { class: 'tts-voice-off' }, icon('fa-circle-pause'), ' ', offText);
  const text = el('span', { class: 'tts-voice-text' }, name, details);
  const button = el(
    'button',
    { type: 'button', class: 'tts-voice-button', title: 'Changer de voix', onclick: openPicker },
    icon('fa-microphone-lines'),
    text,
  );
  const sample = sampleButton(shownId);
  const node = el('div', { class: 'tts-voice-field' }, button, sample.node);

  function draw() {
    const list = voiceList.get();
    const failures = failedSamples.get();
    const id = shownId();
    const voice = id ? voiceById(id, list) : null;
    const texts = fieldTexts(value, id, voice);
    let ko = null;
    if (value !== null && !voice && list.length) ko = "Cette voix n'est plus dans la liste : choisissez-en une autre.";
    else if (id && failures[id]) ko = `Ne répond pas : ${failures[id]}`;
    else if (voice && !voice.available) {
      const w = unavailableWords(voice.engine, system(), offlineVoicesAbsent.get());
      ko = `${w.word} : ${w.reason}.`;
    }
    setAttrs(node, { class: ko ? 'tts-voice-field ko' : 'tts-voice-field', title: ko });
    setText(name, texts.name);
    setText(details, texts.details);
    sample.draw();
    const unavailable =
      voice && !voice.available ? unavailableWords(voice.engine, system(), offlineVoicesAbsent.get()).word : null;
    setText(offText, unavailable);
    place(text, name, unavailable ? off : details);
  }

  stops.push(voiceList.subscribe(draw), failedSamples.subscribe(draw), player.subscribe(draw));
  stops.push(
    registerMenuProvider(node, () => {
      const id = shownId();
      const playing = id && player.playing === `tts:${id}`;
      return [
        { label: 'Changer de voix…', icon: 'fa-microphone-lines', onSelect: openPicker },
        id
          ? {
              label: playing ? 'Arrêter' : 'Écouter',
              icon: playing ? 'fa-stop' : 'fa-play',
              onSelect: () => toggleSample(id),
            }
          : null,
      ];
    }),
  );
  draw();
  return {
    node,
    // The button that opens the picker (a row's menu opens it too), and the sample's.
    button,
    sample: sample.node,
    set(next) {
      value = next ?? null;
      draw();
    },
    draw,
    destroy: () => stops.splice(0).forEach((f) => f()),
  };
}

// The name and the details a voice field shows for its value (null: the default voice, `id`).
function fieldTexts(value, id, voice) {
  if (value === null) {
    return { name: 'Voix par défaut', details: voice ? voice.name : id ? id.slice(id.indexOf(':') + 1) : '' };
  }
  if (voice) return { name: voice.name, details: voiceDetails(voice, system()) };
  const engine = engineOf(value);
  return {
    name: value.slice(value.indexOf(':') + 1),
    details: engine ? `${engineName(engine, system())} · voix introuvable` : 'Voix introuvable',
  };
}

// A filter chip of the picker, made once; markChip shows whether its filter is the one in force.
function filterChip(label, pick) {
  return el('button', { type: 'button', class: 'tts-chip', 'aria-pressed': 'false', onclick: pick }, label);
}
function markChip(chip, on) {
  chip.classList.toggle('active', on);
  setAttrs(chip, { 'aria-pressed': on ? 'true' : 'false' });
}

// The picker: resolves with the chosen voice id, null for the default voice, or undefined when
// closed without a choice. Its parts are made once when it opens; a filter, a choice, a sample
// that starts or ends and a failure pushed write into them, each voice's row made once.
export function pickVoice({ title, allowDefault, current, defaultVoice }) {
  const voices = voiceList.get();
  const languages = voiceLanguages(voices);
  if (filters.language === null) filters.language = languages.some((l) => l.code === 'fr') ? 'fr' : '';
  const pick = { selected: current === undefined ? null : current, isDefault: allowDefault && current === null };

  const search = el('input', {
    type: 'search',
    class: 'form-control tts-picker-search',
    placeholder: 'Rechercher une voix…',
    value: filters.search,
  });
  const language = el(
    'select',
    { class: 'form-control tts-picker-language' },
    el('option', { value: '' }, 'Toutes les langues'),
    languages.map((l) => el('option', { value: l.code }, `${l.name} (${l.count})`)),
  );
  language.value = languages.some((l) => l.code === filters.language) ? filters.language : '';
  const count = el('span', { class: 'tts-picker-count' });
  const error = el('p', { class: 'tts-picker-error', role: 'alert' });
  const engines = [...new Set(voices.map((v) => v.engine))];
  let closeDialog = null;

  const setFilter = (key, v) => {
    filters[key] = v;
    draw();
  };
  const engineChips = [['', 'Tous'], ...engines.map((e) => [e, engineName(e, system())])].map(([v, label]) => ({
    v,
    node: filterChip(label, () => setFilter('engine', v)),
  }));
  const genderChips = [
    ['', 'Toutes'],
    ['female', 'Femme'],
    ['male', 'Homme'],
  ].map(([v, label]) => ({ v, node: filterChip(label, () => setFilter('gender', v)) }));

  const choose = (id, isDefault) => {
    pick.selected = id;
    pick.isDefault = isDefault;
    setText(error, '');
    draw();
  };
  const accept = () => {
    if (pick.isDefault && allowDefault) {
      closeDialog('default');
      return true;
    }
    if (pick.selected && voiceById(pick.selected, voices)) {
      closeDialog('voice');
      return true;
    }
    setText(error, 'Choisissez une voix dans la liste.');
    return false;
  };
  const rows = pickerRows({ voices, defaultVoice, pick, choose, accept });
  const defaultRow = allowDefault ? rows.defaultRow() : null;
  const list = el('div', { class: 'tts-picker-list' });
  const groups = el('div', { class: 'tts-picker-groups' });
  const empty = el(
    'div',
    { class: 'empty-state tts-picker-empty' },
    el('h4', null, "Aucune voix pour l'instant."),
    el('p', null, "La liste des voix n'a pas pu être lue. Réessayez avec « Actualiser les voix »."),
  );
  const none = el('p', { class: 'tts-picker-none' }, 'Aucune voix ne correspond à ces filtres.');

  function draw() {
    for (const c of engineChips) markChip(c.node, filters.engine === c.v);
    for (const c of genderChips) markChip(c.node, filters.gender === c.v);
    filters.search = search.value;
    filters.language = language.value;
    const shown = voices.filter((v) => voiceMatches(v, filters, system()));
    setText(count, `${shown.length} / ${voices.length}`);
    if (defaultRow) defaultRow.draw();
    const message = !voices.length ? empty : !shown.length ? none : null;
    place(list, defaultRow && defaultRow.node, message, groups);
    const failures = failedSamples.get();
    const drawn = engines
      .map((engine) => ({
        engine,
        all: voices.filter((v) => v.engine === engine),
        shown: shown.filter((v) => v.engine === engine),
      }))
      .filter((g) => g.shown.length);
    keyedRows(groups, drawn, {
      key: (g) => g.engine,
      build: buildGroup,
      update: (row, g) => {
        const filtered = g.shown.length !== g.all.length;
        setText(row.n, filtered ? `${g.shown.length} / ${g.all.length} voix` : `${g.all.length} voix`);
        const noneAvailable = !g.all.some((v) => v.available);
        row.off.hidden = !noneAvailable;
        setText(row.off, noneAvailable ? noneAvailableText(g.engine) : '');
        const lastFailure = g.all
          .map((v) => failures[v.id])
          .filter(Boolean)
          .pop();
        row.failure.hidden = !lastFailure;
        setText(row.failure, lastFailure ? `Dernier essai : ${lastFailure}` : '');
        keyedRows(row.rows, g.shown, { key: (v) => v.id, build: rows.voiceRow, update: rows.drawVoiceRow });
      },
    });
  }

  search.addEventListener('input', draw);
  language.addEventListener('change', draw);
  const stops = [failedSamples.subscribe(() => closeDialog && draw()), player.subscribe(() => closeDialog && draw())];
  return modal({
    title,
    large: true,
    body: [
      el('div', { class: 'tts-picker-toolbar' }, search, language, count),
      el(
        'div',
        { class: 'tts-picker-filters' },
        el(
          'div',
          { class: 'tts-chips tts-picker-engines' },
          engineChips.map((c) => c.node),
        ),
        el(
          'div',
          { class: 'tts-chips tts-picker-genders' },
          genderChips.map((c) => c.node),
        ),
      ),
      error,
      list,
      el(
        'p',
        { class: 'hint' },
        "▶ lit une phrase dans la langue de la voix, sur ce PC, avec la vitesse, la hauteur et le volume de l'onglet.",
      ),
    ],
    buttons: [
      { label: 'Annuler', value: 'cancel', class: 'btn-ghost' },
      { label: 'Choisir', value: 'choose', class: 'btn-primary', onClick: () => accept() && false },
    ],
    onOpen: (close) => {
      closeDialog = close;
      draw();
    },
  }).then((how) => {
    stops.forEach((f) => f());
    if (typeof player.playing === 'string' && player.playing.startsWith('tts:')) player.stop();
    if (how === 'default') return null;
    if (how === 'voice') return pick.selected;
    return undefined;
  });
}

// An engine's group of the picker, made once: its head (name, count, notes) and its rows.
function buildGroup(row) {
  const engine = row.item.engine;
  row.n = el('span', { class: 'tts-picker-n' });
  row.off = el('p', { class: 'hint tts-picker-off', hidden: true });
  row.failure = el('p', { class: 'hint tts-picker-failure', hidden: true });
  row.rows = el('div', { class: 'tts-picker-rows' });
  return el(
    'div',
    { class: 'tts-picker-group', 'data-engine': engine },
    el(
      'div',
      { class: 'tts-picker-head' },
      el('strong', null, engineName(engine, system())),
      ' ',
      row.n,
      ENGINE_NOTES[engine] ? el('p', { class: 'hint' }, ENGINE_NOTES[engine]) : null,
      row.off,
      row.failure,
    ),
    row.rows,
  );
}

// The picker's rows: the default voice's (made once) and each voice's (made once per voice, as
// keyedRows asks), each written from the choice in force (`pick`) at every draw.
function pickerRows({ voices, defaultVoice, pick, choose, accept }) {
  // A row's parts; `voiceOf()` is the voice it stands for, `isDefault` for the default voice's.
  function make(row, voiceOf, isDefault) {
    const chooseIt = () => choose(isDefault ? null : voiceOf(), isDefault);
    row.glyph = icon(isDefault ? 'fa-star' : 'fa-microphone');
    row.pick = el(
      'button',
      { type: 'button', class: 'tts-pick', 'aria-pressed': 'false', onclick: chooseIt },
      row.glyph,
    );
    row.name = document.createTextNode('');
    row.space = document.createTextNode(' ');
    row.badge = el('span');
    row.label = el('span', { class: 'tts-picker-name' }, row.name);
    row.details = el('span', { class: 'tts-picker-details' });
    row.sample = sampleButton(isDefault ? () => defaultVoice : voiceOf);
    const node = el(
      'div',
      { class: 'tts-picker-row', 'data-voice': isDefault ? '' : voiceOf() },
      row.pick,
      el('div', { class: 'tts-picker-text' }, row.label, row.details),
      row.sample.node,
    );
    node.addEventListener('dblclick', () => {
      chooseIt();
      accept();
    });
    registerMenuProvider(node, () => {
      const id = isDefault ? defaultVoice : voiceOf();
      const playing = id && player.playing === `tts:${id}`;
      return [
        { label: 'Choisir cette voix', icon: 'fa-check', onSelect: chooseIt },
        id
          ? {
              label: playing ? 'Arrêter' : 'Écouter',
              icon: playing ? 'fa-stop' : 'fa-play',
              onSelect: () => toggleSample(id),
            }
          : null,
      ];
    });
    return node;
  }

  // Writes a row: chosen or not, its name, its badge (a failure, an engine that cannot speak).
  function drawRow(row, voice, chosen, fallbackIcon, nameText, detailsText) {
    row.node.classList.toggle('chosen', chosen);
    setAttrs(row.pick, { 'aria-pressed': chosen ? 'true' : 'false' });
    setAttrs(row.glyph, { class: `fa-solid ${chosen ? 'fa-check' : fallbackIcon}` });
    if (row.name.data !== nameText) row.name.data = nameText;
    const failures = failedSamples.get();
    let badge = null;
    if (voice && failures[voice.id])
      badge = { class: 'badge badge-danger', title: failures[voice.id], text: 'Ne répond pas' };
    else if (voice && !voice.available) {
      const w = unavailableWords(voice.engine, system(), offlineVoicesAbsent.get());
      badge = { class: 'badge badge-muted', title: `${w.word} : ${w.reason}.`, text: w.word };
    }
    if (badge) {
      setAttrs(row.badge, { class: badge.class, title: badge.title });
      setText(row.badge, badge.text);
    }
    place(row.label, row.name, badge ? [row.space, row.badge] : null);
    setText(row.details, detailsText);
    row.sample.draw();
  }

  return {
    defaultRow() {
      const row = {};
      row.node = make(row, () => null, true);
      row.draw = () =>
        drawRow(
          row,
          null,
          pick.isDefault,
          'fa-star',
          'Voix par défaut',
          (voiceById(defaultVoice, voices) || {}).name || '',
        );
      return row;
    },
    voiceRow: (row) => make(row, () => row.item.id, false),
    drawVoiceRow: (row, voice) =>
      drawRow(
        row,
        voice,
        !pick.isDefault && pick.selected === voice.id,
        genderIcon(voice.gender),
        voice.name,
        [genderWord(voice.gender), voice.lang].filter(Boolean).join(' · '),
      ),
  };
}
