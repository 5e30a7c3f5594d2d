// The gift picker: tabs of gift events, a search, price ranges and a grid of gift tiles that the
// keyboard can walk. Gift names come from the platform and the streamer's lives: they are only
// ever inserted as text, and a gift's picture is shown only when it is an inline image.
import { el, icon, isInlineImage, frInt } from '../runtime/dom.js';
import { keyedRows, place, setAttrs, setText } from '../runtime/drawing.js';
import {
  CAMPAIGN_TAB,
  GIFT_TABS,
  PRICE_RANGES,
  campaignEntry,
  campaignOpen,
  fold,
  giftLabel,
  giftPrice,
  giftSearchText,
  giftStatusText,
  giftTitle,
  inPriceRange,
  orderGifts,
} from './gift-rules.js';
import { focusFollows, focusShown } from '../runtime/focus.js';

const SEARCH_DELAY_MS = 120;

// A gift's picture: its inline image when it is one, else the gift icon.
export function giftPicture(gift, cls = 'gift-pic') {
  const image = gift && gift.image;
  return el(
    'span',
    { class: cls },
    isInlineImage(image) ? el('img', { src: image, alt: '', decoding: 'async' }) : icon('fa-gift'),
  );
}

function usedLabelOf(used, id) {
  if (!used) return null;
  const label = used instanceof Map ? used.get(id) : used[id];
  return label === undefined || label === null || label === '' ? null : String(label);
}

