// The scene list's drawing: the header with its search and buttons, the filter bar, and the table
// with one row per scene, made once per scene and written in place when the list's model changes.
import { el, icon } from '../../runtime/dom.js';
import { changed, keyedRows, place, rowOf, setAttrs, setText } from '../../runtime/drawing.js';
import { NOT_BUILT } from '../../runtime/client.js';
import { openMenu, registerMenuProvider } from '../../runtime/menu.js';
import { available } from '../../runtime/commands.gen.js';
import { launchControl } from '../../components/games/launch.js';
import { importByCode } from './share-code.js';
import { nextSort, sortLook } from './rules.js';
import { focusShown, markBusy } from '../../runtime/focus.js';

const IMPORTING = 'scene_import_code';
const HANDLE_TITLE = 'Glisser pour réordonner (ou Alt + ↑ / ↓)';
const HANDLE_OFF = 'Réordonnancement indisponible pendant un tri, une recherche ou un filtre';

export function listDrawing(sl) {
  const { state, view, open } = sl;
  let shown = null;

  const search = el('input', {
    type: 'search',
    class: 'form-control scenes-search',
    placeholder: 'Rechercher une scène…',
    'aria-label': 'Rechercher une scène',
    spellcheck: 'false',
  });
  search.value = state.query || '';
  search.addEventListener('input', () => {
    state.query = search.value;
    draw();
  });
  const importOff = !available(IMPORTING);
  const importButton = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-secondary scenes-import',
      disabled: importOff,
      title: importOff ? NOT_BUILT : null,
      onclick: () => importByCode(),
    },
    icon('fa-upload'),
    ' Importer',
  );
  const newButton = el(
    'button',
    { type: 'button', class: 'btn btn-primary scenes-new', onclick: () => sl.createScene() },
    icon('fa-plus'),
    ' Nouvelle scène',
  );
  const header = el(
    'div',
    { class: 'card scenes-header' },
    el(
      'div',
      { class: 'scenes-title' },
      el('span', { class: 'scenes-title-ico' }, icon('fa-layer-group')),
      el('div', null, el('h1', null, 'Scènes'), el('p', { class: 'hint' }, 'Gérez vos scènes et automatisations')),
    ),
    el(
      'div',
      { class: 'scenes-tools' },
      el('label', { class: 'scenes-search-box' }, icon('fa-magnifying-glass'), search),
      importButton,
      newButton,
    ),
  );
  const filterBar = el('div', { class: 'scenes-filter', hidden: true });
  const table = el('div', { class: 'scenes-table', role: 'table', 'aria-label': 'Scènes' });
  view.append(header, filterBar, table);

  // ----- the filter bar: the game's chip and the note on dragging, made once
  const chipText = el('span');
  const clearButton = el(
    'button',
    {
      type: 'button',
      class: 'scenes-chip-clear',
      title: 'Afficher toutes les scènes',
      'aria-label': 'Retirer le filtre de jeu',
    },
    icon('fa-xmark'),
  );
  clearButton.addEventListener('click', () => {
    state.game = null;
    draw();
    // The chip goes with the filter: the keyboard goes to the search.
    if (!clearButton.isConnected) focusShown(search);
  });
  const chip = el('span', { class: 'scenes-chip' }, icon('fa-gamepad'), ' ', chipText, clearButton);
  const noDrag = el(
    'span',
    { class: 'hint scenes-no-drag' },
    icon('fa-circle-info'),
    ' Le glisser-déposer est désactivé pendant un tri, une recherche ou un filtre.',
  );

  function drawFilter(m) {
    if (m.filter) setText(chipText, `Jeu : ${m.filter.label}`);
    const noteShown = !m.own && m.total >= 2;
    place(filterBar, m.filter ? chip : null, noteShown ? noDrag : null);
    filterBar.hidden = !m.filter && !noteShown;
  }

  // ----- the table's head, with its sort buttons, made once
  function sortHeader(key, text) {
    const glyph = icon('fa-sort');
    const button = el('button', { type: 'button', class: 'scenes-sort', 'data-sort': key }, text, ' ', glyph);
    button.addEventListener('click', () => {
      state.sort = nextSort(state.sort, key);
      draw();
    });
    const cell = el('div', { class: 'scenes-col', role: 'columnheader' }, button);
    return {
      cell,
      show(sort) {
        const look = sortLook(sort, key);
        setAttrs(button, { title: look.title });
        setAttrs(glyph, { class: `fa-solid ${look.icon}` });
        setAttrs(cell, { 'aria-sort': look.aria });
      },
    };
  }
  const sorts = [sortHeader('name', 'Nom'), sortHeader('date', 'Créée le')];
  const headRow = el(
    'div',
    { class: 'scenes-row scenes-head', role: 'row' },
    el('div', { class: 'scenes-col scenes-col-order', role: 'columnheader', 'aria-label': 'Ordre' }),
    el('div', { class: 'scenes-col scenes-col-thumb', role: 'columnheader', 'aria-label': 'Vignette' }),
    sorts.map((x) => x.cell),
    el('div', { class: 'scenes-col scenes-col-actions', role: 'columnheader' }, 'Actions'),
  );

  // ----- what the table shows instead of rows: a status line, or the empty list
  const statusText = el('p', { class: 'hint scenes-status' });
  const emptyIcon = icon('fa-layer-group');
  const emptyTitle = el('h4');
  const emptyText = el('p');
  const empty = el(
    'div',
    { class: 'empty-state scenes-empty' },
    emptyIcon,
    emptyTitle,
    emptyText,
    el('button', { type: 'button', class: 'btn btn-primary', onclick: () => sl.createScene() }, 'Créer une scène'),
  );
  function showEmpty(ico, title, text) {
    setAttrs(emptyIcon, { class: `fa-solid ${ico}` });
    setText(emptyTitle, title);
    setText(emptyText, text);
    emptyText.hidden = !text;
    return empty;
  }

  // ----- the rows: one per scene, made once and written in place
  const body = el('div', { class: 'scenes-body', role: 'rowgroup' });

  function buildRow(row) {
    const id = () => row.item.id;
    row.handle = el('button', { type: 'button', class: 'scenes-handle' }, icon('fa-grip-vertical'));
    row.more = el(
      'button',
      {
        type: 'button',
        class: 'btn btn-ghost btn-sm scenes-more',
        title: "Plus d'actions : ouvrir, renommer, dupliquer, exporter, supprimer…",
      },
      icon('fa-ellipsis'),
    );
    row.img = el('img', { alt: '' });
    row.noImg = icon('fa-image');
    row.thumb = el('div', { class: 'scenes-thumb' });
    row.img.addEventListener('error', () => place(row.thumb, row.noImg));
    row.name = el('span', { class: 'scenes-name-text' });
    row.active = el('span', { class: 'badge badge-gold' }, icon('fa-circle-check'), ' Active');
    row.label = el('span');
    row.missing = el(
      'span',
      {
        class: 'badge badge-warning',
        title: 'Ce jeu a été supprimé : la scène ne fait plus rien pendant le live.',
      },
      'Jeu introuvable',
    );
    row.date = el('div', { class: 'scenes-col scenes-col-date', role: 'cell' });
    row.actions = el('div', { class: 'scenes-col scenes-col-actions', role: 'cell' }, row.more);
    row.launch = null;
    const node = el(
      'div',
      { class: 'scenes-row scene-row', role: 'row', tabindex: '0' },
      el('div', { class: 'scenes-col scenes-col-order', role: 'cell' }, row.handle),
      el('div', { class: 'scenes-col scenes-col-thumb', role: 'cell' }, row.thumb),
      el(
        'div',
        { class: 'scenes-col scenes-col-name', role: 'cell' },
        (row.nameBox = el('div', { class: 'scenes-name' }, row.name)),
        (row.gameBox = el('div', { class: 'scenes-game' }, row.label)),
      ),
      row.date,
      row.actions,
    );
    node.addEventListener('click', (e) => {
      if (e.target.closest('button, a, input, select')) return;
      open(id());
    });
    node.addEventListener('keydown', (e) => {
      if (e.target !== node || (e.key !== 'Enter' && e.key !== ' ')) return;
      e.preventDefault();
      open(id());
    });
    row.handle.addEventListener('pointerdown', (e) => sl.startDrag(e, node, row.handle, id()));
    row.handle.addEventListener('keydown', (e) => {
      if (!e.altKey || (e.key !== 'ArrowUp' && e.key !== 'ArrowDown')) return;
      e.preventDefault();
      e.stopPropagation();
      sl.moveByKey(id(), e.key === 'ArrowUp' ? -1 : 1);
    });
    row.more.addEventListener('click', (e) => {
      e.stopPropagation();
      const rect = row.more.getBoundingClientRect();
      openMenu(sl.menuItems(id()), rect.right - 220, rect.bottom + 4, e.detail === 0);
    });
    // Registered once on the row made once: it reads the row's scene when the menu opens.
    row.stopMenu = registerMenuProvider(node, () => sl.menuItems(id()));
    return node;
  }

  function updateRow(row, r, m) {
    row.node.classList.toggle('active', r.active);
    setAttrs(row.node, { 'data-id': r.id });
    setAttrs(row.handle, {
      title: m.own ? HANDLE_TITLE : HANDLE_OFF,
      'aria-label': `Déplacer ${r.name}`,
      disabled: !m.movable,
    });
    // Busy while a new order is saved, the handle moved keeps the keyboard, marked unusable.
    markBusy(row.handle, m.reordering);
    setAttrs(row.more, { 'aria-label': `Plus d'actions : ${r.name}` });
    if (changed(row, 'picture', r.picture)) {
      setAttrs(row.img, { src: r.picture || null });
      place(row.thumb, r.picture ? row.img : row.noImg);
    }
    setText(row.name, r.name);
    place(row.nameBox, row.name, r.active ? row.active : null);
    setText(row.label, r.label);
    place(row.gameBox, row.label, r.missing ? row.missing : null);
    setText(row.date, r.date);
    // The launch control of the row's game, made again only for another game.
    if (changed(row, 'launch', r.launch ? r.game : null)) {
      row.launch = null;
      if (r.launch) {
        row.launch = launchControl(sl.entryOf(r.game), { small: true });
        row.launch.render(sl.mods.get(r.game) || null);
      }
      place(row.actions, row.launch && row.launch.el, row.more);
    }
  }

  function draw(force = false) {
    if (sl.left || sl.drag) return;
    const m = sl.model();
    const text = JSON.stringify(m);
    if (!force && text === shown) return;
    shown = text;
    if (m.status === 'loading' || m.status === 'failed') {
      filterBar.hidden = true;
      place(filterBar);
      setText(statusText, m.status === 'loading' ? 'Chargement…' : `Scènes indisponibles : ${m.error}`);
      place(table, statusText);
      return;
    }
    drawFilter(m);
    for (const x of sorts) x.show(m.sort);
    keyedRows(body, m.rows, {
      key: (r) => r.id,
      build: buildRow,
      update: (row, r) => updateRow(row, r, m),
    });
    let rest = body;
    if (!m.rows.length) {
      if (!m.total)
        rest = showEmpty(
          'fa-layer-group',
          'Aucune scène',
          "Une scène associe les cadeaux, likes, follows… de votre live aux actions d'un jeu.",
        );
      else if (m.filter && !m.query.trim()) rest = showEmpty('fa-gamepad', `Aucune scène pour ${m.filter.label}`, null);
      else {
        setText(statusText, `Aucune scène ne correspond à « ${m.query.trim()} ».`);
        rest = statusText;
      }
    }
    place(table, headRow, rest);
  }

  // The rows of the list, as drawn: their launch controls follow the mods, and a row is found by
  // its scene's id.
  function rows() {
    return [...body.children].map((n) => rowOf(body, n.dataset.key)).filter(Boolean);
  }

  return { draw, table, rows, rowOf: (id) => rowOf(body, id) };
}
