// The dock page: the live's status, counters, rows (mixed, gifts, chat), top donors and likers,
// arrival and level-up banners, and a viewer's card on a click on a name, as the dock's stream
// sends them, drawn as the dock profile the stream names says (its design, colours, zones and
// panels); without a profile the page keeps its own default look. Every text from the stream or
// the card goes in as text; the page keeps at most its MAX_ROWS rows, three banners and one card.
import { h, setText } from '../shared/dom.js';
import { keyedRows, place, removeQuietly, setAttrs } from '../shared/drawing.js';
import {
  TABS,
  applyDockFrame,
  badgeTexts,
  boardLines,
  cardLines,
  cardUrl,
  countText,
  dockRows,
  durationText,
  emptyDock,
  giftValue,
  hueOf,
  noticeText,
  pictureUrl,
  rowText,
  statTiles,
  statusText,
} from './dock-model.js';
import { designProfile, normalizeProfile } from '../shared/dock-profile.js';
import { openStream } from '../shared/watchdog.js';
import { pictureMissing, watchPicture } from '../shared/missing-pictures.js';
import { postToParent } from '../shared/parent-origin.js';

const MAX_BANNERS = 3;
const BANNER_MS = 8000;
// Without a profile (or with "big" off) no gift is big below this.
const NEVER_BIG = 10000000;
const DENSITY = { serre: 0.7, normal: 1, aere: 1.35 };
const ACTIVITY = { follow: 'follow', likes: 'likes', share: 'share', joins: 'joins' };
// The designs that show the gifts and the chat together, one above the other.
const SPLIT_DESIGNS = ['studio', 'focus'];

const root = document.getElementById('dock');
const query = new URLSearchParams(location.search);
const preview = document.body.dataset.apercu === '1';
const dock = emptyDock();
let clockOffset = 0; // the server's clock minus this page's
let tab = TABS[0].id;
// The profile drawn (normalised), or null for the page's own default look.
let profile = null;

const statusNode = h('span', { class: 'dock-status' });
const timeNode = h('span', { class: 'dock-time' });
const tileValues = new Map();
const statsNode = h('section', { class: 'dock-stats' });
const topBoardNode = h('section', { class: 'dock-topboard', hidden: true });
const tabsNode = h(
  'nav',
  { class: 'dock-tabs' },
  TABS.map((t) => h('button', { type: 'button', class: 'dock-tab', 'data-tab': t.id }, t.label)),
);
const trophyNode = h(
  'button',
  { type: 'button', class: 'dock-trophy', title: 'Top 10', 'data-trophy': '1', hidden: true },
  '🏆',
);
const bannersNode = h('div', { class: 'dock-banners', 'aria-live': 'polite' });
const boardNode = h('div', { class: 'dock-board' });
const cardNode = h('div', { class: 'dock-card', hidden: true });
const splitNode = h('div', { class: 'dock-split', role: 'separator', 'aria-orientation': 'horizontal', hidden: true });
const chatZone = h('section', { class: 'dock-zone zone-chat' });
const giftZone = h('section', { class: 'dock-zone zone-gifts', hidden: true });
const bodyNode = h('main', { class: 'dock-body' }, giftZone, splitNode, chatZone, boardNode);
root.append(
  h('header', { class: 'dock-head' }, statusNode, timeNode, trophyNode),
  statsNode,
  topBoardNode,
  tabsNode,
  bannersNode,
  bodyNode,
  cardNode,
);

// ---- The profile's settings --------------------------------------------------------------

const settings = () => profile || designProfile('modern');
const split = () => profile !== null && SPLIT_DESIGNS.includes(profile.design);
const bigAt = () => (profile ? (profile.gifts.big ? profile.gifts.bigAt : NEVER_BIG) : 1000);

// Whether the activity rows of kind `t` are shown.
function activityShown(t) {
  if (!profile) return true;
  if (!(t in ACTIVITY)) return true;
  return profile.layout.events && profile.chat[ACTIVITY[t]];
}

const hex = (colour, alpha) => {
  const n = Number.parseInt(colour.slice(1), 16);
  return `rgba(${(n >> 16) & 255}, ${(n >> 8) & 255}, ${n & 255}, ${alpha / 100})`;
};

