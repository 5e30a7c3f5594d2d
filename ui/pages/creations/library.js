// The image library: the pictures kept on the share server, sorted by game, that anyone can place
// on a creation. The "Bibliothèque d'images" tab shows them, with the moderators' tools (add,
// rename or move to another game, delete one or a selection); the editor's "+ Bibliothèque" opens
// the same view as a picker. Names come from the server: they only ever go in as text, and a
// thumbnail is shown only when it is an inline image.
import { el, icon, isInlineImage, setChildren } from '../../runtime/dom.js';
import { keyedRows, place, setAttrs, setText, showValue } from '../../runtime/drawing.js';
import { errorText } from '../../runtime/errors.js';
import { confirmPrompt, modal } from '../../runtime/dialog.js';
import { toast, errorToast } from '../../runtime/toast.js';
import {
  getCatalogs,
  libraryDelete,
  libraryEdit,
  libraryImage,
  libraryList,
  shareMe,
} from '../../runtime/commands.gen.js';
import { gameList } from './creations-rules.js';
import { LIBRARY_NAME_MAX, deleteSelectionTexts, deletedToast, libraryGameOptions } from './gallery-rules.js';
import { addLibraryImages } from './library-add.js';

const SEARCH_DELAY_MS = 300;

// One request per picture for the window's life; a failed one is forgotten so that a later
// showing asks again.
const thumbnails = new Map();
function thumbnail(file) {
  if (!thumbnails.has(file)) {
    const asked = libraryImage({ name: file }).then((src) => {
      if (!isInlineImage(src)) throw new Error('image illisible');
      return src;
    });
    asked.catch(() => thumbnails.delete(file));
    thumbnails.set(file, asked);
  }
  return thumbnails.get(file);
}

// The games of the catalogues, read once per window (a failed read counts as none).
let catalogGames = null;
const knownGames = () => {
  if (!catalogGames)
    catalogGames = getCatalogs().then(
      (c) => gameList(c),
      () => gameList([]),
    );
  return catalogGames;
};

