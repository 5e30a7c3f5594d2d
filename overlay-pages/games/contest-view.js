// The parts the contest pages (battle, race, throne, auction) share: the status tag, the ranked
// rows of viewers and their coins, and the result banner with the delay before the next round.
import { el, h, setText } from '../shared/dom.js';
import { clockView, formatCount, patchList, userView } from './game-view.js';
import { restartText, statusText } from './contest-model.js';

// The tag of the game's status; hidden while the game runs.
export function statusTag() {
  const node = h('span', { class: 'status-tag contest-status', ...el('tag') });
  return {
    node,
    update(status) {
      setText(node, statusText(status));
      node.hidden = !node.textContent;
    },
  };
}

// The status every contest page shows the same way: on the card (for its look) and in its tag.
// Returns it ("idle" when the snapshot has none).
export function showStatus(card, tag, snap) {
  const status = typeof snap.status === 'string' ? snap.status : 'idle';
  card.dataset.status = status;
  tag.update(status);
  return status;
}

// The title, hidden when empty.
export function showTitle(title, text) {
  setText(title, text);
  title.hidden = !text;
}

// The round line ("Manche 2"), hidden without a round.
export function showRound(node, round, word) {
  setText(node, Number.isFinite(round) && round > 0 ? `${word} ${round}` : '');
  node.hidden = !node.textContent;
}

// Keys of viewers in a list: their name, and its rank among equal names, so that two viewers of
// one name keep two rows.
export function tallyKeys(tallies) {
  const seen = new Map();
  return tallies.map((t) => {
    const nick = t && t.user && typeof t.user.nick === 'string' ? t.user.nick : '';
    const n = (seen.get(nick) || 0) + 1;
    seen.set(nick, n);
    return `${nick}\u0000${n}`;
  });
}

function tallyRow() {
  const rank = h('span', { class: 'contest-rank', ...el('rank') });
  const who = userView();
  const value = h('span', { class: 'contest-coins value', ...el('value') });
  const node = h('div', { class: 'contest-row', ...el('row') }, rank, ...who.nodes, value);
  return {
    node,
    update(t) {
      setText(rank, String(t.index + 1));
      who.update(t.user);
      setText(value, formatCount(t.total));
    },
  };
}

// The ranked rows of a list of `SnapTally`, first `offset` ranks left out of the numbering.
export function tallyList(cls) {
  const node = h('div', { class: `contest-list ${cls}` });
  const memo = new Map();
  return {
    node,
    update(tallies, offset = 0) {
      const list = Array.isArray(tallies) ? tallies.filter((t) => t && typeof t === 'object') : [];
      const keys = tallyKeys(list);
      const items = list.map((t, i) => ({ key: keys[i], index: i + offset, user: t.user, total: t.total }));
      patchList(node, memo, items, (t) => t.key, tallyRow);
      node.hidden = items.length === 0;
    },
  };
}

// The result banner: its text, and under it the delay before the next round counting down.
export function resultBanner(what) {
  const text = h('span', { class: 'contest-result', ...el('text') });
  const restart = h('span', { class: 'contest-restart', ...el('meta') });
  const node = h('div', { class: 'banner contest-banner', ...el('banner') }, text, restart);
  const countdown = clockView(restart, (ms) => restartText(ms, what));
  return {
    node,
    text,
    update(shown, restartMs) {
      node.hidden = !shown;
      const planned = shown && Number.isFinite(restartMs);
      restart.hidden = !planned;
      countdown.set(planned ? restartMs : 0, planned);
    },
  };
}
