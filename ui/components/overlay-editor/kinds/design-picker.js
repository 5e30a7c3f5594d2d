// The design gallery picker of the kinds' editors: the chosen design, category tabs, an optional
// search, the overlay server's gallery page in a frame (whose pick messages are taken only from
// that frame at the server's origin), and the same choices as a list. One component serves the
// alert, table, top-gifter, goal, timer, chat, events and identity-card designs.
import { el, icon } from '../../../runtime/dom.js';
import { setAttrs, setText, showValue } from '../../../runtime/drawing.js';
import { capCodePoints } from '../../overlay-form/controls.js';
import { FINISHES } from '../../../../overlay-pages/shared/design-kit.js';
import {
  categories,
  offeredRow,
  offeredRows,
  pickedNumber,
  storedChoice,
} from '../../../../overlay-pages/shared/gallery-model.js';
import { blankFrame } from '../frames.js';
import { focusFollows } from '../../../runtime/focus.js';

export const GALLERY_DOWN =
  'Galerie indisponible : le serveur des overlays est arrêté. Choisis dans la liste ci-dessous.';
const SEARCH_HINT = 'Rechercher (nom, matière, relief, 3D…)';
const STYLE_LINE = "celui de l'onglet Style (78 designs)";
const STYLE_OPTION = "Design de l'onglet Style (les 78 designs d'avant)";
const STYLE_BUTTON = "Designs de l'onglet Style (78)";

const withFinish = (row) => ` (${row.catLabel}, ${FINISHES[row.finish]})`;
const withCategory = (row) => ` (${row.catLabel})`;
const keyName = (row) => `${row.key} · ${row.name}`;
const numberName = (row) => `${row.n} · ${row.name}`;

// Each member: its gallery, texts, search, and how a design reads in its line and list.
export const MEMBERS = {
  alert: {
    gallery: 'alert',
    search: true,
    frame: "Galerie des designs de l'alerte",
    list: "Design de l'alerte (liste)",
    tabs: "Catégories de designs de l'alerte",
    title: (c) => `Designs de l'alerte ${c}`,
    searchTitle: (q) => `Designs de l'alerte : « ${q} »`,
    zeroOption: STYLE_OPTION,
    zeroButton: STYLE_BUTTON,
    zeroLine: STYLE_LINE,
    shown: keyName,
    details: withFinish,
    option: (r) => `${keyName(r)} (${FINISHES[r.finish]})`,
  },
  lb: {
    gallery: 'lb',
    search: true,
    query: 'g=lb&',
    frame: 'Galerie des designs du tableau',
    list: 'Design du tableau (liste)',
    tabs: 'Catégories de designs du tableau',
    title: (c) => `Designs du tableau ${c}`,
    searchTitle: (q) => `Designs du tableau : « ${q} »`,
    zeroOption: STYLE_OPTION,
    zeroButton: STYLE_BUTTON,
    zeroLine: STYLE_LINE,
    shown: keyName,
    details: withFinish,
    option: (r) => `${keyName(r)} (${FINISHES[r.finish]})`,
  },
  topgift: {
    gallery: 'topgift',
    search: false,
    frame: 'Galerie des designs du Top gifteur',
    list: 'Design du Top gifteur (liste)',
    tabs: 'Catégories de designs',
    title: (c) => `Designs ${c}`,
    zeroOption: STYLE_OPTION,
    zeroButton: STYLE_BUTTON,
    zeroLine: STYLE_LINE,
    shown: keyName,
    details: withCategory,
    option: keyName,
  },
  goal: {
    gallery: 'goal',
    search: false,
    frame: "Galerie des designs de l'objectif",
    list: "Design de l'objectif (liste)",
    tabs: 'Catégories de designs',
    title: (c) => `Designs ${c}`,
    zeroOption: "Design de l'onglet Style",
    zeroButton: "Design de l'onglet Style",
    zeroLine: "Design de l'onglet Style",
    shown: numberName,
    details: withCategory,
    option: numberName,
  },
  timer: {
    gallery: 'timer',
    search: false,
    frame: 'Galerie des designs du timer',
    list: 'Design du timer (liste)',
    tabs: 'Catégories de designs',
    title: (c) => `Designs ${c}`,
    zeroOption: "Design de l'onglet Style",
    zeroButton: "Design de l'onglet Style",
    zeroLine: "Design de l'onglet Style",
    shown: numberName,
    details: withCategory,
    option: numberName,
    first: 'cartoon',
  },
  chat: {
    gallery: 'chat',
    search: true,
    frame: 'Galerie des designs du chat',
    list: 'Design du chat (liste)',
    tabs: 'Catégories de designs du chat',
    searchLabel: 'Rechercher un design du chat',
    title: (c) => `Designs du chat ${c}`,
    searchTitle: (q) => `Designs du chat : « ${q} »`,
    zeroOption: STYLE_OPTION,
    zeroButton: STYLE_BUTTON,
    zeroIcon: 'fa-palette',
    zeroLine: STYLE_LINE,
    shown: keyName,
    details: withFinish,
    option: (r) => `${keyName(r)} (${FINISHES[r.finish]})`,
  },
  events: {
    gallery: 'events',
    search: true,
    frame: 'Galerie des designs de la liste',
    list: 'Design de la liste (liste)',
    tabs: 'Catégories de designs de la liste',
    searchLabel: 'Rechercher un design de la liste',
    title: (c) => `Designs de la liste ${c}`,
    searchTitle: (q) => `Designs de la liste : « ${q} »`,
    zeroOption: STYLE_OPTION,
    zeroButton: STYLE_BUTTON,
    zeroIcon: 'fa-palette',
    zeroLine: STYLE_LINE,
    shown: keyName,
    details: withFinish,
    option: (r) => `${keyName(r)} (${FINISHES[r.finish]})`,
  },
  idcard: {
    gallery: 'idcard',
    search: false,
    frame: 'Galerie des designs de la carte',
    list: 'Design de la carte (liste)',
    tabs: 'Catégories de designs',
    title: (c) => `Designs ${c}`,
    zeroOption: 'Carte classique',
    zeroButton: 'Carte classique',
    zeroIcon: 'fa-id-card',
    zeroLine: 'Carte classique',
    shown: keyName,
    details: withCategory,
    option: keyName,
  },
};

