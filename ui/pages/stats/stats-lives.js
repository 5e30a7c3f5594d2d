// The statistics page's lives panel: the lives of the period, one of them chosen, and the detail
// of that live (its figures, scenes and top donors), read again only when it changed.
import { el, icon } from '../../runtime/dom.js';
import { keyedRows, place, setAttrs, setText } from '../../runtime/drawing.js';
import { getZezaDetail } from '../../runtime/commands.gen.js';
import { errorText } from '../../runtime/errors.js';
import {
  formatDuration,
  formatFigure,
  formatInt,
  formatLongDate,
  formatShortDate,
  formatTime,
  kpiTile,
} from '../../components/stats/index.js';
import { audienceTiles } from './stats-model.js';
import { sceneTable } from './scene-table.js';
import { SEEN_EXPLAINED, audienceTile, audienceValue, donorsList, num } from './stats-parts.js';

export function statsLives(sp) {
  const { panels, importButton } = sp;

  const livesCount = el('span');
  const livesTitle = el('h3', null, icon('fa-list'), livesCount);
  const livesList = el('div', { class: 'stats-lives', role: 'listbox', 'aria-label': 'Lives de la période' });
  const livesNone = el('p', { class: 'hint stats-empty-line', hidden: true }, 'Aucun live sur cette période.');
  const detailBody = el('div', { class: 'card-body stats-detail' });
  panels.lives.append(
    el(
      'div',
      { class: 'card' },
      el('div', { class: 'card-header' }, livesTitle, importButton()),
      el('div', { class: 'card-body' }, livesNone, livesList),
    ),
    el('div', { class: 'card stats-detail-card' }, detailBody),
  );

  const running = (live) => live && (live.ended_ms === null || live.ended_ms === undefined);
  // A figure of a live's row: its icon and its text, written in place.
  const figure = (ic, title) => {
    const text = el('span');
    const node = el('span', { class: 'stats-figure', title }, icon(ic), ' ', text);
    return { node, text };
  };
  const choose = (row) => {
    if (sp.selected === row.item.id) return;
    sp.selected = row.item.id;
    drawLives();
    loadDetail(true);
  };
  // A live's row, made once per live: the row the keyboard is on stays the same element while a
  // running live's list is read again.
  const buildLive = (row) => {
    row.when = el('b');
    row.badge = el('span', { class: 'badge badge-success' }, 'En cours');
    row.duration = el('span');
    row.whenLine = el('div', { class: 'stats-live-when' });
    row.scenes = el('div', { class: 'stats-live-scenes' });
    row.figures = el('div', { class: 'stats-live-figures' });
    row.diamonds = figure('fa-gem');
    row.likes = figure('fa-heart');
    row.follows = figure('fa-user-plus');
    row.peak = figure('fa-eye', 'Pic de viewers');
    row.audience = figure('fa-users');
    row.impressions = figure('fa-bullhorn', 'Impressions');
    row.durationLine = el('span', { class: 'stats-live-duration' }, icon('fa-clock'), ' ', row.duration);
    const node = el(
      'div',
      { class: 'stats-live', role: 'option', tabindex: '0' },
      row.whenLine,
      row.scenes,
      row.figures,
    );
    node.addEventListener('click', () => choose(row));
    node.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' || e.key === ' ') {
        e.preventDefault();
        choose(row);
      }
    });
    return node;
  };
  const writeLive = (row, live) => {
    setAttrs(row.node, { 'data-id': live.id, 'aria-selected': live.id === sp.selected ? 'true' : 'false' });
    setText(row.when, `${formatShortDate(live.started_ms)} · ${formatTime(live.started_ms)}`);
    setText(row.duration, formatDuration(live.stream_ms));
    place(row.whenLine, row.when, running(live) ? row.badge : null, row.durationLine);
    const scenes = Array.isArray(live.scenes) ? live.scenes : [];
    const chips = scenes.slice(0, 3).map((name) => ({ text: name || 'Sans scène', more: false }));
    if (scenes.length > 3) chips.push({ text: `+${scenes.length - 3}`, more: true });
    // The chips hold nothing to use: they are told apart by their place.
    keyedRows(
      row.scenes,
      chips.map((c, i) => ({ ...c, i })),
      {
        key: (c) => c.i,
        build: () => el('span'),
        update: (chip, c) => {
          setAttrs(chip.node, { class: c.more ? 'scene-chip scene-chip-more' : 'scene-chip' });
          setText(chip.node, c.text);
        },
      },
    );
    setText(row.diamonds.text, formatInt(live.diamonds));
    setText(row.likes.text, formatInt(live.likes));
    setText(row.follows.text, formatInt(live.follows));
    setText(row.peak.text, formatInt(live.peak_viewers));
    const views = num(live.views);
    const seen = !views && num(live.seen_viewers);
    setAttrs(row.audience.node, { title: views ? 'Vues' : `Spectateurs vus — ${SEEN_EXPLAINED}` });
    setText(row.audience.text, formatFigure(views ? live.views : live.seen_viewers));
    setText(row.impressions.text, formatFigure(live.impressions));
    place(
      row.figures,
      row.diamonds.node,
      row.likes.node,
      row.follows.node,
      row.peak.node,
      views || seen ? row.audience.node : null,
      num(live.impressions) ? row.impressions.node : null,
    );
  };
  // The list is read again while a live runs: each row is known by its live and written in place.
  const drawLives = () => {
    setText(livesCount, ` Lives · ${formatInt(sp.lives.length)}`);
    livesNone.hidden = sp.lives.length > 0;
    keyedRows(livesList, sp.lives, { key: (live) => live.id, build: buildLive, update: writeLive });
  };

  // The detail of the live chosen, made once: its head, its tiles, its note, its scenes (whose
  // sort buttons keep the focus through the reloads of a running live) and its donors.
  const detailScenes = sceneTable();
  const detailDonors = donorsList();
  const detailHint = el('p', { class: 'hint' });
  const detailErrorText = el('span');
  const detailError = el('p', { class: 'stats-error' }, icon('fa-triangle-exclamation'), ' ', detailErrorText);
  const detailTitle = el('h3', { class: 'stats-detail-title' });
  const detailWhen = el('p', { class: 'stats-detail-when' });
  const detailTiles = el('div', { class: 'stats-detail-tiles' });
  const detailNoteText = el('span');
  const detailNote = el('p', { class: 'hint stats-detail-note' }, icon('fa-circle-info'), ' ', detailNoteText);
  const scenesHead = el('h4', null, 'Scènes jouées');
  const donorsHead = el('h4', null, 'Top 10 donateurs');
  const compactTiles = [
    ['Durée', 'fa-clock', 'cyan', (s) => formatDuration(s.stream_ms)],
    ['Diamants', 'fa-gem', 'amber', (s) => formatInt(s.diamonds)],
    ['Likes', 'fa-heart', 'pink', (s) => formatInt(s.likes)],
    ['Follows', 'fa-user-plus', 'green', (s) => formatInt(s.follows)],
    ['Pic de viewers', 'fa-eye', 'blue', (s) => formatInt(s.peak_viewers)],
  ].map(([label, ic, tone, value]) => ({ tile: kpiTile({ label, icon: ic, tone, compact: true }), value }));
  const audienceTilesShown = new Map();
  const showHint = (text) => {
    setText(detailHint, text);
    place(detailBody, detailHint);
  };
  const drawDetail = (d) => {
    const s = d.summary || {};
    for (const { tile, value } of compactTiles) tile.set(value(s), null);
    const kinds = audienceTiles(s);
    if (num(s.backstage_views)) kinds.push('backstage_views');
    const audience = kinds.map((kind) => {
      if (!audienceTilesShown.has(kind)) audienceTilesShown.set(kind, audienceTile(kind, true));
      const tile = audienceTilesShown.get(kind);
      tile.set(audienceValue(kind, s), null);
      return tile.el;
    });
    place(
      detailTiles,
      compactTiles.map((c) => c.tile.el),
      audience,
    );
    let note = null;
    if (!num(s.views) && !num(s.avg_viewers) && (s.peak_viewers || 0) > 0) {
      note =
        "Vues TikTok et spectateurs moyens : pas mesurés pour ce live (enregistré par une version précédente de l'app).";
    } else if (!num(s.views) && num(s.seen_viewers)) {
      note =
        "TikTok n'a pas envoyé son compteur de vues pendant ce live. « Spectateurs vus » : les spectateurs différents vus par l'app, un minimum.";
    }
    setText(detailNoteText, note || '');
    setText(detailTitle, `Zeza du ${formatLongDate(s.started_ms)}`);
    setText(
      detailWhen,
      `${formatTime(s.started_ms)} → ${running(s) ? 'en cours' : formatTime(s.ended_ms)} · ${formatDuration(s.stream_ms)} de stream`,
    );
    detailScenes.set(Array.isArray(d.scenes) ? d.scenes : []);
    detailDonors.set((Array.isArray(d.donors) ? d.donors : []).slice(0, 10));
    place(
      detailBody,
      detailTitle,
      detailWhen,
      detailTiles,
      note ? detailNote : null,
      scenesHead,
      detailScenes.el,
      donorsHead,
      detailDonors.el,
    );
  };
  async function loadDetail(fresh) {
    const n = ++sp.detailNo;
    if (!sp.selected) {
      sp.detailJson = null;
      showHint('Choisissez un live dans la liste.');
      return;
    }
    if (fresh || sp.detailJson === null) {
      showHint('Chargement…');
      if (fresh) sp.detailJson = null;
    }
    try {
      const d = await getZezaDetail({ id: sp.selected });
      if (!sp.alive || n !== sp.detailNo) return;
      const text = JSON.stringify(d);
      if (text === sp.detailJson) return;
      sp.detailJson = text;
      drawDetail(d || {});
    } catch (e) {
      if (!sp.alive || n !== sp.detailNo) return;
      sp.detailJson = null;
      setText(detailErrorText, errorText(e));
      place(detailBody, detailError);
    }
  }

  return { running, drawLives, loadDetail, detailScenes };
}
