// The sound library store, the sound preview player, the duration probe and the deletion flow:
// one of each for the whole page script, shared by every sound component.
import { el } from '../../runtime/dom.js';
import { onSoundPreviewEnded, onSoundsChanged } from '../../runtime/events.gen.js';
import { confirmPrompt } from '../../runtime/dialog.js';
import { toast, errorToast } from '../../runtime/toast.js';
import {
  soundsDataUrl,
  soundsDelete,
  soundsList,
  soundsPreview,
  soundsPreviewStop,
  soundsUsers,
  ttsPreviewVoice,
} from '../../runtime/commands.gen.js';
import { createLibrary } from './library-picker.js';
import { createRecentCache, previewLimit, useLineText } from './sound-rules.js';

// ----- the sound library store ----------------------------------------------------------------

// Started by the first sound component that needs it, once per page load.
export const sounds = createLibrary({
  list: soundsList,
  onChanged: onSoundsChanged,
  name: 'sounds_list',
  starting: () => onSoundPreviewEnded((id) => player.ended(id)),
});

export const soundLibrary = sounds.store;
export const soundsLoaded = sounds.loaded;
export const reloadSounds = sounds.reload;
export const startSoundLibrary = sounds.start;
// The record of `file` in `list` (the library by default), or null.
export const soundEntry = sounds.entry;

// ----- the sound preview player ---------------------------------------------------------------

const UNREADABLE = "Lecture impossible : ce son n'est pas lisible.";
const VOICE_LIMIT_MS = 30000;

function createPlayer() {
  const subscribers = new Set();
  const endedEarly = []; // the 8 latest preview ids that ended before they were current
  let generation = 0;
  let key = null;
  let place = null; // 'pc', 'window' or null
  let currentId = null;
  let timer = null;
  let audio = null;
  let release = null; // ends a pending wait for the window's sound

  function setKey(next) {
    key = next;
    for (const fn of Array.from(subscribers)) {
      try {
        fn(next);
      } catch (e) {
        console.warn('player:', e);
      }
    }
  }

  function finish() {
    generation++;
    place = null;
    currentId = null;
    clearTimeout(timer);
    timer = null;
    if (audio) {
      audio.onended = null;
      audio.onerror = null;
      audio.pause();
      audio.removeAttribute('src');
      audio.load();
    }
    if (release) {
      const r = release;
      release = null;
      r();
    }
    setKey(null);
  }

  function stop() {
    const wasPc = place === 'pc';
    finish();
    if (wasPc) soundsPreviewStop().catch((e) => console.warn('sounds_preview_stop:', e));
  }

  async function playOnPc(next, ask, limit) {
    finish();
    const gen = generation;
    place = 'pc';
    setKey(next);
    let id;
    try {
      id = await ask();
    } catch (e) {
      if (gen !== generation) return;
      finish();
      throw e;
    }
    if (gen !== generation) {
      // A newer play began meanwhile; unless it is itself on the PC, this one must not go on.
      if (place !== 'pc') soundsPreviewStop().catch((e) => console.warn('sounds_preview_stop:', e));
      return;
    }
    currentId = id;
    if (endedEarly.includes(id)) {
      finish();
      return;
    }
    timer = setTimeout(() => {
      if (gen === generation) finish();
    }, limit + 3000);
  }

  function element() {
    if (!audio) {
      audio = new Audio();
      audio.preload = 'auto';
      audio.volume = 0.8;
    }
    return audio;
  }

  // Waits until the sound's length is known; an unreadable sound fails.
  function metadata(a, gen) {
    return new Promise((resolve, reject) => {
      const known = () => Number.isFinite(a.duration) && a.duration > 0;
      if (known()) return resolve();
      const done = (fn) => {
        a.removeEventListener('loadedmetadata', check);
        a.removeEventListener('durationchange', check);
        a.removeEventListener('error', failed);
        if (release === quiet) release = null;
        fn();
      };
      const check = () => known() && done(resolve);
      const failed = () => done(() => reject(UNREADABLE));
      const quiet = () => done(resolve);
      a.addEventListener('loadedmetadata', check);
      a.addEventListener('durationchange', check);
      a.addEventListener('error', failed);
      if (gen === generation) release = quiet;
    });
  }

  async function playUrl(next, address) {
    stop();
    const gen = generation;
    place = 'window';
    setKey(next);
    try {
      const url = await address();
      if (gen !== generation) return;
      const a = element();
      a.src = url;
      await metadata(a, gen);
      if (gen !== generation) return;
      a.onended = () => gen === generation && finish();
      a.onerror = () => gen === generation && finish();
      await a.play();
    } catch (e) {
      if (gen !== generation) return;
      stop();
      throw e;
    }
  }

  return {
    get playing() {
      return key;
    },
    subscribe(fn) {
      subscribers.add(fn);
      return () => subscribers.delete(fn);
    },
    playSound(next, sound, durationMs) {
      const copy = { ...sound };
      return playOnPc(next, () => soundsPreview({ sound: copy }), previewLimit(copy, durationMs));
    },
    playVoice(next, voice) {
      return playOnPc(next, () => ttsPreviewVoice({ voice }), VOICE_LIMIT_MS);
    },
    playUrl,
    stop,
    // The back end reports that the PC preview `id` ended.
    ended(id) {
      if (place === 'pc' && currentId !== null && currentId === id) {
        finish();
        return;
      }
      endedEarly.push(id);
      while (endedEarly.length > 8) endedEarly.shift();
    },
  };
}

