// One board of the ranking page (points or taps): periods, search, the sorted table with its
// paging, the row menu (copy, correct a value, remove with undo).
import { el, icon } from '../../runtime/dom.js';
import { changed, keyedRows, place, setAttrs, setText } from '../../runtime/drawing.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { modal } from '../../runtime/dialog.js';
import { copyText, registerMenuProvider, SEPARATOR } from '../../runtime/menu.js';
import { readLocal, writeLocal } from '../../runtime/storage.js';
import { inApp } from '../../runtime/client.js';
import { hideKept, markBusy } from '../../runtime/focus.js';
import { classementBoard, viewerRemove, viewerRestore, viewerSetValue } from '../../runtime/commands.gen.js';
import { onPointsChanged, onTapsChanged } from '../../runtime/events.gen.js';
import { formatInt } from '../../components/stats/format.js';
import { viewerAvatar } from '../../components/stats/avatar.js';
import { DEFAULT_SCALE, emptyBoardScale, loadScale } from '../../components/stats/points-scale.js';

export const BOARDS = {
  points: { label: 'Points', icon: 'fa-coins', column: 'Points', tone: 'amber', word: 'points' },
  taps: { label: 'Tapoteurs', icon: 'fa-hand-pointer', column: 'Tapotages', tone: 'pink', word: 'tapotages' },
};
export const PERIODS = [
  ['toujours', 'Toujours'],
  ['zeza', 'Ce live'],
  ['jour', "Aujourd'hui"],
  ['semaine', 'Cette semaine'],
];
const SORTS = { rang: false, lives: true, first_seen: false, last_seen: true }; // key -> first direction (desc)
const PAGE = 100;
const MAX_ROWS = 5000;

export function periodLabel(id) {
  const found = PERIODS.find(([key]) => key === id);
  return found ? found[1] : String(id);
}

// "@" and the nick without its leading "@".
export function atNick(nick) {
  return `@${String(nick || '').replace(/^@+/, '')}`;
}

function readStored(key) {
  const text = readLocal(key);
  if (text === null) return null;
  if (text.startsWith('{')) {
    try {
      return JSON.parse(text);
    } catch {
      return null;
    }
  }
  return text;
}

export function storedSort(value) {
  const key = value && typeof value === 'object' && Object.hasOwn(SORTS, value.sort) ? value.sort : 'rang';
  const desc =
    value && typeof value === 'object' && key === value.sort && typeof value.desc === 'boolean'
      ? value.desc
      : SORTS[key];
  return { sort: key, desc };
}

// From the instant to now, never negative.
export function relativeTime(ms, now = Date.now()) {
  const s = Math.max(0, Math.floor((now - ms) / 1000));
  if (s < 60) return "à l'instant";
  const m = Math.floor(s / 60);
  if (m < 60) return `il y a ${m} min`;
  const h = Math.floor(m / 60);
  if (h < 24) return `il y a ${h} h`;
  const d = Math.floor(h / 24);
  if (d < 30) return `il y a ${d} j`;
  if (d < 365) return `il y a ${Math.floor(d / 30)} mois`;
  const y = Math.floor(d / 365);
  return `il y a ${y} an${y > 1 ? 's' : ''}`;
}

const two = (n) => String(n).padStart(2, '0');
function dayOf(ms) {
  const d = new Date(ms);
  return `${two(d.getDate())}/${two(d.getMonth() + 1)}/${d.getFullYear()}`;
}
function fullTime(ms) {
  const d = new Date(ms);
  return `${dayOf(ms)} à ${two(d.getHours())}:${two(d.getMinutes())}`;
}
const instant = (ms) => typeof ms === 'number' && Number.isFinite(ms) && ms > 0;

// The team tag: a level from 1 to 50 and the team's name (24 characters at most).
export function teamTag(level, name) {
  if (!Number.isInteger(level) || level < 1 || level > 50) return null;
  // eslint-disable-next-line no-control-regex
  const clean =
    typeof name === 'string'
      ? name
          .replace(/[\u0000-\u001f\u007f-\u009f]/g, '')
          .trim()
          .slice(0, 24)
      : '';
  return el(
    'span',
    { class: clean ? 'pt-team' : 'pt-team bare', title: `Team niveau ${level}` },
    `Team ${level}`,
    clean ? el('span', { class: 'pt-team-name' }, clean) : null,
  );
}

