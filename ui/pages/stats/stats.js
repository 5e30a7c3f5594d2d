// The statistics page: the key figures of a period with their change, the audience, charts by
// day, the scenes' results per hour, the lives of the period with the detail of one, the top
// donors, and the import of the analytics export into the recorded lives.
// Each section is a module of its own (stats-*.js) that receives the page's state and adds its
// operations to it; the rules they apply are in stats-model.js.
import { el, icon } from '../../runtime/dom.js';
import { place, setText } from '../../runtime/drawing.js';
import { readLocal, writeLocal } from '../../runtime/storage.js';
import { reloadWithLive } from '../../runtime/stores.js';
import { getStatsOverview, getTopDonors, listLives } from '../../runtime/commands.gen.js';
import { errorText } from '../../runtime/errors.js';
import { formatInt } from '../../components/stats/index.js';
import { PERIOD_KEY, TAB_KEY, rangeText, storedPeriod, storedTab } from './stats-model.js';
import { openBackstageImport } from './backstage.js';
import { donorsList, emptyState } from './stats-parts.js';
import { statsHeader } from './stats-header.js';
import { statsOverview } from './stats-overview.js';
import { statsLives } from './stats-lives.js';

const REFRESH_MS = 30000;

export function mountStats(root) {
  const sp = {
    alive: true,
    period: storedPeriod(readLocal(PERIOD_KEY)),
    tab: storedTab(readLocal(TAB_KEY)),
    anyLive: null, // whether a live was ever recorded: unknown, then true or false
    loadNo: 0,
    detailNo: 0,
    listJson: null,
    donorsJson: null,
    lives: [],
    selected: null,
    detailJson: null,
    charts: [],
  };
  const { charts } = sp;

  // ---- Header and period picker ----
  sp.load = load;
  const { header, rangeLine } = statsHeader(sp);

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
      const on = id === sp.tab;
      button.classList.toggle('active', on);
      button.setAttribute('aria-selected', on ? 'true' : 'false');
      button.tabIndex = on ? 0 : -1;
    }
  };
  function chooseTab(id) {
    if (id === sp.tab) return;
    sp.tab = id;
    writeLocal(TAB_KEY, sp.tab);
    markTab();
    load();
  }
  // The messages in place of the panels, each made once.
  const noneEver = emptyState(
    'fa-chart-line',
    "Rien à afficher pour l'instant",
    'Pas encore de live enregistré — vos stats apparaîtront après votre premier live avec Trovalen ZEZA.',
  );
  const noneHere = emptyState(
    'fa-calendar-xmark',
    'Aucun live sur cette période',
    'Choisissez une autre période pour voir vos stats.',
  );
  const failureText = el('p');
  const failure = el(
    'div',
    { class: 'empty-state' },
    icon('fa-triangle-exclamation'),
    el('h4', null, 'Impossible de charger les stats'),
    failureText,
  );
  const showMessage = (node) => {
    place(message, node);
    message.hidden = false;
    for (const p of Object.values(panels)) p.hidden = true;
  };
  const showPanel = () => {
    message.hidden = true;
    for (const [id, p] of Object.entries(panels)) p.hidden = id !== sp.tab;
  };

  // ---- Overview panel ----
  const importButton = () =>
    el(
      'button',
      { type: 'button', class: 'btn btn-secondary btn-sm stats-import', onclick: () => startImport() },
      icon('fa-file-import'),
      ' Importer depuis Backstage',
    );
  Object.assign(sp, { panels, importButton });
  const { drawOverview, overviewScenes } = statsOverview(sp);

  // ---- Lives panel ----
  const { running, drawLives, loadDetail, detailScenes } = statsLives(sp);

  // ---- Donors panel ----
  const donors = donorsList();
  const donorsBody = el('div', { class: 'card-body' }, donors.el);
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
    const n = ++sp.loadNo;
    const mine = () => sp.alive && n === sp.loadNo;
    page.classList.add('is-busy');
    try {
      const overview = await getStatsOverview({ period: sp.period });
      if (!mine()) return;
      const k = (overview && overview.kpis) || {};
      if (!k.lives) {
        if (sp.period.kind === 'tout') sp.anyLive = false;
        else if (sp.anyLive !== true) {
          const all = await listLives({ period: { kind: 'tout' } });
          if (!mine()) return;
          sp.anyLive = Array.isArray(all) && all.length > 0;
        }
        setText(rangeLine, '');
        showMessage(sp.anyLive ? noneHere : noneEver);
        return;
      }
      sp.anyLive = true;
      setText(rangeLine, rangeText(sp.period, overview.range, k.lives));
      drawOverview(overview);
      if (sp.tab === 'lives') {
        const list = await listLives({ period: sp.period });
        if (!mine()) return;
        const text = JSON.stringify(list);
        const changed = text !== sp.listJson;
        const before = sp.selected;
        if (changed) {
          sp.listJson = text;
          sp.lives = Array.isArray(list) ? list : [];
          if (!sp.lives.some((l) => l.id === sp.selected)) sp.selected = sp.lives.length ? sp.lives[0].id : null;
          drawLives();
        }
        const current = sp.lives.find((l) => l.id === sp.selected);
        if (changed || sp.selected !== before || running(current) || sp.detailJson === null)
          loadDetail(sp.selected !== before);
      } else if (sp.tab === 'donors') {
        const list = await getTopDonors({ period: sp.period, n: 50 });
        if (!mine()) return;
        const text = JSON.stringify(list);
        if (text !== sp.donorsJson) {
          sp.donorsJson = text;
          donors.set(Array.isArray(list) ? list : []);
        }
      }
      showPanel();
    } catch (e) {
      if (!mine()) return;
      setText(failureText, errorText(e));
      showMessage(failure);
    } finally {
      if (sp.alive && n === sp.loadNo) page.classList.remove('is-busy');
    }
  }

  const startImport = () =>
    openBackstageImport(() => sp.alive).then((done) => {
      if (!done || !sp.alive) return;
      sp.detailJson = null;
      sp.listJson = null;
      load();
    });

  // ---- Refresh ----
  const stopReloads = reloadWithLive(load, REFRESH_MS);

  markTab();
  load();
  return () => {
    sp.alive = false;
    stopReloads();
    for (const c of charts) c.destroy();
    overviewScenes.destroy();
    detailScenes.destroy();
  };
}