export function createGiftPicker({
  gifts = [],
  selected = null,
  onPick,
  onRefresh,
  extras = [],
  used = null,
  emptyText = '',
} = {}) {
  let raw = [];
  let list = [];
  let chosen = selected;
  let tab = '';
  let range = '';
  let query = '';
  let searchTimer = null;
  let campaignIds = new Set();
  const tiles = new Map(); // gift id -> {node, gift, pic, name, coins, image, shown, search}

  // The tabs are fixed when the picker is made: the campaign's only inside its window.
  const tabs = [{ key: '', label: 'Tous' }];
  for (const t of GIFT_TABS) {
    tabs.push({ key: t.key, label: t.label, ids: new Set(t.ids) });
    if (t.key === 'fest' && campaignOpen(Date.now()))
      tabs.push({ key: CAMPAIGN_TAB.key, label: CAMPAIGN_TAB.label, campaign: true });
  }
  const idsOf = (t) => (t.campaign ? campaignIds : t.ids);

  const tabButtons = tabs.map((t) =>
    el(
      'button',
      {
        type: 'button',
        class: 'gift-tab',
        role: 'tab',
        'aria-selected': 'false',
        'data-tab': t.key,
        onclick: () => chooseTab(t.key),
      },
      t.label,
    ),
  );
  const tabBar = el('div', { class: 'gift-tabs', role: 'tablist', 'aria-label': 'Événements' }, tabButtons);

  const search = el('input', {
    class: 'form-control',
    type: 'search',
    autocomplete: 'off',
    spellcheck: 'false',
    placeholder: 'Rechercher un cadeau (nom ou ID)…',
    'aria-label': 'Rechercher un cadeau par nom ou ID',
  });
  const bar = el(
    'div',
    { class: 'gift-bar' },
    search,
    onRefresh
      ? el(
          'button',
          {
            type: 'button',
            class: 'btn btn-secondary btn-sm',
            title: 'Recharger la liste des cadeaux TikTok',
            onclick: () => onRefresh(),
          },
          icon('fa-rotate'),
          ' Rafraîchir',
        )
      : null,
  );

  const rangeButtons = PRICE_RANGES.map((r) =>
    el(
      'button',
      {
        type: 'button',
        class: 'gift-range',
        'aria-pressed': 'false',
        'data-range': r.key,
        onclick: () => chooseRange(r.key),
      },
      r.key ? [icon('fa-gem'), ' '] : null,
      r.label,
    ),
  );
  const ranges = el('div', { class: 'gift-ranges', role: 'group', 'aria-label': 'Filtrer par valeur' }, rangeButtons);
  const status = el('div', { class: 'gift-status', 'aria-live': 'polite' });

  const extraTiles = (Array.isArray(extras) ? extras : []).map((x) => ({
    extra: x,
    search: fold(x.name),
    node: el(
      'button',
      {
        type: 'button',
        class: 'gift-tile gift-tile-extra',
        title: x.title || x.name,
        onclick: () => x.onPick && x.onPick(x),
      },
      el('span', { class: 'gift-tile-pic' }, el('img', { src: x.image, alt: '', decoding: 'async' })),
      el('span', { class: 'gift-tile-name' }, x.name),
    ),
  }));
  const extrasGrid = extraTiles.length
    ? el(
        'div',
        { class: 'gift-grid gift-extras' },
        extraTiles.map((t) => t.node),
      )
    : null;

  const grid = el('div', {
    class: 'gift-grid',
    role: 'listbox',
    'aria-label': 'Cadeaux TikTok : choisissez le cadeau déclencheur',
  });
  const empty = el('div', { class: 'gift-empty', hidden: true });
  const root = el('div', { class: 'gift-picker' }, tabBar, bar, ranges, status, extrasGrid, grid, empty);

  // Pictures are put in when a tile comes near the grid's visible area.
  const observer =
    typeof IntersectionObserver === 'function'
      ? new IntersectionObserver(
          (entries) => {
            for (const e of entries) {
              if (!e.isIntersecting) continue;
              const tile = tiles.get(e.target.__giftId);
              observer.unobserve(e.target);
              if (tile) showImage(tile);
            }
          },
          { root: grid, rootMargin: '200px 0px' },
        )
      : null;

  // A tile's picture: the gift icon until its inline image is near the visible area, then the
  // image (the icon again if it does not load). Both are made once per tile and put in place.
  function showImage(tile) {
    tile.imageShown = true;
    const image = tile.gift.image;
    if (!isInlineImage(image)) {
      place(tile.pic, tile.icon);
      return;
    }
    const img = el('img', { src: image, alt: '', decoding: 'async' });
    img.addEventListener('error', () => tile.img === img && place(tile.pic, tile.icon), { once: true });
    tile.img = img;
    place(tile.pic, img);
  }

  function watchImage(tile) {
    tile.imageShown = false;
    tile.img = null;
    place(tile.pic, tile.icon);
    if (!isInlineImage(tile.gift.image)) return;
    if (observer) observer.observe(tile.node);
    else showImage(tile);
  }

  function fillTile(tile) {
    const g = tile.gift;
    const label = usedLabelOf(used, g.id);
    tile.search = giftSearchText(g);
    setText(tile.name, giftLabel(g));
    setText(tile.price, ` ${frInt(giftPrice(g))}`);
    tile.approx.hidden = g.source !== 'fallback';
    tile.used.hidden = !label;
    tile.node.classList.toggle('gift-tile-is-used', !!label);
    setAttrs(tile.node, { title: giftTitle(g, label, frInt) });
  }

  // A tile, made once per gift: the grid's rows are the tiles, in the list's order.
  function makeTile(row) {
    const g = row.item;
    const tile = {
      gift: g,
      icon: icon('fa-gift'),
      pic: el('span', { class: 'gift-tile-pic' }),
      name: el('span', { class: 'gift-tile-name' }),
      price: el('span'),
      approx: el('span', { class: 'gift-tile-approx' }, 'approx.'),
      used: el('span', { class: 'gift-tile-used' }, icon('fa-triangle-exclamation'), ' Déjà utilisé'),
      shown: true,
    };
    tile.coins = el('span', { class: 'gift-tile-coins' }, icon('fa-gem'), tile.price);
    tile.node = el(
      'div',
      {
        class: 'gift-tile',
        role: 'option',
        'aria-selected': 'false',
        'data-id': g.id,
        tabindex: '-1',
      },
      tile.pic,
      tile.name,
      tile.coins,
      tile.approx,
      tile.used,
    );
    tile.node.__giftId = g.id;
    tile.node.addEventListener('click', () => pick(tile.gift.id));
    tiles.set(g.id, tile);
    fillTile(tile);
    watchImage(tile);
    return tile.node;
  }

  function setGifts(next) {
    raw = Array.isArray(next) ? next.slice() : [];
    list = orderGifts(raw, chosen);
    const ids = new Set(list.map((g) => g.id));
    for (const [id, tile] of tiles) {
      if (ids.has(id)) continue;
      if (observer) observer.unobserve(tile.node);
      tiles.delete(id);
    }
    // The tile with the keyboard's focus (or under the pointer) stays where it is, the others
    // move around it.
    keyedRows(grid, list, {
      key: (g) => g.id,
      build: makeTile,
      update: (row, g, prev) => {
        const tile = tiles.get(g.id);
        if (!prev) return;
        const imageChanged = tile.gift.image !== g.image;
        tile.gift = g;
        fillTile(tile);
        if (imageChanged) {
          if (observer) observer.unobserve(tile.node);
          watchImage(tile);
        }
      },
    });
    campaignIds = new Set(list.filter((g) => campaignEntry(g)).map((g) => g.id));
    refreshTabs();
    filter();
  }

  function refreshTabs() {
    const present = new Set(list.map((g) => g.id));
    tabs.forEach((t, i) => {
      if (!t.key) return;
      const ids = idsOf(t);
      tabButtons[i].hidden = !Array.from(ids).some((id) => present.has(id));
    });
    if (tab && tabButtons[tabs.findIndex((t) => t.key === tab)].hidden) tab = '';
    tabBar.hidden = tabButtons.every((b, i) => i === 0 || b.hidden);
    tabs.forEach((t, i) => {
      tabButtons[i].classList.toggle('active', t.key === tab);
      setAttrs(tabButtons[i], { 'aria-selected': String(t.key === tab) });
    });
  }

  function filter() {
    if (searchTimer !== null) {
      clearTimeout(searchTimer);
      searchTimer = null;
    }
    query = fold(search.value.trim());
    const tabIds = tab ? idsOf(tabs.find((t) => t.key === tab)) : null;
    let shown = 0;
    for (const g of list) {
      const tile = tiles.get(g.id);
      tile.shown = inPriceRange(giftPrice(g), range) && tile.search.includes(query) && (!tabIds || tabIds.has(g.id));
      tile.node.hidden = !tile.shown;
      if (tile.shown) shown++;
    }
    if (extrasGrid) {
      let extrasShown = 0;
      for (const x of extraTiles) {
        x.node.hidden = !(!tab && !range && x.search.includes(query));
        if (!x.node.hidden) extrasShown++;
      }
      extrasGrid.hidden = extrasShown === 0;
    }
    setText(status, giftStatusText(shown, list, frInt));
    grid.hidden = list.length === 0;
    if (!list.length) {
      setText(empty, emptyText);
      empty.hidden = !emptyText;
    } else {
      setText(empty, 'Aucun cadeau ne correspond à la recherche ou au filtre.');
      empty.hidden = shown > 0;
    }
    rangeButtons.forEach((b, i) => {
      const on = PRICE_RANGES[i].key === range;
      b.classList.toggle('active', on);
      setAttrs(b, { 'aria-pressed': String(on) });
    });
    refreshSelection();
  }

  function shownTiles() {
    return list.map((g) => tiles.get(g.id)).filter((t) => t.shown);
  }

  // The selected tile is marked; the one tile in the tab order is the selected one when shown,
  // else the first shown tile.
  function refreshSelection() {
    const shown = shownTiles();
    const focusTile = shown.find((t) => t.gift.id === chosen) || shown[0] || null;
    for (const tile of tiles.values()) {
      const on = tile.gift.id === chosen;
      tile.node.classList.toggle('selected', on);
      setAttrs(tile.node, { 'aria-selected': String(on), tabindex: tile === focusTile ? '0' : '-1' });
    }
  }

  function pick(id) {
    const tile = tiles.get(id);
    if (!tile) return;
    chosen = id;
    refreshSelection();
    if (onPick) onPick(tile.gift);
  }

  function chooseTab(key) {
    tab = key;
    refreshTabs();
    filter();
  }

  function chooseRange(key) {
    range = key;
    filter();
  }

  search.addEventListener('input', () => {
    clearTimeout(searchTimer);
    searchTimer = setTimeout(filter, SEARCH_DELAY_MS);
  });
  // Escape in a non-empty search only empties it. Dialogs listen for Escape on the document
  // before anyone else, so the picker listens on the window, which comes first.
  const onEscape = (e) => {
    if (e.key !== 'Escape' || e.target !== search || search.value === '') return;
    e.preventDefault();
    e.stopImmediatePropagation();
    search.value = '';
    filter();
  };
  window.addEventListener('keydown', onEscape, true);
  search.addEventListener('keydown', (e) => {
    if (e.key === 'ArrowDown') {
      e.preventDefault();
      if (searchTimer !== null) filter();
      const first = shownTiles()[0];
      if (first) focusTile(first);
    }
  });

  function focusTile(tile) {
    focusFollows(tile.node);
    tile.node.scrollIntoView({ block: 'nearest' });
  }

  function rowLength(shown) {
    const top = shown[0].node.getBoundingClientRect().top;
    return Math.max(1, shown.filter((t) => t.node.getBoundingClientRect().top === top).length);
  }

  grid.addEventListener('keydown', (e) => {
    const shown = shownTiles();
    if (!shown.length) return;
    const at = shown.findIndex((t) => t.node === document.activeElement);
    if ((e.key === 'Enter' || e.key === ' ') && at >= 0) {
      e.preventDefault();
      pick(shown[at].gift.id);
      return;
    }
    const from = at < 0 ? 0 : at;
    let to;
    switch (e.key) {
      case 'ArrowRight':
        to = from + 1;
        break;
      case 'ArrowLeft':
        to = from - 1;
        break;
      case 'ArrowDown':
        to = from + rowLength(shown);
        break;
      case 'ArrowUp':
        to = from - rowLength(shown);
        break;
      case 'Home':
        to = 0;
        break;
      case 'End':
        to = shown.length - 1;
        break;
      default:
        return;
    }
    e.preventDefault();
    focusTile(shown[Math.min(shown.length - 1, Math.max(0, to))]);
  });

  setGifts(gifts);

  return {
    el: root,
    setGifts,
    setSelected(id) {
      chosen = id === undefined ? null : id;
      setGifts(raw);
    },
    // The keyboard to the search, where a gift's name is typed.
    focusSearch() {
      focusShown(search);
    },
    // Scrolls the selected tile, when it is shown, to the middle of the grid.
    reveal() {
      const tile = tiles.get(chosen);
      if (!tile || !tile.shown) return;
      grid.scrollTop = tile.node.offsetTop - (grid.clientHeight - tile.node.offsetHeight) / 2;
    },
    destroy() {
      clearTimeout(searchTimer);
      searchTimer = null;
      if (observer) observer.disconnect();
      window.removeEventListener('keydown', onEscape, true);
    },
  };
}
