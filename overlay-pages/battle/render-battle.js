// The battle: two teams scoring with their gifts, the bar of their shares, the clock of a battle
// against time, and the result with the delay before the next round.
import { el, h, setText } from '../shared/dom.js';
import {
  clockView,
  formatCount,
  giftPicture,
  mountView,
  noteView,
  playOnce,
  replay,
  setNote,
  setPicture,
  titleView,
  userView,
} from '../games/game-view.js';
import { caseColor } from '../games/spin-view.js';
import { clockText } from '../timer/timer-model.js';
import { battleResult, battleShare, goalShare, goalText } from '../games/contest-model.js';
import { resultBanner, showRound, showStatus, showTitle, statusTag } from '../games/contest-view.js';

function teamView(side) {
  const gift = giftPicture(null);
  const name = h('div', { class: 'battle-name', 'data-fit': 'line', ...el('team_name') });
  const score = h('div', { class: 'battle-score value', ...el('value') });
  const top = userView();
  const topRow = h('div', { class: 'battle-top' }, ...top.nodes);
  const node = h('div', { class: `battle-team side-${side}`, ...el('team') }, gift, name, score, topRow);
  return {
    node,
    update(team, index) {
      const t = team && typeof team === 'object' ? team : {};
      node.style.setProperty('--team', caseColor(t.color, index * 5));
      setPicture(gift, t.gift && t.gift.image);
      gift.title = t.gift && typeof t.gift.name === 'string' ? t.gift.name : '';
      setText(name, t.name);
      setText(score, formatCount(t.score));
      topRow.hidden = !t.top;
      top.update(t.top || null);
    },
    score,
  };
}

function battleView() {
  const title = titleView('battle-title');
  const tag = statusTag();
  const round = h('span', { class: 'battle-round', ...el('meta') });
  const teams = [teamView(0), teamView(1)];
  const vs = h('div', { class: 'battle-vs', ...el('vs') }, 'VS');
  const first = h('div', { class: 'battle-fill first' });
  const second = h('div', { class: 'battle-fill second' });
  const bar = h('div', { class: 'battle-bar', ...el('bar') }, first, second);
  const clock = h('div', { class: 'battle-clock value', ...el('clock') });
  const goal = h('div', { class: 'battle-goal', ...el('meta') });
  const banner = resultBanner('manche');
  const note = noteView();
  const node = h(
    'div',
    { class: 'battle card', ...el('card') },
    title,
    h('div', { class: 'contest-tags' }, tag.node, round),
    h('div', { class: 'battle-teams' }, teams[0].node, vs, teams[1].node),
    bar,
    clock,
    goal,
    banner.node,
    note,
  );
  const countdown = clockView(clock, (ms) => clockText(ms));
  const scores = [0, 0];
  return {
    node,
    update(snap, context) {
      showTitle(title, snap.title);
      const status = showStatus(node, tag, snap);
      showRound(round, snap.round, 'Manche');
      const list = Array.isArray(snap.teams) ? snap.teams.slice(0, 2) : [];
      teams.forEach((view, i) => {
        const score = list[i] && Number.isFinite(list[i].score) ? list[i].score : 0;
        view.update(list[i], i);
        node.style.setProperty(`--team-${i}`, caseColor(list[i] && list[i].color, i * 5));
        // A score that went up pops, once per new value.
        if (context.state.drawnOnce && score > scores[i]) replay(view.score, 'pop');
        scores[i] = score;
      });
      const a = scores[0];
      const b = scores[1];
      const byGoal = snap.mode === 'goal' && snap.goal > 0;
      if (byGoal) {
        first.style.setProperty('--share', String(goalShare(a, snap.goal) / 2));
        second.style.setProperty('--share', String(goalShare(b, snap.goal) / 2));
      } else {
        const share = battleShare(a, b);
        first.style.setProperty('--share', String(share));
        second.style.setProperty('--share', String(1 - share));
      }
      node.classList.toggle('by-goal', byGoal);
      goal.hidden = !byGoal;
      setText(goal, byGoal ? goalText(snap.goal) : '');
      const timed = Number.isFinite(snap.left_ms);
      clock.hidden = !timed;
      countdown.set(timed ? snap.left_ms : 0, timed && snap.running_clock === true && status === 'running');
      const result = battleResult(snap.winner, list);
      setText(banner.text, result ? result.text : '');
      banner.update(Boolean(result), snap.restart_in_ms);
      node.dataset.winner = result ? String(result.index) : '';
      if (result) playOnce(context.state, 'result', Number(snap.round) || 0, () => replay(banner.node, 'ov-enter'));
      setNote(note, snap.test_note);
    },
  };
}

mountView('battle', battleView);
