// The statistics page: the key figures of a period with their change, the audience, charts by
// day, the scenes' results per hour, the lives of the period with the detail of one, the top
// donors, and the import of the analytics export into the recorded lives.
import { el, icon, clear, addChildren } from '../../runtime/dom.js';
import { readLocal, writeLocal } from '../../runtime/storage.js';
import { reloadWithLive } from '../../runtime/stores.js';
import { getStatsOverview, getTopDonors, getZezaDetail, listLives } from '../../runtime/commands.gen.js';
import { errorText } from '../../runtime/errors.js';
import {
  dayChart,
  dayKey,
  formatDuration,
  formatFigure,
  formatInt,
  formatLongDate,
  formatShare,
  formatShortDate,
  formatTime,
  kpiTile,
  TONES,
  viewerAvatar,
} from '../../components/stats/index.js';
import {
  PERIODS,
  PERIOD_KEY,
  TAB_KEY,
  audienceNote,
  audienceTiles,
  customDates,
  customError,
  rangeText,
  rankClass,
  storedPeriod,
  storedTab,
} from './stats-model.js';
import { openBackstageImport } from './backstage.js';
import { sceneTable } from './scene-table.js';

const REFRESH_MS = 30000;
const SEEN_EXPLAINED =
  "Spectateurs différents vus par l'app pendant le live (arrivée, message, like, cadeau, follow, partage) : un minimum, TikTok ne signale pas chaque arrivée.";

const KPIS = [
  ['lives', 'Lives', 'fa-tower-broadcast', 'gold', 'int'],
  ['stream_ms', 'Temps de stream', 'fa-clock', 'cyan', 'duration'],
  ['diamonds', 'Diamants', 'fa-gem', 'amber', 'int'],
  ['likes', 'Likes', 'fa-heart', 'pink', 'int'],
  ['follows', 'Nouveaux follows', 'fa-user-plus', 'green', 'int'],
  ['gifts', 'Cadeaux', 'fa-gift', 'gold', 'int'],
  ['avg_peak_viewers', 'Pic moyen de viewers', 'fa-eye', 'blue', 'int'],
];

