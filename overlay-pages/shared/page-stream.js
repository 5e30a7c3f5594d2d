// Pages that draw what their stream sends (scene boards, top boards, gift boards): the stream of
// the page named by the body's data attributes, each event handed on as a DOM event.
import { openStream, previewQuery } from "./watchdog.js";

export function followPageStream(eventNames) {
  const body = document.body;
  const path = body.dataset.page ? `/o/w/${body.dataset.page}/events` : `/o/top/${body.dataset.board}/events`;
  openStream(`${path}${previewQuery(body, location.search)}`, eventNames, (name, data) => {
    body.dataset.last = name;
    document.dispatchEvent(new CustomEvent("overlay-event", { detail: { name, data } }));
  });
}
