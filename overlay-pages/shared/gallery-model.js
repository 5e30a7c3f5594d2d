// The look galleries' model: which designs each gallery offers, the category or search it shows,
// the sample its tiles draw, and the pick messages exchanged with the settings dialog that frames
// it. Pure: no DOM.
import { FAMILIES, FINISHES, designRow, familyRows } from './design-kit.js';

// One row per gallery page: its design family, the pick message's namespace and number field,
// the numbers left out of its picker, whether it takes a search text, and the finish badge.
export const GALLERIES = Object.freeze({
  alert: { family: 'catalogue', ns: 'trovalen-alert-designs', field: 'design', skip: [82], search: true, badge: true },
  chat: { family: 'catalogue', ns: 'trovalen-chat-designs', field: 'design', skip: [], search: true, badge: true },
  events: { family: 'catalogue', ns: 'trovalen-events-designs', field: 'design', skip: [], search: true, badge: true },
  lb: { family: 'catalogue', ns: 'trovalen-lb-designs', field: 'design', skip: [], search: true, badge: true },
  topgift: {
    family: 'topgift',
    ns: 'trovalen-topgift-designs',
    field: 'design',
    skip: [],
    search: false,
    badge: false,
  },
  idcard: { family: 'idcard', ns: 'trovalen-idcard-designs', field: 'design', skip: [], search: false, badge: false },
  goal: { family: 'goal', ns: 'trovalen-goal-looks', field: 'look', skip: [], search: false, badge: false },
  timer: { family: 'timer', ns: 'trovalen-timer-looks', field: 'look', skip: [], search: false, badge: false },
});

export const SEARCH_MAX = 60;
export const ALERT_TYPES = ['gift', 'follow', 'subscribe', 'share'];

const galleryOf = (gallery) => (Object.prototype.hasOwnProperty.call(GALLERIES, gallery) ? GALLERIES[gallery] : null);

// The rows a gallery's picker offers, in number order.
export function offeredRows(gallery) {
  const g = galleryOf(gallery);
  if (!g) return [];
  return familyRows(g.family).filter((row) => !g.skip.includes(row.n));
}

// The offered row of number `n`, or null (out of range, not a whole number, or left out).
export function offeredRow(gallery, n) {
  const g = galleryOf(gallery);
  if (!g || g.skip.includes(n)) return null;
  return designRow(g.family, n);
}

// The gallery's categories, in tab order: id and label.
export function categories(gallery) {
  const g = galleryOf(gallery);
  return g ? FAMILIES[g.family].categories.map((c) => ({ id: c.id, label: c.label })) : [];
}

// What a picker does with a stored number: an offered one is kept; the timer's looks turn
// anything else but 0 into 1; the other pickers count it as 0 (the style tab's design).
export function storedChoice(gallery, value) {
  if (value === 0) return 0;
  if (offeredRow(gallery, value)) return value;
  return gallery === 'timer' ? 1 : 0;
}

// Lower-case, without accents: how a search compares.
export function fold(text) {
  return String(text)
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase();
}

function searchText(row) {
  return fold(`${row.name} ${row.key} ${row.catLabel} ${row.cat} ${FINISHES[row.finish]} ${row.finish}`);
}

// The page's own query: its category (the server settled it), the search text and the alert type.
export function readQuery(gallery, search, category) {
  const params = new URLSearchParams(search);
  const g = galleryOf(gallery);
  const cats = categories(gallery).map((c) => c.id);
  const q = g && g.search ? (params.get('q') || '').trim().slice(0, SEARCH_MAX) : '';
  const t = params.get('t');
  return {
    cat: cats.includes(category) ? category : cats[0] || '',
    q,
    type: gallery === 'alert' && ALERT_TYPES.includes(t) ? t : 'gift',
  };
}

// The rows a gallery shows: those matching every word of the search text when there is one,
// else the category's, in number order.
export function shownRows(gallery, query) {
  const rows = offeredRows(gallery);
  if (query.q) {
    const words = fold(query.q).split(/\s+/).filter(Boolean);
    return rows.filter((row) => {
      const text = searchText(row);
      return words.every((w) => text.includes(w));
    });
  }
  return rows.filter((row) => row.cat === query.cat);
}

const ALERT_SAMPLES = {
  gift: ['Luna', 'a envoyé Galaxy', '×3 · ◆ 3 000'],
  follow: ['Luna', 'suit la chaîne', ''],
  subscribe: ['Luna', "s'est abonnée", ''],
  share: ['Luna', 'a partagé le live', ''],
};

