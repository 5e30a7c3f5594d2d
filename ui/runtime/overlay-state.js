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

// `text` as a whole sentence: trimmed, with its final full stop ('' stays '').
export function sentence(text) {
  const said = String(text ?? '').trim();
  return !said || /[.!?…]$/.test(said) ? said : `${said}.`;
}

// What a page says of a held port: the server's reason, and that it comes back by itself.
export function heldText(reason) {
  return `${sentence(reason)} ${COMES_BACK}`.trim();
}

// The same in few words, for a small box: the port and that it comes back by itself.
export function heldShort(status) {
  const port = status && Number.isInteger(status.port) && status.port > 0 ? ` ${status.port}` : '';
  return `Port${port} occupé par un autre programme. ${COMES_BACK}`;
}

// What the streamer can do once the server stopped for good, by the cause its status names: the
// system forbids its port or the loopback address is missing (a new start on the same port
// changes nothing), or another failure (a new start brings it back).
const STOP_ADVICE = {
  port_refused:
    "Relancer sur ce port n'y change rien : lance Trovalen ZEZA avec un autre port (variable d'environnement TROVALEN_OVERLAY_PORT, par exemple 17911), puis recopie tes liens d'overlay.",
  address_missing:
    "Relancer n'y change rien tant que 127.0.0.1 manque : réactive l'interface réseau locale (loopback) du PC, puis relance Trovalen ZEZA.",
  failed: 'Relance Trovalen ZEZA pour le retrouver.',
};

// The cause of a stop for good that the status names ('port_refused', 'address_missing',
// 'failed'), '' for none.
export function stopCause(status) {
  const cause = status && typeof status === 'object' ? status.stop_cause : null;
  return typeof cause === 'string' && Object.hasOwn(STOP_ADVICE, cause) ? cause : '';
}

// What to do about a stop of that cause (a new start when none is named).
export function stopAdvice(cause) {
  return STOP_ADVICE[Object.hasOwn(STOP_ADVICE, cause) ? cause : 'failed'];
}

// The server's reason of a stop for good, then what to do about its cause.
export function stoppedText(reason, cause) {
  const why = String(reason ?? '')
    .trim()
    .replace(/[.\s]+$/, '');
  return why ? `${why}. ${stopAdvice(cause)}` : stopAdvice(cause);
}

// What a page says of the server that does not serve, in full: its own words (they name it and
// its address), then that it comes back by itself (its port held) or what to do about the cause
// of its stop; '' while it serves or before its state is known.
export function serverText(status) {
  const state = serverState(status);
  if (state === 'held') return heldText(status.error);
  if (state !== 'stopped') return '';
  return stopCause(status) ? stoppedText(status.error, status.stop_cause) : sentence(status.error);
}

// Why a preview has no page, as the server's status says it: '' while it serves or before its
// state is known, the port held in the server's words; stopped for good, the server's reason
// and what to do about its cause, or `stopped` when the status names no cause.
export function unavailableText(status, stopped) {
  const state = serverState(status);
  if (state === 'held') return `Aperçu indisponible : ${heldText(status.error)}`;
  if (state !== 'stopped') return '';
  return stopCause(status) ? `Aperçu indisponible : ${stoppedText(status.error, status.stop_cause)}` : stopped;
}

// The base of the links given to the broadcasting software, without its trailing "/": '' without
// a usable status, and while the links' host is not chosen yet (a link copied then dies when the
// check settles on another host).
export function linkBase(status) {
  if (!status || typeof status !== 'object' || status.error || status.link_pending === true) return '';
  return String(status.link_base_url || status.base_url || '').replace(/\/+$/, '');
}

// Whether the server serves but its links wait for their host.
export function linkPending(status) {
  return !!status && typeof status === 'object' && !status.error && status.link_pending === true;
}

// What a link field says meanwhile.
export const LINK_PENDING = "Lien en préparation : l'app choisit son adresse (quelques secondes)…";
