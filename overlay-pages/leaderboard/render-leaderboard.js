// The leaderboard overlay: one board, or two shown in turn; or the first place on a turning coin.
import { registerRenderer } from '../shared/render.js';
import { el, h, setText } from '../shared/dom.js';
import { avatarView, formatCount } from '../games/game-view.js';
import { boardView } from './board-view.js';
import { wearDesign } from '../shared/design-look.js';
import { snapshotDesign } from '../shared/gallery-model.js';

const boardsOf = (snap) => (Array.isArray(snap.boards) ? snap.boards.filter((b) => b && typeof b === 'object') : []);
const hasRows = (b) => Array.isArray(b.rows) && b.rows.length > 0;

// The coin view: the first viewer of the first board on a coin turning on itself.
function coinView() {
  const face = avatarView();
  const nick = h('div', { class: 'lb-coin-nick', 'data-fit': 'line', ...el('nick') });
  const value = h('div', { class: 'lb-coin-value value', ...el('value') });
  const title = h('div', { class: 'ov-title', 'data-fit': 'line', ...el('title') });
  const node = h(
    'div',
    { class: 'lb-coin-card card', ...el('card') },
    title,
    h('div', { class: 'lb-coin' }, h('div', { class: 'lb-coin-face' }, face.node)),
    nick,
    value,
  );
  return {
    node,
    update(snap) {
      const board = boardsOf(snap)[0] || { rows: [] };
      const first = Array.isArray(board.rows) ? board.rows[0] : null;
      setText(title, board.titre || snap.titre);
      face.update(first ? first.user : null);
      setText(nick, first ? first.user.nick : '');
      setText(value, first ? formatCount(first.value) : '');
    },
  };
}

function listView() {
  const title = h('div', { class: 'ov-title lb-main-title dk-title', 'data-fit': 'line', ...el('title') });
  const board = boardView();
  const node = h('div', { class: 'lb card', ...el('card') }, title, board.node);
  let shown = 0;
  let timer = null;
  let last = null;
  const draw = () => {
    const boards = boardsOf(last);
    const b = boards[shown] || boards[0] || { metric: '', titre: '', rows: [] };
    board.update(b, last.lignes);
    // The board shown wears the design the settings name for its kind: the ranked lists', or the
    // top-gift and top-combo card's.
    wearDesign(node, snapshotDesign(last, b.metric));
    // A board's own title says what it ranks; the overlay's title stands above it.
    setText(title, last.titre);
    title.hidden = !last.titre || last.titre === b.titre;
  };
  return {
    node,
    update(snap, context) {
      last = snap;
      const boards = boardsOf(snap);
      const turns = boards.length > 1 && boards.every(hasRows);
      if (!turns) shown = boards.length > 1 && !hasRows(boards[0]) ? 1 : 0;
      if (shown >= boards.length) shown = 0;
      const every = Math.max(3, Number(snap.alterner_s) || 10) * 1000;
      if (turns && timer === null) {
        timer = setInterval(() => {
          if (!node.isConnected) {
            clearInterval(timer);
            timer = null;
            return;
          }
          shown = (shown + 1) % boardsOf(last).length;
          draw();
          context.fit();
        }, every);
      } else if (!turns && timer !== null) {
        clearInterval(timer);
        timer = null;
      }
      draw();
    },
  };
}

registerRenderer('leaderboard', (root, snap, context) => {
  const vue = snap.vue === 'piece' ? 'piece' : 'classique';
  if (context.state.vue !== vue) {
    context.state.vue = vue;
    context.state.view = vue === 'piece' ? coinView() : listView();
    root.replaceChildren(context.state.view.node);
  }
  context.state.view.update(snap, context);
});
