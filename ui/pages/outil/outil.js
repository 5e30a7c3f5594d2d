// The tool page: what a paid boost brought to a live, minute by minute. The streamer picks a
// recorded live and marks when the boost started (or takes the rise of viewers the page finds);
// the page compares the 30 minutes before, during and after it.
import { el, icon } from '../../runtime/dom.js';
import { keyedRows, place, setAttrs, setText, settle, showValue } from '../../runtime/drawing.js';
import { readLocal, writeLocal } from '../../runtime/storage.js';
import { reloadWithLive } from '../../runtime/stores.js';
import { getZezaDetail, listLives, setZezaBoost } from '../../runtime/commands.gen.js';
import { errorText } from '../../runtime/errors.js';
import { errorToast, toast } from '../../runtime/toast.js';
import {
  formatDuration,
  formatFigure,
  formatInt,
  formatShortDate,
  formatTime,
  kpiTile,
  minuteChart,
  TONES,
} from '../../components/stats/index.js';
import {
  WINDOW_MIN,
  boostInstant,
  boostWindows,
  change,
  detectRise,
  minuteSeries,
  parseBoostTime,
  perMinute,
  retention,
} from './outil-model.js';

const ZEZA_KEY = 'trovalen.outil.zeza';
const REFRESH_MS = 30000;
const COMPARED = `vs ${WINDOW_MIN} min avant`;

const TILES = [
  ['avg', 'Viewers moyens pendant le boost', 'fa-eye', 'blue'],
  ['peak', 'Pic de viewers', 'fa-arrow-trend-up', 'cyan'],
  ['retention', 'Rétention après le boost', 'fa-magnet', 'gold'],
  ['diamonds', 'Diamants pendant le boost', 'fa-gem', 'amber'],
  ['follows', 'Nouveaux follows', 'fa-user-plus', 'green'],
  ['likes', 'Likes / minute', 'fa-heart', 'pink'],
  ['comments', 'Commentaires / minute', 'fa-comment', 'cyan'],
  ['joins', 'Arrivées / minute', 'fa-door-open', 'gold'],
];

const CHARTS = [
  ['viewers', 'Viewers minute par minute', 'line', 'blue', 'viewers'],
  ['diamonds', 'Diamants par minute', 'bars', 'amber', 'diamants'],
  ['follows', 'Nouveaux follows par minute', 'bars', 'green', 'follows'],
  ['comments', 'Commentaires par minute', 'bars', 'cyan', 'commentaires'],
];

const rate = new Intl.NumberFormat('fr-FR', { maximumFractionDigits: 1 });
const num = (v) => typeof v === 'number' && Number.isFinite(v);
const rateText = (v) => (num(v) ? rate.format(Math.round(v * 10) / 10) : '—');
const running = (live) => live && (live.ended_ms === null || live.ended_ms === undefined);

const COUNTED = ['diamonds', 'gifts', 'likes', 'follows', 'shares', 'comments', 'joins'];
const HEADS = [
  'Fenêtre',
  'Durée',
  'Viewers moy.',
  'Pic',
  'Diamants',
  'Cadeaux',
  'Likes',
  'Follows',
  'Partages',
  'Commentaires',
  'Arrivées',
];

// A change in per cent, written into the cell `td`: its sign and its colour.
function showChange(td, v) {
  if (!num(v)) {
    setAttrs(td, { class: 'num' });
    setText(td, '—');
    return;
  }
  setAttrs(td, { class: `num ${v > 0 ? 'up' : v < 0 ? 'down' : ''}` });
  setText(td, `${v > 0 ? '+' : ''}${formatInt(v)} %`);
}

