// The sound field of the overlay settings forms: a library sound played on the PC for an overlay
// event, with its volume and a preview through the shared sound player.
import { el, icon } from '../../runtime/dom.js';
import { setAttrs, setText, showValue } from '../../runtime/drawing.js';
import { errorToast } from '../../runtime/toast.js';
import { pickSound } from '../library/sound-picker.js';
import { player, soundEntry, soundLibrary, soundsLoaded, startSoundLibrary } from '../library/sounds.js';
import { soundRecord } from './checks.js';
import { formGroup } from './controls.js';

export const SOUND_HINT = 'Joué sur ce PC, jamais dans OBS.';
const PREVIEW_PREFIX = 'ovf-sound:';

let nextField = 1;

// Stops a preview that one of the sound fields started (the instance editor does it on close).
export function stopFieldPreviews() {
  const key = player.playing;
  if (key && key.startsWith(PREVIEW_PREFIX)) player.stop();
}

// soundField(label, sound, hint) -> {el, get, dispose}.
export function soundField(label, initial, hint = SOUND_HINT) {
  startSoundLibrary();
  const key = `${PREVIEW_PREFIX}${nextField++}`;
  let sound = soundRecord(initial);
  const name = el('span', { class: 'ovf-sound-name' });
  const chooseText = el('span');
  const choose = el('button', { type: 'button', class: 'btn btn-secondary btn-sm' }, chooseText);
  const volume = el('input', {
    type: 'range',
    min: '0',
    max: '100',
    step: '1',
    class: 'ovf-sound-volume',
    'aria-label': `Volume du son « ${label} »`,
  });
  const volumeText = el('span', { class: 'ovf-sound-volume-text' });
  // The play button's icon and text are written in place: a press on them clicks even when a
  // preview ends before the release.
  const playIcon = icon('fa-play');
  const playText = el('span');
  const play = el('button', { type: 'button', class: 'btn btn-ghost btn-sm ovf-sound-play' }, playIcon, playText);
  const remove = el(
    'button',
    { type: 'button', class: 'btn btn-ghost btn-sm', title: 'Retirer le son', 'aria-label': 'Retirer le son' },
    icon('fa-xmark'),
  );
  const extras = el('span', { class: 'ovf-sound-extras' }, volume, volumeText, play, remove);
  const line = el('div', { class: 'ovf-sound' }, icon('fa-volume-high'), name, choose, extras);

  function paint() {
    const entry = sound ? soundEntry(sound.file) : null;
    setText(name, !sound ? 'Aucun son' : entry ? entry.name : soundsLoaded() ? 'Son introuvable' : '…');
    setText(chooseText, sound ? 'Changer…' : 'Choisir un son…');
    extras.hidden = !sound;
    if (sound) {
      showValue(volume, String(sound.volume));
      setText(volumeText, `${sound.volume} %`);
    }
    const playing = player.playing === key;
    setAttrs(playIcon, { class: `fa-solid ${playing ? 'fa-stop' : 'fa-play'}` });
    setText(playText, playing ? ' Arrêter' : ' Écouter sur ce PC');
  }

  function stopMine() {
    if (player.playing === key) player.stop();
  }

  const changed = () => line.dispatchEvent(new Event('change', { bubbles: true }));

  choose.addEventListener('click', async () => {
    const picked = await pickSound(sound ? sound.file : null, null, { over: true });
    if (!picked) return;
    stopMine();
    sound = { file: picked.file, start_ms: 0, end_ms: null, volume: sound ? sound.volume : 80 };
    paint();
    changed();
  });
  volume.addEventListener('input', () => {
    if (!sound) return;
    sound.volume = Number(volume.value);
    setText(volumeText, `${sound.volume} %`);
  });
  play.addEventListener('click', () => {
    if (!sound) return;
    if (player.playing === key) {
      player.stop();
      return;
    }
    const entry = soundEntry(sound.file);
    const duration = entry && typeof entry.duration_ms === 'number' ? entry.duration_ms : null;
    player.playSound(key, sound, duration).catch(errorToast);
  });
  remove.addEventListener('click', () => {
    stopMine();
    sound = null;
    paint();
    changed();
  });

  const stopLibrary = soundLibrary.subscribe(paint);
  const stopPlayer = player.subscribe(paint);
  paint();
  return {
    el: formGroup(label, line, hint),
    get() {
      if (!sound) return null;
      if (soundsLoaded() && !soundEntry(sound.file)) return null;
      return { ...sound };
    },
    dispose() {
      stopLibrary();
      stopPlayer();
      stopMine();
    },
  };
}
