// The alerts overlay: one alert card at a time (a gift with its picture and value, a follow, a
// subscription or a share), its text filled in by the application with the viewer's and gift's
// names shown as text, and a bar of the time it stays.
import { el, h, setText } from '../shared/dom.js';
import {
  avatar,
  oneCard,
  picture,
  setTimeBar,
  sheetFor,
  templateNodes,
  timeBar,
  useSheet,
} from '../event-kit/event-kit.js';
import { giftPicture, groupDigits } from '../event-kit/event-model.js';
import { wearDesign } from '../shared/design-look.js';
import { registerRenderer } from '../shared/render.js';

const ICONS = { gift: '🎁', follow: '❤', subscribe: '★', share: '↗' };
const FALLBACK = {
  gift: ' a envoyé un cadeau',
  follow: ' vous suit !',
  subscribe: " s'est abonné !",
  share: ' a partagé le live !',
};

sheetFor(['alerts'], '/o/assets/alerts/alerts.css');

function textOf(current) {
  const nodes = templateNodes(current.text, (k, id) => (k === 'text' ? null : k === 'pseudo' ? 'nick' : 'hl'));
  if (nodes.length) return nodes;
  // A blank template still says who did what.
  const nick = current.user && typeof current.user.nick === 'string' ? current.user.nick : '';
  return [h('span', { class: 'ev-part ev-part-pseudo', ...el('nick') }, nick), FALLBACK[current.what] || ''];
}

function fill(card, current) {
  const text = card.querySelector('.alert-text');
  text.replaceChildren(...textOf(current));
  const value = card.querySelector('.alert-value');
  const gift = current.what === 'gift';
  setText(value, gift ? `💎 ${groupDigits(current.diamonds)}` : '');
  value.hidden = !gift;
  setTimeBar(card.querySelector('.ev-timebar'), current);
}

function make(current) {
  const what = Object.prototype.hasOwnProperty.call(ICONS, current.what) ? current.what : 'follow';
  const gift = what === 'gift' && current.gift && typeof current.gift === 'object' ? current.gift : null;
  const art = gift
    ? picture(gift.image || giftPicture(gift.id), { class: 'alert-gift-img', ...el('gift_img') })
    : h('span', { class: 'alert-icon', ...el('icon') }, ICONS[what]);
  const card = h(
    'div',
    { class: `ev-card alert alert-${what}`, ...el('card') },
    h('div', { class: 'alert-art' }, art, h('span', { class: 'alert-crown', ...el('crown') }, '👑')),
    h(
      'div',
      { class: 'alert-body' },
      h('div', { class: 'alert-who' }, avatar(current.user)),
      h('div', { class: 'alert-text ev-fit dk-font', 'data-fit': 'line', ...el('text') }),
      h('div', { class: 'alert-value', ...el('value') }),
      timeBar(current),
    ),
  );
  fill(card, current);
  return card;
}

registerRenderer('alerts', (root, snapshot, context) => {
  useSheet('/o/assets/event-kit/event-kit.css');
  useSheet('/o/assets/alerts/alerts.css');
  let stage = context.state.stage;
  // Nothing is drawn before the first alert.
  if (!stage && !snapshot.current) return;
  if (!stage) {
    stage = context.state.stage = h('div', { class: 'ev-stage alert-stage' });
    root.replaceChildren(stage);
  }
  // The card wears the alert design the settings name, else the style tab's design.
  const card = oneCard(
    stage,
    context,
    snapshot.current,
    (current) => {
      const node = make(current);
      wearDesign(node, context.design);
      return node;
    },
    fill,
  );
  if (card) wearDesign(card, context.design);
});