// The before / during / after table, made once: `show(w, rateChange)` writes a comparison in it.
function windowsTable() {
  const cells = (n) => Array.from({ length: n }, () => el('td', { class: 'num' }));
  const summaryRow = (label, cls) => {
    const duration = el('td', { class: 'num' });
    const figures = cells(2 + COUNTED.length);
    const node = el('tr', { class: cls || null }, el('td', null, `${label}${WINDOW_MIN} min)`), duration, figures);
    return {
      node,
      show(summaryOf) {
        setText(duration, summaryOf ? `${formatInt(summaryOf.minutes)} min` : '—');
        const values = [summaryOf && summaryOf.avgViewers, summaryOf && summaryOf.peakViewers];
        for (const key of COUNTED) values.push(summaryOf && summaryOf[key]);
        figures.forEach((td, i) => setText(td, formatFigure(values[i])));
      },
    };
  };
  const before = summaryRow('Avant (');
  const during = summaryRow('Pendant le boost (', 'during');
  const after = summaryRow('Après (');
  const effects = cells(2 + COUNTED.length);
  const node = el(
    'table',
    { class: 'stats-table outil-windows' },
    el(
      'thead',
      null,
      el(
        'tr',
        null,
        HEADS.map((t) => el('th', null, t)),
      ),
    ),
    el(
      'tbody',
      null,
      before.node,
      during.node,
      after.node,
      el(
        'tr',
        { class: 'outil-effect' },
        el('td', null, 'Effet du boost (par minute, vs avant)'),
        el('td', null, ''),
        effects,
      ),
    ),
  );
  return {
    node,
    show(w, rateChange) {
      const b = w.before;
      const d = w.during;
      before.show(b);
      during.show(d);
      after.show(w.after);
      const changes = [change(d && d.avgViewers, b && b.avgViewers), change(d && d.peakViewers, b && b.peakViewers)];
      for (const key of COUNTED) changes.push(rateChange(key));
      effects.forEach((td, i) => showChange(td, changes[i]));
    },
  };
}

// The card said in place of the analysis (no live, no curve, a failure), made once.
function emptyCard() {
  const glyph = icon('fa-chart-line');
  const title = el('h4');
  const text = el('p');
  const node = el('div', { class: 'card' }, el('div', { class: 'empty-state' }, glyph, title, text));
  return {
    node,
    show(heading, words, ic = 'fa-chart-line') {
      setAttrs(glyph, { class: `fa-solid ${ic}` });
      setText(title, heading);
      setText(text, words);
      return node;
    },
  };
}

