// The statistics page's figures and small views: the key figures, the audience tiles and the
// charts it shows, an empty state, and the table of donors.
import { el, icon } from '../../runtime/dom.js';
import { changed, keyedRows, place, setAttrs, setText } from '../../runtime/drawing.js';
import { formatFigure, formatInt, formatShare, kpiTile, viewerAvatar } from '../../components/stats/index.js';
import { rankClass } from './stats-model.js';

export const SEEN_EXPLAINED =
  "Spectateurs différents vus par l'app pendant le live (arrivée, message, like, cadeau, follow, partage) : un minimum, TikTok ne signale pas chaque arrivée.";

export const KPIS = [
  ['lives', 'Lives', 'fa-tower-broadcast', 'gold', 'int'],
  ['stream_ms', 'Temps de stream', 'fa-clock', 'cyan', 'duration'],
  ['diamonds', 'Diamants', 'fa-gem', 'amber', 'int'],
  ['likes', 'Likes', 'fa-heart', 'pink', 'int'],
  ['follows', 'Nouveaux follows', 'fa-user-plus', 'green', 'int'],
  ['gifts', 'Cadeaux', 'fa-gift', 'gold', 'int'],
  ['avg_peak_viewers', 'Pic moyen de viewers', 'fa-eye', 'blue', 'int'],
];

// The audience tiles: label, icon, tone, the key of their change, their tooltip.
export const AUDIENCE = {
  views: [
    'Vues',
    'fa-users',
    'cyan',
    'views',
    'Spectateurs uniques (compteur TikTok enregistré pendant le live, sinon vues Backstage importées)',
  ],
  seen: ['Spectateurs vus', 'fa-users', 'cyan', 'seen_viewers', SEEN_EXPLAINED],
  avg_viewers: [
    'Spectateurs moyens',
    'fa-user-group',
    'blue',
    'avg_viewers',
    'Nombre moyen de spectateurs en même temps pendant le live',
  ],
  impressions: [
    'Impressions',
    'fa-bullhorn',
    'gold',
    'impressions',
    'Nombre de fois où TikTok a proposé le live (importé depuis Backstage)',
  ],
  backstage_views: ['Vues Backstage', 'fa-chart-column', 'cyan', null, 'Vues du live selon Backstage (importées)'],
  conversion: ['Taux de conversion', 'fa-percent', 'green', null, 'Vues ÷ impressions, sur les lives qui ont les deux'],
};

export const CHARTS = [
  ['diamonds', 'Diamants par jour', 'amber', 'diamants', () => true],
  ['likes', 'Likes par jour', 'pink', 'likes', () => true],
  ['follows', 'Follows par jour', 'green', 'follows', () => true],
  ['peak_viewers', 'Pic de viewers par jour', 'blue', 'viewers', () => true],
  ['views', 'Vues par jour', 'cyan', 'vues', (k) => num(k.views)],
  ['seen_viewers', 'Spectateurs vus par jour', 'cyan', 'spectateurs', (k) => !num(k.views) && num(k.seen_viewers)],
  ['impressions', 'Impressions par jour', 'gold', 'impressions', (k) => num(k.impressions)],
];

export function num(v) {
  return typeof v === 'number' && Number.isFinite(v);
}

export function emptyState(iconName, title, text) {
  return el('div', { class: 'empty-state' }, icon(iconName), el('h4', null, title), text ? el('p', null, text) : null);
}

// The value of an audience tile of a live or a period.
export function audienceValue(kind, figures) {
  switch (kind) {
    case 'views':
      return formatFigure(figures.views);
    case 'seen':
      return formatFigure(figures.seen_viewers);
    case 'avg_viewers':
      return formatFigure(figures.avg_viewers);
    case 'impressions':
      return formatFigure(figures.impressions);
    case 'backstage_views':
      return formatFigure(figures.backstage_views);
    case 'conversion':
      return formatShare(figures.conversion);
    default:
      return '—';
  }
}

export function audienceTile(kind, compact) {
  const [label, ic, tone, , tip] = AUDIENCE[kind];
  const tile = kpiTile({ label, icon: ic, tone, compact });
  tile.el.title = tip;
  tile.el.dataset.tile = kind;
  return tile;
}

// The table of donors, made once and written in place from each read: {el, set(donors)}. Its
// lines hold nothing to use: they are told apart by their rank.
export function donorsList() {
  const none = el('p', { class: 'hint stats-empty-line' }, 'Aucun cadeau reçu sur cette période.');
  const body = el('tbody');
  const table = el(
    'table',
    { class: 'stats-table stats-donors' },
    el(
      'thead',
      null,
      el(
        'tr',
        null,
        el('th', null, '#'),
        el('th', null, 'Donateur'),
        el('th', { class: 'num' }, 'Diamants'),
        el('th', { class: 'num' }, 'Cadeaux'),
      ),
    ),
    body,
  );
  const node = el('div', { class: 'stats-donors-list' });
  const build = (line) => {
    line.rank = el('span');
    line.donor = el('span', { class: 'stats-donor' });
    line.nick = el('span', { class: 'stats-donor-nick' });
    line.diamonds = el('td', { class: 'num' });
    line.gifts = el('td', { class: 'num' });
    return el('tr', null, el('td', null, line.rank), el('td', null, line.donor), line.diamonds, line.gifts);
  };
  const update = (line, d) => {
    setAttrs(line.rank, { class: `rank-badge ${rankClass(d.rank)}` });
    setText(line.rank, formatInt(d.rank));
    if (changed(line, 'avatar', [d.nick ?? null, d.avatar ?? null]))
      place(line.donor, viewerAvatar(d.nick, d.avatar), line.nick);
    setText(line.nick, d.nick || '—');
    setText(line.diamonds, formatInt(d.diamonds));
    setText(line.gifts, formatInt(d.gifts));
  };
  return {
    el: node,
    set(donors) {
      keyedRows(body, donors, { key: (d) => d.rank, build, update });
      place(node, donors.length ? table : none);
    },
  };
}
