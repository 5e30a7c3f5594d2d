// Opens this page's stream; the page draws what it receives.
import { openStream } from "./watchdog.js";

const body = document.body;
const preview = body.dataset.apercu === "1";
const page = body.dataset.page || `top/${body.dataset.board}`;
const path = page.startsWith("top/") ? `/o/${page}/events` : `/o/w/${page}/events`;
openStream(`${path}${preview ? "?apercu=1" : ""}`, ["snapshot", "board", "gone"], (name, data) => {
  document.body.dataset.last = name;
  document.dispatchEvent(new CustomEvent("overlay-event", { detail: { name, data } }));
});
