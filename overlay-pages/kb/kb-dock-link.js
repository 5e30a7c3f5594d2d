// The settings page's side of its channel with the application, in pure parts: its id, where its
// stream is, how it reads a frame and a status, the pace of its sends and of its reconnections.

const LINK_PREFIX = /^\/k\/[0-9a-f]{40}\//;
export const CAPTURE_WORDS = ['off', 'paused', 'waiting', 'on', 'unavailable'];
export const SEND_GAP_MS = 60;
export const FIRST_DELAY_MS = 1000;
export const LAST_DELAY_MS = 5000;

// A random id of at most 10 base-36 characters: letters and digits only, so the application's
// filter of the sender's id keeps it whole.
export function pageId(random = Math.random) {
  return (Math.floor(random() * 36 ** 10).toString(36) || '0').slice(0, 10);
}

// The socket's address when the page's address carries the link code, else nothing: the page
// then follows the read-only stream and never sends.
export function dockSocketUrl(location) {
  const match = LINK_PREFIX.exec(location.pathname);
  if (!match) return null;
  const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
  return `${scheme}//${location.host}${match[0].slice(0, -1)}/o/kb/dock/ws`;
}

// One socket frame as {event, data}, or nothing when either is not a string.
export function readFrame(text) {
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (!value || typeof value !== 'object' || typeof value.event !== 'string' || typeof value.data !== 'string')
    return null;
  return { event: value.event, data: value.data };
}

function cut(value, length) {
  return typeof value === 'string' ? value.slice(0, length) : '';
}

// A "status" item as the page shows it.
export function cleanStatus(data) {
  const s = data && typeof data === 'object' ? data : {};
  return {
    capture: CAPTURE_WORDS.includes(s.capture) ? s.capture : 'off',
    fg: cut(s.fg, 100),
    error: cut(s.error, 200),
    allowed: s.allowed === true,
    profile: cut(s.profile, 40),
  };
}

// The delay before the next reconnection: half again, to the millisecond, at most 5 seconds.
export function nextDelay(delay) {
  return Math.min(LAST_DELAY_MS, Math.round(delay * 1.5));
}

// Calls `send` at most once every `gap` ms: the first call at once, then, when calls came in
// between, once more when the gap has passed (`send` reads the latest value itself). The timers
// are called as functions of their own (the browser's refuse another receiver).
const WINDOW_TIMERS = { setTimeout: (fn, ms) => setTimeout(fn, ms) };
export function throttle(send, gap = SEND_GAP_MS, timers = WINDOW_TIMERS) {
  let timer = null;
  let pending = false;
  const run = () => {
    if (timer !== null) {
      pending = true;
      return;
    }
    send();
    timer = timers.setTimeout(() => {
      timer = null;
      if (pending) {
        pending = false;
        run();
      }
    }, gap);
  };
  return run;
}
