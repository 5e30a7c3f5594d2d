// The Valorant statistics: the player's rank with its rating, the day's record and figures, and
// the last matches, in the settings' colours and size. A notice or the loading mark shows above
// the statistics when the application has none to give yet.
import { el, h, setText } from '../shared/dom.js';
import { useSheet } from '../event-kit/event-kit.js';
import { formatCount, mountView, patchList, picture, setPicture } from '../games/game-view.js';
import {
  hexColor,
  kdText,
  matchOutcome,
  maybeCount,
  pctFactor,
  recordText,
  signed,
  valorantLook,
} from '../games/counters-model.js';

if (document.body.dataset.kind === 'valorant') useSheet('/o/assets/counters/counters.css');

const OUTCOME_LABELS = { win: 'V', loss: 'D', draw: 'N' };
const text = (v) => (typeof v === 'string' ? v : '');

function stat(label) {
  const value = h('span', { class: 'vl-stat-value', ...el('value') });
  const node = h('div', { class: 'vl-stat' }, value, h('span', { class: 'vl-stat-label', ...el('label') }, label));
  return { node, value };
}

function matchRow() {
  const mark = h('span', { class: 'vl-mark', ...el('icon') });
  const agent = picture(null, { class: 'vl-agent-icon' });
  const map = h('span', { class: 'vl-map', ...el('label') });
  const score = h('span', { class: 'vl-score', ...el('value') });
  const kda = h('span', { class: 'vl-kda', ...el('meta') });
  const node = h(
    'div',
    { class: 'vl-match', ...el('row') },
    mark,
    h('span', { class: 'vl-agent-cell' }, agent),
    map,
    score,
    kda,
  );
  return {
    node,
    update(match) {
      const outcome = matchOutcome(match);
      node.className = `vl-match vl-${outcome}`;
      setText(mark, OUTCOME_LABELS[outcome]);
      setPicture(agent, match.agent_icon);
      agent.title = text(match.agent);
      setText(map, text(match.map));
      setText(score, `${formatCount(match.us)} - ${formatCount(match.them)}`);
      setText(kda, `${formatCount(match.k)} / ${formatCount(match.d)} / ${formatCount(match.a)}`);
    },
  };
}

function valorantView() {
  const rankIcon = picture(null, { class: 'vl-rank-icon', ...el('icon') });
  const player = h('div', { class: 'vl-player', 'data-fit': 'line', ...el('title') });
  const rankName = h('span', { class: 'vl-rank-name', ...el('label') });
  const rr = h('span', { class: 'vl-rr', ...el('value') });
  const change = h('span', { class: 'vl-change', ...el('value') });
  const rankLine = h('div', { class: 'vl-rank-line' }, rankName, rr, change);
  const head = h('div', { class: 'vl-head' }, rankIcon, h('div', { class: 'vl-who' }, player, rankLine));
  const notice = h('div', { class: 'vl-notice', ...el('meta') });
  const loading = h('div', { class: 'vl-loading', ...el('meta') }, 'Chargement des statistiques…');
  const todayRr = stat('RR du jour');
  const record = stat('Bilan');
  const kd = stat('K/D');
  const hs = stat('HS');
  const acs = stat('ACS');
  const agentIcon = picture(null, { class: 'vl-agent-portrait' });
  const agentName = h('span', { class: 'vl-agent-name', ...el('label') });
  const agent = h('div', { class: 'vl-agent' }, agentIcon, agentName);
  const extra = h('div', { class: 'vl-extra' }, kd.node, hs.node, acs.node, agent);
  const today = h('div', { class: 'vl-today' }, h('div', { class: 'vl-stats' }, todayRr.node, record.node), extra);
  const matches = h('div', { class: 'vl-matches' });
  const memo = new Map();
  const card = h('div', { class: 'vl-card', ...el('card') }, head, notice, loading, today, matches);
  const node = h('div', { class: 'vl-page' }, card);
  return {
    node,
    update(snap) {
      const set = (name, value) => node.style.setProperty(name, value);
      set('--vl-accent', hexColor(snap.accent, '#ff4655'));
      set('--vl-win', hexColor(snap.win_color, '#3ee6a8'));
      set('--vl-loss', hexColor(snap.loss_color, '#ff4655'));
      set('--vl-scale', String(pctFactor(snap.scale_pct, 50, 200)));
      node.dataset.look = String(valorantLook(snap.look));

      setText(player, text(snap.player));
      const rank = snap.rank && typeof snap.rank === 'object' ? snap.rank : null;
      const showRank = snap.show_rank !== false && rank !== null;
      rankLine.hidden = !showRank;
      setPicture(rankIcon, showRank ? snap.rank_icon_large || snap.rank_icon : null);
      if (showRank) {
        setText(rankName, text(rank.name));
        setText(rr, `${formatCount(rank.rr)} RR`);
        setText(change, signed(rank.last_change));
        change.className = `vl-change ${rank.last_change > 0 ? 'vl-up' : rank.last_change < 0 ? 'vl-down' : ''}`;
      }
      setText(notice, text(snap.notice));
      notice.hidden = text(snap.notice) === '';
      loading.hidden = snap.loading !== true;

      const t = snap.today && typeof snap.today === 'object' ? snap.today : {};
      today.hidden = snap.show_today === false;
      setText(todayRr.value, signed(t.rr));
      todayRr.value.className = `vl-stat-value ${t.rr > 0 ? 'vl-up' : t.rr < 0 ? 'vl-down' : ''}`;
      setText(record.value, recordText(t));
      extra.hidden = snap.show_extra === false;
      setText(kd.value, kdText(t.kd_x100));
      setText(hs.value, Number.isFinite(t.hs_pct) ? `${formatCount(t.hs_pct)} %` : '–');
      setText(acs.value, maybeCount(t.acs));
      setPicture(agentIcon, t.agent_portrait || t.agent_icon);
      setText(agentName, text(t.agent));
      agent.hidden = text(t.agent) === '';

      const list =
        snap.show_matches === false || !Array.isArray(snap.matches)
          ? []
          : snap.matches.filter((m) => m && typeof m === 'object');
      patchList(
        matches,
        memo,
        list,
        (_m, i) => i,
        () => matchRow(),
      );
      matches.hidden = list.length === 0;
    },
  };
}

mountView('valorant', valorantView);
