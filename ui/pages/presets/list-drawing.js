// The scene list's drawing: the header with its search and buttons, the filter bar, and the table
// with one row per scene, drawn again only when its model changes, the focus kept in place.
import { el, icon } from '../../runtime/dom.js';
import { redraw } from '../../runtime/redraw.js';
import { NOT_BUILT } from '../../runtime/client.js';
import { openMenu, registerMenuProvider } from '../../runtime/menu.js';
import { available } from '../../runtime/commands.gen.js';
import { launchControl } from '../../components/games/launch.js';
import { importByCode } from './share-code.js';
import { nextSort, sortLook } from './rules.js';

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

  function filterView(m) {
    const parts = [];
    if (m.filter) {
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
      });
      parts.push(el('span', { class: 'scenes-chip' }, icon('fa-gamepad'), ' ', `Jeu : ${m.filter.label}`, clearButton));
    }
    if (!m.own && m.total >= 2)
      parts.push(
        el(
          'span',
          { class: 'hint scenes-no-drag' },
          icon('fa-circle-info'),
          ' Le glisser-déposer est désactivé pendant un tri, une recherche ou un filtre.',
        ),
      );
    return parts;
  }

  function sortHeader(key, text, m) {
    const look = sortLook(m.sort, key);
    const button = el(
      'button',
      { type: 'button', class: 'scenes-sort', 'data-sort': key, 'data-key': `sort-${key}`, title: look.title },
      text,
      ' ',
      icon(look.icon),
    );
    button.addEventListener('click', () => {
      state.sort = nextSort(state.sort, key);
      draw();
    });
    return el('div', { class: 'scenes-col', role: 'columnheader', 'aria-sort': look.aria }, button);
  }

  function headRow(m) {
    return el(
      'div',
      { class: 'scenes-row scenes-head', role: 'row' },
      el('div', { class: 'scenes-col scenes-col-order', role: 'columnheader', 'aria-label': 'Ordre' }),
      el('div', { class: 'scenes-col scenes-col-thumb', role: 'columnheader', 'aria-label': 'Vignette' }),
      sortHeader('name', 'Nom', m),
      sortHeader('date', 'Créée le', m),
      el('div', { class: 'scenes-col scenes-col-actions', role: 'columnheader' }, 'Actions'),
    );
  }

  function emptyView(ico, title, text) {
    return el(
      'div',
      { class: 'empty-state scenes-empty' },
      icon(ico),
      el('h4', null, title),
      text ? el('p', null, text) : null,
      el('button', { type: 'button', class: 'btn btn-primary', onclick: () => sl.createScene() }, 'Créer une scène'),
    );
  }

  function thumb(r) {
    const box = el('div', { class: 'scenes-thumb' });
    if (!r.picture) {
      box.append(icon('fa-image'));
      return box;
    }
    const img = el('img', { src: r.picture, alt: '' });
    img.addEventListener('error', () => box.replaceChildren(icon('fa-image')));
    box.append(img);
    return box;
  }

  function row(r, m) {
    const handle = el(
      'button',
      {
        type: 'button',
        class: 'scenes-handle',
        title: m.own ? HANDLE_TITLE : HANDLE_OFF,
        'aria-label': `Déplacer ${r.name}`,
        disabled: !m.movable,
      },
      icon('fa-grip-vertical'),
    );
    const more = el(
      'button',
      {
        type: 'button',
        class: 'btn btn-ghost btn-sm scenes-more',
        title: "Plus d'actions : ouvrir, renommer, dupliquer, exporter, supprimer…",
        'aria-label': `Plus d'actions : ${r.name}`,
      },
      icon('fa-ellipsis'),
    );
    let launch = null;
    if (r.launch) {
      const control = launchControl(sl.entryOf(r.game), { small: true });
      control.render(sl.mods.get(r.game) || null);
      launch = control.el;
      sl.launchers.set(r.game, (sl.launchers.get(r.game) || []).concat([control]));
    }
    const node = el(
      'div',
      {
        class: r.active ? 'scenes-row scene-row active' : 'scenes-row scene-row',
        role: 'row',
        tabindex: '0',
        'data-id': r.id,
        'data-key': r.id,
      },
      el('div', { class: 'scenes-col scenes-col-order', role: 'cell' }, handle),
      el('div', { class: 'scenes-col scenes-col-thumb', role: 'cell' }, thumb(r)),
      el(
        'div',
        { class: 'scenes-col scenes-col-name', role: 'cell' },
        el(
          'div',
          { class: 'scenes-name' },
          el('span', { class: 'scenes-name-text' }, r.name),
          r.active ? el('span', { class: 'badge badge-gold' }, icon('fa-circle-check'), ' Active') : null,
        ),
        el(
          'div',
          { class: 'scenes-game' },
          el('span', null, r.label),
          r.missing
            ? el(
                'span',
                {
                  class: 'badge badge-warning',
                  title: 'Ce jeu a été supprimé : la scène ne fait plus rien pendant le live.',
                },
                'Jeu introuvable',
              )
            : null,
        ),
      ),
      el('div', { class: 'scenes-col scenes-col-date', role: 'cell' }, r.date),
      el('div', { class: 'scenes-col scenes-col-actions', role: 'cell' }, launch, more),
    );
    node.addEventListener('click', (e) => {
      if (e.target.closest('button, a, input, select')) return;
      open(r.id);
    });
    node.addEventListener('keydown', (e) => {
      if (e.target !== node || (e.key !== 'Enter' && e.key !== ' ')) return;
      e.preventDefault();
      open(r.id);
    });
    handle.addEventListener('pointerdown', (e) => sl.startDrag(e, node, handle, r.id));
    handle.addEventListener('keydown', (e) => {
      if (!e.altKey || (e.key !== 'ArrowUp' && e.key !== 'ArrowDown')) return;
      e.preventDefault();
      e.stopPropagation();
      sl.moveByKey(r.id, e.key === 'ArrowUp' ? -1 : 1);
    });
    more.addEventListener('click', (e) => {
      e.stopPropagation();
      const rect = more.getBoundingClientRect();
      openMenu(sl.menuItems(r.id), rect.right - 220, rect.bottom + 4, e.detail === 0);
    });
    sl.rowStops.push(registerMenuProvider(node, () => sl.menuItems(r.id)));
    return node;
  }

  function draw(force = false) {
    if (sl.left || sl.drag) return;
    const m = sl.model();
    const text = JSON.stringify(m);
    if (!force && text === shown) return;
    shown = text;
    sl.rowStops.splice(0).forEach((f) => f());
    sl.launchers.clear();
    // Drawn through redraw: the row, handle or button that has the focus (or a pointer pressed on
    // it) stays the same element, wherever its row now stands.
    if (m.status === 'loading' || m.status === 'failed') {
      filterBar.hidden = true;
      redraw(filterBar);
      redraw(
        table,
        el(
          'p',
          { class: 'hint scenes-status' },
          m.status === 'loading' ? 'Chargement…' : `Scènes indisponibles : ${m.error}`,
        ),
      );
      return;
    }
    const parts = filterView(m);
    redraw(filterBar, ...parts);
    filterBar.hidden = !parts.length;
    let rest;
    if (!m.rows.length) {
      if (!m.total)
        rest = emptyView(
          'fa-layer-group',
          'Aucune scène',
          "Une scène associe les cadeaux, likes, follows… de votre live aux actions d'un jeu.",
        );
      else if (m.filter && !m.query.trim()) rest = emptyView('fa-gamepad', `Aucune scène pour ${m.filter.label}`, null);
      else rest = el('p', { class: 'hint scenes-status' }, `Aucune scène ne correspond à « ${m.query.trim()} ».`);
    } else
      rest = el(
        'div',
        { class: 'scenes-body', role: 'rowgroup' },
        m.rows.map((r) => row(r, m)),
      );
    redraw(table, headRow(m), rest);
  }

  return { draw, table };
}
