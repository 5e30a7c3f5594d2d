// The race: each runner on a lane of their own, moving towards the finish with their coins, and
// the winner with the delay before the next race.
import { el, h, setText } from '../shared/dom.js';
import {
  formatCount,
  mountView,
  noteView,
  patchList,
  playOnce,
  replay,
  setNote,
  titleView,
  userView,
} from '../games/game-view.js';
import { laneShare } from '../games/contest-model.js';
import { resultBanner, showRound, showStatus, showTitle, statusTag } from '../games/contest-view.js';

function laneView() {
  const rank = h('span', { class: 'contest-rank', ...el('rank') });
  const who = userView();
  const runner = h('div', { class: 'race-runner' }, who.face.node);
  const track = h('div', { class: 'race-track', ...el('bar') }, runner);
  const total = h('span', { class: 'race-total value', ...el('value') });
  const node = h('div', { class: 'race-lane', ...el('lane') }, rank, who.name, track, total);
  return {
    node,
    update(r, index) {
      setText(rank, String(index + 1));
      who.update(r.user);
      track.style.setProperty('--progress', String(laneShare(r.progress)));
      setText(total, formatCount(r.total));
      node.classList.toggle('arrived', laneShare(r.progress) >= 1);
    },
  };
}

function raceView() {
  const title = titleView('race-title');
  const tag = statusTag();
  const round = h('span', { class: 'race-round', ...el('meta') });
  const finish = h('span', { class: 'race-finish', ...el('meta') });
  const lanes = h('div', { class: 'race-lanes' });
  const banner = resultBanner('course');
  const winner = userView();
  banner.text.before(...winner.nodes);
  const note = noteView();
  const node = h(
    'div',
    { class: 'race card', ...el('card') },
    title,
    h('div', { class: 'contest-tags' }, tag.node, round, finish),
    lanes,
    banner.node,
    note,
  );
  const memo = new Map();
  return {
    node,
    update(snap, context) {
      showTitle(title, snap.title);
      showStatus(node, tag, snap);
      showRound(round, snap.round, 'Course');
      setText(finish, `Arrivée : ${formatCount(snap.finish)} pièces`);
      const runners = Array.isArray(snap.runners) ? snap.runners.filter((r) => r && typeof r === 'object') : [];
      patchList(lanes, memo, runners, (r, i) => (typeof r.id === 'string' ? r.id : `#${i}`), laneView);
      const won = snap.winner && typeof snap.winner === 'object' ? snap.winner : null;
      winner.update(won);
      setText(banner.text, won ? 'gagne la course !' : '');
      banner.update(Boolean(won), snap.restart_in_ms);
      if (won) playOnce(context.state, 'result', Number(snap.round) || 0, () => replay(banner.node, 'ov-enter'));
      setNote(note, snap.test_note);
    },
  };
}

mountView('race', raceView);