// The look and the sizes as the style sheet's custom properties.
function profileProperties(p) {
  const { look, gifts, chat, board, layout, fx } = p;
  const background =
    look.bg === 'degrade'
      ? `linear-gradient(${look.bgAngle}deg, ${hex(look.bg1, look.bgAlpha)}, ${hex(look.bg2, look.bgAlpha)})`
      : hex(look.bg1, look.bgAlpha);
  return {
    '--accent': look.accent,
    '--accent2': look.accent2,
    '--text': look.text,
    '--border': look.border,
    '--value': look.value,
    '--counter': look.counter,
    '--bg1': look.bg1,
    '--bg2': look.bg2,
    '--background': background,
    '--panel': hex(look.bg2, look.panelAlpha),
    '--accent-tint': hex(look.accent, 18),
    '--radius': `${look.radius}px`,
    '--border-w': `${look.borderW}px`,
    '--gap': `${look.gap}px`,
    '--font': `${look.font}px`,
    '--look-nick': look.nick || null,
    '--gift-img': `${gifts.img}px`,
    '--gift-nick': `${gifts.nick}px`,
    '--gift-combo': `${gifts.combo}px`,
    '--gift-pad': `${Math.round(gifts.rowGap * DENSITY[gifts.density])}px`,
    '--chat-text': `${chat.text}px`,
    '--chat-avatar': `${chat.avatar}px`,
    '--chat-nick': chat.nick || null,
    '--chat-msg': chat.msg || null,
    '--chat-gap': `${chat.gap}px`,
    '--board-avatar': `${board.avatar}px`,
    '--split': String(layout.split),
    '--split-px': `${layout.splitPx}px`,
    '--fx-size': `${fx.size}%`,
    '--fx-reserve': `${fx.reserve}%`,
  };
}

const PROPERTY_NAMES = Object.keys(profileProperties(designProfile('modern')));

function applyProperties() {
  const values = profile ? profileProperties(profile) : {};
  for (const name of PROPERTY_NAMES) {
    if (values[name]) root.style.setProperty(name, values[name]);
    else root.style.removeProperty(name);
  }
}

// Classes for what the style sheet shows or hides, and data for the gift animations.
function applyFlags() {
  const p = profile;
  const classes = {
    profiled: p !== null,
    split: split(),
    'no-stats': p !== null && !p.layout.stats,
    'no-gifts': p !== null && !p.layout.gifts,
    'no-chat': p !== null && !p.layout.chat,
    'no-avatars': p !== null && !p.chat.avatars,
    'no-diamonds': p !== null && !p.gifts.diamonds,
    'no-gift-name': p !== null && !p.gifts.name,
    'board-detail': p !== null && p.board.mode === 'detail',
    'no-board-values': p !== null && !p.board.values,
    'chat-first': p !== null && p.layout.order.indexOf('chat') < p.layout.order.indexOf('gifts'),
    'board-first': p !== null && p.layout.order.indexOf('board') < p.layout.order.indexOf('stats'),
  };
  for (const [name, on] of Object.entries(classes)) root.classList.toggle(name, on);
  document.body.classList.toggle('profiled', p !== null);
  for (const d of ['modern', 'compact', 'studio', 'minimal', 'focus'])
    root.classList.toggle(`design-${d}`, p !== null && p.design === d);
  for (const v of ['tuiles', 'ligne', 'tableau'])
    root.classList.toggle(`view-${v}`, (p ? p.stats.view : 'tuiles') === v);
  for (const t of Object.keys(ACTIVITY)) root.classList.toggle(`hide-${t}`, !activityShown(t));
  root.dataset.design = p ? p.design : '';
  root.dataset.profile = p ? p.id : '';
  if (p) {
    const fx = p.fx;
    Object.assign(root.dataset, {
      fx: p.layout.fx && fx.on ? '1' : '0',
      fxMin: String(fx.min),
      fxPosition: fx.position,
      fxSound: fx.sound ? '1' : '0',
      fxVolume: String(fx.volume),
      fxCaption: fx.caption,
      fxBanner: fx.banner ? '1' : '0',
    });
  } else {
    for (const key of ['fx', 'fxMin', 'fxPosition', 'fxSound', 'fxVolume', 'fxCaption', 'fxBanner'])
      delete root.dataset[key];
  }
}

// The tabs a profile leaves: the mixed list needs both gifts and chat; the minimal design shows one
// zone at a time; the designs that show both together have no tabs but the trophy.
function shownTabs() {
  if (!profile) return TABS.map((t) => t.id);
  if (split()) return [];
  const { gifts, chat } = profile.layout;
  return TABS.map((t) => t.id).filter((id) => {
    if (id === 'mixte') return gifts && chat && profile.design !== 'minimal';
    if (id === 'cadeaux') return gifts;
    if (id === 'chat') return chat;
    return true;
  });
}

