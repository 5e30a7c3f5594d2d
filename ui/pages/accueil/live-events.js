// One line of the home page's live activity for a live event, or null for the kinds it skips.
import { frInt } from '../../runtime/dom.js';

export function describeLiveEvent(event) {
  if (!event || !event.kind) return null;
  const k = event.kind;
  const nick = (event.user && (event.user.nick || event.user.handle)) || 'Un spectateur';
  switch (k.type) {
    case 'gift': {
      const count = Number(k.count) || 1;
      const name = k.gift_name || `cadeau #${k.gift_id}`;
      const diamonds = (Number(k.diamonds) || 0) * count;
      return { kind: 'gift', icon: 'fa-gift', text: `${nick} a envoyé ${frInt(count)} × ${name} (${frInt(diamonds)} diamant${diamonds > 1 ? 's' : ''})` };
    }
    case 'like':
      return { kind: 'like', icon: 'fa-heart', text: `${nick} a aimé le live (${frInt(Number(k.count) || 0)} j'aime)` };
    case 'follow':
      return { kind: 'follow', icon: 'fa-user-plus', text: `${nick} te suit` };
    case 'share':
      return { kind: 'share', icon: 'fa-share', text: `${nick} a partagé le live` };
    case 'subscribe':
      return { kind: 'subscribe', icon: 'fa-star', text: `${nick} s'est abonné (${frInt(Number(k.months) || 0)} mois)` };
    case 'chat':
      return { kind: 'chat', icon: 'fa-comment', text: `${nick} : ${k.text || ''}` };
    default:
      return null;
  }
}
