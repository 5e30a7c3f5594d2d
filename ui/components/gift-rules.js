// The gift lists' rules, shared by the gift picker and the pages that show gifts: search
// folding, the event tabs, the gaming campaign, the price ranges and the order of a list.
import { isInlineImage } from '../runtime/dom.js';
import { fold } from '../runtime/fold.js';

export { fold };

const DAY_MS = 86400000;

export function giftName(gift) {
  return typeof gift?.name === 'string' ? gift.name.trim() : '';
}

// The name shown for a gift: its name, or "#" and its id without one.
export function giftLabel(gift) {
  return giftName(gift) || `#${gift?.id}`;
}

export function giftPrice(gift) {
  const d = gift?.diamonds;
  return typeof d === 'number' && Number.isFinite(d) ? d : 0;
}

// What a search looks in: the folded name, a space and the id.
export function giftSearchText(gift) {
  return `${fold(giftName(gift))} ${gift?.id}`;
}

// The gifts whose search text holds the folded, trimmed query (all of them for no query).
export function searchGifts(gifts, query) {
  const q = fold(String(query ?? '').trim());
  if (!q) return gifts.slice();
  return gifts.filter((g) => giftSearchText(g).includes(q));
}

export const GIFT_TABS = [
  { key: 'fest', label: 'ZEZA Fest', ids: [8503, 1444186, 1444188, 1444192, 1444195, 1444198, 1444204, 1444208] },
  {
    key: 'gaming',
    label: 'Gaming',
    ids: [
      5524, 5660, 5765, 6064, 6089, 6090, 6149, 6203, 6267, 6437, 7168, 7569, 7610, 8004, 8964, 9072, 9717, 9909, 10300,
      10396, 10398, 11046, 11091, 11585, 13406, 17678, 17742,
    ],
  },
  {
    key: 'halloween',
    label: 'Halloween',
    ids: [
      9468, 17742, 17846, 973050, 973086, 973116, 973132, 973150, 1296800, 1296807, 1296816, 1296819, 1354783, 1374227,
      1402973, 1402975, 1479429, 1484295,
    ],
  },
  {
    key: 'fanclub',
    label: 'Fan Club',
    ids: [
      7934, 8243, 8244, 8245, 8247, 8248, 9138, 9139, 12355, 12356, 12357, 12678, 12679, 12680, 13651, 14656, 14657,
      14658, 14659, 14660, 14661, 16690, 153750, 153751, 153753,
    ],
  },
];

// The gaming campaign: its window and its gifts, matched by rule.
export const CAMPAIGN_START = Date.UTC(2026, 10, 23, 23, 0, 0);
export const CAMPAIGN_END = Date.UTC(2026, 10, 30, 23, 0, 0);
export const CAMPAIGN_TAB = { key: 'arene', label: 'Arène de gaming' };
export const CAMPAIGN_ENTRIES = [
  { name: 'GG', id: 6064, diamonds: 1, match: 'equal' },
  { name: 'Manette', id: null, diamonds: 10, match: 'equal' },
  { name: 'Maître du ZEZA', id: null, diamonds: 199, match: 'equal' },
  { name: 'Équipement de', id: null, diamonds: 1400, match: 'prefix' },
  { name: 'Pistolet à eau', id: null, diamonds: 5000, match: 'equal' },
  { name: 'Console de jeu', id: 11091, diamonds: 15000, match: 'equal' },
];

export function campaignOpen(now) {
  return now >= CAMPAIGN_START && now < CAMPAIGN_END;
}

export function campaignCountdown(now) {
  if (now >= CAMPAIGN_END) return 'Terminé';
  const days = Math.ceil((CAMPAIGN_END - now) / DAY_MS);
  return days <= 1 ? 'Dernier jour' : `${days} j`;
}