export function createBoardView(board, { onReset } = {}) {
  const kind = BOARDS[board];
  let alive = true;
  let period = readStored(`trovalen.${board}.periode`);
  if (!PERIODS.some(([key]) => key === period)) period = 'toujours';
  let sort = storedSort(readStored(`trovalen.${board}.tri`));
  let query = '';
  let asked = PAGE;
  let loadNo = 0;
  let loading = false;
  let failed = false;
  let rows = [];
  let searchTimer = null;
  let scale = DEFAULT_SCALE; // the points scale, for the empty board's sentence

  const chips = PERIODS.map(([key, label]) =>
    el(
      'button',
      {
        type: 'button',
        class: 'pt-chip',
        'data-periode': key,
        'aria-pressed': String(key === period),
        onclick: () => choosePeriod(key),
      },
      label,
    ),
  );
  const search = el('input', {
    type: 'search',
    class: 'form-control pt-search',
    placeholder: 'Rechercher un pseudo…',
    'aria-label': 'Rechercher un viewer par pseudo',
    autocomplete: 'off',
    spellcheck: 'false',
  });
  search.addEventListener('input', () => {
    clearTimeout(searchTimer);
    searchTimer = setTimeout(() => {
      const next = search.value.trim().slice(0, 60);
      if (next === query) return;
      query = next;
      asked = PAGE;
      load();
    }, 200);
  });
  const summary = el('span', { class: 'pt-summary' });
  const headers = [
    ['Rang', 'rang'],
    ['Viewer', null],
    [el('span', null, icon(kind.icon), ` ${kind.column}`), 'rang'],
    ['Lives', 'lives'],
    ['Actif depuis', 'first_seen'],
    ['Dernière visite', 'last_seen'],
  ].map(([label, key]) => {
    if (!key) return el('th', { scope: 'col' }, label);
    const arrow = el('span', { class: 'pt-arrow', 'aria-hidden': 'true' }, icon('fa-sort'));
    const th = el(
      'th',
      { scope: 'col', class: 'pt-sortable', 'data-sort': key },
      el('button', { type: 'button', class: 'pt-sort', onclick: () => chooseSort(key) }, label, arrow),
    );
    th.arrow = arrow;
    return th;
  });
  const body = el('tbody', { 'aria-label': 'Viewers du classement' });
  // What shows under the table: while the first rows are read, the empty board, or its failure;
  // each made once and written in place.
  const waiting = el('span', null, 'Chargement…');
  const emptyIcon = icon(kind.icon);
  const emptyText = el('p');
  const empty = el('div', { class: 'empty-state' }, emptyIcon, emptyText);
  const failureText = el('p');
  const failure = el('div', { class: 'empty-state pt-error' }, el('h3', null, 'Classement indisponible'), failureText);
  const message = el('div', { class: 'pt-message' }, waiting);
  const more = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-secondary pt-more',
      hidden: true,
      onclick: () => {
        asked = Math.min(MAX_ROWS, asked + PAGE);
        load();
      },
    },
    'Afficher plus',
  );
  const node = el(
    'div',
    { class: `pt-board tone-${kind.tone}`, 'data-board': board },
    el(
      'div',
      { class: 'pt-toolbar' },
      el('div', { class: 'pt-chips', role: 'group', 'aria-label': 'Période' }, chips),
      search,
    ),
    el(
      'div',
      { class: 'pt-summary-line' },
      summary,
      el('span', { class: 'hint pt-note' }, 'Lives et visites comptés depuis cette version (« — » avant).'),
    ),
    el('table', { class: 'pt-table' }, el('thead', null, el('tr', null, headers)), body),
    message,
    more,
  );

  function drawHeaders() {
    for (const th of headers) {
      if (!th.arrow) continue;
      const key = th.dataset.sort;
      const current = key === sort.sort && (key !== 'rang' || th === headers[0] || th === headers[2]);
      th.setAttribute('aria-sort', current ? (sort.desc ? 'descending' : 'ascending') : 'none');
      setAttrs(th.arrow.firstChild, {
        class: `fa-solid ${current ? (sort.desc ? 'fa-sort-down' : 'fa-sort-up') : 'fa-sort'}`,
      });
    }
  }

  function choosePeriod(key) {
    period = key;
    writeLocal(`trovalen.${board}.periode`, key);
    chips.forEach((c) => c.setAttribute('aria-pressed', String(c.dataset.periode === key)));
    asked = PAGE;
    load();
  }

  function chooseSort(key) {
    sort = key === sort.sort ? { sort: key, desc: !sort.desc } : { sort: key, desc: SORTS[key] };
    writeLocal(`trovalen.${board}.tri`, JSON.stringify(sort));
    drawHeaders();
    asked = PAGE;
    load();
  }

  const mayHaveMore = () => rows.length > 0 && rows.length >= asked && asked < MAX_ROWS;

  function drawSummary() {
    if (failed || !rows.length) return setText(summary, '');
    const n = rows.length;
    const word = query ? 'résultat' : 'viewer';
    setText(summary, `${formatInt(n)}${mayHaveMore() ? '+' : ''} ${word}${n > 1 ? 's' : ''} · ${periodLabel(period)}`);
  }

  // A row is made once per viewer and written in place: the row the keyboard is on stays the same
  // element wherever it now stands, and its menu acts on the viewer as last read.
  function buildRow(row) {
    row.rank = el('span');
    row.viewer = el('span', { class: 'pt-viewer' });
    row.nick = el('span', { class: 'pt-nick' });
    row.value = el('span');
    row.lives = el('td');
    row.first = el('td');
    row.last = el('td');
    const tr = el(
      'tr',
      { class: 'pt-row', tabindex: '0' },
      el('td', null, row.rank),
      el('td', null, row.viewer),
      el('td', { class: 'pt-value' }, row.value, ' ', icon(kind.icon)),
      row.lives,
      row.first,
      row.last,
    );
    const viewer = () => row.item.viewer || {};
    registerMenuProvider(tr, () => [
      {
        id: 'copy-nick',
        label: 'Copier le pseudo',
        icon: 'fa-copy',
        onSelect: () => copyText(String(viewer().nick ?? ''), 'Pseudo copié'),
      },
      {
        id: 'edit-value',
        label: `Modifier les ${kind.word}`,
        icon: 'fa-pen',
        disabled: !inApp,
        onSelect: () => editValue(row.item),
      },
      SEPARATOR,
      {
        id: 'remove-viewer',
        label: 'Supprimer ce viewer',
        icon: 'fa-user-minus',
        danger: true,
        disabled: !inApp,
        onSelect: () => removeViewer(row.item),
      },
    ]);
    return tr;
  }

  // Writes a row's figures; its picture and team tag are made again only when they change (its
  // last visit's time is relative: it changes as the minutes go).
  function writeRow(row, r) {
    const v = r.viewer || {};
    const rank = Number(r.rank);
    setAttrs(row.node, { 'data-id': String(v.id ?? '') });
    setAttrs(row.rank, { class: `pt-rank r${rank >= 4 ? 4 : rank}` });
    setText(row.rank, formatInt(rank));
    if (changed(row, 'look', [v.nick || '', v.avatar ?? null, r.team_level ?? null, r.team_name ?? null])) {
      place(row.viewer, viewerAvatar(v.nick || '', v.avatar), row.nick, teamTag(r.team_level, r.team_name));
    }
    setText(row.nick, String(v.nick ?? ''));
    setText(row.value, formatInt(r.value));
    setText(row.lives, typeof r.lives === 'number' && r.lives >= 0 ? formatInt(r.lives) : '—');
    const first = instant(r.first_seen_ms);
    setAttrs(row.first, { title: first ? fullTime(r.first_seen_ms) : null });
    setText(row.first, first ? dayOf(r.first_seen_ms) : '—');
    const last = instant(r.last_seen_ms);
    setAttrs(row.last, { title: last ? fullTime(r.last_seen_ms) : null, class: last ? 'pt-last' : null });
    setText(row.last, last ? relativeTime(r.last_seen_ms) : '—');
  }

  function draw() {
    keyedRows(body, failed ? [] : rows, {
      key: (r) => (r.viewer && r.viewer.id !== undefined ? `v${r.viewer.id}` : `#${r.rank}`),
      build: buildRow,
      update: writeRow,
    });
    drawSummary();
    // Busy while the next rows load, the button keeps the keyboard; pressed for the last page, it
    // hides once the keyboard leaves it.
    markBusy(more, loading);
    if (!loading) hideKept(more, failed || !mayHaveMore());
  }

  function emptyState() {
    setAttrs(emptyIcon, { class: `fa-solid ${query ? 'fa-magnifying-glass' : kind.icon}` });
    setText(
      emptyText,
      query
        ? `Aucun pseudo ne contient « ${query} ».`
        : board === 'taps'
          ? `Personne n'a encore tapoté pour « ${periodLabel(period)} ». Chaque like envoyé pendant le live compte.`
          : `Personne n'a encore de points pour « ${periodLabel(period)} ». ${emptyBoardScale(scale)}`,
    );
    return empty;
  }

  function load() {
    const n = ++loadNo;
    loading = true;
    draw();
    classementBoard({ board, periode: period, query, sort: sort.sort, desc: sort.desc, n: asked }).then(
      (answer) => {
        if (!alive || n !== loadNo) return;
        loading = false;
        failed = false;
        rows = Array.isArray(answer) ? answer : [];
        place(message, rows.length ? null : emptyState());
        draw();
      },
      (e) => {
        if (!alive || n !== loadNo) return;
        loading = false;
        failed = true;
        rows = [];
        setText(failureText, String(e?.message ?? e));
        place(message, failure);
        draw();
      },
    );
  }

  async function editValue(row) {
    const v = row.viewer || {};
    const field = el('input', {
      type: 'number',
      min: '0',
      step: '1',
      class: 'form-control',
      id: 'pt-value',
      'aria-label': `Nombre de ${kind.word}`,
      value: String(row.value ?? 0),
    });
    const chosen = await modal({
      title: `Modifier les ${kind.word} de ${atNick(v.nick)}`,
      body: [el('p', { class: 'hint' }, `Nombre de ${kind.word} pour « ${periodLabel(period)} »`), field],
      buttons: [
        { label: 'Annuler', value: null },
        { label: 'Enregistrer', value: 'save', class: 'btn-primary' },
      ],
    });
    if (chosen !== 'save') return;
    const number = Number(field.value);
    if (field.value.trim() === '' || !Number.isFinite(number) || number < 0)
      return toast('Entre un nombre positif.', 'error');
    const value = Math.floor(number);
    try {
      await viewerSetValue({ id: v.id, nick: v.nick, board, periode: period, value });
      load();
      toast(`${atNick(v.nick)} : ${kind.word} mis à ${formatInt(value)}.`, 'success');
    } catch (e) {
      errorToast(e);
    }
  }

  async function removeViewer(row) {
    const v = row.viewer || {};
    const radio = (name, value, label, checked) =>
      el(
        'label',
        { class: 'pt-choice' },
        el('input', { type: 'radio', name, value, checked: checked ? '' : null }),
        ` ${label}`,
      );
    const periods = el(
      'fieldset',
      { class: 'pt-choices' },
      el('legend', null, 'Période'),
      radio('pt-scope', 'one', 'Cette période', true),
      radio('pt-scope', 'all', 'Toutes les périodes', false),
    );
    const boards = el(
      'fieldset',
      { class: 'pt-choices' },
      el('legend', null, 'Classement'),
      radio('pt-what', 'points', 'Points', board === 'points'),
      radio('pt-what', 'taps', 'Tapotages', board === 'taps'),
      radio('pt-what', 'both', 'Les deux', false),
    );
    const sentence = el('p', { class: 'pt-sentence' });
    const picked = (name) =>
      [periods, boards].map((f) => f.querySelector(`input[name="${name}"]:checked`)).find(Boolean)?.value;
    const say = () => {
      const what =
        { points: 'ses points', taps: 'ses tapotages', both: 'ses points et ses tapotages' }[picked('pt-what')] ||
        'ses points';
      const when =
        picked('pt-scope') === 'all'
          ? "de toutes les périodes (ce live, aujourd'hui, cette semaine et toujours)"
          : `de la période « ${periodLabel(period)} »`;
      sentence.textContent = `${atNick(v.nick)} perd ${what} ${when}. Tu pourras annuler juste après.`;
    };
    periods.addEventListener('change', say);
    boards.addEventListener('change', say);
    const chosen = await modal({
      title: `Supprimer ${atNick(v.nick)} du classement ?`,
      body: [periods, boards, sentence],
      buttons: [
        { label: 'Annuler', value: null },
        { label: 'Supprimer', value: 'remove', class: 'btn-danger' },
      ],
      onOpen: say,
    });
    if (chosen !== 'remove') return;
    const all = picked('pt-scope') === 'all';
    const what = picked('pt-what') || board;
    try {
      const answer = await viewerRemove({ id: v.id, periode: period, all, what });
      load();
      if (!answer || !answer.token) return toast(`${atNick(v.nick)} n'était pas dans ce classement.`, 'info');
      toast(`${atNick(v.nick)} supprimé du classement.`, 'success', 8000, {
        label: 'Annuler',
        onClick: async () => {
          const restored = await viewerRestore({ token: answer.token });
          load();
          if (restored) toast(`${atNick(v.nick)} remis dans le classement.`, 'success');
          else toast('Trop tard pour annuler.', 'warning');
        },
      });
    } catch (e) {
      errorToast(e);
    }
  }

  // Relative times stay true while the board is open.
  const ticker = setInterval(() => rows.length && draw(), 60000);
  const stop = (board === 'taps' ? onTapsChanged : onPointsChanged)(() => alive && load());
  drawHeaders();
  load();
  if (board === 'points') {
    loadScale().then((answer) => {
      if (!alive) return;
      scale = answer;
      if (!loading && !failed && !rows.length) place(message, emptyState());
    });
  }

  return {
    node,
    period: () => period,
    reload: load,
    onReset,
    dispose() {
      alive = false;
      clearTimeout(searchTimer);
      clearInterval(ticker);
      stop();
    },
  };
}