// Builds the view in `container`; `pick` (an item) makes it a picker. Returns the destroy
// operation.
export function mountLibrary(container, { pick = null } = {}) {
  let alive = true;
  let games = [];
  let seq = 0;
  let timer = null;
  let items = [];
  let counts = [];
  let loading = true;
  let failure = '';
  let moderator = false;
  let selecting = false;
  const selected = new Set();
  const seen =
    typeof IntersectionObserver === 'function'
      ? new IntersectionObserver((entries) => {
          for (const e of entries) {
            if (!e.isIntersecting) continue;
            seen.unobserve(e.target);
            show(e.target);
          }
        })
      : null;

  const game = el('select', { class: 'form-control lib-game', 'aria-label': 'Jeu' });
  const search = el('input', {
    type: 'search',
    class: 'form-control lib-search',
    placeholder: 'Chercher une image',
    maxlength: '60',
    'aria-label': 'Chercher une image',
  });
  const grid = el('div', { class: 'lib-grid' });
  const foot = el('div', { class: 'lib-foot' });
  const tools = el('div', { class: 'lib-tools' });
  const root = el(
    'div',
    { class: 'lib' },
    el('div', { class: 'lib-bar' }, icon('fa-filter'), game, search, tools),
    grid,
    foot,
  );
  container.appendChild(root);
  game.addEventListener('change', () => load());
  search.addEventListener('input', () => {
    clearTimeout(timer);
    timer = setTimeout(() => load(), SEARCH_DELAY_MS);
  });

  async function load() {
    const mine = ++seq;
    loading = true;
    failure = '';
    draw();
    try {
      const [answer, known] = await Promise.all([
        libraryList({ jeu: game.value, q: search.value.trim() }),
        knownGames(),
      ]);
      games = known;
      if (!alive || mine !== seq) return;
      items = answer && Array.isArray(answer.items) ? answer.items.filter((i) => i && typeof i.file === 'string') : [];
      counts = answer && Array.isArray(answer.games) ? answer.games : [];
      // The selected images no longer listed are forgotten.
      const listed = new Set(items.map((i) => i.id));
      for (const id of [...selected]) if (!listed.has(id)) selected.delete(id);
    } catch (e) {
      if (!alive || mine !== seq) return;
      items = [];
      failure = errorText(e);
    }
    loading = false;
    draw();
  }

  // The foot's states, made once.
  const loadingHint = el('p', { class: 'hint' }, 'Chargement…');
  const failureText = el('p');
  const failureCard = el('div', { class: 'card empty-state lib-error' }, icon('fa-cloud'), failureText);
  const emptyText = el('p');
  const emptyCard = el(
    'div',
    { class: 'card empty-state lib-empty' },
    icon('fa-images'),
    el('h4', null, "Aucune image ici pour l'instant"),
    emptyText,
  );

  // Written in place: the cards stay while the list is read again (a search typed, a change
  // saved), and are brought up to the answer when it comes.
  function draw() {
    keyedRows(game, libraryGameOptions(counts, games), {
      key: ([value]) => value,
      build: (row) => el('option', { value: row.item[0] }),
      update: (row, [, label]) => setText(row.node, label),
    });
    // The chosen game survives each drawing of the list.
    const chosen = game.value;
    showValue(game, [...game.options].some((o) => o.value === chosen) ? chosen : '');
    if (!loading) keyedRows(grid, items, { key: cardKey, build: card, update: writeCard });
    drawTools();
    let state = null;
    if (loading) state = loadingHint;
    else if (failure) {
      setText(failureText, failure);
      state = failureCard;
    } else if (!items.length) {
      setText(
        emptyText,
        tooled()
          ? "Ajoute des images avec « Ajouter des images » (une ou plusieurs d'un coup)."
          : "Les images ajoutées par l'équipe de Trovalen ZEZA apparaîtront ici.",
      );
      state = emptyCard;
    }
    place(foot, state);
  }

  // A card is made once per image and picture, and again when the moderators' tools come.
  const cardKey = (item) => JSON.stringify([item.id, item.file, tooled()]);
  function card(row) {
    const item = row.item;
    const pic = el('span', { class: 'lib-thumb', 'data-file': item.file }, icon('fa-image'));
    row.name = el('span', { class: 'lib-name' });
    row.meta = el('span', { class: 'lib-meta hint' });
    const body = [pic, row.name, row.meta];
    if (tooled())
      body.push(
        el(
          'div',
          { class: 'lib-card-tools' },
          toolButton('fa-pen', 'Renommer ou changer de jeu', 'lib-edit', () => editDialog(row.item)),
          toolButton('fa-trash', 'Supprimer de la bibliothèque', 'lib-delete', () => deleteOne(row.item)),
        ),
      );
    const node = pick
      ? el('button', { type: 'button', class: 'card lib-card', onclick: () => pick(row.item) }, body)
      : el('div', { class: 'card lib-card', 'data-id': String(item.id ?? '') }, body);
    if (tooled()) {
      // In selection mode a click anywhere on the card toggles it, and does nothing else.
      node.addEventListener(
        'click',
        (e) => {
          if (!selecting) return;
          e.preventDefault();
          e.stopPropagation();
          const id = row.item.id;
          if (selected.has(id)) selected.delete(id);
          else selected.add(id);
          markSelection();
          drawTools();
        },
        true,
      );
    }
    if (seen) seen.observe(pic);
    else show(pic);
    return node;
  }
  function writeCard(row, item) {
    const label = (games.find((g) => g.game === item.game) || {}).label || String(item.game ?? '');
    setAttrs(row.node, { title: String(item.name ?? '') });
    setText(row.name, String(item.name ?? ''));
    setText(row.meta, `${label} · ${Number(item.width) || 0} × ${Number(item.height) || 0}`);
  }

  // ----- moderators --------------------------------------------------------------------------
  const tooled = () => moderator && !pick;
  const toolButton = (ic, title, cls, onclick) =>
    el(
      'button',
      { type: 'button', class: `btn btn-ghost btn-sm ${cls}`, title, 'aria-label': title, onclick },
      icon(ic),
    );
  // A bar button made once, whose label is written in place.
  const barButton = (ic, cls, onclick) => {
    const label = el('span');
    const button = el('button', { type: 'button', class: `btn btn-sm ${cls}`, onclick }, icon(ic), label);
    return { button, label };
  };

  function markSelection() {
    grid.classList.toggle('lib-selecting', selecting);
    for (const node of grid.querySelectorAll('.lib-card[data-id]')) {
      const on = selecting && selected.has(node.dataset.id);
      node.classList.toggle('lib-selected', on);
      if (selecting) node.setAttribute('aria-pressed', String(on));
      else node.removeAttribute('aria-pressed');
    }
  }

  const everyButton = barButton('fa-check-double', 'btn-secondary lib-all', () => {
    if (items.length > 0 && items.every((i) => selected.has(i.id))) selected.clear();
    else for (const i of items) selected.add(i.id);
    drawTools();
  });
  const deleteManyButton = barButton('fa-trash', 'btn-danger lib-delete-many', () => deleteSelection());
  const endButton = barButton('fa-xmark', 'btn-secondary lib-select', () => {
    selecting = false;
    selected.clear();
    drawTools();
  });
  const selectButton = barButton('fa-square-check', 'btn-secondary lib-select', () => {
    selecting = true;
    drawTools();
  });
  const addButton = barButton('fa-plus', 'btn-primary lib-add', async () => {
    if (await addLibraryImages(games, game.value)) load();
  });
  setText(endButton.label, ' Terminer');
  setText(selectButton.label, ' Sélectionner');
  setText(addButton.label, ' Ajouter des images');

  function drawTools() {
    if (!tooled()) return place(tools);
    markSelection();
    const all = items.length > 0 && items.every((i) => selected.has(i.id));
    setText(everyButton.label, all ? ' Tout désélectionner' : ' Tout sélectionner');
    setText(deleteManyButton.label, selected.size ? ` Supprimer (${selected.size})` : ' Supprimer');
    setAttrs(deleteManyButton.button, { disabled: !selected.size });
    return place(
      tools,
      selecting ? [everyButton.button, deleteManyButton.button] : null,
      selecting ? endButton.button : selectButton.button,
      addButton.button,
    );
  }

  function gameChoice(current) {
    const select = el(
      'select',
      { class: 'form-control lib-edit-game', 'aria-label': 'Jeu' },
      games.map((g) => el('option', { value: g.game }, g.label)),
    );
    const id = String(current ?? '');
    if (id && !games.some((g) => g.game === id)) select.appendChild(el('option', { value: id }, id));
    select.value = id;
    return select;
  }

  async function editDialog(item) {
    const name = el('input', {
      type: 'text',
      class: 'form-control lib-edit-name',
      maxlength: String(LIBRARY_NAME_MAX),
      'aria-label': 'Nom',
    });
    name.value = String(item.name ?? '');
    const select = gameChoice(item.game);
    const alert = el('p', { class: 'form-error', role: 'alert' });
    let saved = false;
    await modal({
      title: `Modifier « ${String(item.name ?? '')} »`,
      body: [
        el('label', { class: 'form-group' }, el('span', null, 'Nom'), name),
        el('label', { class: 'form-group' }, el('span', null, 'Jeu'), select),
        alert,
      ],
      buttons: [
        { label: 'Annuler', value: 'cancel', class: 'btn-ghost' },
        {
          label: 'Enregistrer',
          value: 'ok',
          class: 'btn-primary',
          onClick: async () => {
            alert.textContent = '';
            try {
              await libraryEdit({ id: item.id, name: name.value.trim(), game: select.value });
            } catch (e) {
              alert.textContent = errorText(e);
              return false;
            }
            saved = true;
            return true;
          },
        },
      ],
    });
    if (saved && alive) load();
  }

  async function deleteOne(item) {
    const ok = await confirmPrompt(
      "Supprimer l'image",
      `« ${String(item.name ?? '')} » sera retirée de la bibliothèque ; les overlays qui l'utilisent ne l'afficheront plus.`,
      'Supprimer',
      true,
    );
    if (!ok) return;
    try {
      await libraryDelete({ id: item.id });
    } catch (e) {
      errorToast(e);
      return;
    }
    toast('Image supprimée', 'success');
    if (alive) load();
  }

  // One after the other, stopping at the first failure.
  async function deleteSelection() {
    const ids = items.filter((i) => selected.has(i.id)).map((i) => i.id);
    if (!ids.length) return;
    const [title, text] = deleteSelectionTexts(ids.length);
    if (!(await confirmPrompt(title, text, 'Supprimer', true))) return;
    let deleted = 0;
    for (const id of ids) {
      try {
        await libraryDelete({ id });
      } catch (e) {
        errorToast(e);
        break;
      }
      deleted += 1;
      selected.delete(id);
    }
    if (deleted) toast(deletedToast(deleted), 'success');
    if (!selected.size) selecting = false;
    if (alive) load();
  }

  function show(pic) {
    thumbnail(pic.dataset.file).then(
      (src) => alive && setChildren(pic, el('img', { src, alt: '', decoding: 'async' })),
      () => alive && setChildren(pic, icon('fa-eye-slash')),
    );
  }

  if (!pick)
    shareMe()
      .then((me) => {
        if (!alive || !me || me.moderator !== true) return;
        moderator = true;
        draw();
      })
      .catch(() => {});
  load();
  return () => {
    alive = false;
    clearTimeout(timer);
    if (seen) seen.disconnect();
    root.remove();
  };
}

// The picker of the editor's "+ Bibliothèque": resolves with the chosen item, or null.
export function pickLibraryImage() {
  let chosen = null;
  let close = () => {};
  let destroy = () => {};
  const holder = el('div', { class: 'lib-picker' });
  destroy = mountLibrary(holder, {
    pick: (item) => {
      chosen = item;
      close('ok');
    },
  });
  return modal({
    title: 'Ajouter une image de la bibliothèque',
    large: true,
    body: holder,
    buttons: [{ label: 'Annuler', value: 'cancel', class: 'btn-ghost' }],
    onOpen: (c) => {
      close = c;
    },
  }).then((value) => {
    destroy();
    return value === 'ok' ? chosen : null;
  });
}
