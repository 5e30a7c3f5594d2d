// The overlay server's state as its status says it, and the words pages say of it: pure, for the
// pages' rules and their tests outside a page.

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
