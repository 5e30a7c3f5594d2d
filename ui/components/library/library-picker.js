// The libraries of files the back end keeps for the interface (the media that overlays show, the
// sounds played on this PC) and their one picker: a large dialog with a search over the names, an
// import button, the library's rows and « Choisir », which only closes on a file the library
// still holds. Each library gives its texts, its rows and its import; the sound library adds its
// online search below its rows.
import { el, icon } from '../../runtime/dom.js';
import { keyedRows, setText } from '../../runtime/drawing.js';
import { createStore } from '../../runtime/store.js';
import { inApp, OUTSIDE_APP } from '../../runtime/client.js';
import { modal } from '../../runtime/dialog.js';
import { whileBusy } from '../../runtime/focus.js';
import { registerMenuProvider } from '../../runtime/menu.js';
import { fold } from '../../runtime/fold.js';

// A library's store, started by the first component that needs it (once per page load), then
// following every change the back end reports. `list` asks for the records, `onChanged` listens
// to their changes, `name` labels a failed first load in the console, `starting` runs first.
export function createLibrary({ list, onChanged, name, starting = () => {} }) {
  const store = createStore([]);
  let loaded = false;
  let started = false;
  const set = (records) => {
    loaded = true;
    store.set(Array.isArray(records) ? records : []);
  };
  const reload = () => list().then(set);
  return {
    store,
    loaded: () => loaded,
    reload,
    start() {
      if (started) return;
      started = true;
      starting();
      onChanged(set);
      reload().catch((e) => console.warn(`${name}:`, e));
    },
    entry: (file, records = store.get()) => (records || []).find((r) => r && r.file === file) || null,
  };
}

// Opens the picker over `library` (from createLibrary) and resolves with the chosen record, or
// null. `current`: the file chosen so far; `over`: asked from an open dialog, whose step the
// picker is. `describe(picker)` gives what the library shows, with `picker` to act on the dialog:
// - title, hint: the dialog's title and the sentence under the list;
// - field: the search field's attributes; clean(value): the search text kept from it;
// - toolbar(field, count, importButton): the line above the list; count: the count's class;
// - importLabel, importTitle: the import button's text and, in the program, its title;
// - error: [tag, class] of the line that says why « Choisir » stays; missing: its two sentences,
//   with a library and without;
// - list: the list's attributes; rows(shown, all): the rows of the records whose folded name holds
//   the folded search text (`shown`) out of `all`, each {key, make(row), write(row, item)}: a row
//   is made once per key by its `make` (row.item: its current row, which its listeners read) and
//   written by `write` at each draw;
// - importFile(): the import button's flow; onSearch(text): a new search text;
// - follow: other stores whose change draws the list again; closing(), closed(): run when the
//   dialog closes, before and after the list lets go of its stores and menus.
export function openLibraryPicker(library, { current = null, over = false } = {}, describe) {
  library.start();
  let chosen = current;
  let text = '';
  let press = () => {};
  const menus = [];
  let field;
  let count;
  let importButton;
  let errorLine;
  let list;

  // The rows are made once per key and written in place: a row pressed, focused or pointed at
  // when the library changes, a sound plays or the search answers stays the same element.
  function draw() {
    const all = library.store.get() || [];
    const q = fold(text);
    const shown = q ? all.filter((r) => fold(r.name).includes(q)) : all;
    setText(count, all.length ? `${shown.length} / ${all.length}` : '');
    keyedRows(list, kind.rows(shown, all), {
      key: (item) => item.key,
      build: (row) => row.item.make(row),
      update: (row, item) => item.write && item.write(row, item),
    });
  }

  const picker = {
    get chosen() {
      return chosen;
    },
    set chosen(file) {
      chosen = file;
    },
    get text() {
      return text;
    },
    get importButton() {
      return importButton;
    },
    get list() {
      return list;
    },
    // Chooses `file` in the list (the dialog's step stays open).
    choose(file) {
      chosen = file;
      errorLine.hidden = true;
      draw();
    },
    // Presses « Choisir », as a double click on a row does.
    press: () => press(),
    draw,
    // Empties the search field, as after an import.
    clearSearch() {
      field.value = '';
      text = '';
      if (kind.onSearch) kind.onSearch('');
    },
    // The context menu of a row made once, until the dialog closes; `items` reads the row's
    // current record when the menu opens.
    menu(row, items) {
      menus.push(registerMenuProvider(row, items));
    },
  };
  const kind = describe(picker);

  field = el('input', { type: 'search', ...kind.field, spellcheck: 'false' });
  count = el('span', { class: kind.count });
  importButton = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-secondary btn-sm',
      title: inApp ? kind.importTitle : OUTSIDE_APP,
      disabled: !inApp,
    },
    icon('fa-file-import'),
    kind.importLabel,
  );
  errorLine = el(kind.error[0], { class: kind.error[1], hidden: true });
  list = el('ul', kind.list);

  field.addEventListener('input', () => {
    text = kind.clean(field.value);
    if (kind.onSearch) kind.onSearch(text);
    draw();
  });
  // Busy while the file is chosen and imported, the button keeps the keyboard.
  importButton.addEventListener('click', () => whileBusy(importButton, () => kind.importFile()));
  const stops = [library.store, ...(kind.follow || [])].map((store) => store.subscribe(() => draw()));

  return modal({
    title: kind.title,
    large: true,
    over,
    body: [kind.toolbar(field, count, importButton), errorLine, list, el('p', { class: 'hint' }, kind.hint)],
    buttons: [
      { label: 'Annuler', value: 'cancel', class: 'btn-ghost' },
      {
        label: 'Choisir',
        value: 'ok',
        class: 'btn-primary',
        onClick: () => {
          if (chosen && library.entry(chosen)) return true;
          errorLine.textContent = (library.store.get() || []).length ? kind.missing[0] : kind.missing[1];
          errorLine.hidden = false;
          return false;
        },
      },
    ],
    onOpen: () => {
      const dialog = list.closest('.modal');
      press = () => {
        const button = dialog && dialog.querySelector('.modal-footer .btn-primary');
        if (button) button.click();
      };
    },
  }).then((value) => {
    if (kind.closing) kind.closing();
    for (const stop of stops) stop();
    for (const stop of menus.splice(0)) stop();
    if (kind.closed) kind.closed();
    return value === 'ok' ? library.entry(chosen) : null;
  });
}
