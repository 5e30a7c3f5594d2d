// The IRL catalogue dialog: the animations that ship with the app, by category, each added to a
// screen with one click. Names come from the catalogue file and only ever go in as text; a
// preview is shown only when it is an inline WebP image, and no more than 16 MiB of previews are
// kept from one answer (later entries show the film icon), whatever the answer holds.
import { el, icon } from '../../runtime/dom.js';
import { keyedRows, setAttrs } from '../../runtime/drawing.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { modal } from '../../runtime/dialog.js';
import { whileBusy } from '../../runtime/focus.js';
import { irlCatalog, screensAddIrl } from '../../runtime/commands.gen.js';

export const PREVIEW_BUDGET = 16 * 1024 * 1024;
const PREVIEW_PREFIX = 'data:image/webp;base64,';
const EMPTY = 'Bientôt de nouvelles animations dans cette catégorie.';

// The catalogue's items with the previews the page shows: inline WebP only, within the budget.
export function catalogItems(catalog, budget = PREVIEW_BUDGET) {
  const items = catalog && Array.isArray(catalog.items) ? catalog.items : [];
  let spent = 0;
  let spentOut = false;
  return items
    .filter((item) => item && typeof item === 'object')
    .map((item) => {
      let preview = '';
      const p = typeof item.preview === 'string' ? item.preview : '';
      if (!spentOut && p.startsWith(PREVIEW_PREFIX) && /^[A-Za-z0-9+/=]*$/.test(p.slice(PREVIEW_PREFIX.length))) {
        if (spent + p.length > budget) spentOut = true;
        else {
          spent += p.length;
          preview = p;
        }
      }
      return {
        id: String(item.id ?? ''),
        name: String(item.name ?? ''),
        category: String(item.category ?? ''),
        duration_s: Number(item.duration_s) || 0,
        preview,
      };
    });
}

// Opens the dialog for `screenId`. Resolves with the last list of screens an addition returned,
// or null when nothing was added (or the catalogue could not be read).
export async function openIrlCatalog(screenId) {
  let catalog;
  try {
    catalog = await irlCatalog();
  } catch (error) {
    errorToast(error);
    return null;
  }
  const categories = (catalog && Array.isArray(catalog.categories) ? catalog.categories : []).filter(
    (c) => c && typeof c === 'object',
  );
  const items = catalogItems(catalog);
  let current = categories.length ? String(categories[0].id ?? '') : '';
  let last = null;

  const tabs = el('div', { class: 'sc-irl-tabs', role: 'tablist', 'aria-label': 'Catégories' });
  const grid = el('div', { class: 'sc-irl-grid' });
  const empty = el('p', { class: 'hint sc-irl-empty', hidden: true }, icon('fa-hourglass-half'), ' ', EMPTY);

  // A tile, made once per animation while the dialog is open.
  const tile = (row) => {
    const item = row.item;
    const add = el(
      'button',
      { type: 'button', class: 'btn btn-primary btn-sm', 'aria-label': `Ajouter ${item.name}` },
      icon('fa-plus'),
      ' Ajouter',
    );
    // Busy while the animation is added, the tile's button keeps the keyboard.
    add.addEventListener('click', () =>
      whileBusy(add, async () => {
        try {
          last = await screensAddIrl({ screen: screenId, anim: row.item.id });
          toast(
            `« ${row.item.name} » ajoutée : règle son déclencheur (cadeau, follow…) dans la liste des médias.`,
            'success',
          );
        } catch (error) {
          errorToast(error);
        }
      }),
    );
    return el(
      'div',
      { class: 'sc-irl-tile', 'data-anim': item.id },
      item.preview
        ? el('img', { class: 'sc-irl-preview', src: item.preview, alt: '', loading: 'lazy' })
        : el('div', { class: 'sc-irl-preview sc-irl-none' }, icon('fa-film')),
      el('span', { class: 'sc-irl-name', title: item.name }, item.name),
      item.duration_s > 0 ? el('span', { class: 'hint' }, `${item.duration_s} s`) : null,
      add,
    );
  };
  // A category's tab, made once; the one chosen is marked at each drawing.
  const tab = (row) => {
    const id = String(row.item.id ?? '');
    const node = el(
      'button',
      { type: 'button', role: 'tab', class: 'sc-irl-tab' },
      String(row.item.name ?? ''),
      ' ',
      el('span', { class: 'badge' }, String(items.filter((i) => i.category === id).length)),
    );
    node.addEventListener('click', () => {
      current = id;
      draw();
    });
    return node;
  };

  // The tabs and tiles stay in the page through the drawing: the tab just chosen keeps the focus.
  const draw = () => {
    keyedRows(tabs, categories, {
      key: (c) => String(c.id ?? ''),
      build: tab,
      update: (row) => {
        row.node.classList.toggle('active', row.key === current);
        setAttrs(row.node, { 'aria-selected': row.key === current ? 'true' : 'false' });
      },
    });
    const shown = items.filter((i) => i.category === current);
    keyedRows(grid, shown, { key: (i) => i.id, build: tile });
    empty.hidden = shown.length > 0;
  };
  draw();

  await modal({
    title: 'Ajouter une animation IRL',
    large: true,
    body: [
      el(
        'p',
        { class: 'hint' },
        "Des animations prêtes, livrées avec Trovalen ZEZA. Elles s'affichent par-dessus ton jeu avec la page « Affichage IRL ».",
      ),
      tabs,
      grid,
      empty,
    ],
    buttons: [{ label: 'Fermer', value: null }],
  });
  return last;
}
