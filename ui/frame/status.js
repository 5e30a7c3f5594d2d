// The texts of the live status: the pill, its tooltip, and the visible note of a failed connection.
import { clockTime, el } from '../runtime/dom.js';

const TEXTS = {
  idle: 'Déconnecté',
  connecting: 'Connexion…',
  connected: 'En live',
  reconnecting: 'Reconnexion…',
};

// A connection that failed before any live of the account was connected is no reconnection.
const FAILED_TEXT = 'Connexion impossible';

// The streamer's words for a way to TikTok that failed, by the kind the back end reports.
export const NETWORK_FAILURE_TEXTS = {
  offline: 'Pas de connexion à internet : TikTok est injoignable.',
  unreachable: 'TikTok est injoignable depuis ce PC (connexion refusée ou réseau coupé).',
  timeout: 'TikTok ne répond pas (délai dépassé).',
  tls: 'Connexion sécurisée à TikTok impossible : un antivirus ou un proxy bloque peut-être la connexion.',
};

function sentence(text) {
  const t = String(text || '').trim();
  if (!t) return '';
  const first = t.charAt(0).toLocaleUpperCase('fr-FR') + t.slice(1);
  return /[.!?…]$/.test(first) ? first : `${first}.`;
}

// Why the last attempt failed, in French: the network failure's words, else the back end's
// sentence, else nothing.
export function failureText(status) {
  if (!status) return '';
  const network = NETWORK_FAILURE_TEXTS[status.failure];
  if (network) return network;
  return status.error ? String(status.error) : '';
}

// "Nouvel essai à HH:MM:SS." for the instant of the next try (Unix ms), or empty without one.
export function nextTryText(atMs) {
  return typeof atMs === 'number' && atMs > 0 ? `Nouvel essai à ${clockTime(new Date(atMs))}.` : '';
}

// {state, text, detail} of a live status record; an unknown state reads as idle. `detail` is the
// pill's tooltip. A simulated live keeps the idle state (no connection: the button still connects)
// and says that it runs, with `simulating` set.
export function statusTexts(status) {
  const state = status && status.state;
  if (state === 'idle' && status.simulating === true) {
    return {
      state,
      simulating: true,
      text: 'Simulation en cours',
      detail: 'Une simulation de live envoie ses cadeaux aux règles et aux overlays (sans connexion à TikTok).',
    };
  }
  if (state === 'waiting') {
    const ended = !!status.ended;
    const user = status.username || '';
    return {
      state,
      text: ended ? 'Zeza terminé' : 'En attente du live',
      detail:
        (ended ? `Zeza terminé, en attente du prochain live de @${user}…` : `En attente du live de @${user}…`) +
        ' (vérifié chaque minute)',
    };
  }
  if (state === 'reconnecting') {
    return {
      state,
      text: status.connected_before === true ? TEXTS.reconnecting : FAILED_TEXT,
      detail: failureText(status),
    };
  }
  if (state in TEXTS) return { state, text: TEXTS[state], detail: '' };
  return { state: 'idle', text: TEXTS.idle, detail: '' };
}

function reasonText(failed) {
  return sentence(failureText(failed)) || (failed.connected_before === true ? 'Le live a été coupé.' : '');
}

// The sentence the pages show while a connection fails: why, and when the next try comes
// (`retry_at_ms`, stamped when the status arrived), or that it runs (a new attempt keeps the
// failure before it as `last_failure`); empty in every other state.
export function statusNote(status) {
  if (!status) return '';
  if (status.state === 'reconnecting')
    return [reasonText(status), nextTryText(status.retry_at_ms)].filter(Boolean).join(' ');
  if (status.state === 'connecting' && status.last_failure)
    return [reasonText(status.last_failure), 'Nouvel essai en cours…'].filter(Boolean).join(' ');
  return '';
}

// The pill's look of a status record: its state, and `simulating` beside idle.
export function pillLook(status) {
  const t = statusTexts(status);
  return t.simulating ? `${t.state} simulating` : t.state;
}

// The dot's move for a look: the attempts to connect (each `connecting`, and `reconnecting` until
// the next one) are one state for it, whose move is shown when they begin.
const moveOf = (look) => (look === 'reconnecting' ? 'connecting' : look);

// Gives `pill` a fresh dot when its look asks another move than the one it shows, and keeps its
// dot otherwise. The dot moves once when a state is shown and is still after that; a fresh element
// plays that move again for the new state, while a record of the same state (the next check of a
// waiting live) or a new attempt to connect leaves the dot as it is, its colour following the
// look. Without a GPU each move has the whole window composed again about 24 times: an offline
// program retrying for hours paid about two processor-seconds at every attempt.
export function freshDotAtChange(pill, look) {
  const dot = pill.querySelector(':scope > .dot');
  const kept = dot && moveOf(pill.dataset.look) === moveOf(look);
  pill.dataset.look = look;
  if (kept) return dot;
  const fresh = el('span', { class: 'dot' });
  if (dot) dot.replaceWith(fresh);
  else pill.prepend(fresh);
  return fresh;
}
