// The dock page: the live's status, counters, rows (mixed, gifts, chat), top donors and likers,
// arrival and level-up banners, and a viewer's card on a click on a name, as the dock's stream
// sends them. Every text from the stream or the card goes in as text; the page keeps at most its
// MAX_ROWS rows, three banners and one card.
import { h, setText } from "../shared/dom.js";
import {
  BIG_GIFT_AT,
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
} from "./dock-model.js";
import { openStream } from "../shared/watchdog.js";

const MAX_BANNERS = 3;
const BANNER_MS = 8000;

const root = document.getElementById("dock");
const preview = document.body.dataset.apercu === "1";
const dock = emptyDock();
const rowNodes = new Map();
let clockOffset = 0; // the server's clock minus this page's
let tab = TABS[0].id;

const statusNode = h("span", { class: "dock-status" });
const timeNode = h("span", { class: "dock-time" });
const tileValues = new Map();
const statsNode = h(
  "section",
  { class: "dock-stats" },
  statTiles(null).map((tile) => {
    const value = h("span", { class: "tile-value" });
    tileValues.set(tile.id, value);
    return h("div", { class: `tile tile-${tile.id}` }, h("span", { class: "tile-label" }, tile.label), value);
  }),
);
const tabsNode = h(
  "nav",
  { class: "dock-tabs" },
  TABS.map((t) => h("button", { type: "button", class: "dock-tab", "data-tab": t.id }, t.label)),
);
const bannersNode = h("div", { class: "dock-banners", "aria-live": "polite" });
let listNode = h("ol", { class: "dock-rows" });
const boardNode = h("div", { class: "dock-board" });
const cardNode = h("div", { class: "dock-card", hidden: true });
root.append(
  h("header", { class: "dock-head" }, statusNode, timeNode),
  statsNode,
  tabsNode,
  bannersNode,
  h("main", { class: "dock-body" }, listNode, boardNode),
  cardNode,
);

function showTab(id) {
  tab = id;
  for (const t of TABS) root.classList.toggle(`tab-${t.id}`, t.id === id);
  for (const button of tabsNode.children) button.classList.toggle("on", button.dataset.tab === id);
}

// A viewer's picture, or the initial of the nick on the viewer's hue (the `--hue` of an enclosing
// node) when there is none or it does not load.
function avatar(user) {
  const initial = h("span", { class: "av av-initial" }, Array.from(String(user.nick || "?"))[0] || "?");
  const url = pictureUrl(user.avatar);
  if (!url) return initial;
  const img = h("img", { class: "av", src: url, alt: "", referrerpolicy: "no-referrer" });
  img.addEventListener("error", () => img.replaceWith(initial), { once: true });
  return img;
}

// A viewer's name (a click opens the card) with the viewer's badges, in the viewer's hue.
function who(u, user) {
  const nick = h("span", { class: "nick", "data-u": u > 0 ? u : null, role: u > 0 ? "button" : null, tabindex: u > 0 ? "0" : null }, String(user.nick ?? "?"));
  return [nick, badgeTexts(user).map((b) => h("span", { class: "badge" }, b))];
}

// Puts a viewer's hue on the node that holds the viewer's picture and name.
function withHue(node, user) {
  node.style.setProperty("--hue", String(hueOf(user)));
  return node;
}

function giftPicture(gift) {
  if (!gift || !Number.isInteger(gift.id) || gift.id <= 0) return null;
  const img = h("img", { class: "gift-pic", src: `/o/gift/${gift.id}`, alt: "" });
  img.addEventListener("error", () => img.remove(), { once: true });
  return img;
}

// The rows are many (a first frame holds up to 900): each is a clone of one of two prepared
// nodes, a viewer's row (picture or initial, name, what) or a row without a viewer, filled in
// as text.
const VIEWER_ROW = h("li", { class: "dock-row" }, h("span", { class: "av av-initial" }), h("span", { class: "nick", role: "button", tabindex: "0" }), h("span", { class: "what" }));
const PLAIN_ROW = h("li", { class: "dock-row" }, h("span", { class: "nick" }), h("span", { class: "what" }));

