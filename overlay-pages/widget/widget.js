// The page of one overlay instance: draws the latest snapshot of its instance from the stream,
// in its design and style, through the renderer of its kind.
import { startEditMode } from "./edit-mode.js";
import { halfOf, mutedPage, showHalf } from "./half-page.js";
import { createView } from "./render.js";
import { openStream, previewQuery } from "./watchdog.js";
import "./render-alert.js";
import "./render-cards.js";
import "./render-chat.js";
import "./render-events.js";
import "./render-feed.js";
import "./render-media.js";
import "./render-jar.js";
import "./render-goal.js";
import "./render-leaderboard.js";
import "./render-word-board.js";
import "./render-timer.js";
import "./render-wheel.js";
import "./render-slots.js";
import "./render-battle.js";
import "./render-race.js";
import "./render-throne.js";
import "./render-auction.js";
import "./render-cannon.js";
import "./render-hearts.js";
import "./render-win.js";
import "./render-valorant.js";

const body = document.body;
const half = halfOf(location.search);
if (half) {
  // A half for the broadcasting software: the whole page draws in its frame.
  showHalf(window, half);
} else {
  if (mutedPage(location.search)) body.dataset.muet = "1";
  startPage();
}

function startPage() {
  const id = body.dataset.id;
  // A still preview (a miniature) asks its stream for the frozen demonstration.
  const query = previewQuery(body, location.search);
  const frozen = query.endsWith("fige=1");
  const root = document.getElementById("root");
  const view = createView(document, root);
  // The editor's preview ("apercu=1&edit=1") measures its elements for the on-preview editor.
  if (body.dataset.apercu === "1" && new URLSearchParams(location.search).get("edit") === "1") startEditMode(window, root);

  const stream = openStream(`/o/w/${id}/events${query}`, ["snapshot", "gone"], (name, data) => {
    if (name === "snapshot") {
      let snapshot;
      try {
        snapshot = JSON.parse(data);
      } catch {
        return;
      }
      root.dataset.snapshot = data;
      view.apply(snapshot);
      document.dispatchEvent(new CustomEvent("overlay-snapshot", { detail: snapshot }));
      // The server ends a frozen stream after its one snapshot: the miniature keeps it, without
      // opening the stream again.
      if (frozen) stream.stop();
    } else if (name === "gone") {
      view.gone();
      delete root.dataset.snapshot;
    }
  });
}