function applyTabs() {
  const shown = shownTabs();
  for (const button of tabsNode.children) button.hidden = !shown.includes(button.dataset.tab);
  tabsNode.hidden = shown.length === 0;
  trophyNode.hidden = !(profile && split());
  if (shown.length > 0 && !shown.includes(tab)) tab = shown[0];
  if (shown.length === 0 && tab !== 'classement') tab = 'mixte';
  showTab(tab, false);
}

// ---- The figures and the top donors --------------------------------------------------------

function drawStatsFrame() {
  tileValues.clear();
  const items = profile ? profile.stats.items.filter((i) => i.on).map((i) => i.id) : null;
  const tiles = statTiles(null, profile ? profile.stats : undefined).filter((t) => !items || items.includes(t.id));
  const order = items || tiles.map((t) => t.id);
  tiles.sort((a, b) => order.indexOf(a.id) - order.indexOf(b.id));
  statsNode.replaceChildren(
    ...tiles.map((tile) => {
      const value = h('span', { class: 'tile-value' });
      tileValues.set(tile.id, value);
      return h('div', { class: `tile tile-${tile.id}` }, h('span', { class: 'tile-label' }, tile.label), value);
    }),
  );
}

// The small board above the rows: its parts made once, its lines kept per viewer.
const topTen = h('p', { class: 'empty' }, 'Top 10 dans le classement.');
const topTitle = h('h2', null, 'Top donateurs');
const topLines = h('ol');
const topNobody = h('p', { class: 'empty' }, "Personne pour l'instant.");

function drawTopBoard() {
  const p = profile;
  const shown = p !== null && p.layout.board;
  topBoardNode.hidden = !shown;
  if (!shown) return;
  // Ten donors are the full ranking's (the trophy or the "Classement" tab): no list here.
  if (p.board.top === 10) {
    place(topBoardNode, topTen);
    return;
  }
  const { donors } = boardLines(dock.board, p.board.top);
  drawLines(topLines, donors);
  place(topBoardNode, topTitle, donors.length ? topLines : topNobody);
}

// ---- Rows --------------------------------------------------------------------------------

// A viewer's picture, or the initial of the nick on the viewer's hue (the `--hue` of an enclosing
// node) when there is none or it does not load; `swapped(initial)` hears when a picture that did
// not load gave its place to the initial.
function avatar(user, swapped) {
  const initial = h('span', { class: 'av av-initial' }, Array.from(String(user.nick || '?'))[0] || '?');
  const url = pictureUrl(user.avatar);
  if (!url || pictureMissing(url)) return initial;
  const img = watchPicture(h('img', { class: 'av', src: url, alt: '', referrerpolicy: 'no-referrer' }));
  img.addEventListener(
    'error',
    () => {
      img.replaceWith(initial);
      if (swapped) swapped(initial);
    },
    { once: true },
  );
  return img;
}

// A viewer's name (a click opens the card) with the viewer's badges, in the viewer's hue.
function who(u, user) {
  const nick = h(
    'span',
    { class: 'nick', 'data-u': u > 0 ? u : null, role: u > 0 ? 'button' : null, tabindex: u > 0 ? '0' : null },
    String(user.nick ?? '?'),
  );
  return [nick, badgeTexts(user).map((b) => h('span', { class: 'badge' }, b))];
}

// Puts a viewer's hue on the node that holds the viewer's picture and name.
function withHue(node, user) {
  node.style.setProperty('--hue', String(hueOf(user)));
  return node;
}

// A gift's picture, or null; `gone()` hears when it did not load and left the page.
function giftPicture(gift, gone) {
  if (!gift || !Number.isInteger(gift.id) || gift.id <= 0) return null;
  const src = `/o/gift/${gift.id}`;
  if (pictureMissing(src)) return null;
  const img = watchPicture(h('img', { class: 'gift-pic', src, alt: '' }));
  img.addEventListener(
    'error',
    () => {
      img.remove();
      if (gone) gone();
    },
    { once: true },
  );
  return img;
}

const NICK = h('span', { class: 'nick' });

// The parts of a viewer's line (a row, a board line) that follow its viewer, kept on the line's
// row and written in place: the hue, the picture (made again only for another address), the name
// (the line's one control, the same element through every write, so that a press or the keyboard
// on it lasts through a gift's streak or a board that moved) and the badges.
function viewerParts(row) {
  row.nick = NICK.cloneNode(true);
  row.av = null;
  row.avUrl = undefined;
  row.badges = [];
  row.badgeKey = null;
}

