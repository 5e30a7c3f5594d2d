// The table of the scenes' results per hour of live, sortable by each column (the overview's and
// a live's detail). Its head, with the sort buttons, is made once: the button just used keeps the
// focus through a new order and through the reloads of a running live.
import { el, icon } from '../../runtime/dom.js';
import { keyedRows, place, setAttrs, setText } from '../../runtime/drawing.js';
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

function cellText(key, row) {
  switch (key) {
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

// A line of the table: the scene's chip (its name and game), then its figures.
function buildLine(line) {
  line.name = el('span');
  line.game = el('span');
  line.chip = el('span', { class: 'scene-chip' }, line.name);
  line.cells = COLUMNS.slice(1).map(() => el('td', { class: 'num' }));
  return el('tr', null, el('td', null, line.chip), line.cells);
}

function writeLine(line, row) {
  setText(line.name, row.scene_name || 'Sans scène');
  if (row.game) {
    setText(line.game, ` · ${gameLabel(row.game)}`);
    setAttrs(line.game, { class: 'scene-chip-game' });
  }
  place(line.chip, line.name, row.game ? line.game : null);
  COLUMNS.slice(1).forEach((c, i) => setText(line.cells[i], cellText(c.key, row)));
}

export function sceneTable() {
  let rows = [];
  let sort = { key: 'diamonds_h', dir: 'desc' };
  const node = el('div', { class: 'stats-scenes' });
  const none = el('p', { class: 'hint stats-empty-line' }, 'Aucune scène sur cette période.');
  const heads = COLUMNS.map((c) => {
    const arrow = icon('fa-sort');
    const th = el(
      'th',
      { class: c.key === 'scene_name' ? null : 'num' },
      el(
        'button',
        {
          type: 'button',
          class: 'stats-sort',
          'data-key': c.key,
          title: c.tip,
          onclick: () => {
            sort =
              sort.key === c.key
                ? { key: c.key, dir: sort.dir === 'asc' ? 'desc' : 'asc' }
                : { key: c.key, dir: c.key === 'scene_name' ? 'asc' : 'desc' };
            draw();
          },
        },
        c.icon ? el('span', { class: `tone-${c.tone || 'gold'}` }, icon(c.icon), ' ') : null,
        c.label,
        ' ',
        arrow,
      ),
    );
    return { key: c.key, th, arrow };
  });
  const body = el('tbody');
  const table = el(
    'table',
    { class: 'stats-table' },
    el(
      'thead',
      null,
      el(
        'tr',
        null,
        heads.map((h) => h.th),
      ),
    ),
    body,
  );

  // The lines are told apart by their place in the order shown: they hold nothing to use.
  const draw = () => {
    for (const { key, th, arrow } of heads) {
      const sorted = sort.key === key;
      setAttrs(th, { 'aria-sort': sorted ? (sort.dir === 'asc' ? 'ascending' : 'descending') : 'none' });
      setAttrs(arrow, {
        class: `fa-solid ${sorted ? (sort.dir === 'asc' ? 'fa-arrow-up' : 'fa-arrow-down') : 'fa-sort'}`,
      });
    }
    const shown = sortScenes(rows, sort.key, sort.dir).map((row, i) => ({ row, i }));
    keyedRows(body, shown, { key: (s) => s.i, build: buildLine, update: (line, s) => writeLine(line, s.row) });
    place(node, rows.length ? table : none);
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