export function mountOutil(root) {
  let alive = true;
  let loadNo = 0;
  let lives = [];
  let chosen = readLocal(ZEZA_KEY);
  let detail = null;
  let detected = null;

  const select = el('select', { class: 'form-control outil-zeza', 'aria-label': 'Zeza à analyser' });
  const timeField = el('input', {
    type: 'text',
    class: 'form-control outil-time',
    'aria-label': 'Heure du boost',
    placeholder: '20:30',
    inputmode: 'numeric',
  });
  const markButton = el(
    'button',
    { type: 'button', class: 'btn btn-primary btn-sm', onclick: () => mark() },
    icon('fa-bolt'),
    ' Marquer le boost',
  );
  const clearButton = el(
    'button',
    { type: 'button', class: 'btn btn-ghost btn-sm', hidden: true, onclick: () => send(null, 'Boost effacé.') },
    icon('fa-xmark'),
    ' Effacer',
  );
  const suggestionText = el('span');
  const suggestion = el(
    'p',
    { class: 'outil-suggestion', hidden: true },
    icon('fa-wand-magic-sparkles'),
    suggestionText,
    el(
      'button',
      {
        type: 'button',
        class: 'btn btn-link outil-use',
        onclick: () => detected !== null && send(detected, `Boost marqué à ${formatTime(detected)}.`),
      },
      'Utiliser cette heure',
    ),
  );
  const note = el('p', { class: 'outil-note' });
  const summary = el('p', { class: 'outil-summary' });
  const body = el('div', { class: 'outil-body' }, el('p', { class: 'hint' }, 'Chargement…'));
  const empty = emptyCard();
  const page = el(
    'div',
    { class: 'page outil' },
    el(
      'div',
      { class: 'card outil-header' },
      el('span', { class: 'stats-header-icon' }, icon('fa-screwdriver-wrench')),
      el(
        'div',
        { class: 'stats-header-text' },
        el('h1', null, 'Outil'),
        el('p', { class: 'subtitle' }, "Ce que t'a rapporté un boost TikTok, minute par minute."),
      ),
      select,
    ),
    el(
      'div',
      { class: 'card' },
      el('div', { class: 'card-header' }, el('h3', null, icon('fa-bolt'), ' Le boost')),
      el(
        'div',
        { class: 'card-body' },
        el('div', { class: 'outil-boost' }, el('span', null, 'Heure de début'), timeField, markButton, clearButton),
        suggestion,
        note,
        summary,
      ),
    ),
    body,
  );
  root.appendChild(page);

  // The analysis, built once and filled at each load.
  const tiles = new Map(TILES.map(([id, label, ic, tone]) => [id, kpiTile({ label, icon: ic, tone })]));
  tiles.get('retention').el.title = 'Viewers moyens dans les 30 min après le boost, rapportés au pic pendant le boost.';
  for (const [id, tile] of tiles) tile.el.dataset.tile = id;
  const charts = CHARTS.map(([key, title, style, tone, unit]) => ({
    key,
    chart: minuteChart({ title, style, colour: TONES[tone], unit }),
    title,
  }));
  const windowsBody = el('div', { class: 'card-body' });
  const table = windowsTable();
  const unmarked = el('p', { class: 'hint' }, "Marque l'heure du boost pour comparer avant / pendant / après.");
  // The lives as the options of the select, kept per live.
  const liveOptions = {
    key: (live) => String(live.id),
    build: (row) => el('option', { value: row.key }),
    update: (row, live) =>
      setText(
        row.node,
        `${formatShortDate(live.started_ms)} · ${formatTime(live.started_ms)}${running(live) ? ' (en cours)' : ''} · ${formatInt(live.diamonds)} diamants`,
      ),
  };
  const analysis = el(
    'div',
    { class: 'outil-analysis' },
    el(
      'div',
      { class: 'outil-tiles' },
      [...tiles.values()].map((t) => t.el),
    ),
    el(
      'div',
      { class: 'outil-charts' },
      charts.map((c) =>
        el(
          'div',
          { class: 'card outil-chart', 'data-chart': c.key },
          el('div', { class: 'card-header' }, el('h3', null, c.title)),
          el('div', { class: 'card-body' }, c.chart.el),
        ),
      ),
    ),
    el(
      'div',
      { class: 'card' },
      el('div', { class: 'card-header' }, el('h3', null, icon('fa-table'), ' Avant / pendant / après le boost')),
      windowsBody,
    ),
  );

  const showBody = (node) => place(body, node);

  const liveOf = (id) => lives.find((l) => l.id === id);

  function draw() {
    const s = detail.summary || {};
    const boost = num(detail.boost_ms) ? detail.boost_ms : null;
    const series = minuteSeries(detail.timeline);
    detected = detectRise(series);
    showValue(timeField, boost !== null ? formatTime(boost) : '');
    clearButton.hidden = boost === null;

    suggestion.hidden = !(detected !== null && (boost === null || Math.abs(detected - boost) > 5 * 60000));
    setText(suggestionText, suggestion.hidden ? '' : ` Montée de viewers détectée à ${formatTime(detected)}. `);
    if (boost !== null)
      setText(note, `Boost marqué à ${formatTime(boost)} : analyse sur ${WINDOW_MIN} min avant, pendant et après.`);
    else if (detected !== null)
      setText(note, `Pas d'heure marquée : l'analyse utilise la montée détectée à ${formatTime(detected)}.`);
    else
      setText(
        note,
        "Indique l'heure de ton boost (celle demandée sur WhatsApp), ou attends que l'outil repère la montée des viewers.",
      );
    setText(
      summary,
      `${formatShortDate(s.started_ms)} · ${formatTime(s.started_ms)}${running(s) ? ' (en cours)' : ` → ${formatTime(s.ended_ms)}`} · ${formatDuration(s.stream_ms)} · ` +
        `${formatInt(s.diamonds)} diamants · pic ${formatInt(s.peak_viewers)} viewers · ${formatInt(s.follows)} follows`,
    );

    if (!series.length) {
      showBody(
        empty.show(
          'Pas de courbe pour ce live',
          "Ce live a été enregistré avant l'Outil. La courbe minute par minute est enregistrée pour tous les prochains lives faits avec Trovalen ZEZA connecté.",
        ),
      );
      return;
    }
    showBody(analysis);
    const used = boost !== null ? boost : detected;
    const minutes = series.map((m) => m.at_ms);
    for (const c of charts)
      c.chart.update(
        minutes,
        series.map((m) => m[c.key]),
        used,
      );
    if (used === null) {
      for (const tile of tiles.values()) tile.set('—', null);
      place(windowsBody, unmarked);
      return;
    }
    const w = boostWindows(series, used);
    const b = w.before;
    const d = w.during;
    const rateChange = (key) => change(perMinute(d, key), perMinute(b, key));
    tiles.get('avg').set(formatFigure(d && d.avgViewers), change(d && d.avgViewers, b && b.avgViewers), COMPARED);
    tiles.get('peak').set(formatFigure(d && d.peakViewers), change(d && d.peakViewers, b && b.peakViewers), COMPARED);
    const kept = retention(w);
    tiles.get('retention').set(num(kept) ? `${formatInt(kept)} %` : '—', null);
    tiles.get('diamonds').set(formatFigure(d && d.diamonds), rateChange('diamonds'), `par minute, ${COMPARED}`);
    tiles.get('follows').set(formatFigure(d && d.follows), rateChange('follows'), `par minute, ${COMPARED}`);
    for (const key of ['likes', 'comments', 'joins'])
      tiles.get(key).set(rateText(perMinute(d, key)), rateChange(key), COMPARED);
    table.show(w, rateChange);
    place(windowsBody, table.node);
  }

  async function load() {
    const n = ++loadNo;
    const mine = () => alive && n === loadNo;
    page.classList.add('is-busy');
    try {
      const list = await listLives({ period: { kind: 'tout' } });
      if (!mine()) return;
      lives = Array.isArray(list) ? list : [];
      if (!lives.length) {
        keyedRows(select, [], liveOptions);
        showBody(
          empty.show(
            'Pas encore de live enregistré',
            "Fais un live avec Trovalen ZEZA connecté : l'Outil enregistre sa courbe minute par minute.",
          ),
        );
        return;
      }
      if (!liveOf(chosen)) chosen = lives[0].id;
      keyedRows(select, lives, liveOptions);
      showValue(select, String(chosen));
      const d = await getZezaDetail({ id: chosen });
      if (!mine()) return;
      detail = d || {};
      draw();
    } catch (e) {
      if (!mine()) return;
      showBody(empty.show("Impossible de charger l'Outil", errorText(e), 'fa-triangle-exclamation'));
    } finally {
      if (alive && n === loadNo) page.classList.remove('is-busy');
    }
  }

  async function send(atMs, done) {
    if (!chosen) return;
    try {
      await setZezaBoost({ id: chosen, atMs });
      if (!alive) return;
      // The time typed is stored: the field shows it as the answer reads it.
      settle(timeField);
      toast(done, 'success');
      load();
    } catch (e) {
      if (alive) errorToast(e);
    }
  }

  function mark() {
    const time = parseBoostTime(timeField.value);
    if (!time) {
      toast("Indique l'heure du boost, par exemple 20:30.", 'error');
      return;
    }
    const live = liveOf(chosen);
    if (!live) return;
    const text = `${String(time.hours).padStart(2, '0')}:${String(time.minutes).padStart(2, '0')}`;
    send(boostInstant(live.started_ms, time), `Boost marqué à ${text}.`);
  }

  select.addEventListener('change', () => {
    chosen = select.value;
    writeLocal(ZEZA_KEY, chosen);
    load();
  });
  timeField.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      mark();
    }
  });

  const stopReloads = reloadWithLive(load, REFRESH_MS);

  load();
  return () => {
    alive = false;
    stopReloads();
    for (const c of charts) c.chart.destroy();
  };
}