const INITIAL = h('span', { class: 'av av-initial' });

// `fresh`: the parts were just made, out of the page (nothing to compare them with).
function writeViewer(row, u, user, fresh = false) {
  const hue = String(hueOf(user));
  if (fresh || row.node.style.getPropertyValue('--hue') !== hue) row.node.style.setProperty('--hue', hue);
  const url = pictureUrl(user.avatar) || null;
  const initial = Array.from(String(user.nick || '?'))[0] || '?';
  if (url !== row.avUrl || !row.av) {
    row.avUrl = url;
    // Without a picture, the initial is a clone (a first frame makes up to 900).
    row.av = url
      ? avatar(user, (shown) => {
          row.av = shown;
        })
      : INITIAL.cloneNode(false);
  }
  if (row.av.classList.contains('av-initial')) setText(row.av, initial);
  const nick = String(user.nick ?? '?');
  if (fresh) {
    row.nick.textContent = nick;
    if (u > 0) {
      row.nick.dataset.u = String(u);
      row.nick.setAttribute('role', 'button');
      row.nick.setAttribute('tabindex', '0');
    }
  } else {
    setText(row.nick, nick);
    setAttrs(row.nick, {
      'data-u': u > 0 ? String(u) : null,
      role: u > 0 ? 'button' : null,
      tabindex: u > 0 ? '0' : null,
    });
  }
  const badges = badgeTexts(user);
  const key = badges.join('\n');
  if (key !== row.badgeKey) {
    row.badgeKey = key;
    row.badges = badges.map((b) => h('span', { class: 'badge' }, b));
  }
}

// A board's lines, one per viewer (or per rank without one), made once and written in place.
function buildBoardLine(row) {
  row.node = h('li', { class: 'board-line' });
  row.rank = h('span', { class: 'rank' });
  row.value = h('span', { class: 'value' });
  viewerParts(row);
  return row.node;
}

function writeBoardLine(row, l) {
  setText(row.rank, String(l.rank));
  writeViewer(row, l.u, l.user, !row.node.isConnected && !row.nick.parentNode);
  setText(row.value, l.value);
  place(row.node, row.rank, row.av, row.nick, row.badges, row.value);
}

function drawLines(list, lines) {
  keyedRows(list, lines, {
    key: (l) => (l.u > 0 ? `u${l.u}` : `r${l.rank}`),
    build: buildBoardLine,
    update: (row, l) => writeBoardLine(row, l),
  });
}

const TIME = new Intl.DateTimeFormat('fr-FR', { hour: '2-digit', minute: '2-digit' });

const userOf = (row) => (row.user && typeof row.user === 'object' ? row.user : null);

// A row of the dock, made once per row and written in place as its item changes (a gift's streak
// counts up, a viewer's badges change), so that its name, the row's one control, stays the same
// element through every frame. A viewer's row holds the viewer's picture or initial, name and
// badges; a row without a viewer the names it counts; a gift row its picture, name, count and
// worth. A first frame holds up to 900 rows: each is made of clones of prepared parts, filled in
// and put together in order at once; a row whose kind changed has its parts made again.
const WHAT = h('span', { class: 'what' });
const GIFT_WHAT = h(
  'span',
  { class: 'what' },
  h('span', { class: 'gift-name' }),
  ' ',
  h('span', { class: 'gift-count' }),
);
const VALUE = h('span', { class: 'value' });
const ROW = h('li', { class: 'dock-row' });

function buildRow(item) {
  const row = { node: ROW.cloneNode(false) };
  row.node.dataset.id = String(item.id);
  writeRow(row, item);
  return row;
}

// The parts of a row of the kind of `item`.
function shapeRow(row, item) {
  row.gift = item.t === 'gift';
  row.viewer = !!userOf(item);
  if (row.viewer) viewerParts(row);
  else row.nick = NICK.cloneNode(true);
  if (row.gift) {
    // The name and the count apart, so that each takes its own size (and the name may go).
    row.what = GIFT_WHAT.cloneNode(true);
    [row.giftName, , row.giftCount] = row.what.childNodes;
    row.value = VALUE.cloneNode(true);
    row.pic = null;
    row.picId = undefined;
  } else {
    row.what = WHAT.cloneNode(true);
  }
  row.time = null;
}

