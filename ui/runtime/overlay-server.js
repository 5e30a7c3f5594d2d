// The overlay server's state as its status says it, for the pages and windows that show what it
// serves, and the page's copy of that status kept up to date.
import { getOverlayStatus, overlayCheckLinks } from './commands.gen.js';
import { onOverlayStatus } from './events.gen.js';

// 'unknown' before any status came (a page says nothing of the server then), 'serving', 'held'
// while another program holds its port (the server tries again and serves once it is free),
// 'stopped' for any other reason.
export function serverState(status) {
  if (!status || typeof status !== 'object') return 'unknown';
  if (!status.error) return 'serving';
  return status.port_held === true ? 'held' : 'stopped';
}

export const COMES_BACK = 'Il revient tout seul dès que le port se libère.';

// What a page says of a held port: the server's reason, and that it comes back by itself.
export function heldText(reason) {
  return `${String(reason ?? '').trim()} ${COMES_BACK}`.trim();
}

// The same in few words, for a small box: the port and that it comes back by itself.
export function heldShort(status) {
  const port = status && Number.isInteger(status.port) && status.port > 0 ? ` ${status.port}` : '';
  return `Port${port} occupé par un autre programme. ${COMES_BACK}`;
}

// Why a preview has no page, as the server's status says it: '' while it serves or before its
// state is known, the port held in the server's words, `stopped` otherwise.
export function unavailableText(status, stopped) {
  const state = serverState(status);
  if (state === 'held') return `Aperçu indisponible : ${heldText(status.error)}`;
  return state === 'stopped' ? stopped : '';
}

// Gives `take` the server's status at once (get_overlay_status), then the links check's (which
// chooses the links' host and can take seconds offline) and every pushed one. The status read at
// once is dropped when a later one came first; `failed` hears the check's failure. Returns the
// stop of the listening.
export function followOverlayStatus(take, failed = () => {}) {
  let alive = true;
  let newer = false;
  const stop = onOverlayStatus((s) => {
    if (!alive) return;
    newer = true;
    take(s);
  });
  getOverlayStatus().then(
    (s) => alive && !newer && take(s),
    () => {},
  );
  overlayCheckLinks().then(
    (s) => {
      if (!alive) return;
      newer = true;
      take(s);
    },
    (e) => alive && failed(e),
  );
  return () => {
    alive = false;
    stop();
  };
}
