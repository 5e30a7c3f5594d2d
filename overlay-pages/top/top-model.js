// What a top board's page shows of one "snapshot": the board's entries checked and bounded, the
// pictures kept only when they are addresses a page may load. Pure, so that it runs under node.

export const MAX_TOP_ROWS = 10;

const BOARDS = new Set(['gifteur', 'combo', 'tapoteurs']);
const PERIODS = { zeza: 'ce live', jour: "aujourd'hui", semaine: 'cette semaine' };
const TITLES = { gifteur: 'Top cadeau', combo: 'Meilleur combo', tapoteurs: 'Top tapoteurs' };

// A picture the page may show: the platform's https addresses and data images; nothing else.
export function pictureUrl(value) {
  if (typeof value !== 'string') return null;
  if (value.startsWith('https://') || value.startsWith('data:image/')) return value;
  return null;
}

const text = (value) => (typeof value === 'string' ? value : '');
const count = (value) => (typeof value === 'number' && Number.isFinite(value) && value >= 0 ? Math.floor(value) : 0);

function user(value) {
  const v = value && typeof value === 'object' ? value : {};
  return { nick: text(v.nick), avatar: pictureUrl(v.avatar) };
}

function gift(value) {
  const v = value && typeof value === 'object' ? value : {};
  return { name: text(v.name), image: pictureUrl(v.image), diamonds: count(v.diamonds) };
}

// The board to draw, or null when the data is not a board. `lignes` bounds the tappers' rows.
export function topModel(data, lignes) {
  if (!data || typeof data !== 'object' || !BOARDS.has(data.board)) return null;
  const rowsWanted = Math.min(MAX_TOP_ROWS, Math.max(1, count(lignes) || 5));
  const model = {
    board: data.board,
    title: TITLES[data.board],
    period: PERIODS[data.periode] || PERIODS.zeza,
    card: null,
    rows: [],
  };
  if (data.board === 'gifteur' && data.gifteur && typeof data.gifteur === 'object') {
    model.card = { user: user(data.gifteur.user), gift: gift(data.gifteur.gift), count: null };
  }
  if (data.board === 'combo' && data.combo && typeof data.combo === 'object') {
    model.card = { user: user(data.combo.user), gift: gift(data.combo.gift), count: count(data.combo.count) };
  }
  if (data.board === 'tapoteurs' && Array.isArray(data.tapoteurs)) {
    for (const row of data.tapoteurs.slice(0, rowsWanted)) {
      if (!row || typeof row !== 'object') continue;
      model.rows.push({ rank: count(row.rank), user: user(row.user), likes: count(row.likes) });
    }
  }
  return model;
}

// Large numbers the French way: 12 345.
export function formatCount(value) {
  return String(count(value)).replace(/\B(?=(\d{3})+(?!\d))/g, '\u202f');
}