// The audience tiles: label, icon, tone, the key of their change, their tooltip.
const AUDIENCE = {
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

const CHARTS = [
  ['diamonds', 'Diamants par jour', 'amber', 'diamants', () => true],
  ['likes', 'Likes par jour', 'pink', 'likes', () => true],
  ['follows', 'Follows par jour', 'green', 'follows', () => true],
  ['peak_viewers', 'Pic de viewers par jour', 'blue', 'viewers', () => true],
  ['views', 'Vues par jour', 'cyan', 'vues', (k) => num(k.views)],
  ['seen_viewers', 'Spectateurs vus par jour', 'cyan', 'spectateurs', (k) => !num(k.views) && num(k.seen_viewers)],
  ['impressions', 'Impressions par jour', 'gold', 'impressions', (k) => num(k.impressions)],
];

function num(v) {
  return typeof v === 'number' && Number.isFinite(v);
}

function emptyState(iconName, title, text) {
  return el('div', { class: 'empty-state' }, icon(iconName), el('h4', null, title), text ? el('p', null, text) : null);
}

// The value of an audience tile of a live or a period.
function audienceValue(kind, figures) {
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

function audienceTile(kind, compact) {
  const [label, ic, tone, , tip] = AUDIENCE[kind];
  const tile = kpiTile({ label, icon: ic, tone, compact });
  tile.el.title = tip;
  tile.el.dataset.tile = kind;
  return tile;
}

function donorsTable(donors) {
  if (!donors.length) return el('p', { class: 'hint stats-empty-line' }, 'Aucun cadeau reçu sur cette période.');
  return el(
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
    el(
      'tbody',
      null,
      donors.map((d) =>
        el(
          'tr',
          null,
          el('td', null, el('span', { class: `rank-badge ${rankClass(d.rank)}` }, formatInt(d.rank))),
          el(
            'td',
            null,
            el(
              'span',
              { class: 'stats-donor' },
              viewerAvatar(d.nick, d.avatar),
              el('span', { class: 'stats-donor-nick' }, d.nick || '—'),
            ),
          ),
          el('td', { class: 'num' }, formatInt(d.diamonds)),
          el('td', { class: 'num' }, formatInt(d.gifts)),
        ),
      ),
    ),
  );
}

export function mountStats(root) {
  let alive = true;
  let period = storedPeriod(readLocal(PERIOD_KEY));
  let tab = storedTab(readLocal(TAB_KEY));
  let anyLive = null; // whether a live was ever recorded: unknown, then true or false
  let loadNo = 0;
  let detailNo = 0;
  let listJson = null;
  let donorsJson = null;
  let lives = [];
  let selected = null;
  let detailJson = null;
  const charts = [];

  // ---- Header and period picker ----
  const periodList = el(
    'select',
    { class: 'form-control stats-period', 'aria-label': 'Période' },
    PERIODS.map(([kind, label]) => el('option', { value: kind }, label)),
  );
  periodList.value = period.kind;
  const first = customDates(period);
  const du = el('input', { type: 'date', class: 'form-control', 'aria-label': 'Du', max: dayKey() });
  const au = el('input', { type: 'date', class: 'form-control', 'aria-label': 'au', max: dayKey() });
  du.value = first.du;
  au.value = first.au;
  const customLine = el('p', { class: 'stats-custom-error', role: 'alert', hidden: true });
  const custom = el(
    'div',
    { class: 'stats-custom', hidden: period.kind !== 'perso' },
    el('label', null, 'Du ', du),
    el('label', null, ' au ', au),
    customLine,
  );
  const rangeLine = el('p', { class: 'stats-range' });
  const header = el(
    'div',
    { class: 'card stats-header' },
    el('span', { class: 'stats-header-icon' }, icon('fa-chart-line')),
    el(
      'div',
      { class: 'stats-header-text' },
      el('h1', null, 'Mes stats'),
      el('p', { class: 'subtitle' }, "Analysez vos performances et l'historique de vos lives"),
      // A simulated live never reaches the statistics: a test leaves the figures as they were.
      el(
        'p',
        { class: 'stats-simulations' },
        icon('fa-circle-info'),
        ' Les simulations ne comptent pas : seuls les vrais lives entrent dans ces stats.',
      ),
      rangeLine,
    ),
    el('div', { class: 'stats-picker' }, periodList, custom),
  );

  const apply = (next) => {
    period = next;
    writeLocal(PERIOD_KEY, JSON.stringify(period));
    load();
  };
  const checkCustom = () => {
    const error = customError(du.value, au.value);
    customLine.textContent = error || '';
    customLine.hidden = !error;
    for (const field of [du, au]) field.setAttribute('aria-invalid', error ? 'true' : 'false');
    if (!error) apply({ kind: 'perso', du: du.value, au: au.value });
  };
  periodList.addEventListener('change', () => {
    custom.hidden = periodList.value !== 'perso';
    if (periodList.value === 'perso') checkCustom();
    else apply({ kind: periodList.value });
  });
  du.addEventListener('change', checkCustom);
  au.addEventListener('change', checkCustom);

  // ---- Tabs, message card and panels ----
  const tabButtons = new Map();
  const tabList = el('div', { class: 'stats-tabs', role: 'tablist', 'aria-label': 'Vues des statistiques' });
  for (const [id, label] of [
    ['overview', "Vue d'ensemble"],
    ['lives', 'Lives'],
    ['donors', 'Donateurs'],
  ]) {
    const button = el(
      'button',
      { type: 'button', role: 'tab', class: 'stats-tab', 'data-tab': id, onclick: () => chooseTab(id) },
      label,
    );
    tabButtons.set(id, button);
    tabList.appendChild(button);
  }
  const message = el('div', { class: 'card stats-message' }, el('p', { class: 'hint' }, 'Chargement…'));
  const panels = {
    overview: el('div', { class: 'stats-panel', 'data-panel': 'overview', hidden: true }),
    lives: el('div', { class: 'stats-panel', 'data-panel': 'lives', hidden: true }),
    donors: el('div', { class: 'stats-panel', 'data-panel': 'donors', hidden: true }),
  };
  const page = el(
    'div',
    { class: 'page stats' },
    header,
    tabList,
    message,
    panels.overview,
    panels.lives,
    panels.donors,
  );
  root.appendChild(page);

  const markTab = () => {
    for (const [id, button] of tabButtons) {
      const on = id === tab;
      button.classList.toggle('active', on);
      button.setAttribute('aria-selected', on ? 'true' : 'false');
      button.tabIndex = on ? 0 : -1;
    }
  };
  function chooseTab(id) {
    if (id === tab) return;
    tab = id;
    writeLocal(TAB_KEY, tab);
    markTab();
    load();
  }
  const showMessage = (node) => {
    clear(message);
    message.appendChild(node);
    message.hidden = false;
    for (const p of Object.values(panels)) p.hidden = true;
  };
  const showPanel = () => {
    message.hidden = true;
    for (const [id, p] of Object.entries(panels)) p.hidden = id !== tab;
  };

  // ---- Overview panel ----
  const kpiTiles = new Map();
  const kpiGrid = el('div', { class: 'stats-kpis' });
  for (const [key, label, ic, tone] of KPIS) {
    const tile = kpiTile({ label, icon: ic, tone });
    tile.el.dataset.kpi = key;
    kpiTiles.set(key, tile);
    kpiGrid.appendChild(tile.el);
  }
  const importButton = () =>
    el(
      'button',
      { type: 'button', class: 'btn btn-secondary btn-sm stats-import', onclick: () => startImport() },
      icon('fa-file-import'),
      ' Importer depuis Backstage',
    );
  const overviewImport = importButton();
  const audienceNoteLine = el('p', { class: 'hint stats-audience-note' });
  const audienceGrid = el('div', { class: 'stats-audience' });
  const audienceCache = new Map();
  const audienceCard = el(
    'div',
    { class: 'card stats-audience-card' },
    el('div', { class: 'card-header' }, el('h3', null, icon('fa-bullhorn'), ' Audience'), overviewImport),
    el('div', { class: 'card-body' }, audienceNoteLine, audienceGrid),
  );
  const chartGrid = el('div', { class: 'stats-charts' });
  const chartCards = CHARTS.map(([key, title, tone, unit, shown]) => {
    const chart = dayChart({ title, colour: TONES[tone], unit });
    charts.push(chart);
    const node = el(
      'div',
      { class: 'card stats-chart', 'data-chart': key },
      el('div', { class: 'card-header' }, el('h3', null, title)),
      el('div', { class: 'card-body' }, chart.el),
    );
    chartGrid.appendChild(node);
    return { key, node, chart, shown };
  });
  const overviewScenes = sceneTable();
  const scenesCard = el(
    'div',
    { class: 'card' },
    el(
      'div',
      { class: 'card-header' },
      el(
        'div',
        null,
        el('h3', null, icon('fa-layer-group'), ' Performance par scène'),
        el('p', { class: 'hint' }, 'Moyennes normalisées par heure de live — repérez la scène la plus rentable'),
      ),
    ),
    el('div', { class: 'card-body' }, overviewScenes.el),
  );
  panels.overview.append(kpiGrid, audienceCard, chartGrid, scenesCard);

  const drawOverview = (o) => {
    const k = o.kpis || {};
    const delta = o.delta || {};
    const compare = period.kind === 'dernier_zeza' ? 'vs live précédent' : 'vs période précédente';
    for (const [key, , , , format] of KPIS) {
      kpiTiles.get(key).set(format === 'duration' ? formatDuration(k[key]) : formatInt(k[key]), delta[key], compare);
    }
    // Audience tiles, reused between loads.
    const shown = audienceTiles(k);
    for (const [kind, tile] of audienceCache) if (!shown.includes(kind)) tile.el.remove();
    for (const kind of shown) {
      if (!audienceCache.has(kind)) audienceCache.set(kind, audienceTile(kind, false));
      const tile = audienceCache.get(kind);
      const changeKey = AUDIENCE[kind][3];
      tile.set(audienceValue(kind, k), changeKey ? delta[changeKey] : null, compare);
      audienceGrid.appendChild(tile.el);
    }
    audienceGrid.hidden = shown.length === 0;
    audienceNoteLine.textContent = audienceNote(k);
    audienceNoteLine.hidden = !audienceNoteLine.textContent;
    overviewImport.hidden = !num(k.impressions);
    const days = Array.isArray(o.days) ? o.days : [];
    for (const c of chartCards) {
      c.node.hidden = !c.shown(k);
      if (!c.node.hidden)
        c.chart.update(
          days.map((d) => d.day),
          days.map((d) => d[c.key]),
        );
    }
    overviewScenes.set(Array.isArray(o.scenes) ? o.scenes : []);
  };

  // ---- Lives panel ----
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
        'aria-selected': live.id === selected ? 'true' : 'false',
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
      if (selected === live.id) return;
      selected = live.id;
      for (const other of livesList.querySelectorAll('.stats-live'))
        other.setAttribute('aria-selected', other.dataset.id === selected ? 'true' : 'false');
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
  const drawLives = () => {
    clear(livesList);
    livesTitle.textContent = '';
    livesTitle.append(icon('fa-list'), ` Lives · ${formatInt(lives.length)}`);
    if (!lives.length)
      livesList.appendChild(el('p', { class: 'hint stats-empty-line' }, 'Aucun live sur cette période.'));
    for (const live of lives) livesList.appendChild(liveRow(live));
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
    const n = ++detailNo;
    if (!selected) {
      detailJson = null;
      clear(detailBody);
      detailBody.appendChild(el('p', { class: 'hint' }, 'Choisissez un live dans la liste.'));
      return;
    }
    if (fresh || detailJson === null) {
      clear(detailBody);
      detailBody.appendChild(el('p', { class: 'hint' }, 'Chargement…'));
      if (fresh) detailJson = null;
    }
    try {
      const d = await getZezaDetail({ id: selected });
      if (!alive || n !== detailNo) return;
      const text = JSON.stringify(d);
      if (text === detailJson) return;
      detailJson = text;
      drawDetail(d || {});
    } catch (e) {
      if (!alive || n !== detailNo) return;
      detailJson = null;
      clear(detailBody);
      detailBody.appendChild(el('p', { class: 'stats-error' }, icon('fa-triangle-exclamation'), ' ', errorText(e)));
    }
  }

  // ---- Donors panel ----
  const donorsBody = el('div', { class: 'card-body' });
  panels.donors.append(
    el(
      'div',
      { class: 'card' },
      el(
        'div',
        { class: 'card-header' },
        el(
          'div',
          null,
          el('h3', null, icon('fa-crown'), ' Top donateurs'),
          el(
            'p',
            { class: 'hint' },
            `Les ${formatInt(50)} plus gros donateurs de la période, classés par diamants envoyés`,
          ),
        ),
      ),
      donorsBody,
    ),
  );

  // ---- Loading ----
  async function load() {
    const n = ++loadNo;
    const mine = () => alive && n === loadNo;
    page.classList.add('is-busy');
    try {
      const overview = await getStatsOverview({ period });
      if (!mine()) return;
      const k = (overview && overview.kpis) || {};
      if (!k.lives) {
        if (period.kind === 'tout') anyLive = false;
        else if (anyLive !== true) {
          const all = await listLives({ period: { kind: 'tout' } });
          if (!mine()) return;
          anyLive = Array.isArray(all) && all.length > 0;
        }
        rangeLine.textContent = '';
        showMessage(
          anyLive
            ? emptyState(
                'fa-calendar-xmark',
                'Aucun live sur cette période',
                'Choisissez une autre période pour voir vos stats.',
              )
            : emptyState(
                'fa-chart-line',
                "Rien à afficher pour l'instant",
                'Pas encore de live enregistré — vos stats apparaîtront après votre premier live avec Trovalen ZEZA.',
              ),
        );
        return;
      }
      anyLive = true;
      rangeLine.textContent = rangeText(period, overview.range, k.lives);
      drawOverview(overview);
      if (tab === 'lives') {
        const list = await listLives({ period });
        if (!mine()) return;
        const text = JSON.stringify(list);
        const changed = text !== listJson;
        const before = selected;
        if (changed) {
          listJson = text;
          lives = Array.isArray(list) ? list : [];
          if (!lives.some((l) => l.id === selected)) selected = lives.length ? lives[0].id : null;
          drawLives();
        }
        const current = lives.find((l) => l.id === selected);
        if (changed || selected !== before || running(current) || detailJson === null) loadDetail(selected !== before);
      } else if (tab === 'donors') {
        const donors = await getTopDonors({ period, n: 50 });
        if (!mine()) return;
        const text = JSON.stringify(donors);
        if (text !== donorsJson || !donorsBody.firstChild) {
          donorsJson = text;
          clear(donorsBody);
          donorsBody.appendChild(donorsTable(Array.isArray(donors) ? donors : []));
        }
      }
      showPanel();
    } catch (e) {
      if (!mine()) return;
      showMessage(emptyState('fa-triangle-exclamation', 'Impossible de charger les stats', errorText(e)));
    } finally {
      if (alive && n === loadNo) page.classList.remove('is-busy');
    }
  }

  const startImport = () =>
    openBackstageImport(() => alive).then((done) => {
      if (!done || !alive) return;
      detailJson = null;
      listJson = null;
      load();
    });

  // ---- Refresh ----
  const stopReloads = reloadWithLive(load, REFRESH_MS);

  markTab();
  load();
  return () => {
    alive = false;
    stopReloads();
    for (const c of charts) c.destroy();
    overviewScenes.destroy();
    detailScenes.destroy();
  };
}
