// The page of one overlay instance: keeps the latest snapshot of its instance from the stream.
import { openStream } from "./watchdog.js";

const body = document.body;
const id = body.dataset.id;
const preview = body.dataset.apercu === "1";
const root = document.getElementById("root");

openStream(`/o/w/${id}/events${preview ? "?apercu=1" : ""}`, ["snapshot", "gone"], (name, data) => {
  if (name === "snapshot") {
    root.dataset.snapshot = data;
    document.dispatchEvent(new CustomEvent("overlay-snapshot", { detail: JSON.parse(data) }));
  } else if (name === "gone") {
    root.replaceChildren();
    delete root.dataset.snapshot;
  }
});
