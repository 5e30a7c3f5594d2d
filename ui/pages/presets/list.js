// The scene list: search, game filter, sorting, one row per scene with its launch control and
// menu, reordering by pointer and keyboard, and the row actions. The table is described by a plain
// model and drawn again only when that model changes, so that hovered and focused rows stay put.
import { el, icon } from '../../runtime/dom.js';
import { NOT_BUILT } from '../../runtime/client.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { errorText } from '../../runtime/errors.js';
import { confirmPrompt, textPrompt } from '../../runtime/dialog.js';
import { openMenu, registerMenuProvider, SEPARATOR } from '../../runtime/menu.js';
import { catalogues, cataloguesLoaded, gameLabel } from '../../runtime/stores.js';
import {
  available,
  deletePreset,
  duplicatePreset,
  getPresets,
  renamePreset,
  reorderPresets,
  setActivePreset,
} from '../../runtime/commands.gen.js';
import { onPresetsChanged } from '../../runtime/events.gen.js';
import { gameMenuEntries, isLaunchable, launchControl, watchMods } from '../../components/games/launch.js';
import { cardPicture } from '../../components/games/rules.js';
import { pendingRuleSave } from '../../components/scene-editor/index.js';
import { newSceneDialog } from './new-scene.js';
import { exportByCode, importByCode } from './share-code.js';
import {
  checkSceneName,
  createdText,
  deleteQuestion,
  filterScenes,
  moveId,
  nextSort,
  ownOrder,
  sameIds,
  scenesOf,
  sortLook,
  sortScenes,
} from './rules.js';

const SHARING = 'scene_share_code';
const IMPORTING = 'scene_import_code';
const HANDLE_TITLE = 'Glisser pour réordonner (ou Alt + ↑ / ↓)';
const HANDLE_OFF = 'Réordonnancement indisponible pendant un tri, une recherche ou un filtre';
const EDGE = 40; // pixels from the scrolling area's edge where a drag scrolls it
const STEP = 12;

