// The sound of a gift or follow rule: choice through the sound picker, the trimmer of the part
// played, the volume and the preview on the PC. Sounds that leave the library are dropped from
// the rules that used them.
import { el, icon } from '../../runtime/dom.js';
import { place, setAttrs, setText, showValue } from '../../runtime/drawing.js';
import { NOT_BUILT } from '../../runtime/client.js';
import { errorToast, toast } from '../../runtime/toast.js';
import { settings } from '../../runtime/stores.js';
import { pickSound } from '../library/sound-picker.js';
import { player, probeDuration, soundEntry, soundLibrary, soundsLoaded, startSoundLibrary } from '../library/sounds.js';
import {
  correctedSound,
  keyedTime,
  newSound,
  parseTime,
  snap,
  storedEnd,
  timeText,
  trimBounds,
  trimMax,
} from './rules.js';
import { focusShown } from '../../runtime/focus.js';

// ----- files that left the library ------------------------------------------------------------------

// Files seen in a loaded library and gone since; subscribed when this module loads, before any
// editor, so that the editor's own reaction to a change finds them already counted.
const leftFiles = new Set();
let seenFiles = null;
soundLibrary.subscribe((list) => {
  if (!soundsLoaded()) return;
  const now = new Set((list || []).map((s) => s && s.file));
  if (seenFiles) for (const f of seenFiles) if (!now.has(f)) leftFiles.add(f);
  for (const f of now) leftFiles.delete(f);
  seenFiles = now;
});

// Strips the sounds whose file left the loaded library; true when a rule changed.
export function dropMissingSounds(rules) {
  if (!soundsLoaded()) return false;
  let changed = false;
  for (const rule of Array.isArray(rules) ? rules : []) {
    const file = rule && rule.sound && rule.sound.file;
    if (file && leftFiles.has(file) && !soundEntry(file)) {
      delete rule.sound;
      changed = true;
    }
  }
  return changed;
}

// ----- durations --------------------------------------------------------------------------------------------

// The probe's answers, one request per file for the whole interface.
const probed = new Map();

function knownDuration(file) {
  const entry = soundEntry(file);
  if (entry && typeof entry.duration_ms === 'number' && entry.duration_ms > 0) return entry.duration_ms;
  const p = probed.get(file);
  return p && p.done ? p.value : null;
}

function probe(file) {
  if (!probed.has(file)) {
    const record = { done: false, value: null };
    record.promise = probeDuration(file).then((v) => {
      record.done = true;
      record.value = typeof v === 'number' && v > 0 ? v : null;
      return record.value;
    });
    probed.set(file, record);
  }
  return probed.get(file).promise;
}

// ----- the control ---------------------------------------------------------------------------------------

const MISSING_TEXT = "Ce son n'est plus dans la bibliothèque : choisissez-en un autre ou retirez-le.";
const MUTED_TEXT =
  "Les sons du live sont coupés : ce son ne sera pas joué pendant le live. Réactive-les avec le haut-parleur en haut de l'app.";

