// The image library: the pictures kept on the share server, sorted by game, that anyone can place
// on a creation. The "Bibliothèque d'images" tab shows them; the editor's "+ Bibliothèque" opens
// the same view as a picker. Names come from the server: they only ever go in as text, and a
// thumbnail is shown only when it is an inline image.
import { el, icon, isInlineImage, setChildren } from '../../runtime/dom.js';
import { errorText } from '../../runtime/errors.js';
import { modal } from '../../runtime/dialog.js';
import { getCatalogs, libraryImage, libraryList } from '../../runtime/commands.gen.js';
import { gameList } from './creations-rules.js';
import { libraryGameOptions } from './gallery-rules.js';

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
  const root = el(
    'div',
    { class: 'lib' },
    el('div', { class: 'lib-bar' }, icon('fa-filter'), game, search),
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
    } catch (e) {
      if (!alive || mine !== seq) return;
      items = [];
      failure = errorText(e);
    }
    loading = false;
    draw();
  }

  function draw() {
    // The chosen game survives each rebuild of the list.
    const chosen = game.value;
    setChildren(
      game,
      libraryGameOptions(counts, games).map(([value, label]) => el('option', { value }, label)),
    );
    game.value = [...game.options].some((o) => o.value === chosen) ? chosen : '';
    if (seen) seen.disconnect();
    setChildren(grid, loading ? [] : items.map(card));
    let state = null;
    if (loading) state = el('p', { class: 'hint' }, 'Chargement…');
    else if (failure)
      state = el('div', { class: 'card empty-state lib-error' }, icon('fa-cloud'), el('p', null, failure));
    else if (!items.length)
      state = el(
        'div',
        { class: 'card empty-state lib-empty' },
        icon('fa-images'),
        el('h4', null, "Aucune image ici pour l'instant"),
        el('p', null, "Les images ajoutées par l'équipe de Trovalen ZEZA apparaîtront ici."),
      );
    setChildren(foot, state);
  }

  function card(item) {
    const label = (games.find((g) => g.game === item.game) || {}).label || String(item.game ?? '');
    const pic = el('span', { class: 'lib-thumb', 'data-file': item.file }, icon('fa-image'));
    const body = [
      pic,
      el('span', { class: 'lib-name' }, String(item.name ?? '')),
      el('span', { class: 'lib-meta hint' }, `${label} · ${Number(item.width) || 0} × ${Number(item.height) || 0}`),
    ];
    const node = pick
      ? el(
          'button',
          { type: 'button', class: 'card lib-card', title: String(item.name ?? ''), onclick: () => pick(item) },
          body,
        )
      : el('div', { class: 'card lib-card', title: String(item.name ?? '') }, body);
    if (seen) seen.observe(pic);
    else show(pic);
    return node;
  }

  function show(pic) {
    thumbnail(pic.dataset.file).then(
      (src) => alive && setChildren(pic, el('img', { src, alt: '', decoding: 'async' })),
      () => alive && setChildren(pic, icon('fa-eye-slash')),
    );
  }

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