// The example a tile draws: a title line, its lines of text and an optional figure.
export function sample(gallery, row, type = 'gift') {
  switch (gallery) {
    case 'alert': {
      const [nick, text, value] = ALERT_SAMPLES[type] || ALERT_SAMPLES.gift;
      return { title: nick, lines: [text], figure: value };
    }
    case 'chat':
      return { title: 'Luna', lines: ['Trop beau ce live !'], figure: '' };
    case 'events':
      return { title: 'Événements', lines: ['Luna · Galaxy ×3', 'Max · follow', 'Zoé · partage'], figure: '' };
    case 'lb':
      return { title: 'Top donateurs', lines: ['TOP 1 · Luna', 'TOP 2 · Max', 'TOP 3 · Zoé'], figure: '◆ 12 400' };
    case 'topgift':
      return { title: 'Top gifteur', lines: ['Luna · Galaxy'], figure: '◆ 1 000' };
    case 'idcard':
      return { title: 'Luna', lines: ['Niveau 12', 'Fan depuis 2024'], figure: '' };
    case 'goal':
      return { title: 'PLUIE TNT', lines: [row.layout === 'bar' ? '12/40' : '12 reçus / 40 demandés'], figure: '30%' };
    case 'timer':
      return { title: 'SUBATHON', lines: row.layout === 'band' ? ['1 PIÈCE = 2 SECONDES'] : [], figure: '01:23:45' };
    default:
      return { title: '', lines: [], figure: '' };
  }
}

// The message a pick sends to the settings dialog, or null for a number the gallery does not offer.
export function pickMessage(gallery, n) {
  const g = galleryOf(gallery);
  if (!g || !offeredRow(gallery, n)) return null;
  return { ns: g.ns, v: 1, type: 'pick', [g.field]: n };
}

// The number a received pick message chooses, or null when it is not a pick of this gallery.
export function pickedNumber(gallery, data) {
  const g = galleryOf(gallery);
  if (!g || !data || typeof data !== 'object') return null;
  if (data.ns !== g.ns || data.v !== 1 || data.type !== 'pick') return null;
  const n = data[g.field];
  return offeredRow(gallery, n) ? n : null;
}

// Where an overlay's snapshot names the design its own page draws: the gallery whose picker
// offers it and the snapshot's field. A leaderboard names one per kind of board: the ranked lists
// and the top-gift and top-combo card.
const KIND_DESIGNS = Object.freeze({
  alerts: ['alert', 'alert_design'],
  chat: ['chat', 'chat_design'],
  events: ['events', 'events_design'],
  id_card: ['idcard', 'card_design'],
  goal_bar: ['goal', 'look'],
  timer: ['timer', 'look'],
});
const BOARD_DESIGNS = Object.freeze({
  diamonds: ['lb', 'lb_design'],
  likes: ['lb', 'lb_design'],
  top_gift: ['topgift', 'top_design'],
  top_combo: ['topgift', 'top_design'],
});

const own = (object, key) => Object.prototype.hasOwnProperty.call(object, key);

// The design row an overlay's page draws, or null when it draws the style tab's design: no number,
// 0, or a number its picker does not offer. A leaderboard's is the one of `metric` (by default
// its first board's); its coin draws none, nor does the events' ticker band.
export function snapshotDesign(snapshot, metric) {
  if (!snapshot || typeof snapshot !== 'object' || typeof snapshot.kind !== 'string') return null;
  let where = null;
  if (snapshot.kind === 'leaderboard') {
    if (snapshot.vue === 'piece') return null;
    const first =
      Array.isArray(snapshot.boards) && snapshot.boards[0] && typeof snapshot.boards[0] === 'object'
        ? snapshot.boards[0].metric
        : null;
    const m = metric === undefined ? first : metric;
    where = typeof m === 'string' && own(BOARD_DESIGNS, m) ? BOARD_DESIGNS[m] : null;
  } else if (own(KIND_DESIGNS, snapshot.kind)) {
    if (snapshot.kind === 'events' && snapshot.layout === 'ticker') return null;
    where = KIND_DESIGNS[snapshot.kind];
  }
  if (!where) return null;
  const [gallery, field] = where;
  const n = snapshot[field];
  return Number.isInteger(n) && n !== 0 ? offeredRow(gallery, n) : null;
}
