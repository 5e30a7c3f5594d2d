// The auction: the item, the clock counting down (flagged when extended), the bidders ranked by
// their coins, and the winner or the end without a bid.
import { el, h, setText } from '../shared/dom.js';
import { clockView, formatCount, mountView, noteView, setNote, userView } from '../games/game-view.js';
import { clockText, isUrgent } from '../timer/timer-model.js';
import { showStatus, statusTag, tallyList } from '../games/contest-view.js';

function auctionView() {
  const icon = h('span', { class: 'auction-icon', ...el('icon') }, '\u{1F528}');
  const title = h('div', { class: 'ov-title auction-title', 'data-fit': 'line', ...el('title') });
  const tag = statusTag();
  const flag = h('span', { class: 'status-tag auction-flag', ...el('flag') }, 'Prolongé');
  const clock = h('div', { class: 'auction-clock value', ...el('clock') });
  const ranking = tallyList('auction-ranking');
  const winner = userView();
  const winText = h('span', { class: 'auction-result', ...el('text') });
  const banner = h(
    'div',
    { class: 'banner auction-banner', ...el('banner') },
    winText,
    ...winner.nodes,
    h('span', { class: 'auction-coins value', ...el('value') }),
  );
  const note = noteView();
  const node = h(
    'div',
    { class: 'auction card', ...el('card') },
    h('div', { class: 'auction-head' }, icon, title),
    h('div', { class: 'contest-tags' }, tag.node, flag),
    clock,
    ranking.node,
    banner,
    note,
  );
  let running = false;
  const countdown = clockView(
    clock,
    (ms) => clockText(ms),
    (ms) => clock.classList.toggle('urgent', isUrgent(ms, running)),
  );
  return {
    node,
    update(snap) {
      setText(title, snap.item);
      const status = showStatus(node, tag, snap);
      flag.hidden = snap.extended !== true;
      running = snap.running_clock === true && status === 'running';
      countdown.set(snap.left_ms, running);
      ranking.update(snap.ranking);
      const won = snap.winner && typeof snap.winner === 'object' ? snap.winner : null;
      const noBid = !won && snap.no_bid === true;
      banner.hidden = !won && !noBid;
      setText(winText, won ? 'Adjugé à' : noBid ? 'Aucune enchère' : '');
      winner.update(won && won.user);
      for (const n of winner.nodes) n.hidden = !won;
      setText(banner.lastChild, won ? formatCount(won.total) : '');
      setNote(note, snap.test_note);
    },
  };
}

mountView('auction', auctionView);
