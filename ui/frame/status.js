// The texts of the live status pill.
const TEXTS = {
  idle: 'Déconnecté',
  connecting: 'Connexion…',
  connected: 'En live',
  reconnecting: 'Reconnexion…',
};

// {state, text, detail} of a live status record; an unknown state reads as idle.
export function statusTexts(status) {
  const state = status && status.state;
  if (state === 'waiting') {
    const ended = !!status.ended;
    const user = status.username || '';
    return {
      state,
      text: ended ? 'Zeza terminé' : 'En attente du live',
      detail: (ended ? `Zeza terminé, en attente du prochain live de @${user}…` : `En attente du live de @${user}…`) + ' (vérifié chaque minute)',
    };
  }
  if (state === 'reconnecting') return { state, text: TEXTS.reconnecting, detail: status.error || '' };
  if (state in TEXTS) return { state, text: TEXTS[state], detail: '' };
  return { state: 'idle', text: TEXTS.idle, detail: '' };
}