function originOf(url) {
  try {
    return new URL(url).origin;
  } catch {
    return '';
  }
}

// createDesignPicker(member, {value, baseUrl, instanceId, extra, onPick}) -> {el, get, set,
// refresh, dispose}; `extra()` adds query parameters (the alert type), `onPick(n)` follows picks.
export function createDesignPicker(memberId, { value, baseUrl, instanceId, extra = () => '', onPick = () => {} }) {
  const m = MEMBERS[memberId];
  const cats = categories(m.gallery);
  const rows = offeredRows(m.gallery);
  let current = storedChoice(m.gallery, Number.isInteger(value) ? value : 0);
  const rowOf = (n) => (n ? offeredRow(m.gallery, n) : null);
  const firstCat = m.first || (cats.find((c) => rows.some((r) => r.cat === c.id)) || cats[0] || { id: 'premium' }).id;
  let cat = rowOf(current) ? rowOf(current).cat : firstCat;
  let search = '';
  let searchTimer = null;
  let address = '';
  const origin = baseUrl ? originOf(baseUrl) : '';

  const chosenName = el('b');
  const chosenDetails = el('span');
  const line = el('p', { class: 'ovk-chosen', 'aria-live': 'polite' }, 'Design choisi : ', chosenName, chosenDetails);
  const tabs = cats.map((c) => {
    const t = el(
      'button',
      { type: 'button', role: 'tab', class: 'ovk-cat', 'data-cat': c.id, 'aria-selected': 'false' },
      c.label,
    );
    t.addEventListener('click', () => openCat(c.id));
    return t;
  });
  const tabList = el('div', { class: 'ovk-cats', role: 'tablist', 'aria-label': m.tabs }, tabs);
  tabList.addEventListener('keydown', (e) => {
    if (e.key !== 'ArrowLeft' && e.key !== 'ArrowRight') return;
    e.preventDefault();
    const at = cats.findIndex((c) => c.id === cat);
    const next = (at + (e.key === 'ArrowRight' ? 1 : -1) + cats.length) % cats.length;
    openCat(cats[next].id);
    focusFollows(tabs[next]);
  });
  const zero = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm ovk-zero', 'aria-pressed': 'false' },
    m.zeroIcon ? icon(m.zeroIcon) : null,
    m.zeroIcon ? ' ' : null,
    m.zeroButton,
  );
  zero.addEventListener('click', () => pick(0));
  const searchField = m.search
    ? capCodePoints(
        el('input', {
          type: 'search',
          class: 'form-control ovk-search',
          placeholder: SEARCH_HINT,
          'aria-label': m.searchLabel || SEARCH_HINT,
          spellcheck: 'false',
        }),
        60,
      )
    : null;
  if (searchField) {
    searchField.addEventListener('input', () => {
      clearTimeout(searchTimer);
      searchTimer = setTimeout(() => {
        search = searchField.value.trim();
        paint();
      }, 250);
    });
  }
  const frame = origin ? el('iframe', { class: 'ovk-gallery', title: m.frame, loading: 'lazy' }) : null;
  const list = el('select', { class: 'form-control ovk-list', 'aria-label': m.list });
  list.appendChild(el('option', { value: '0' }, m.zeroOption));
  for (const c of cats) {
    const group = el('optgroup', { label: c.label });
    for (const r of rows.filter((x) => x.cat === c.id))
      group.appendChild(el('option', { value: String(r.n) }, m.option(r)));
    if (group.children.length) list.appendChild(group);
  }
  list.addEventListener('change', () => pick(Number(list.value)));

  const node = el(
    'div',
    { class: 'ovk-picker', 'data-member': memberId },
    line,
    el('div', { class: 'ovk-bar' }, tabList, zero),
    searchField,
    frame || el('p', { class: 'hint ovk-down' }, GALLERY_DOWN),
    el('div', { class: 'form-group ovf-group' }, el('label', null, 'Ou dans la liste'), list),
  );

  function galleryAddress() {
    const q = m.search && search ? `&q=${encodeURIComponent(search)}` : '';
    return `${baseUrl.replace(/\/+$/, '')}/o/w/${encodeURIComponent(instanceId)}/looks?${m.query || ''}cat=${encodeURIComponent(cat)}${extra()}${q}`;
  }

  function paint() {
    const row = rowOf(current);
    setText(chosenName, row ? m.shown(row) : m.zeroLine);
    setText(chosenDetails, row ? m.details(row) : '');
    tabs.forEach((t, i) => setAttrs(t, { 'aria-selected': String(cats[i].id === cat && !search) }));
    setAttrs(zero, { 'aria-pressed': String(current === 0) });
    showValue(list, String(current));
    if (frame) {
      const next = galleryAddress();
      if (next !== address) {
        address = next;
        frame.src = next;
      }
      const label = (cats.find((c) => c.id === cat) || {}).label || '';
      setAttrs(frame, { title: search && m.searchTitle ? m.searchTitle(search) : m.title(label) });
    }
  }

  function openCat(id) {
    cat = id;
    search = '';
    if (searchField) searchField.value = '';
    paint();
  }

  function pick(n) {
    const row = rowOf(n);
    if (n !== 0 && !row) return;
    current = n;
    if (row && row.cat !== cat) cat = row.cat;
    paint();
    onPick(n);
    node.dispatchEvent(new Event('change', { bubbles: true }));
  }

  function onMessage(e) {
    if (!frame || e.source !== frame.contentWindow || e.origin !== origin) return;
    const n = pickedNumber(m.gallery, e.data);
    if (n !== null) pick(n);
  }
  if (frame) window.addEventListener('message', onMessage);
  paint();

  return {
    el: node,
    get: () => current,
    // Chooses a design without a pick (undo, "Style" tab picks): no change is fired.
    set(n) {
      current = n === 0 || rowOf(n) ? n : storedChoice(m.gallery, n);
      if (rowOf(current)) cat = rowOf(current).cat;
      paint();
    },
    refresh: paint,
    dispose() {
      clearTimeout(searchTimer);
      window.removeEventListener('message', onMessage);
      if (frame) {
        blankFrame(frame);
        frame.remove();
      }
    },
  };
}