function writeRow(row, item) {
  const fresh = row.gift !== (item.t === 'gift') || row.viewer !== !!userOf(item);
  if (fresh) shapeRow(row, item);
  const big = item.t === 'gift' && giftValue(item) >= bigAt();
  const className = `dock-row t-${item.t}${item.test ? ' test' : ''}${big ? ' big' : ''}${item.t === 'gift' && item.done !== true ? ' combo' : ''}`;
  if (row.node.className !== className) row.node.className = className;
  const user = userOf(item);
  if (user) writeViewer(row, Number(item.u) || 0, user, fresh);
  else setText(row.nick, Array.isArray(item.users) ? item.users.map((x) => String(x.nick ?? '?')).join(', ') : '');
  if (item.t === 'gift') {
    setText(row.giftName, item.gift && item.gift.name ? item.gift.name : 'cadeau');
    setText(row.giftCount, `x${item.count ?? 1}`);
    setText(row.value, `💎 ${countText(giftValue(item))}`);
    const picture = item.gift && Number.isInteger(item.gift.id) ? item.gift.id : null;
    if (picture !== row.picId) {
      row.picId = picture;
      row.pic = giftPicture(item.gift, () => {
        row.pic = null;
      });
    }
  } else {
    setText(row.what, rowText(item));
  }
  const timed = profile && profile.chat.time && item.t !== 'gift' && typeof item.at === 'number';
  if (timed) {
    row.time = row.time || h('span', { class: 'row-time' });
    setText(row.time, TIME.format(new Date(item.at)));
  }
  const parts = [
    user ? row.av : null,
    row.nick,
    user ? row.badges : null,
    item.t === 'gift' ? [row.pic, row.what, row.value] : row.what,
    timed ? row.time : null,
  ];
  // A row just made is put together at once; one drawn already is put in order around its name.
  if (fresh && !row.node.isConnected) row.node.replaceChildren(...parts.flat().filter(Boolean));
  else place(row.node, ...parts);
}

// One list of rows shown in the page's order (oldest first, or newest first), kept in step with
// the frames. A first frame (or a new epoch) of up to 900 rows: the newest rows, more than the
// tallest dock shows, are built apart and put in at once, the list at its newest end; the older
// ones follow in slices of their own tasks, newest slice first, so that no frame holds the page
// for long. The list carries `data-building` until the last slice is in. It keeps its rows itself
// rather than by the shared drawing's keyedRows, which goes over every row of a list at each
// draw: a slice would cost every row drawn before it, and a first frame about twice its time.
const FIRST_ROWS = 60;
const SLICE_ROWS = 60;

