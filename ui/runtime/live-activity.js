// The live's activity as pages list it: one line per event of the live that a streamer cares
// about (gifts, likes, follows, shares, subscriptions, chats) and per warning of the live, kept in
// a store for the window's life, so that a page shows what happened while it was not open.
import { frInt } from './dom.js';
import { createStore } from './store.js';
import { onZezaEvent, onZezaWarning } from './events.gen.js';

// The lines kept, newest first.
export const ACTIVITY_LIMIT = 30;

// [{at_ms, kind, icon, text}], newest first.
export const liveActivity = createStore([]);

// Puts a line {kind, icon, text} at the top, stamped with its arrival time.
export function addActivity(entry, now = Date.now()) {
  liveActivity.set([{ ...entry, at_ms: now }, ...liveActivity.get()].slice(0, ACTIVITY_LIMIT));
}

let started = false;

// Listens to the live's events and warnings once per window.
export function startLiveActivity() {
  if (started) return;
  started = true;
  onZezaEvent((e) => {
    const entry = describeLiveEvent(e);
    if (entry) addActivity(entry);
  });
  onZezaWarning((p) =>
    addActivity({ kind: 'warning', icon: 'fa-triangle-exclamation', text: String((p && p.message) || '') }),
  );
}

// One activity line {kind, icon, text} for a live event, or null for the kinds it skips.

export function describeLiveEvent(event) {
  if (!event || !event.kind) return null;
  const k = event.kind;
  const nick = (event.user && (event.user.nick || event.user.handle)) || 'Un spectateur';
  switch (k.type) {
    case 'gift': {
      const count = Number(k.count) || 1;
      const name = k.gift_name || `cadeau #${k.gift_id}`;
      const diamonds = (Number(k.diamonds) || 0) * count;
      return {
        kind: 'gift',
        icon: 'fa-gift',
        text: `${nick} a envoyé ${frInt(count)} × ${name} (${frInt(diamonds)} diamant${diamonds > 1 ? 's' : ''})`,
      };
    }
    case 'like':
      return { kind: 'like', icon: 'fa-heart', text: `${nick} a aimé le live (${frInt(Number(k.count) || 0)} j'aime)` };
    case 'follow':
      return { kind: 'follow', icon: 'fa-user-plus', text: `${nick} te suit` };
    case 'share':
      return { kind: 'share', icon: 'fa-share', text: `${nick} a partagé le live` };
    case 'subscribe':
      return {
        kind: 'subscribe',
        icon: 'fa-star',
        text: `${nick} s'est abonné (${frInt(Number(k.months) || 0)} mois)`,
      };
    case 'chat':
      return { kind: 'chat', icon: 'fa-comment', text: `${nick} : ${k.text || ''}` };
    default:
      return null;
  }
}
