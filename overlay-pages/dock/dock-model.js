// What the dock page holds of its stream: the rows by id (a row sent again replaces its copy), at
// most MAX_ROWS of them, the newest kept; the totals, status, board, arrivals and level-ups (each at
// most MAX_NOTICES, as the dock data keeps them) and the epoch of the frames.
export const MAX_ROWS = 900;
export const MAX_NOTICES = 20;

export function emptyDock() {
  return {
    epoch: 0,
    now: 0,
    rows: new Map(),
    totals: null,
    status: 'idle',
    started: null,
    board: null,
    arrivals: [],
    ups: [],
    fresh: [],
  };
}

// Appends the entries of `incoming` not held yet (by id), keeping the newest `max`; the entries
// that are new.
function mergeById(held, incoming, max) {
  const known = new Set(held.map((e) => e.id));
  const added = incoming.filter((e) => e && typeof e === 'object' && typeof e.id === 'number' && !known.has(e.id));
  return { list: held.concat(added).slice(-max), added };
}

// Applies one "dock" frame; returns the ids of the rows it added or changed. A frame that is not
// an object changes nothing. `dock.fresh` then lists the arrivals and level-ups this frame
// brought after the first frame of an epoch (those of a reset are history, not news).
export function applyDockFrame(dock, frame) {
  dock.fresh = [];
  if (!frame || typeof frame !== 'object' || !Array.isArray(frame.rows)) return [];
  const reset = frame.reset === true;
  if (reset) {
    dock.rows.clear();
    dock.arrivals = [];
    dock.ups = [];
    dock.board = null;
  }
  dock.epoch = Number(frame.epoch) || 0;
  dock.now = typeof frame.now === 'number' ? frame.now : dock.now;
  const touched = [];
  for (const row of frame.rows) {
    if (!row || typeof row.id !== 'number') continue;
    dock.rows.delete(row.id);
    dock.rows.set(row.id, row);
    touched.push(row.id);
  }
  if (dock.rows.size > MAX_ROWS) {
    const ids = [...dock.rows.keys()].sort((a, b) => a - b);
    for (const id of ids.slice(0, dock.rows.size - MAX_ROWS)) dock.rows.delete(id);
  }
  if (frame.totals && typeof frame.totals === 'object') dock.totals = frame.totals;
  if (typeof frame.status === 'string') dock.status = frame.status;
  dock.started = typeof frame.started === 'number' ? frame.started : null;
  if (frame.board && typeof frame.board === 'object') dock.board = frame.board;
  const fresh = [];
  if (Array.isArray(frame.arrivals)) {
    const merged = mergeById(dock.arrivals, frame.arrivals, MAX_NOTICES);
    dock.arrivals = merged.list;
    fresh.push(...merged.added.map((a) => ({ ...a, notice: 'arrival' })));
  }
  if (Array.isArray(frame.ups)) {
    const merged = mergeById(dock.ups, frame.ups, MAX_NOTICES);
    dock.ups = merged.list;
    fresh.push(...merged.added.map((u) => ({ ...u, notice: 'up' })));
  }
  if (!reset) dock.fresh = fresh.sort((a, b) => a.id - b.id);
  return touched;
}

// The rows in page order (ascending id).
export function dockRows(dock) {
  return [...dock.rows.values()].sort((a, b) => a.id - b.id);
}

// The one line a row reads as.
export function rowText(row) {
  switch (row.t) {
    case 'chat':
      return String(row.text ?? '');
    case 'gift':
      return `${row.gift && row.gift.name ? row.gift.name : 'cadeau'} x${row.count ?? 1}`;
    case 'likes':
      return `${row.count ?? 0} j'aime`;
    case 'follow':
      return "s'est abonné(e)";
    case 'share':
      return 'a partagé le live';
    case 'sub':
      return `abonné(e) depuis ${row.months ?? 0} mois`;
    case 'joins':
      return `${row.count ?? 0} arrivée(s)`;
    default:
      return '';
  }
}

// The tabs of the default layout and the row kinds each shows (the chat leaves the arrivals to
// the mixed list, as the default chat panel does).
export const TABS = [
  { id: 'mixte', label: 'Mixte', kinds: ['chat', 'gift', 'likes', 'follow', 'share', 'sub', 'joins'] },
  { id: 'cadeaux', label: 'Cadeaux', kinds: ['gift'] },
  { id: 'chat', label: 'Chat', kinds: ['chat', 'likes', 'follow', 'share', 'sub'] },
  { id: 'classement', label: 'Classement', kinds: [] },
];

const NUMBER = new Intl.NumberFormat('fr-FR');
const MONEY = new Intl.NumberFormat('fr-FR', { minimumFractionDigits: 2, maximumFractionDigits: 2 });

// A counter as shown: grouped digits, "-" for no value.
export function countText(value) {
  return typeof value === 'number' && Number.isFinite(value) ? NUMBER.format(value) : '-';
}

// What a gift row is worth in diamonds: the worth the back end gives it, by the live's gift rule.
export function giftValue(row) {
  return typeof row.value === 'number' && Number.isFinite(row.value) ? row.value : 0;
}

// The gifts from this value on are shown large.
export const BIG_GIFT_AT = 1000;

// Estimated earnings per diamond of the default layout.
export const EARN_RATE = 0.005;

// The figures a stats panel can show, with their labels, in their usual order.
const STAT_LABELS = {
  diamonds: 'Diamants',
  earn: 'Gains estimés',
  viewers: 'Spectateurs',
  follows: 'Followers',
  likes: 'Likes',
  gifts: 'Cadeaux',
  shares: 'Partages',
  messages: 'Messages',
};

