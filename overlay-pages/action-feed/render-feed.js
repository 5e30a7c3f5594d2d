// The action feed overlay: the game actions the live sent, each with its status (waiting, done,
// failed with its reason), the game's name and the viewer when the settings show them.
import { el, h, setText } from '../shared/dom.js';
import { avatar, keyedList, sheetFor, useSheet } from '../event-kit/event-kit.js';
import { registerRenderer } from '../shared/render.js';

sheetFor(['action_feed'], '/o/assets/action-feed/action-feed.css');

const STATUS = { pending: '⏳', ok: '✔', failed: '✖' };
const statusOf = (row) => (Object.prototype.hasOwnProperty.call(STATUS, row.status) ? row.status : 'pending');
const str = (v) => (typeof v === 'string' ? v : '');

function update(node, row) {
  const status = statusOf(row);
  node.className = `ev-card feed-row feed-${status}`;
  setText(node.querySelector('.feed-icon'), STATUS[status]);
  const meta = node.querySelector('.feed-meta');
  setText(meta, status === 'failed' ? str(row.message) : '');
  meta.hidden = status !== 'failed' || str(row.message) === '';
}

function make(row) {
  const user = row.user && typeof row.user === 'object' ? row.user : {};
  const node = h(
    'div',
    { class: 'ev-card feed-row', ...el('row') },
    h('span', { class: 'feed-icon', ...el('icon') }),
    h(
      'div',
      { class: 'feed-body' },
      h(
        'div',
        { class: 'feed-head' },
        h('span', { class: 'feed-action', ...el('text') }, str(row.action)),
        h('span', { class: 'feed-game', ...el('game') }, str(row.game)),
      ),
      h('div', { class: 'feed-who' }, avatar(user), h('span', { class: 'feed-nick', ...el('nick') }, str(user.nick))),
      h('div', { class: 'feed-meta', ...el('meta') }),
    ),
  );
  update(node, row);
  return node;
}

registerRenderer('action_feed', (root, snapshot, context) => {
  const rows = Array.isArray(snapshot.rows) ? snapshot.rows : [];
  let list = context.state.list;
  if (!list && rows.length === 0) return;
  if (!list) {
    useSheet('/o/assets/event-kit/event-kit.css');
    useSheet('/o/assets/action-feed/action-feed.css');
    list = context.state.list = h('div', { class: 'feed-list', ...el('card') });
    root.replaceChildren(h('div', { class: 'feed' }, list));
  }
  list.classList.toggle('feed-no-game', snapshot.show_game === false);
  list.classList.toggle('feed-no-user', snapshot.show_user === false);
  keyedList(list, context, 'rows', rows, make, update);
});
