// The voice field (the chosen voice, its details, its sample and its state) and the voice picker
// (search, language, engine and gender filters, the voices grouped by engine).
import { el, icon, setChildren } from '../../runtime/dom.js';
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

function sampleButton(voiceId) {
  const playing = player.playing === `tts:${voiceId}`;
  return el(
    'button',
    {
      type: 'button',
      class: playing ? 'btn btn-ghost btn-sm tts-sample playing' : 'btn btn-ghost btn-sm tts-sample',
      title: playing ? 'Arrêter' : 'Écouter',
      'aria-label': playing ? 'Arrêter' : 'Écouter',
      'data-voice': voiceId,
      onclick: (e) => {
        e.stopPropagation();
        toggleSample(voiceId);
      },
    },
    icon(playing ? 'fa-stop' : 'fa-play'),
  );
}

function genderIcon(gender) {
  return gender === 'female' ? 'fa-person-dress' : gender === 'male' ? 'fa-person' : 'fa-microphone';
}

// A voice field: `value` is a voice id, or null for the default voice when `allowDefault`.
// `onPick(id)` receives a new choice once its terms are accepted.
export function createVoiceField({ title, allowDefault = false, defaultVoice = () => null, onPick }) {
  let value = null;
  const node = el('div', { class: 'tts-voice-field' });
  const stops = [];

  const openPicker = async () => {
    const chosen = await pickVoice({ title, allowDefault, current: value, defaultVoice: defaultVoice() });
    if (chosen === undefined || chosen === value) return;
    if (chosen !== null && !(await ensureTerms(chosen))) return;
    onPick(chosen);
  };

  function draw() {
    const list = voiceList.get();
    const failures = failedSamples.get();
    const shownId = value === null ? defaultVoice() : value;
    const voice = shownId ? voiceById(shownId, list) : null;
    let name;
    let details;
    if (value === null) {
      name = 'Voix par défaut';
      details = voice ? voice.name : shownId ? shownId.slice(shownId.indexOf(':') + 1) : '';
    } else if (voice) {
      name = voice.name;
      details = voiceDetails(voice, system());
    } else {
      name = value.slice(value.indexOf(':') + 1);
      const engine = engineOf(value);
      details = engine ? `${engineName(engine, system())} · voix introuvable` : 'Voix introuvable';
    }
    let ko = null;
    if (value !== null && !voice && list.length) ko = "Cette voix n'est plus dans la liste : choisissez-en une autre.";
    else if (shownId && failures[shownId]) ko = `Ne répond pas : ${failures[shownId]}`;
    else if (voice && !voice.available) {
      const w = unavailableWords(voice.engine, system(), offlineVoicesAbsent.get());
      ko = `${w.word} : ${w.reason}.`;
    }
    node.className = ko ? 'tts-voice-field ko' : 'tts-voice-field';
    if (ko) node.setAttribute('title', ko);
    else node.removeAttribute('title');
    const unavailable =
      voice && !voice.available ? unavailableWords(voice.engine, system(), offlineVoicesAbsent.get()).word : null;
    setChildren(
      node,
      el(
        'button',
        { type: 'button', class: 'tts-voice-button', title: 'Changer de voix', onclick: openPicker },
        icon('fa-microphone-lines'),
        el(
          'span',
          { class: 'tts-voice-text' },
          el('span', { class: 'tts-voice-name' }, name),
          el('span', { class: 'tts-voice-details' }, details),
        ),
      ),
      shownId ? sampleButton(shownId) : null,
      unavailable ? el('div', { class: 'tts-voice-off' }, icon('fa-circle-pause'), ' ', unavailable) : null,
    );
  }

  stops.push(voiceList.subscribe(draw), failedSamples.subscribe(draw), player.subscribe(draw));
  stops.push(
    registerMenuProvider(node, () => {
      const shownId = value === null ? defaultVoice() : value;
      const playing = shownId && player.playing === `tts:${shownId}`;
      return [
        { label: 'Changer de voix…', icon: 'fa-microphone-lines', onSelect: openPicker },
        shownId
          ? {
              label: playing ? 'Arrêter' : 'Écouter',
              icon: playing ? 'fa-stop' : 'fa-play',
              onSelect: () => toggleSample(shownId),
            }
          : null,
      ];
    }),
  );
  return {
    node,
    set(next) {
      value = next ?? null;
      draw();
    },
    redraw: draw,
    destroy: () => stops.splice(0).forEach((f) => f()),
  };
}

