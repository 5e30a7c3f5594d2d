// The statistics page's overview panel: the key figures with their change, the audience, the
// charts by day and the scenes' results per hour.
import { el, icon } from '../../runtime/dom.js';
import { place, setText } from '../../runtime/drawing.js';
import { dayChart, formatDuration, formatInt, kpiTile, TONES } from '../../components/stats/index.js';
import { audienceNote, audienceTiles } from './stats-model.js';
import { sceneTable } from './scene-table.js';
import { AUDIENCE, CHARTS, KPIS, audienceTile, audienceValue, num } from './stats-parts.js';

export function statsOverview(sp) {
  const { panels, charts, importButton } = sp;

  const kpiTiles = new Map();
  const kpiGrid = el('div', { class: 'stats-kpis' });
  for (const [key, label, ic, tone] of KPIS) {
    const tile = kpiTile({ label, icon: ic, tone });
    tile.el.dataset.kpi = key;
    kpiTiles.set(key, tile);
    kpiGrid.appendChild(tile.el);
  }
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
    const compare = sp.period.kind === 'dernier_zeza' ? 'vs live précédent' : 'vs période précédente';
    for (const [key, , , , format] of KPIS) {
      kpiTiles.get(key).set(format === 'duration' ? formatDuration(k[key]) : formatInt(k[key]), delta[key], compare);
    }
    // Audience tiles, made once per kind and kept between loads.
    const shown = audienceTiles(k);
    const tiles = shown.map((kind) => {
      if (!audienceCache.has(kind)) audienceCache.set(kind, audienceTile(kind, false));
      const tile = audienceCache.get(kind);
      const changeKey = AUDIENCE[kind][3];
      tile.set(audienceValue(kind, k), changeKey ? delta[changeKey] : null, compare);
      return tile.el;
    });
    place(audienceGrid, tiles);
    audienceGrid.hidden = shown.length === 0;
    const note = audienceNote(k);
    setText(audienceNoteLine, note);
    audienceNoteLine.hidden = !note;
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

  return { drawOverview, overviewScenes };
}