class RowList {
  constructor(zone, className, accepts, options) {
    this.zone = zone;
    this.className = className;
    this.accepts = accepts; // which rows the list shows
    this.options = options; // () => {newestTop, autoscroll}
    this.nodes = new Map();
    this.backlog = [];
    this.timer = null;
    this.node = h('ol', { class: className });
    this.more = h(
      'button',
      { type: 'button', class: 'dock-newest', hidden: true },
      this.options().newestTop ? '↑ Nouveaux' : '↓ Nouveaux',
    );
    this.more.addEventListener('click', () => this.toNewest());
    this.node.addEventListener('scroll', () => {
      if (this.atNewest()) this.hideMore();
    });
    zone.append(this.node, this.more);
  }
  // Ascending ids unless the newest stand first.
  before(a, b) {
    return this.options().newestTop ? a > b : a < b;
  }
  // Hides the "new rows" button; a scroll that finds it hidden already writes nothing, so that a
  // list scrolled by its own layout does not have the window drawn again.
  hideMore() {
    if (!this.more.hidden) this.more.hidden = true;
  }
  atNewest() {
    const l = this.node;
    return this.options().newestTop ? l.scrollTop <= 4 : l.scrollTop + l.clientHeight >= l.scrollHeight - 4;
  }
  toNewest() {
    this.node.scrollTop = this.options().newestTop ? 0 : this.node.scrollHeight;
    this.more.hidden = true;
  }
  rows() {
    const rows = dockRows(dock).filter(this.accepts);
    return this.options().newestTop ? rows.reverse() : rows;
  }
  build(rows) {
    const fragment = document.createDocumentFragment();
    for (const item of rows) {
      const row = buildRow(item);
      this.nodes.set(item.id, row);
      fragment.append(row.node);
    }
    return fragment;
  }
  drawAll() {
    this.nodes.clear();
    const { newestTop } = this.options();
    this.more.textContent = newestTop ? '↑ Nouveaux' : '↓ Nouveaux';
    this.more.hidden = true;
    const rows = this.rows();
    const newest = newestTop ? rows.slice(0, FIRST_ROWS) : rows.slice(Math.max(0, rows.length - FIRST_ROWS));
    // A new list in place of the old one: the old rows leave the page at once, not one by one.
    const list = h('ol', { class: this.className }, this.build(newest));
    list.addEventListener('scroll', () => {
      if (this.atNewest()) this.hideMore();
    });
    // The old list is only set aside here (no longer drawn) and removed in a task of its own.
    const old = this.node;
    old.classList.add('gone');
    old.before(list);
    setTimeout(() => old.remove(), 0);
    this.node = list;
    this.toNewest();
    // The older rows, the next of them first.
    this.backlog = newestTop ? rows.slice(FIRST_ROWS).reverse() : rows.slice(0, Math.max(0, rows.length - FIRST_ROWS));
    clearTimeout(this.timer);
    this.timer = null;
    this.nextSlice();
  }
  nextSlice() {
    this.node.toggleAttribute('data-building', this.backlog.length > 0);
    if (this.backlog.length > 0 && this.timer === null) this.timer = setTimeout(() => this.drawSlice(), 0);
  }
  // The newest rows of the backlog still held and not drawn since (a later frame may have dropped
  // or sent them again), put in where they belong: above every newer row, or below.
  drawSlice() {
    this.timer = null;
    const slice = this.backlog
      .splice(Math.max(0, this.backlog.length - SLICE_ROWS))
      .filter((row) => dock.rows.get(row.id) === row && !this.nodes.has(row.id));
    if (slice.length > 0) {
      const { newestTop } = this.options();
      const ordered = newestTop ? slice.reverse() : slice;
      const edge = ordered[ordered.length - 1].id;
      let at = this.node.firstChild;
      while (at && this.before(Number(at.dataset.id), edge)) at = at.nextSibling;
      this.node.insertBefore(this.build(ordered), at);
    }
    this.nextSlice();
  }
  draw(touched) {
    const wasAtNewest = this.atNewest();
    for (const id of [...this.nodes.keys()]) {
      const item = dock.rows.get(id);
      if (!item || !this.accepts(item)) {
        removeQuietly(this.nodes.get(id).node);
        this.nodes.delete(id);
      }
    }
    let added = false;
    for (const id of touched) {
      const item = dock.rows.get(id);
      if (!item || !this.accepts(item)) continue;
      const row = this.nodes.get(id);
      if (row) {
        writeRow(row, item);
      } else {
        added = true;
        this.nodes.set(id, buildRow(item));
      }
    }
    // Rows in the list's order; a row written again keeps its place.
    let previous = null;
    for (const item of this.rows()) {
      const row = this.nodes.get(item.id);
      if (!row) continue;
      const { node } = row;
      const wanted = previous ? previous.nextSibling : this.node.firstChild;
      if (wanted !== node) this.node.insertBefore(node, wanted);
      previous = node;
    }
    if (!touched.length) return;
    if (wasAtNewest && this.options().autoscroll) this.toNewest();
    else if (added && !this.atNewest()) this.more.hidden = false;
  }
}

const isGift = (row) => row.t === 'gift';
const listOptions = (which) => () => {
  if (!profile) return { newestTop: false, autoscroll: true };
  if (which === 'gifts' || (!split() && tab === 'cadeaux'))
    return { newestTop: profile.gifts.newestTop, autoscroll: true };
  return { newestTop: profile.chat.newestTop, autoscroll: profile.chat.autoscroll };
};
// The main list holds every row (the gifts apart when they show beside the chat).
const mainList = new RowList(chatZone, 'dock-rows', (row) => !(split() && isGift(row)), listOptions('main'));
let giftList = null;

function drawAllRows() {
  mainList.drawAll();
  if (giftList) giftList.drawAll();
}

function drawRows(touched) {
  mainList.draw(touched);
  if (giftList) giftList.draw(touched);
}

// The gifts' own list exists while the gifts show beside the chat.
function applySplit() {
  const on = split();
  giftZone.hidden = !on;
  splitNode.hidden = !on || !profile.layout.gifts || !profile.layout.chat;
  if (on && !giftList) giftList = new RowList(giftZone, 'dock-gift-rows', isGift, listOptions('gifts'));
  if (!on && giftList) {
    giftZone.replaceChildren();
    giftList = null;
  }
}

