// What the dock page holds of its stream: the rows by id (a row sent again replaces its copy), at
// most MAX_ROWS of them, the newest kept; the totals, status, board and the epoch of the frames.
export const MAX_ROWS = 900;

export function emptyDock() {
  return { epoch: 0, rows: new Map(), totals: null, status: "idle", started: null, board: null, arrivals: [], ups: [] };
}

// Applies one "dock" frame; returns the ids of the rows it added or changed. A frame that is not
// an object changes nothing.
export function applyDockFrame(dock, frame) {
  if (!frame || typeof frame !== "object" || !Array.isArray(frame.rows)) return [];
  if (frame.reset === true) {
    dock.rows.clear();
    dock.arrivals = [];
    dock.ups = [];
  }
  dock.epoch = Number(frame.epoch) || 0;
  const touched = [];
  for (const row of frame.rows) {
    if (!row || typeof row.id !== "number") continue;
    dock.rows.delete(row.id);
    dock.rows.set(row.id, row);
    touched.push(row.id);
  }
  if (dock.rows.size > MAX_ROWS) {
    const ids = [...dock.rows.keys()].sort((a, b) => a - b);
    for (const id of ids.slice(0, dock.rows.size - MAX_ROWS)) dock.rows.delete(id);
  }
  if (frame.totals && typeof frame.totals === "object") dock.totals = frame.totals;
  if (typeof frame.status === "string") dock.status = frame.status;
  dock.started = typeof frame.started === "number" ? frame.started : null;
  if (frame.board && typeof frame.board === "object") dock.board = frame.board;
  if (Array.isArray(frame.arrivals)) dock.arrivals = dock.arrivals.concat(frame.arrivals).slice(-20);
  if (Array.isArray(frame.ups)) dock.ups = dock.ups.concat(frame.ups).slice(-20);
  return touched;
}

// The rows in page order (ascending id).
export function dockRows(dock) {
  return [...dock.rows.values()].sort((a, b) => a.id - b.id);
}

// The one line a row reads as.
export function rowText(row) {
  switch (row.t) {
    case "chat":
      return String(row.text ?? "");
    case "gift":
      return `${row.gift && row.gift.name ? row.gift.name : "cadeau"} x${row.count ?? 1}`;
    case "likes":
      return `${row.count ?? 0} j'aime`;
    case "follow":
      return "s'est abonné(e)";
    case "share":
      return "a partagé le live";
    case "sub":
      return `abonné(e) depuis ${row.months ?? 0} mois`;
    case "joins":
      return `${row.count ?? 0} arrivée(s)`;
    default:
      return "";
  }
}