export const player = createPlayer();

// ----- the duration probe ---------------------------------------------------------------------

const addresses = createRecentCache(4);

async function soundAddress(file) {
  const cached = addresses.get(file);
  if (cached) return cached;
  const url = await soundsDataUrl({ file });
  addresses.set(file, url);
  return url;
}

export function forgetSoundAddress(file) {
  addresses.delete(file);
}

// The length of a library sound read in the window, in whole milliseconds, or null.
export async function probeDuration(file) {
  let url;
  try {
    url = await soundAddress(file);
  } catch {
    return null;
  }
  return new Promise((resolve) => {
    const a = new Audio();
    a.preload = 'metadata';
    const done = (value) => {
      a.removeAttribute('src');
      resolve(value);
    };
    a.addEventListener('loadedmetadata', () => {
      const ms = Math.round(a.duration * 1000);
      done(Number.isFinite(ms) && ms > 0 ? ms : null);
    });
    a.addEventListener('error', () => done(null));
    a.src = url;
  });
}

// ----- the deletion flow ----------------------------------------------------------------------

// Asks who uses the sound, confirms, deletes; true when the sound is gone. `over`: asked from an
// open dialog, whose step the confirmation is.
export async function deleteSound(sound, { over = false } = {}) {
  try {
    const users = await soundsUsers({ file: sound.file });
    const name = sound.name;
    const body =
      Array.isArray(users) && users.length
        ? [
            `« ${name} » est utilisé par :`,
            el(
              'ul',
              { class: 'snd-users' },
              users.map((u) => el('li', null, useLineText(u))),
            ),
            "Ces déclencheurs et alertes n'auront plus de son. Le fichier est supprimé de ce PC.",
          ]
        : `« ${name} » sera supprimé de ce PC. Cette action est définitive.`;
    if (!(await confirmPrompt('Supprimer le son', body, 'Supprimer', true, { over }))) return false;
    const answer = await soundsDelete({ file: sound.file, force: true });
    if (answer && answer.deleted === true) {
      forgetSoundAddress(sound.file);
      toast(`Son « ${name} » supprimé.`, 'success');
      return true;
    }
    toast("Le son n'a pas été supprimé.", 'warning');
    return false;
  } catch (e) {
    errorToast(e);
    return false;
  }
}
