// The statistics page's lives panel: the lives of the period, one of them chosen, and the detail
// of that live (its figures, scenes and top donors), read again only when it changed.
import { el, icon, clear, addChildren } from '../../runtime/dom.js';
import { keyedRows, redraw } from '../../runtime/redraw.js';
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
import { SEEN_EXPLAINED, audienceTile, audienceValue, donorsTable, num } from './stats-parts.js';

export function statsLives(sp) {
  const { panels, importButton } = sp;

  const livesTitle = el('h3', null, icon('fa-list'), ' Lives');
  const livesList = el('div', { class: 'stats-lives', role: 'listbox', 'aria-label': 'Lives de la période' });
  const detailBody = el('div', { class: 'card-body stats-detail' });
  panels.lives.append(
    el(
      'div',
      { class: 'card' },
      el('div', { class: 'card-header' }, livesTitle, importButton()),
      el('div', { class: 'card-body' }, livesList),
    ),
    el('div', { class: 'card stats-detail-card' }, detailBody),
  );

  const running = (live) => live && (live.ended_ms === null || live.ended_ms === undefined);
  const liveRow = (live) => {
    const scenes = Array.isArray(live.scenes) ? live.scenes : [];
    const audience = [];
    if (num(live.views))
      audience.push(
        el('span', { class: 'stats-figure', title: 'Vues' }, icon('fa-users'), ' ', formatFigure(live.views)),
      );
    else if (num(live.seen_viewers))
      audience.push(
        el(
          'span',
          { class: 'stats-figure', title: `Spectateurs vus — ${SEEN_EXPLAINED}` },
          icon('fa-users'),
          ' ',
          formatFigure(live.seen_viewers),
        ),
      );
    if (num(live.impressions))
      audience.push(
        el(
          'span',
          { class: 'stats-figure', title: 'Impressions' },
          icon('fa-bullhorn'),
          ' ',
          formatFigure(live.impressions),
        ),
      );
    const row = el(
      'div',
      {
        class: 'stats-live',
        role: 'option',
        tabindex: '0',
        'data-id': live.id,
        'aria-selected': live.id === sp.selected ? 'true' : 'false',
      },
      el(
        'div',
        { class: 'stats-live-when' },
        el('b', null, formatShortDate(live.started_ms), ' · ', formatTime(live.started_ms)),
        running(live) ? el('span', { class: 'badge badge-success' }, 'En cours') : null,
        el('span', { class: 'stats-live-duration' }, icon('fa-clock'), ' ', formatDuration(live.stream_ms)),
      ),
      el(
        'div',
        { class: 'stats-live-scenes' },
        scenes.slice(0, 3).map((name) => el('span', { class: 'scene-chip' }, name || 'Sans scène')),
        scenes.length > 3 ? el('span', { class: 'scene-chip scene-chip-more' }, `+${scenes.length - 3}`) : null,
      ),
      el(
        'div',
        { class: 'stats-live-figures' },
        el('span', { class: 'stats-figure' }, icon('fa-gem'), ' ', formatInt(live.diamonds)),
        el('span', { class: 'stats-figure' }, icon('fa-heart'), ' ', formatInt(live.likes)),
        el('span', { class: 'stats-figure' }, icon('fa-user-plus'), ' ', formatInt(live.follows)),
        el(
          'span',
          { class: 'stats-figure', title: 'Pic de viewers' },
          icon('fa-eye'),
          ' ',
          formatInt(live.peak_viewers),
        ),
        audience,
      ),
    );
    const choose = () => {
      if (sp.selected === live.id) return;
      sp.selected = live.id;
      for (const other of livesList.querySelectorAll('.stats-live'))
        other.setAttribute('aria-selected', other.dataset.id === sp.selected ? 'true' : 'false');
      loadDetail(true);
    };
    row.addEventListener('click', choose);
    row.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' || e.key === ' ') {
        e.preventDefault();
        choose();
      }
    });
    return row;
  };
  // The list is read again while a live runs: each row is known by its live and built again only
  // when it changed, so that the row the keyboard is on stays the same element.
  const drawLives = () => {
    livesTitle.textContent = '';
    livesTitle.append(icon('fa-list'), ` Lives · ${formatInt(sp.lives.length)}`);
    if (!sp.lives.length) {
      redraw(livesList, el('p', { class: 'hint stats-empty-line' }, 'Aucun live sur cette période.'));
      return;
    }
    const rows = keyedRows(livesList, sp.lives, {
      key: (live) => live.id,
      deps: (live) => [live, live.id === sp.selected],
      build: liveRow,
    });
    redraw(livesList, rows);
  };

  const detailScenes = sceneTable();
  const drawDetail = (d) => {
    clear(detailBody);
    const s = d.summary || {};
    const compactTiles = [
      ['Durée', 'fa-clock', 'cyan', formatDuration(s.stream_ms)],
      ['Diamants', 'fa-gem', 'amber', formatInt(s.diamonds)],
      ['Likes', 'fa-heart', 'pink', formatInt(s.likes)],
      ['Follows', 'fa-user-plus', 'green', formatInt(s.follows)],
      ['Pic de viewers', 'fa-eye', 'blue', formatInt(s.peak_viewers)],
    ].map(([label, ic, tone, value]) => {
      const tile = kpiTile({ label, icon: ic, tone, compact: true });
      tile.set(value, null);
      return tile.el;
    });
    const kinds = audienceTiles(s);
    if (num(s.backstage_views)) kinds.push('backstage_views');
    for (const kind of kinds) {
      const tile = audienceTile(kind, true);
      tile.set(audienceValue(kind, s), null);
      compactTiles.push(tile.el);
    }
    let note = null;
    if (!num(s.views) && !num(s.avg_viewers) && (s.peak_viewers || 0) > 0) {
      note =
        "Vues TikTok et spectateurs moyens : pas mesurés pour ce live (enregistré par une version précédente de l'app).";
    } else if (!num(s.views) && num(s.seen_viewers)) {
      note =
        "TikTok n'a pas envoyé son compteur de vues pendant ce live. « Spectateurs vus » : les spectateurs différents vus par l'app, un minimum.";
    }
    detailScenes.set(Array.isArray(d.scenes) ? d.scenes : []);
    addChildren(
      detailBody,
      el('h3', { class: 'stats-detail-title' }, `Zeza du ${formatLongDate(s.started_ms)}`),
      el(
        'p',
        { class: 'stats-detail-when' },
        formatTime(s.started_ms),
        ' → ',
        running(s) ? 'en cours' : formatTime(s.ended_ms),
        ' · ',
        formatDuration(s.stream_ms),
        ' de stream',
      ),
      el('div', { class: 'stats-detail-tiles' }, compactTiles),
      note ? el('p', { class: 'hint stats-detail-note' }, icon('fa-circle-info'), ' ', note) : null,
      el('h4', null, 'Scènes jouées'),
      detailScenes.el,
      el('h4', null, 'Top 10 donateurs'),
      donorsTable((Array.isArray(d.donors) ? d.donors : []).slice(0, 10)),
    );
  };
  async function loadDetail(fresh) {
    const n = ++sp.detailNo;
    if (!sp.selected) {
      sp.detailJson = null;
      clear(detailBody);
      detailBody.appendChild(el('p', { class: 'hint' }, 'Choisissez un live dans la liste.'));
      return;
    }
    if (fresh || sp.detailJson === null) {
      clear(detailBody);
      detailBody.appendChild(el('p', { class: 'hint' }, 'Chargement…'));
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
      clear(detailBody);
      detailBody.appendChild(el('p', { class: 'stats-error' }, icon('fa-triangle-exclamation'), ' ', errorText(e)));
    }
  }

  return { running, drawLives, loadDetail, detailScenes };
}