function rowNode(row) {
  const u = Number(row.u) || 0;
  const big = row.t === "gift" && giftValue(row) >= BIG_GIFT_AT;
  const user = row.user && typeof row.user === "object" ? row.user : null;
  const node = (user ? VIEWER_ROW : PLAIN_ROW).cloneNode(true);
  node.className = `dock-row t-${row.t}${row.test ? " test" : ""}${big ? " big" : ""}${row.t === "gift" && row.done !== true ? " combo" : ""}`;
  node.dataset.id = String(row.id);
  const what = node.lastChild;
  what.textContent = rowText(row);
  if (user) {
    node.style.setProperty("--hue", String(hueOf(user)));
    const [initial, nick] = node.childNodes;
    initial.textContent = Array.from(String(user.nick || "?"))[0] || "?";
    const url = pictureUrl(user.avatar);
    if (url) initial.replaceWith(avatar(user));
    nick.textContent = String(user.nick ?? "?");
    if (u > 0) nick.dataset.u = String(u);
    else {
      nick.removeAttribute("role");
      nick.removeAttribute("tabindex");
    }
    const badges = badgeTexts(user);
    if (badges.length) nick.after(...badges.map((b) => h("span", { class: "badge" }, b)));
  } else {
    node.firstChild.textContent = Array.isArray(row.users) ? row.users.map((x) => String(x.nick ?? "?")).join(", ") : "";
  }
  if (row.t === "gift") {
    const picture = giftPicture(row.gift);
    if (picture) what.before(picture);
    what.after(h("span", { class: "value" }, `💎 ${countText(giftValue(row))}`));
  }
  return node;
}

// A first frame (or a new epoch) of up to 900 rows: the newest rows, more than the tallest dock
// shows, are built apart and put in at once, the list scrolled to its end; the older ones follow
// in slices of their own tasks, newest slice first, each put in above the rows shown, so that no
// frame holds the page for long. The list carries `data-building` until the last slice is in.
const FIRST_ROWS = 60;
const SLICE_ROWS = 60;
let backlog = [];
let backlogTimer = null;

function drawAllRows() {
  rowNodes.clear();
  const rows = dockRows(dock);
  const cut = Math.max(0, rows.length - FIRST_ROWS);
  // A new list in place of the old one: the old rows leave the page at once, not one by one.
  const list = h("ol", { class: "dock-rows" }, buildRows(rows.slice(cut)));
  // The old list is only set aside here (no longer drawn) and removed in a task of its own.
  const old = listNode;
  old.classList.add("gone");
  old.before(list);
  setTimeout(() => old.remove(), 0);
  listNode = list;
  listNode.scrollTop = listNode.scrollHeight;
  backlog = rows.slice(0, cut);
  clearTimeout(backlogTimer);
  backlogTimer = null;
  nextSlice();
}

function buildRows(rows) {
  const fragment = document.createDocumentFragment();
  for (const row of rows) {
    const node = rowNode(row);
    rowNodes.set(row.id, node);
    fragment.append(node);
  }
  return fragment;
}

function nextSlice() {
  listNode.toggleAttribute("data-building", backlog.length > 0);
  if (backlog.length > 0 && backlogTimer === null) backlogTimer = setTimeout(drawSlice, 0);
}

// The newest rows of the backlog still held and not drawn since (a later frame may have dropped
// or sent them again), put in above every newer row.
function drawSlice() {
  backlogTimer = null;
  const slice = backlog.splice(Math.max(0, backlog.length - SLICE_ROWS)).filter((row) => dock.rows.get(row.id) === row && !rowNodes.has(row.id));
  if (slice.length > 0) {
    const last = slice[slice.length - 1].id;
    let before = listNode.firstChild;
    while (before && Number(before.dataset.id) < last) before = before.nextSibling;
    listNode.insertBefore(buildRows(slice), before);
  }
  nextSlice();
}

function drawRows(touched) {
  const atBottom = listNode.scrollTop + listNode.clientHeight >= listNode.scrollHeight - 4;
  for (const id of [...rowNodes.keys()]) {
    if (!dock.rows.has(id)) {
      rowNodes.get(id).remove();
      rowNodes.delete(id);
    }
  }
  for (const id of touched) {
    const row = dock.rows.get(id);
    if (!row) continue;
    const node = rowNode(row);
    const old = rowNodes.get(id);
    if (old) old.replaceWith(node);
    rowNodes.set(id, node);
  }
  // Rows in id order; a replaced row keeps its place.
  let previous = null;
  for (const row of dockRows(dock)) {
    const node = rowNodes.get(row.id);
    if (!node) continue;
    const wanted = previous ? previous.nextSibling : listNode.firstChild;
    if (wanted !== node) listNode.insertBefore(node, wanted);
    previous = node;
  }
  if (atBottom && touched.length) listNode.scrollTop = listNode.scrollHeight;
}