// The campaign entry a gift belongs to, or null.
export function campaignEntry(gift) {
  const name = fold(giftName(gift));
  return (
    CAMPAIGN_ENTRIES.find((e) => {
      if (e.id !== null && e.id === gift?.id) return true;
      if (e.diamonds !== giftPrice(gift)) return false;
      const wanted = fold(e.name);
      return e.match === 'prefix' ? name.startsWith(wanted) : name === wanted;
    }) || null
  );
}

export const PRICE_RANGES = [
  { key: '', label: 'Tous' },
  { key: '1', label: '1' },
  { key: '2-99', label: '2 – 99' },
  { key: '100-999', label: '100 – 999' },
  { key: '1000+', label: '1 000 +' },
];

export function inPriceRange(price, key) {
  switch (key) {
    case '1':
      return price === 1;
    case '2-99':
      return price >= 2 && price <= 99;
    case '100-999':
      return price >= 100 && price <= 999;
    case '1000+':
      return price >= 1000;
    default:
      return true;
  }
}

const SOURCE_RANK = { zeza: 0, cache: 1, fallback: 2 };

function sourceRank(gift) {
  return SOURCE_RANK[gift?.source] ?? 2;
}

// Whether `a` is the better gift to keep of two alike: the selected one, then the better source,
// then one with a picture, then the lower id.
function better(a, b, selected) {
  if ((a.id === selected) !== (b.id === selected)) return a.id === selected;
  if (sourceRank(a) !== sourceRank(b)) return sourceRank(a) < sourceRank(b);
  const pa = isInlineImage(a.image);
  const pb = isInlineImage(b.image);
  if (pa !== pb) return pa;
  return a.id < b.id;
}

const collator = new Intl.Collator('fr', { sensitivity: 'base', numeric: true });

// The list a picker shows: one gift per id, gifts of the same price and name (case and blanks
// ignored) merged into the best of them, ordered by price, name and id. Gifts without name or
// price are never merged.
export function orderGifts(gifts, selected = null) {
  const byId = new Map();
  for (const g of Array.isArray(gifts) ? gifts : []) {
    if (!g || typeof g !== 'object' || (typeof g.id !== 'number' && typeof g.id !== 'string')) continue;
    const held = byId.get(g.id);
    if (!held || better(g, held, selected)) byId.set(g.id, g);
  }
  const kept = [];
  const groups = new Map();
  for (const g of byId.values()) {
    const name = giftName(g);
    const price = giftPrice(g);
    if (!name || !(price > 0)) {
      kept.push(g);
      continue;
    }
    const key = `${price}\u0000${name.toLowerCase()}`;
    const held = groups.get(key);
    if (!held || better(g, held, selected)) groups.set(key, g);
  }
  kept.push(...groups.values());
  return kept.sort(
    (a, b) =>
      giftPrice(a) - giftPrice(b) ||
      collator.compare(giftName(a), giftName(b)) ||
      (a.id < b.id ? -1 : a.id > b.id ? 1 : 0),
  );
}

// The picker's status line: "12 cadeaux", "3 / 12 cadeaux", with the built-in catalogue's note.
export function giftStatusText(shown, gifts, formatInt) {
  const total = gifts.length;
  if (!total) return '';
  const count =
    shown === total
      ? `${formatInt(total)} cadeau${total > 1 ? 'x' : ''}`
      : `${formatInt(shown)} / ${formatInt(total)} cadeaux`;
  return gifts.every((g) => g.source === 'fallback')
    ? `${count} · catalogue intégré : ID et valeurs approximatifs`
    : count;
}

// A tile's tooltip.
export function giftTitle(gift, usedLabel, formatInt) {
  const price = giftPrice(gift);
  let title = `${giftLabel(gift)} · ${formatInt(price)} diamant${price > 1 ? 's' : ''} · ID ${gift.id}`;
  if (gift.source === 'fallback') title += ' · approximatif (catalogue intégré)';
  if (usedLabel) title += ` · déjà utilisé (${usedLabel})`;
  return title;
}