// The picker: resolves with the chosen voice id, null for the default voice, or undefined when
// closed without a choice.
export function pickVoice({ title, allowDefault, current, defaultVoice }) {
  const voices = voiceList.get();
  const languages = voiceLanguages(voices);
  if (filters.language === null) filters.language = languages.some((l) => l.code === 'fr') ? 'fr' : '';
  let selected = current === undefined ? null : current;
  let selectedDefault = allowDefault && current === null;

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
  const engineChips = el('div', { class: 'tts-chips tts-picker-engines' });
  const genderChips = el('div', { class: 'tts-chips tts-picker-genders' });
  const error = el('p', { class: 'tts-picker-error', role: 'alert' });
  const list = el('div', { class: 'tts-picker-list' });
  const engines = [...new Set(voices.map((v) => v.engine))];
  let closeDialog = null;

  const chip = (label, active, onclick) =>
    el(
      'button',
      {
        type: 'button',
        class: active ? 'tts-chip active' : 'tts-chip',
        'aria-pressed': active ? 'true' : 'false',
        onclick,
      },
      label,
    );

  function drawChips() {
    setChildren(
      engineChips,
      chip('Tous', !filters.engine, () => setFilter('engine', '')),
      engines.map((e) => chip(engineName(e, system()), filters.engine === e, () => setFilter('engine', e))),
    );
    setChildren(
      genderChips,
      chip('Toutes', !filters.gender, () => setFilter('gender', '')),
      chip('Femme', filters.gender === 'female', () => setFilter('gender', 'female')),
      chip('Homme', filters.gender === 'male', () => setFilter('gender', 'male')),
    );
  }

  function setFilter(key, v) {
    filters[key] = v;
    draw();
  }

  function choose(id, isDefault) {
    selected = id;
    selectedDefault = isDefault;
    error.textContent = '';
    draw();
  }

  function row(voice, { isDefault = false } = {}) {
    const chosen = isDefault ? selectedDefault : !selectedDefault && voice && selected === voice.id;
    const failures = failedSamples.get();
    const id = voice ? voice.id : defaultVoice;
    let badge = null;
    if (voice && failures[voice.id])
      badge = el('span', { class: 'badge badge-danger', title: failures[voice.id] }, 'Ne répond pas');
    else if (voice && !voice.available) {
      const w = unavailableWords(voice.engine, system(), offlineVoicesAbsent.get());
      badge = el('span', { class: 'badge badge-muted', title: `${w.word} : ${w.reason}.` }, w.word);
    }
    const details = voice ? [genderWord(voice.gender), voice.lang].filter(Boolean).join(' · ') : '';
    const node = el(
      'div',
      { class: chosen ? 'tts-picker-row chosen' : 'tts-picker-row', 'data-voice': isDefault ? '' : voice.id },
      el(
        'button',
        {
          type: 'button',
          class: 'tts-pick',
          'aria-pressed': chosen ? 'true' : 'false',
          onclick: () => choose(isDefault ? null : voice.id, isDefault),
        },
        icon(chosen ? 'fa-check' : isDefault ? 'fa-star' : genderIcon(voice.gender)),
      ),
      el(
        'div',
        { class: 'tts-picker-text' },
        el('span', { class: 'tts-picker-name' }, isDefault ? 'Voix par défaut' : voice.name, badge ? ' ' : null, badge),
        el(
          'span',
          { class: 'tts-picker-details' },
          isDefault ? (voiceById(defaultVoice, voices) || {}).name || '' : details,
        ),
      ),
      id ? sampleButton(id) : null,
    );
    node.addEventListener('dblclick', () => {
      choose(isDefault ? null : voice.id, isDefault);
      accept();
    });
    registerMenuProvider(node, () => {
      const playing = id && player.playing === `tts:${id}`;
      return [
        {
          label: 'Choisir cette voix',
          icon: 'fa-check',
          onSelect: () => choose(isDefault ? null : voice.id, isDefault),
        },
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

  function draw() {
    drawChips();
    filters.search = search.value;
    filters.language = language.value;
    const shown = voices.filter((v) => voiceMatches(v, filters, system()));
    count.textContent = `${shown.length} / ${voices.length}`;
    const failures = failedSamples.get();
    const groups = [];
    if (!voices.length) {
      groups.push(
        el(
          'div',
          { class: 'empty-state tts-picker-empty' },
          el('h4', null, "Aucune voix pour l'instant."),
          el('p', null, "La liste des voix n'a pas pu être lue. Réessayez avec « Actualiser les voix »."),
        ),
      );
    } else if (!shown.length) {
      groups.push(el('p', { class: 'tts-picker-none' }, 'Aucune voix ne correspond à ces filtres.'));
    }
    for (const engine of engines) {
      const all = voices.filter((v) => v.engine === engine);
      const inGroup = shown.filter((v) => v.engine === engine);
      if (!inGroup.length) continue;
      const filtered = inGroup.length !== all.length;
      const noneAvailable = !all.some((v) => v.available);
      const lastFailure = all
        .map((v) => failures[v.id])
        .filter(Boolean)
        .pop();
      groups.push(
        el(
          'div',
          { class: 'tts-picker-group', 'data-engine': engine },
          el(
            'div',
            { class: 'tts-picker-head' },
            el('strong', null, engineName(engine, system())),
            ' ',
            el(
              'span',
              { class: 'tts-picker-n' },
              filtered ? `${inGroup.length} / ${all.length} voix` : `${all.length} voix`,
            ),
            ENGINE_NOTES[engine] ? el('p', { class: 'hint' }, ENGINE_NOTES[engine]) : null,
            noneAvailable ? el('p', { class: 'hint tts-picker-off' }, noneAvailableText(engine)) : null,
            lastFailure ? el('p', { class: 'hint tts-picker-failure' }, `Dernier essai : ${lastFailure}`) : null,
          ),
          inGroup.map((v) => row(v)),
        ),
      );
    }
    setChildren(list, allowDefault ? row(null, { isDefault: true }) : null, groups);
  }

  function accept() {
    if (selectedDefault && allowDefault) {
      closeDialog('default');
      return true;
    }
    if (selected && voiceById(selected, voices)) {
      closeDialog('voice');
      return true;
    }
    error.textContent = 'Choisissez une voix dans la liste.';
    return false;
  }

  search.addEventListener('input', draw);
  language.addEventListener('change', draw);
  const stops = [failedSamples.subscribe(() => closeDialog && draw()), player.subscribe(() => closeDialog && draw())];
  return modal({
    title,
    large: true,
    body: [
      el('div', { class: 'tts-picker-toolbar' }, search, language, count),
      el('div', { class: 'tts-picker-filters' }, engineChips, genderChips),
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
    if (how === 'voice') return selected;
    return undefined;
  });
}
