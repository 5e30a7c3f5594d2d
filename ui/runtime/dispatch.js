// The answer of a test dispatch ({ok, status, message}) as a toast. Each page gives its own words
// for the statuses (a queued action reads "En cours" on the game pages, "En file" in the scene
// editor); the levels are the same everywhere.
import { toast } from './toast.js';

const LEVELS = new Map([
  ['applied', 'success'],
  ['queued', 'info'],
  ['rejected', 'error'],
  ['unsupported', 'error'],
  ['not_ready', 'warning'],
]);

export const GAME_PAGE_WORDS = Object.freeze({
  applied: 'Appliqué',
  queued: 'En cours',
  rejected: 'Rejeté',
  unsupported: 'Non supporté',
  not_ready: 'Pas prêt',
});

// Where a queued action is only waiting its turn (the scene editor, a game's last dispatch).
export const QUEUE_WORDS = Object.freeze({ ...GAME_PAGE_WORDS, queued: 'En file' });

// The word of a dispatch status in `words`; another status is shown unchanged.
export function statusWord(status, words) {
  const s = typeof status === 'string' ? status : '';
  return Object.prototype.hasOwnProperty.call(words, s) ? words[s] : s;
}

// "{name} : {word}" followed by " — {message}" when there is one; the message is shown as text.
export function dispatchText(name, ack, words) {
  const a = ack && typeof ack === 'object' ? ack : {};
  const status = typeof a.status === 'string' ? a.status : '';
  const word = statusWord(status, words);
  const message = typeof a.message === 'string' && a.message ? ` — ${a.message}` : '';
  const level = LEVELS.get(status) || (a.ok === true ? 'success' : 'error');
  return { text: `${name} : ${word}${message}`, level };
}

export function dispatchToast(name, ack, words = GAME_PAGE_WORDS) {
  const { text, level } = dispatchText(name, ack, words);
  return toast(text, level);
}
