// The word board: the word in play, the ranking of the viewers who wrote it, and the round's clock.
import { el, h } from '../shared/dom.js';
import { clockView, mountView } from '../games/game-view.js';
import { boardView } from './board-view.js';
import { clockText } from '../timer/timer-model.js';

const ROUND_TEXT = { waiting: 'En attente', running: '', finished: 'Terminé' };

function wordBoardView() {
  const title = h('div', { class: 'ov-title', 'data-fit': 'line', ...el('title') });
  const word = h('div', { class: 'wb-word', 'data-fit': 'line', ...el('value') });
  const clock = h('span', { class: 'wb-clock value', ...el('clock') });
  const round = h('div', { class: 'wb-round' }, clock);
  const board = boardView();
  const node = h('div', { class: 'lb wb card', ...el('card') }, title, word, round, board.node);
  let state = null;
  const timer = clockView(clock, (ms) => (state === 'running' ? clockText(ms) : ROUND_TEXT[state] || ''));
  return {
    node,
    update(snap) {
      title.textContent = snap.titre || '';
      title.hidden = !snap.titre;
      word.textContent = snap.mot || '';
      word.hidden = !snap.mot;
      const size = Number(snap.word_size) > 0 ? Math.min(400, Number(snap.word_size)) : 100;
      word.style.setProperty('--word-k', String(size / 100));
      const r = snap.round && typeof snap.round === 'object' ? snap.round : null;
      round.hidden = !r;
      state = r ? r.state : null;
      round.dataset.state = state || '';
      timer.set(r ? r.left_ms : 0, state === 'running');
      const b =
        Array.isArray(snap.boards) && snap.boards[0] ? snap.boards[0] : { metric: 'words', titre: '', rows: [] };
      board.update(b, snap.lignes);
    },
  };
}

mountView('word_board', wordBoardView);
