// The recent events overlay: follows, shares, subscriptions, gifts and other overlays' results,
// newest first, as a list under its title or as a ticker scrolling from right to left.
import { el, h } from '../shared/dom.js';
import { avatar, keyedList, picture, sheetFor, useSheet } from '../event-kit/event-kit.js';
import { giftPicture, groupDigits, listStep, tickerMs } from '../event-kit/event-model.js';
import { wearDesign } from '../shared/design-look.js';
import { registerRenderer } from '../shared/render.js';

sheetFor(['events'], '/o/assets/events/events.css');

const ICONS = { follow: '❤', share: '↗', subscribe: '★', gift: '🎁', result: '🏁' };

const nickOf = (entry) =>
  h(
    'span',
    { class: 'evt-nick', ...el('nick') },
    entry.user && typeof entry.user.nick === 'string' ? entry.user.nick : '',
  );

function entryBody(entry) {
  switch (entry.what) {
    case 'follow':
      return [nickOf(entry), h('span', { class: 'evt-text', ...el('text') }, ' vous suit')];
    case 'share':
      return [nickOf(entry), h('span', { class: 'evt-text', ...el('text') }, ' a partagé le live')];
    case 'subscribe': {
      const months = Number.isInteger(entry.months) && entry.months > 1 ? ` (${entry.months} mois)` : '';
      return [nickOf(entry), h('span', { class: 'evt-text', ...el('text') }, ` s'est abonné${months}`)];
    }
    case 'gift': {
      const gift = entry.gift && typeof entry.gift === 'object' ? entry.gift : {};
      return [
        nickOf(entry),
        ' ',
        picture(gift.image || giftPicture(gift.id), { class: 'evt-gift', ...el('icon') }),
        h('span', { class: 'evt-gift-name', ...el('gift_name') }, typeof gift.name === 'string' ? gift.name : ''),
        h('span', { class: 'evt-count', ...el('count') }, ` ×${groupDigits(entry.count)}`),
        h('span', { class: 'evt-value', ...el('value') }, ` 💎 ${groupDigits(entry.diamonds)}`),
      ];
    }
    default:
      return [
        entry.user ? nickOf(entry) : null,
        entry.user ? ' ' : null,
        h('span', { class: 'evt-text', ...el('text') }, `${typeof entry.overlay === 'string' ? entry.overlay : ''} : `),
        h('span', { class: 'evt-value', ...el('value') }, typeof entry.result === 'string' ? entry.result : ''),
      ];
  }
}

function make(entry) {
  const what = Object.prototype.hasOwnProperty.call(ICONS, entry.what) ? entry.what : 'result';
  return h(
    'div',
    { class: `evt-row evt-${what}`, ...el('row') },
    h('span', { class: 'evt-icon', ...el('icon') }, ICONS[what]),
    what === 'result' && !entry.user ? null : avatar(entry.user),
    h('span', { class: 'evt-line' }, ...entryBody({ ...entry, what })),
  );
}

function drawList(root, snapshot, context) {
  let s = context.state.list;
  if (!s) {
    const title = h('div', { class: 'evt-title dk-title', ...el('title') });
    const rows = h('div', { class: 'evt-rows' });
    s = context.state.list = { title, rows, card: h('div', { class: 'ev-card evt-card', ...el('card') }, title, rows) };
    root.replaceChildren(h('div', { class: 'evt-page' }, s.card));
  }
  const titre = typeof snapshot.titre === 'string' ? snapshot.titre.trim() : '';
  if (s.title.textContent !== titre) s.title.textContent = titre;
  s.title.hidden = titre === '';
  keyedList(s.rows, context, 'rows', snapshot.entries, make, null);
  // The list wears the events design the settings name; the ticker keeps the style tab's.
  wearDesign(s.card, context.design);
}

// The ticker is made anew when its entries change: one run of the entries twice over, moved by
// half its width per loop so that the loop joins without a jump.
function drawTicker(root, snapshot, context) {
  const s = context.state.ticker || (context.state.ticker = { memo: {}, key: '' });
  const { keep } = listStep(s.memo, snapshot.entries);
  const key = keep.map((e) => e.seq).join(',');
  if (!s.track || key !== s.key) {
    s.key = key;
    const run = () => keep.map((entry) => h('span', { class: 'evt-tick' }, make(entry)));
    s.track = h('div', { class: 'evt-track' }, run(), run());
    root.replaceChildren(h('div', { class: 'evt-ticker ev-card', ...el('card') }, s.track));
  }
  const half = s.track.scrollWidth / 2;
  s.track.style.setProperty('--loop', `${tickerMs(half, snapshot.ticker_speed)}ms`);
}

registerRenderer('events', (root, snapshot, context) => {
  const ticker = snapshot.layout === 'ticker';
  const entries = Array.isArray(snapshot.entries) ? snapshot.entries : [];
  if (!context.state.drawn && entries.length === 0) return;
  context.state.drawn = true;
  useSheet('/o/assets/event-kit/event-kit.css');
  useSheet('/o/assets/events/events.css');
  if (ticker !== context.state.ticking) {
    context.state.ticking = ticker;
    context.state.list = null;
    context.state.ticker = null;
    context.state.rows = null;
  }
  if (ticker) drawTicker(root, snapshot, context);
  else drawList(root, snapshot, context);
});
