// The dock page: the live's rows, totals and top donors as the dock's stream sends them. Every
// text from the stream goes in as text.
import { h, setText } from "./dom.js";
import { applyDockFrame, dockRows, emptyDock, rowText } from "./dock-model.js";
import { openStream } from "./watchdog.js";

const root = document.getElementById("dock");
const preview = document.body.dataset.apercu === "1";
const dock = emptyDock();
const rowNodes = new Map();

const totalsNode = h("div", { class: "dock-totals" });
const statusNode = h("div", { class: "dock-status" });
const listNode = h("ol", { class: "dock-rows" });
root.append(h("header", { class: "dock-head" }, statusNode, totalsNode), listNode);

function rowNode(row) {
  const nick = row.user ? row.user.nick : row.users ? row.users.map((u) => u.nick).join(", ") : "";
  return h(
    "li",
    { class: `dock-row t-${row.t}${row.test ? " test" : ""}`, "data-id": row.id, "data-u": row.u || null },
    h("span", { class: "nick" }, nick),
    h("span", { class: "what" }, rowText(row)),
  );
}

function draw(touched) {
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
  const t = dock.totals || {};
  setText(totalsNode, `${t.viewers ?? "-"} spectateurs · ${t.likes ?? 0} j'aime · ${t.diamonds ?? 0} diamants`);
  setText(statusNode, dock.status);
  document.body.dataset.epoch = String(dock.epoch);
}

openStream(`/o/dock/events${preview ? "?apercu=1" : ""}`, ["dock", "profile"], (name, data) => {
  if (name !== "dock") return;
  let frame;
  try {
    frame = JSON.parse(data);
  } catch {
    return;
  }
  const touched = applyDockFrame(dock, frame);
  if (frame.reset === true) {
    for (const node of rowNodes.values()) node.remove();
    rowNodes.clear();
  }
  draw(frame.reset === true ? [...dock.rows.keys()] : touched);
});