// The separator moves with the pointer; the profile's share comes back with the next profile.
splitNode.addEventListener('pointerdown', (e) => {
  splitNode.setPointerCapture(e.pointerId);
  splitNode.classList.add('moving');
  const area = bodyNode.getBoundingClientRect();
  const move = (m) => {
    const share = Math.min(0.8, Math.max(0.15, (m.clientY - area.top) / Math.max(1, area.height)));
    const top = root.classList.contains('chat-first') ? 1 - share : share;
    root.style.setProperty('--split', String(Math.round(top * 100) / 100));
  };
  const end = () => {
    splitNode.classList.remove('moving');
    splitNode.removeEventListener('pointermove', move);
  };
  splitNode.addEventListener('pointermove', move);
  splitNode.addEventListener('pointerup', end, { once: true });
  splitNode.addEventListener('pointercancel', end, { once: true });
});

// ---- The board, banners, header and card -------------------------------------------------

// The full board: the donors' and the likers' lists, made once, their lines kept per viewer.
function boardList(title, cls) {
  const list = { lines: h('ol'), nobody: h('p', { class: 'empty' }, "Personne pour l'instant.") };
  list.node = h('section', { class: `board-list ${cls}` }, h('h2', null, title));
  return list;
}
const donorsList = boardList('Top donateurs', 'donors');
const likersList = boardList('Top likers', 'likers');
boardNode.append(donorsList.node, likersList.node);

function drawBoard() {
  const { donors, likers } = boardLines(dock.board);
  for (const [list, lines] of [
    [donorsList, donors],
    [likersList, likers],
  ]) {
    drawLines(list.lines, lines);
    place(list.node, list.node.firstChild, lines.length ? list.lines : list.nobody);
  }
  drawTopBoard();
}

function drawBanners() {
  for (const notice of dock.fresh) {
    if (!notice.user) continue;
    const banner = withHue(
      h(
        'div',
        { class: `dock-banner n-${notice.notice}${notice.test ? ' test' : ''}` },
        avatar(notice.user),
        who(Number(notice.u) || 0, notice.user),
        h('span', { class: 'what' }, noticeText(notice)),
      ),
      notice.user,
    );
    bannersNode.append(banner);
    while (bannersNode.children.length > MAX_BANNERS) bannersNode.firstChild.remove();
    setTimeout(() => banner.remove(), BANNER_MS);
  }
}

// What the header and the figures show but the clock.
const headShown = () => JSON.stringify([dock.status, dock.started, dock.totals]);

function drawHead() {
  setText(statusNode, statusText(dock.status));
  const statusClass = `dock-status st-${/^[a-z]+$/.test(dock.status) ? dock.status : 'idle'}`;
  if (statusNode.className !== statusClass) statusNode.className = statusClass;
  setText(timeNode, durationText(dock.started, Date.now() + clockOffset));
  for (const tile of statTiles(dock.totals, profile ? profile.stats : undefined)) {
    const node = tileValues.get(tile.id);
    if (node) setText(node, tile.value);
  }
}

function showTab(id, redraw = true) {
  const before = listOptions('main')().newestTop;
  tab = id;
  for (const t of TABS) root.classList.toggle(`tab-${t.id}`, t.id === id);
  for (const button of tabsNode.children) button.classList.toggle('on', button.dataset.tab === id);
  // The gifts tab may list the newest first where the chat does not.
  if (redraw && listOptions('main')().newestTop !== before) mainList.drawAll();
}

// The card of viewer `u` of the frames held now; a later click or a new epoch replaces it.
let cardAsked = 0;
async function openCard(u) {
  const url = cardUrl(u, dock.epoch, preview);
  if (!url) return;
  const asked = ++cardAsked;
  cardNode.hidden = false;
  cardNode.replaceChildren(h('p', { class: 'card-wait' }, 'Chargement…'));
  let card = null;
  try {
    const answer = await fetch(url, { cache: 'no-store' });
    if (answer.ok) card = await answer.json();
  } catch {
    card = null;
  }
  if (asked !== cardAsked) return;
  const lines = cardLines(card);
  const close = h('button', { type: 'button', class: 'card-close', 'data-close': '1' }, 'Fermer');
  if (!lines) {
    cardNode.replaceChildren(h('p', { class: 'card-missing' }, 'Spectateur introuvable.'), close);
    return;
  }
  cardNode.replaceChildren(
    withHue(
      h(
        'div',
        { class: 'card-who' },
        avatar(card.user),
        h('span', { class: 'nick' }, String(card.user.nick ?? '?')),
        badgeTexts(card.user).map((b) => h('span', { class: 'badge' }, b)),
      ),
      card.user,
    ),
    h(
      'dl',
      { class: 'card-lines' },
      lines.map((l) => [h('dt', null, l.label), h('dd', null, l.value)]),
    ),
    close,
  );
}

function closeCard() {
  cardAsked++;
  cardNode.hidden = true;
  cardNode.replaceChildren();
}

