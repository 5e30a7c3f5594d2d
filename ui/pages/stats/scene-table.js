// The table of the scenes' results per hour of live, sortable by each column (the overview's and
// a live's detail).
import { el, icon, clear } from '../../runtime/dom.js';
import { gameLabel } from '../../runtime/stores.js';
import { formatDuration, formatInt, formatPerHour } from '../../components/stats/index.js';
import { sortScenes } from './stats-model.js';

const COLUMNS = [
  { key: 'scene_name', label: 'Scène', tip: 'Trier par Scène' },
  { key: 'diamonds_h', label: '/ h', icon: 'fa-gem', tone: 'amber', tip: 'Diamants par heure de live' },
  { key: 'likes_h', label: '/ h', icon: 'fa-heart', tone: 'pink', tip: 'Likes par heure de live' },
  { key: 'follows_h', label: '/ h', icon: 'fa-user-plus', tone: 'green', tip: 'Nouveaux follows par heure de live' },
  { key: 'avg_peak', label: 'Pic moyen', icon: 'fa-eye', tone: 'blue', tip: 'Pic de viewers moyen par live' },
  { key: 'lives', label: 'Lives', tip: 'Trier par Lives' },
  { key: 'stream_ms', label: 'Temps total', icon: 'fa-clock', tip: 'Temps de live total sur la scène' },
];

function cell(key, row) {
  switch (key) {
    case 'scene_name':
      return el(
        'span',
        { class: 'scene-chip' },
        row.scene_name || 'Sans scène',
        row.game ? el('span', { class: 'scene-chip-game' }, ' · ', gameLabel(row.game)) : null,
      );
    case 'diamonds_h':
    case 'likes_h':
    case 'follows_h':
      return formatPerHour(row[key]);
    case 'stream_ms':
      return formatDuration(row.stream_ms);
    default:
      return formatInt(row[key]);
  }
}

export function sceneTable() {
  let rows = [];
  let sort = { key: 'diamonds_h', dir: 'desc' };
  const node = el('div', { class: 'stats-scenes' });

  const draw = () => {
    clear(node);
    if (!rows.length) {
      node.appendChild(el('p', { class: 'hint stats-empty-line' }, 'Aucune scène sur cette période.'));
      return;
    }
    const head = el(
      'tr',
      null,
      COLUMNS.map((c) => {
        const sorted = sort.key === c.key;
        const arrow = sorted ? (sort.dir === 'asc' ? 'fa-arrow-up' : 'fa-arrow-down') : 'fa-sort';
        return el(
          'th',
          {
            class: c.key === 'scene_name' ? null : 'num',
            'aria-sort': sorted ? (sort.dir === 'asc' ? 'ascending' : 'descending') : 'none',
          },
          el(
            'button',
            {
              type: 'button',
              class: 'stats-sort',
              'data-key': c.key,
              title: c.tip,
              onclick: () => {
                sort = sorted
                  ? { key: c.key, dir: sort.dir === 'asc' ? 'desc' : 'asc' }
                  : { key: c.key, dir: c.key === 'scene_name' ? 'asc' : 'desc' };
                draw();
              },
            },
            c.icon ? el('span', { class: `tone-${c.tone || 'gold'}` }, icon(c.icon), ' ') : null,
            c.label,
            ' ',
            icon(arrow),
          ),
        );
      }),
    );
    const body = el(
      'tbody',
      null,
      sortScenes(rows, sort.key, sort.dir).map((row) =>
        el(
          'tr',
          null,
          COLUMNS.map((c) => el('td', { class: c.key === 'scene_name' ? null : 'num' }, cell(c.key, row))),
        ),
      ),
    );
    node.appendChild(el('table', { class: 'stats-table' }, el('thead', null, head), body));
  };

  return {
    el: node,
    set(list) {
      rows = Array.isArray(list) ? list.slice() : [];
      draw();
    },
    destroy() {},
  };
}