// The sound control of one rule, made once and drawn again in place: the part shown with no sound
// (its "Choisir un son…"), and the sound's head, notice, trimmer and volume, each made once and
// written with the rule's sound as it is now. `usedSounds` (a map, or a function giving it when the
// picker opens) says which rules use which files.
export function soundControl({ rule, changed, alive = () => true, usedSounds = new Map() }) {
  startSoundLibrary();
  const element = el('div', { class: 'ra-sound' });
  const key = `rule:${Math.random().toString(36).slice(2)}`;
  let destroyed = false;
  let dragging = false;

  function save(next) {
    if (!alive() || destroyed) return;
    if (next) rule.sound = next;
    else delete rule.sound;
    changed();
    draw();
  }

  async function choose() {
    const previous = rule.sound || null;
    const used = typeof usedSounds === 'function' ? usedSounds() : usedSounds;
    const picked = await pickSound(previous ? previous.file : null, used);
    if (!picked || destroyed || !alive()) return;
    if (previous && picked.file === previous.file) return;
    const d =
      typeof picked.duration_ms === 'number' && picked.duration_ms > 0
        ? picked.duration_ms
        : knownDuration(picked.file);
    save(newSound(picked.file, d, previous));
    fetchDuration();
  }

  // Asks the probe when the library does not know the length, and corrects the stored sound.
  function fetchDuration() {
    const sound = rule.sound;
    if (!sound || knownDuration(sound.file) !== null || !soundEntry(sound.file)) return;
    probe(sound.file).then((d) => {
      if (destroyed || !alive() || !rule.sound || rule.sound.file !== sound.file) return;
      const fixed = correctedSound(rule.sound, d);
      if (fixed) save(fixed);
      else draw();
    });
  }

  // A button with an icon and a text, both written in place.
  function button(cls, name, text, title, onclick, disabled = false) {
    const glyph = icon(name);
    const label = el('span', null, text ? ` ${text}` : '');
    const b = el('button', { type: 'button', class: `btn btn-secondary btn-sm ${cls}`, title, disabled }, glyph, label);
    if (onclick) b.addEventListener('click', onclick);
    b.show = (ico, words) => {
      setAttrs(glyph, { class: `fa-solid ${ico}` });
      setText(label, ` ${words}`);
    };
    return b;
  }

  const chooseButton = button('ra-sound-choose', 'fa-music', 'Choisir un son…', null, choose);
  const none = el(
    'div',
    { class: 'ra-sound-none' },
    el('span', { class: 'ra-sound-muted' }, icon('fa-volume-xmark'), ' Aucun son.'),
    chooseButton,
  );

  // The parts shown with a sound, made the first time the rule has one (most rules have none).
  let parts = null;
  function makeParts() {
    // ----- the head: name, length or why it is missing, and its buttons
    const name = el('span', { class: 'ra-sound-name' });
    const missingLine = el('span', { class: 'ra-problem ra-sound-missing' }, MISSING_TEXT);
    const durationLine = el('span', { class: 'ra-sound-duration' });
    const listenButton = button(
      'ra-sound-listen',
      'fa-play',
      'Écouter',
      'Écouter la partie choisie sur ce PC, comme pendant le live',
      () => {
        if (player.playing === key) player.stop();
        else if (rule.sound) player.playSound(key, rule.sound, knownDuration(rule.sound.file)).catch(errorToast);
      },
    );
    const testButton = button('ra-sound-test', 'fa-tower-broadcast', 'Tester', NOT_BUILT, null, true);
    const changeButton = button('ra-sound-change', 'fa-arrows-rotate', 'Changer', 'Choisir un autre son', choose);
    const removeButton = el(
      'button',
      {
        type: 'button',
        class: 'btn-icon ra-sound-remove',
        title: 'Retirer le son de ce déclencheur',
        'aria-label': 'Retirer le son de ce déclencheur',
      },
      icon('fa-xmark'),
    );
    removeButton.addEventListener('click', () => save(null));
    const buttons = el('span', { class: 'ra-sound-buttons' });
    const title = el('span', { class: 'ra-sound-title' }, icon('fa-music'), ' Son');
    const head = el('div', { class: 'ra-sound-head' }, title, name);
    const notice = el('div', { class: 'ra-sound-notice' }, icon('fa-volume-xmark'), ' ', MUTED_TEXT);

    function showListen() {
      const playing = player.playing === key;
      listenButton.show(playing ? 'fa-stop' : 'fa-play', playing ? 'Arrêter' : 'Écouter');
    }

    // ----- the trimmer: the part played, by its handles, its bar or its typed times
    const trim = { duration: null, max: trimMax(null), b: { start: 0, end: 0 } };
    const range = el('div', { class: 'ra-trim-range' });
    const handle = (side) =>
      el('div', {
        class: `ra-trim-handle ra-trim-${side}`,
        role: 'slider',
        tabindex: '0',
        'aria-label': side === 'start' ? 'Début du son' : 'Fin du son',
        'aria-valuemin': '0',
      });
    const startHandle = handle('start');
    const endHandle = handle('end');
    const bar = el('div', { class: 'ra-trim-bar' }, range, startHandle, endHandle);
    const field = (cls, label) =>
      el('input', {
        type: 'text',
        class: `form-control ra-trim-field ${cls}`,
        'aria-label': label,
        spellcheck: 'false',
      });
    const startField = field('ra-trim-start-field', 'Début');
    const endField = field('ra-trim-end-field', 'Fin');
    const played = el('span', { class: 'ra-trim-played' });
    const scaleEnd = el('span');
    const trimmer = el(
      'div',
      { class: 'ra-trim' },
      bar,
      el('div', { class: 'ra-trim-scale' }, el('span', null, '0:00.0'), scaleEnd),
      el(
        'div',
        { class: 'ra-trim-fields' },
        el('label', null, 'Début ', startField),
        el('label', null, 'Fin ', endField),
        played,
      ),
    );

    function showTrim() {
      const { b, max } = trim;
      const pct = (ms) => `${(ms / max) * 100}%`;
      range.style.left = pct(b.start);
      range.style.width = pct(b.end - b.start);
      for (const [h, v, word] of [
        [startHandle, b.start, 'Début'],
        [endHandle, b.end, 'Fin'],
      ]) {
        h.style.left = pct(v);
        setAttrs(h, {
          'aria-valuemax': String(max),
          'aria-valuenow': String(v),
          'aria-valuetext': `${word} : ${timeText(v)}`,
          title: `${word} : ${timeText(v)}`,
        });
      }
      showValue(startField, timeText(b.start));
      showValue(endField, timeText(b.end));
      setText(played, `Joué : ${timeText(b.end - b.start)}`);
      setText(scaleEnd, timeText(max));
    }
    function move(side, value) {
      const { b, duration } = trim;
      trim.b =
        side === 'start' ? trimBounds(value, b.end, duration, 'end') : trimBounds(b.start, value, duration, 'start');
      showTrim();
    }
    function commit() {
      const s = rule.sound;
      if (!s) return;
      const { b, duration } = trim;
      const end = storedEnd(b.end, duration, s.end_ms);
      if (b.start === s.start_ms && end === (s.end_ms ?? null)) return;
      save({ ...s, start_ms: b.start, end_ms: end });
    }
    for (const [h, side] of [
      [startHandle, 'start'],
      [endHandle, 'end'],
    ]) {
      h.addEventListener('keydown', (e) => {
        const v = keyedTime(e.key, e.shiftKey, side === 'start' ? trim.b.start : trim.b.end, trim.max);
        if (v === null) return;
        e.preventDefault();
        move(side, v);
        commit();
      });
    }
    let grabbed = null;
    const at = (e) => {
      const r = bar.getBoundingClientRect();
      return snap(Math.min(trim.max, Math.max(0, ((e.clientX - r.left) / (r.width || 1)) * trim.max)));
    };
    bar.addEventListener('pointerdown', (e) => {
      const v = at(e);
      grabbed = Math.abs(v - trim.b.start) <= Math.abs(v - trim.b.end) ? 'start' : 'end';
      dragging = true;
      bar.setPointerCapture?.(e.pointerId);
      move(grabbed, v);
      e.preventDefault();
    });
    bar.addEventListener('pointermove', (e) => grabbed && move(grabbed, at(e)));
    const release = () => {
      if (!grabbed) return;
      grabbed = null;
      dragging = false;
      commit();
    };
    bar.addEventListener('pointerup', release);
    bar.addEventListener('pointercancel', release);
    for (const [f, side] of [
      [startField, 'start'],
      [endField, 'end'],
    ]) {
      f.addEventListener('keydown', (e) => {
        if (e.key === 'Enter') {
          e.preventDefault();
          f.blur();
        } else if (e.key === 'Escape') {
          e.preventDefault();
          e.stopPropagation();
          f.value = timeText(side === 'start' ? trim.b.start : trim.b.end);
          f.blur();
        }
      });
      f.addEventListener('change', () => {
        const v = parseTime(f.value);
        if (v === null) {
          toast('Écrivez un temps comme 1:05.4 (minutes:secondes).', 'error');
          f.value = timeText(side === 'start' ? trim.b.start : trim.b.end);
          return;
        }
        move(side, v);
        commit();
      });
    }

    // ----- the volume
    const slider = el('input', {
      type: 'range',
      min: '0',
      max: '100',
      step: '1',
      class: 'ra-volume',
      'aria-label': 'Volume du son',
    });
    const volumeText = el('span', { class: 'ra-volume-text' });
    slider.addEventListener('input', () => setText(volumeText, `${slider.value} %`));
    slider.addEventListener('change', () => {
      const v = Number(slider.value);
      if (rule.sound && v !== rule.sound.volume) save({ ...rule.sound, volume: v });
    });
    const volume = el('div', { class: 'ra-volume-line' }, icon('fa-volume-low'), slider, volumeText);
    return {
      title,
      name,
      missingLine,
      durationLine,
      listenButton,
      testButton,
      changeButton,
      removeButton,
      buttons,
      head,
      notice,
      trim,
      showTrim,
      trimmer,
      slider,
      volumeText,
      volume,
      showListen,
    };
  }

  // Written in place: the field, handle or button being used stays the same element (a trim field
  // being typed in keeps its half-typed time, its caret and its selection).
  function draw() {
    if (destroyed) return;
    const sound = rule.sound;
    element.classList.toggle('has-sound', !!sound);
    if (!sound) {
      place(element, none);
      return;
    }
    const p = parts || (parts = makeParts());
    const entry = soundEntry(sound.file);
    const missing = soundsLoaded() && !entry;
    const duration = knownDuration(sound.file);
    setText(p.name, entry ? String(entry.name ?? sound.file) : missing ? 'Son introuvable' : '…');
    setText(p.durationLine, duration !== null ? `Durée ${timeText(duration)}` : '');
    p.showListen();
    place(p.buttons, missing ? null : p.listenButton, missing ? null : p.testButton, p.changeButton, p.removeButton);
    place(p.head, p.title, p.name, missing ? p.missingLine : duration !== null ? p.durationLine : null, p.buttons);
    if (missing) {
      place(element, p.head);
      return;
    }
    p.trim.duration = duration;
    p.trim.max = trimMax(duration);
    p.trim.b = trimBounds(sound.start_ms, sound.end_ms, duration, 'end');
    p.showTrim();
    const level = typeof sound.volume === 'number' ? sound.volume : 80;
    showValue(p.slider, String(level));
    setText(p.volumeText, `${p.slider.value} %`);
    place(element, p.head, settings.get().sounds_muted ? p.notice : null, p.trimmer, p.volume);
  }

  const stops = [
    soundLibrary.subscribe(() => {
      if (!dragging) draw();
      fetchDuration();
    }),
    // Only the listen button changes: the button pressed or focused stays, with its new face.
    player.subscribe(() => parts && rule.sound && parts.showListen()),
    settings.subscribe(() => !dragging && draw()),
  ];

  return {
    element,
    refresh() {
      draw();
      fetchDuration();
    },
    // The keyboard to the control's main button (after it moved in its card).
    takeKeyboard() {
      const target = rule.sound && parts ? parts.changeButton : chooseButton;
      if (target.isConnected) focusShown(target);
    },
    destroy() {
      destroyed = true;
      for (const stop of stops) stop();
      if (player.playing === key) player.stop();
    },
  };
}