function drawBoard() {
  const { donors, likers } = boardLines(dock.board);
  const list = (title, lines, cls) =>
    h(
      "section",
      { class: `board-list ${cls}` },
      h("h2", null, title),
      lines.length
        ? h("ol", null, lines.map((l) => withHue(h("li", { class: "board-line" }, h("span", { class: "rank" }, String(l.rank)), avatar(l.user), who(l.u, l.user), h("span", { class: "value" }, l.value)), l.user)))
        : h("p", { class: "empty" }, "Personne pour l'instant."),
    );
  boardNode.replaceChildren(list("Top donateurs", donors, "donors"), list("Top likers", likers, "likers"));
}

function drawBanners() {
  for (const notice of dock.fresh) {
    if (!notice.user) continue;
    const banner = withHue(h("div", { class: `dock-banner n-${notice.notice}${notice.test ? " test" : ""}` }, avatar(notice.user), who(Number(notice.u) || 0, notice.user), h("span", { class: "what" }, noticeText(notice))), notice.user);
    bannersNode.append(banner);
    while (bannersNode.children.length > MAX_BANNERS) bannersNode.firstChild.remove();
    setTimeout(() => banner.remove(), BANNER_MS);
  }
}

function drawHead() {
  setText(statusNode, statusText(dock.status));
  statusNode.className = `dock-status st-${/^[a-z]+$/.test(dock.status) ? dock.status : "idle"}`;
  setText(timeNode, durationText(dock.started, Date.now() + clockOffset));
  for (const tile of statTiles(dock.totals)) setText(tileValues.get(tile.id), tile.value);
}

// The card of viewer `u` of the frames held now; a later click or a new epoch replaces it.
let cardAsked = 0;
async function openCard(u) {
  const url = cardUrl(u, dock.epoch, preview);
  if (!url) return;
  const asked = ++cardAsked;
  cardNode.hidden = false;
  cardNode.replaceChildren(h("p", { class: "card-wait" }, "Chargement…"));
  let card = null;
  try {
    const answer = await fetch(url, { cache: "no-store" });
    if (answer.ok) card = await answer.json();
  } catch {
    card = null;
  }
  if (asked !== cardAsked) return;
  const lines = cardLines(card);
  const close = h("button", { type: "button", class: "card-close", "data-close": "1" }, "Fermer");
  if (!lines) {
    cardNode.replaceChildren(h("p", { class: "card-missing" }, "Spectateur introuvable."), close);
    return;
  }
  cardNode.replaceChildren(
    withHue(h("div", { class: "card-who" }, avatar(card.user), h("span", { class: "nick" }, String(card.user.nick ?? "?")), badgeTexts(card.user).map((b) => h("span", { class: "badge" }, b))), card.user),
    h("dl", { class: "card-lines" }, lines.map((l) => [h("dt", null, l.label), h("dd", null, l.value)])),
    close,
  );
}

function closeCard() {
  cardAsked++;
  cardNode.hidden = true;
  cardNode.replaceChildren();
}

root.addEventListener("click", (e) => {
  const target = e.target instanceof Element ? e.target : null;
  if (!target) return;
  const tabButton = target.closest("[data-tab]");
  if (tabButton) return showTab(tabButton.dataset.tab);
  if (target.closest("[data-close]")) return closeCard();
  const nick = target.closest("[data-u]");
  if (nick) openCard(Number(nick.dataset.u));
});
root.addEventListener("keydown", (e) => {
  if (e.key === "Escape") closeCard();
  else if (e.key === "Enter" && e.target instanceof Element && e.target.matches("[data-u]")) openCard(Number(e.target.dataset.u));
});

showTab(tab);
drawHead();
setInterval(() => setText(timeNode, durationText(dock.started, Date.now() + clockOffset)), 1000);

openStream(`/o/dock/events${preview ? "?apercu=1" : ""}`, ["dock", "profile"], (name, data) => {
  // No dock profile is applied yet: the page keeps its default layout.
  if (name !== "dock") return;
  let frame;
  try {
    frame = JSON.parse(data);
  } catch {
    return;
  }
  const epoch = dock.epoch;
  const touched = applyDockFrame(dock, frame);
  if (typeof frame.now === "number") clockOffset = frame.now - Date.now();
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