root.addEventListener('click', (e) => {
  const target = e.target instanceof Element ? e.target : null;
  if (!target) return;
  const tabButton = target.closest('[data-tab]');
  if (tabButton) return showTab(tabButton.dataset.tab);
  if (target.closest('[data-trophy]')) return showTab(tab === 'classement' ? 'mixte' : 'classement');
  if (target.closest('[data-close]')) return closeCard();
  const nick = target.closest('[data-u]');
  if (nick) openCard(Number(nick.dataset.u));
});
root.addEventListener('keydown', (e) => {
  if (e.key === 'Escape') closeCard();
  else if (e.key === 'Enter' && e.target instanceof Element && e.target.matches('[data-u]'))
    openCard(Number(e.target.dataset.u));
});

// ---- Applying a profile ------------------------------------------------------------------

// Draws the page as `next` says (null: the page's own default look). The same profile again
// changes nothing.
let shownJson = 'null';
function applyProfile(next) {
  const normalized = next && typeof next === 'object' ? normalizeProfile(next) : null;
  const json = JSON.stringify(normalized);
  if (json === shownJson) return;
  shownJson = json;
  profile = normalized;
  applyProperties();
  applyFlags();
  applySplit();
  applyTabs();
  drawStatsFrame();
  drawHead();
  drawTopBoard();
  drawAllRows();
  document.body.dataset.profile = profile ? profile.id || 'apercu' : '';
}

drawStatsFrame();
showTab(tab);
drawHead();
// The live's clock runs in the broadcasting software's dock. A preview inside the application (the
// Dock page's preview and its designs' thumbnails, several at once) draws the time with each
// frame of its stream and does not tick: each tick of each frame has the application's engine
// draw its whole window again, which without a GPU costs most of a core.
if (!preview) setInterval(() => setText(timeNode, durationText(dock.started, Date.now() + clockOffset)), 1000);

// A design's thumbnail shows that design's own defaults.
if (preview && query.get('mini') === '1') {
  root.classList.add('mini');
  applyProfile(designProfile(query.get('design') || 'modern'));
}

// In a preview, the page that frames it sends the profile being edited. Once the page listens it
// says so to the interface that frames it, which sends nothing before that word and loads a frame
// again when its load ended without it (the server did not answer yet).
if (preview) {
  window.addEventListener('message', (e) => {
    if (e.source !== window.parent || window.parent === window) return;
    const data = e.data;
    if (!data || typeof data !== 'object' || data.type !== 'trovalen-dock-profile') return;
    applyProfile(data.profile);
  });
  postToParent(window, { type: 'trovalen-dock-ready' });
}

// The stream hears which page this is: a pinned profile, the floating dock's page, a preview.
const streamQuery = new URLSearchParams();
if (preview) streamQuery.set('apercu', '1');
for (const key of ['profil', 'flottant']) {
  const value = query.get(key);
  if (value !== null) streamQuery.set(key, value);
}
const streamSearch = streamQuery.toString();
// The preview of the Dock page shows what that page sends, not a stored profile.
const followsProfiles = !(preview && (query.get('mini') === '1' || window.parent !== window));

openStream(`/o/dock/events${streamSearch ? `?${streamSearch}` : ''}`, ['dock', 'profile'], (name, data) => {
  let message;
  try {
    message = JSON.parse(data);
  } catch {
    return;
  }
  if (name === 'profile') {
    if (followsProfiles && message && typeof message === 'object') applyProfile(message.profile);
    return;
  }
  const frame = message;
  const epoch = dock.epoch;
  const head = headShown();
  const touched = applyDockFrame(dock, frame);
  if (typeof frame.now === 'number') clockOffset = frame.now - Date.now();
  // The stream also wakes for changes this page does not show (a preview follows the
  // demonstration, and each connection attempt of the live changes the live's state): a frame
  // that brings nothing new draws nothing, so that the six frames of the Dock page, whose clock
  // moves only with their frames, do not each have the application's window drawn again.
  const news = frame.reset === true || touched.length > 0 || !!frame.board || dock.fresh.length > 0;
  if (!news && headShown() === head) {
    document.body.dataset.epoch = String(dock.epoch);
    return;
  }
  if (frame.reset === true) {
    if (dock.epoch !== epoch) closeCard(); // its number may name another viewer now
    drawAllRows();
  } else {
    drawRows(touched);
  }
  if (frame.reset === true || frame.board) drawBoard();
  drawBanners();
  drawHead();
  document.body.dataset.epoch = String(dock.epoch);
});