// The statistics tiles: without a stats panel the six of the default layout, in order; with one,
// every figure (which of them show, and in which order, is the panel's), the earnings at its rate.
export function statTiles(totals, stats) {
  const t = totals && typeof totals === 'object' ? totals : {};
  const diamonds = typeof t.diamonds === 'number' ? t.diamonds : 0;
  const rate = stats && typeof stats.earnRate === 'number' ? stats.earnRate : EARN_RATE;
  const values = {
    diamonds: countText(diamonds),
    earn: `≈ ${MONEY.format(diamonds * rate)}`,
    viewers: countText(t.viewers),
    follows: countText(t.follows),
    likes: countText(t.likes),
    gifts: countText(t.gifts),
    shares: countText(t.shares),
    messages: countText(t.messages),
  };
  const ids = stats ? Object.keys(STAT_LABELS) : ['diamonds', 'earn', 'viewers', 'follows', 'likes', 'gifts'];
  return ids.map((id) => ({ id, label: STAT_LABELS[id], value: values[id] }));
}

const STATUS_TEXTS = {
  idle: 'Hors live',
  connecting: 'Connexion…',
  connected: 'En direct',
  reconnecting: 'Reconnexion…',
  waiting: 'En attente du live',
};

export function statusText(status) {
  return STATUS_TEXTS[status] || STATUS_TEXTS.idle;
}

// How long the live has run at `now` (both Unix ms), "h:mm:ss"; nothing before it started.
export function durationText(started, now) {
  if (typeof started !== 'number' || typeof now !== 'number') return '';
  const s = Math.max(0, Math.floor((now - started) / 1000));
  const mm = String(Math.floor(s / 60) % 60).padStart(2, '0');
  const ss = String(s % 60).padStart(2, '0');
  return `${Math.floor(s / 3600)}:${mm}:${ss}`;
}

// The board's two lists as lines {u, user, value}, at most `max` each; entries without a viewer
// are left out.
export function boardLines(board, max = 10) {
  const lines = (list, value) =>
    (Array.isArray(list) ? list : [])
      .filter((e) => e && typeof e === 'object' && e.user && typeof e.user === 'object')
      .slice(0, max)
      .map((e, i) => ({ rank: i + 1, u: Number(e.u) || 0, user: e.user, value: value(e) }));
  const b = board && typeof board === 'object' ? board : {};
  return {
    donors: lines(b.donors, (e) => `${countText(e.diamonds)} diamants`),
    likers: lines(b.likers, (e) => `${countText(e.likes)} j'aime`),
  };
}

// The banner text of an arrival or a level-up (after the viewer's nick).
export function noticeText(notice) {
  if (notice.notice === 'arrival') return "vient d'arriver";
  const what = notice.kind === 'team' ? 'de fan club' : 'de donateur';
  return `passe au niveau ${what} ${notice.to ?? ''}`.trim();
}

// The address of a viewer's card: the viewer's number and the epoch of the frames it came from.
export function cardUrl(u, epoch, preview) {
  if (!Number.isInteger(u) || u <= 0 || !Number.isInteger(epoch) || epoch <= 0) return null;
  return `/o/dock/viewer/${u}?e=${epoch}${preview ? '&apercu=1' : ''}`;
}

const TIME = new Intl.DateTimeFormat('fr-FR', { hour: '2-digit', minute: '2-digit' });

// The lines of a viewer's card as {label, value}; nothing for an answer that is not a card.
export function cardLines(card) {
  if (!card || typeof card !== 'object' || !card.user || typeof card.user !== 'object') return null;
  const lines = [
    { label: 'Diamants', value: countText(card.diamonds) },
    { label: 'Cadeaux', value: countText(card.gifts) },
    { label: 'Likes', value: countText(card.likes) },
    { label: 'Messages', value: countText(card.messages) },
    { label: 'Partages', value: countText(card.shares) },
  ];
  if (typeof card.donor_rank === 'number') lines.push({ label: 'Rang donateur', value: `n° ${card.donor_rank}` });
  if (typeof card.first === 'number' && card.first > 0)
    lines.push({ label: 'Vu depuis', value: TIME.format(new Date(card.first)) });
  lines.push({ label: 'Suivi pendant le live', value: card.followed === true ? 'oui' : 'non' });
  lines.push({ label: 'Arrivée vue', value: card.joined === true ? 'oui' : 'non' });
  return lines;
}

// A viewer's badges as short texts (levels, moderator, subscriber, Super Fan).
export function badgeTexts(user) {
  if (!user || typeof user !== 'object') return [];
  const out = [];
  if (typeof user.team === 'number') out.push(`Fan ${user.team}`);
  if (typeof user.gl === 'number') out.push(`Niv. ${user.gl}`);
  if (user.mod === true) out.push('Modo');
  if (user.sub === true) out.push('Abonné');
  if (user.sf === true) out.push('Super Fan');
  return out;
}

// The hue of a viewer's initial, a whole number of degrees; 0 for anything else.
export function hueOf(user) {
  const hue = user && user.hue;
  return Number.isInteger(hue) && hue >= 0 && hue < 360 ? hue : 0;
}

// A picture address the page may show: the platform's https pictures only.
export function pictureUrl(url) {
  return typeof url === 'string' && /^https:\/\/[^\s"'<>]+$/.test(url) ? url : null;
}
