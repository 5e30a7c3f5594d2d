// A ranked board: its title and its rows (rank, crown for the first, viewer, value, and the gift of
// a gift record), rows kept by rank so that a new snapshot moves only what changed.
import { el, h, setText } from '../shared/dom.js';
import { formatCount, giftPicture, patchList, setPicture, titleView, userView } from '../games/game-view.js';

// The sign shown before the value of each metric.
const METRIC_ICON = { diamonds: '💎', likes: '❤', top_gift: '💎', top_combo: '×', words: '×' };

function rowView(metric) {
  const who = userView();
  const rank = h('span', { class: 'lb-rank', ...el('rank') });
  const crown = h('span', { class: 'lb-crown', ...el('crown') }, '👑');
  const giftImg = giftPicture(null);
  const giftName = h('span', { class: 'lb-gift-name', ...el('gift_name') });
  const icon = h('span', { class: 'lb-icon', ...el('icon') }, METRIC_ICON[metric] || '');
  const value = h('span', { class: 'lb-value value', ...el(metric === 'top_combo' ? 'count' : 'value') });
  const gift = h('span', { class: 'lb-gift' }, giftImg, giftName);
  const node = h(
    'div',
    { class: 'lb-row', ...el('row') },
    rank,
    crown,
    ...who.nodes,
    gift,
    h('span', { class: 'lb-amount' }, icon, value),
  );
  return {
    node,
    update(row) {
      setText(rank, row.rank);
      crown.hidden = row.rank !== 1;
      node.classList.toggle('first', row.rank === 1);
      who.update(row.user);
      const g = row.gift && typeof row.gift === 'object' ? row.gift : null;
      gift.hidden = !g;
      setPicture(giftImg, g && g.image);
      setText(giftName, g ? g.name : '');
      setText(value, formatCount(row.value));
    },
  };
}

// `limit` is the most rows shown (0: no limit).
export function boardView() {
  const title = titleView('lb-title dk-title');
  const rows = h('div', { class: 'lb-rows' });
  const empty = h('div', { class: 'lb-empty', ...el('meta') }, 'En attente…');
  const node = h('div', { class: 'lb-board' }, title, rows, empty);
  const memo = new Map();
  let metric = null;
  return {
    node,
    update(board, limit) {
      if (board.metric !== metric) {
        metric = board.metric;
        memo.clear();
        rows.replaceChildren();
        node.dataset.metric = String(metric);
      }
      setText(title, board.titre);
      title.hidden = !board.titre;
      let list = Array.isArray(board.rows) ? board.rows.filter((r) => r && r.user) : [];
      if (limit > 0) list = list.slice(0, limit);
      patchList(
        rows,
        memo,
        list,
        (r, i) => `${r.rank}:${i}`,
        () => rowView(metric),
      );
      empty.hidden = list.length > 0;
    },
  };
}