// `state` is the page's {query, sort, game, file}, kept across views; `open(id)` opens a scene
// through the page (which reads the scenes first), `edit(id)` opens the editor on the kept file.
export function mountSceneList(view, { state, open, edit }) {
  let left = false;
  let load = 0;
  let readError = null;
  let reordering = false; // a new order is being saved
  let deferred = false; // the scenes changed while it was
  let reading = 0; // reads under way
  let drag = null;
  let mods = new Map();
  let shown = null;
  const stops = [];
  const rowStops = [];
  const launchers = new Map(); // game id -> [launch control]

  // ----- reading --------------------------------------------------------------------------------

  function take(file) {
    state.file = file && typeof file === 'object' ? file : { version: 1, active: null, presets: [] };
    readError = null;
    draw();
  }

  async function read() {
    const n = ++load;
    reading++;
    try {
      await pendingRuleSave();
      if (left || n !== load) return;
      const file = await getPresets();
      if (left || n !== load) return;
      if (reordering) deferred = true;
      else take(file);
    } catch (e) {
      if (left || n !== load) return;
      if (state.file) errorToast(e);
      else {
        readError = errorText(e);
        draw();
      }
    } finally {
      reading--;
    }
  }

  // ----- the model ------------------------------------------------------------------------------

  function entryOf(id) {
    return (catalogues.get() || []).find((e) => e && e.game === id) || null;
  }

  function model() {
    if (!state.file) return { status: readError === null ? 'loading' : 'failed', error: readError };
    const all = scenesOf(state.file);
    const list = sortScenes(filterScenes(all, state), state.sort);
    const own = ownOrder(state);
    const movable = own && all.length > 1 && !reordering;
    const rows = list.map((s) => {
      const entry = entryOf(s.game);
      const launch = isLaunchable(entry);
      return {
        id: s.id,
        name: String(s.name ?? ''),
        game: s.game,
        label: gameLabel(s.game),
        picture: cardPicture(entry),
        missing: cataloguesLoaded && !entry,
        active: state.file.active === s.id,
        date: createdText(s.created_at_ms),
        launch,
      };
    });
    return {
      status: 'ready',
      total: all.length,
      rows,
      movable,
      own,
      reordering,
      query: String(state.query ?? ''),
      sort: state.sort,
      filter: state.game ? { id: state.game, label: gameLabel(state.game) } : null,
    };
  }

  // ----- drawing --------------------------------------------------------------------------------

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
    { type: 'button', class: 'btn btn-primary scenes-new', onclick: () => createScene() },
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
      { type: 'button', class: 'scenes-sort', 'data-sort': key, title: look.title },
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
      el('button', { type: 'button', class: 'btn btn-primary', onclick: () => createScene() }, 'Créer une scène'),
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
      const control = launchControl(entryOf(r.game), { small: true });
      control.render(mods.get(r.game) || null);
      launch = control.el;
      launchers.set(r.game, (launchers.get(r.game) || []).concat([control]));
    }
    const node = el(
      'div',
      {
        class: r.active ? 'scenes-row scene-row active' : 'scenes-row scene-row',
        role: 'row',
        tabindex: '0',
        'data-id': r.id,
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
    handle.addEventListener('pointerdown', (e) => startDrag(e, node, handle, r.id));
    handle.addEventListener('keydown', (e) => {
      if (!e.altKey || (e.key !== 'ArrowUp' && e.key !== 'ArrowDown')) return;
      e.preventDefault();
      e.stopPropagation();
      moveByKey(r.id, e.key === 'ArrowUp' ? -1 : 1);
    });
    more.addEventListener('click', (e) => {
      e.stopPropagation();
      const rect = more.getBoundingClientRect();
      openMenu(menuItems(r.id), rect.right - 220, rect.bottom + 4, e.detail === 0);
    });
    rowStops.push(registerMenuProvider(node, () => menuItems(r.id)));
    return node;
  }

  // Where the focus was inside the table, to put it back after a draw: {id, part}.
  function focusPlace() {
    const a = document.activeElement;
    if (!a || !table.contains(a)) return null;
    const rowNode = a.closest('.scene-row');
    if (!rowNode) return { id: null, part: a.dataset.sort ? `[data-sort="${a.dataset.sort}"]` : null };
    const part = ['scenes-handle', 'scenes-more'].find((c) => a.classList.contains(c));
    return { id: rowNode.dataset.id, part: part ? `.${part}` : null };
  }

  function restoreFocus(place) {
    if (!place) return;
    const rowNode =
      place.id === null ? table : [...table.querySelectorAll('.scene-row')].find((n) => n.dataset.id === place.id);
    const target = rowNode && (place.part ? rowNode.querySelector(place.part) : rowNode);
    if (target && !target.disabled) target.focus();
  }

  function draw(force = false) {
    if (left || drag) return;
    const m = model();
    const text = JSON.stringify(m);
    if (!force && text === shown) return;
    shown = text;
    const place = focusPlace();
    rowStops.splice(0).forEach((f) => f());
    launchers.clear();
    filterBar.replaceChildren();
    table.replaceChildren();
    if (m.status === 'loading') {
      filterBar.hidden = true;
      table.append(el('p', { class: 'hint scenes-status' }, 'Chargement…'));
      return;
    }
    if (m.status === 'failed') {
      filterBar.hidden = true;
      table.append(el('p', { class: 'hint scenes-status' }, `Scènes indisponibles : ${m.error}`));
      return;
    }
    const parts = filterView(m);
    filterBar.append(...parts);
    filterBar.hidden = !parts.length;
    table.append(headRow(m));
    if (!m.rows.length) {
      if (!m.total)
        table.append(
          emptyView(
            'fa-layer-group',
            'Aucune scène',
            "Une scène associe les cadeaux, likes, follows… de votre live aux actions d'un jeu.",
          ),
        );
      else if (m.filter && !m.query.trim())
        table.append(emptyView('fa-gamepad', `Aucune scène pour ${m.filter.label}`, null));
      else
        table.append(el('p', { class: 'hint scenes-status' }, `Aucune scène ne correspond à « ${m.query.trim()} ».`));
    } else {
      table.append(
        el(
          'div',
          { class: 'scenes-body', role: 'rowgroup' },
          m.rows.map((r) => row(r, m)),
        ),
      );
    }
    restoreFocus(place);
  }

  // ----- reordering -----------------------------------------------------------------------------

  function body() {
    return table.querySelector('.scenes-body');
  }

  function focusHandle(id) {
    const node = [...table.querySelectorAll('.scene-row')].find((n) => n.dataset.id === id);
    const handle = node && node.querySelector('.scenes-handle');
    if (handle && !handle.disabled) handle.focus();
  }

  async function commit(ids, moved) {
    const before = state.file;
    const scenes = scenesOf(before);
    if (!sameIds(ids, scenes)) {
      read();
      return;
    }
    const byId = new Map(scenes.map((s) => [s.id, s]));
    state.file = { ...before, presets: ids.map((id) => byId.get(id)) };
    // A read under way may answer the order before this one: it is dropped and made again after.
    load++;
    reordering = true;
    deferred = reading > 0;
    draw();
    let ok = true;
    try {
      await reorderPresets({ ids });
    } catch (e) {
      ok = false;
      if (!left) errorToast(e);
    }
    if (left) return;
    reordering = false;
    if (!ok) state.file = before;
    draw();
    focusHandle(moved);
    if (!ok || deferred) read();
  }

  function moveByKey(id, delta) {
    if (drag || reordering || !ownOrder(state)) return;
    const ids = moveId(
      scenesOf(state.file).map((s) => s.id),
      id,
      delta,
    );
    if (ids) commit(ids, id);
  }

  function scroller() {
    return view.closest('.main-content');
  }

  function startDrag(e, node, handle, id) {
    if (e.button !== 0 || drag || reordering || !ownOrder(state) || !body()) return;
    e.preventDefault();
    const list = body();
    drag = { id, node, pointer: e.pointerId, ids: [...list.children].map((n) => n.dataset.id) };
    node.classList.add('dragging');
    list.classList.add('sorting');
    try {
      handle.setPointerCapture(e.pointerId);
    } catch {
      // the pointer is gone already: the next event ends the drag
    }
    const move = (ev) => {
      if (ev.pointerId !== drag.pointer) return;
      const after = [...list.children].find((n) => {
        if (n === node) return false;
        const r = n.getBoundingClientRect();
        return r.top + r.height / 2 > ev.clientY;
      });
      if (after) list.insertBefore(node, after);
      else list.appendChild(node);
      const area = scroller();
      if (area) {
        const r = area.getBoundingClientRect();
        if (ev.clientY < r.top + EDGE) area.scrollTop -= STEP;
        else if (ev.clientY > r.bottom - EDGE) area.scrollTop += STEP;
      }
    };
    const finish = (keep) => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      window.removeEventListener('pointercancel', cancel);
      window.removeEventListener('keydown', escape, true);
      const ids = [...list.children].map((n) => n.dataset.id);
      const changed = ids.join('\n') !== drag.ids.join('\n');
      drag = null;
      if (keep && changed) commit(ids, id);
      else draw(true);
    };
    const up = (ev) => ev.pointerId === drag.pointer && finish(true);
    const cancel = (ev) => ev.pointerId === drag.pointer && finish(false);
    const escape = (ev) => {
      if (ev.key !== 'Escape') return;
      ev.preventDefault();
      ev.stopImmediatePropagation();
      finish(false);
    };
    drag.stop = () => finish(false);
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
    window.addEventListener('pointercancel', cancel);
    window.addEventListener('keydown', escape, true);
  }

  // ----- row actions ----------------------------------------------------------------------------

  function sceneOf(id) {
    return scenesOf(state.file).find((s) => s.id === id) || null;
  }

  function menuItems(id) {
    const s = sceneOf(id);
    if (!s) return [];
    const entry = entryOf(s.game);
    const active = state.file.active === id;
    const exportOff = !available(SHARING);
    return [
      { label: 'Ouvrir', icon: 'fa-arrow-right', onSelect: () => open(id) },
      ...(isLaunchable(entry) ? [SEPARATOR, ...gameMenuEntries(entry, mods.get(s.game) || null)] : []),
      SEPARATOR,
      { label: 'Renommer', icon: 'fa-i-cursor', onSelect: () => rename(id) },
      { label: 'Dupliquer', icon: 'fa-copy', onSelect: () => duplicate(id) },
      active
        ? { label: 'Désactiver', icon: 'fa-circle-pause', onSelect: () => activate(null) }
        : { label: 'Activer pour le live', icon: 'fa-circle-check', onSelect: () => activate(id) },
      SEPARATOR,
      {
        label: 'Exporter',
        icon: 'fa-file-export',
        disabled: exportOff,
        hint: exportOff ? NOT_BUILT : null,
        onSelect: () => exportByCode(s),
      },
      SEPARATOR,
      { label: 'Supprimer', icon: 'fa-trash', danger: true, onSelect: () => remove(id) },
    ];
  }

  // Runs a command of a row action: its success toast, then the scenes read again.
  async function act(run, message) {
    try {
      const result = await run();
      if (left) return;
      toast(typeof message === 'function' ? message(result) : message, 'success');
      read();
    } catch (e) {
      if (!left) errorToast(e);
    }
  }

  async function duplicate(id) {
    await pendingRuleSave();
    if (left) return;
    act(
      () => duplicatePreset({ id }),
      (copy) => `Copie créée : ${copy && copy.name !== undefined ? copy.name : ''}`,
    );
  }

  async function rename(id) {
    const s = sceneOf(id);
    if (!s) return;
    const typed = await textPrompt('Renommer la scène', 'Nom', String(s.name ?? ''), 'Renommer');
    if (typed === null || left) return;
    const checked = checkSceneName(typed);
    if (checked.error) return void toast(checked.error, 'error');
    if (checked.name === s.name) return;
    act(() => renamePreset({ id, name: checked.name }), 'Scène renommée.');
  }

  function activate(id) {
    act(() => setActivePreset({ id }), id === null ? 'Plus aucune scène active.' : 'Scène activée.');
  }

  async function remove(id) {
    const s = sceneOf(id);
    if (!s) return;
    if (
      !(await confirmPrompt('Supprimer la scène', deleteQuestion(s, state.file.active === id), 'Supprimer', true)) ||
      left
    )
      return;
    act(() => deletePreset({ id }), `Scène supprimée : ${s.name}`);
  }

  async function createScene() {
    const scene = await newSceneDialog({ count: scenesOf(state.file).length, filter: state.game });
    if (!scene || left) return;
    const file = state.file || { version: 1, active: null, presets: [] };
    state.file = {
      ...file,
      presets: scenesOf(file)
        .filter((p) => p.id !== scene.id)
        .concat([scene]),
    };
    edit(scene.id);
  }

  // ----- life -----------------------------------------------------------------------------------

  stops.push(
    catalogues.subscribe(() => draw()),
    onPresetsChanged((file) => {
      if (left) return;
      if (reordering) {
        deferred = true;
        return;
      }
      load++;
      take(file);
    }),
    watchMods((map) => {
      if (left) return;
      mods = map;
      for (const [game, controls] of launchers) controls.forEach((c) => c.render(mods.get(game) || null));
    }),
  );
  draw(true);
  read();

  return () => {
    left = true;
    if (drag) drag.stop();
    stops.splice(0).forEach((f) => f());
    rowStops.splice(0).forEach((f) => f());
  };
}
