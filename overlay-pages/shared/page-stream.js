// Pages of a kind of their own (top boards, gift boards, scene boards): the page's stream, each
// picture drawn by the renderer registered for the page's kind (render.js, as an instance's
// snapshot is) and "gone" emptying the page; every event is handed on as a DOM event too. The
// stream is the page's own, named by the body's data attributes, unless `streamPath` names it;
// the drawing goes into `root`, by default the page's "#root".
import { createPageView } from './render.js';
import { openStream, previewQuery } from './watchdog.js';

export function followPageStream(kind, eventNames, { streamPath = null, root = null } = {}) {
  const body = document.body;
  const own = body.dataset.page ? `/o/w/${body.dataset.page}/events` : `/o/top/${body.dataset.board}/events`;
  const view = createPageView(root || document.getElementById('root') || body, kind);
  return openStream(streamPath || `${own}${previewQuery(body, location.search)}`, eventNames, (name, data) => {
    body.dataset.last = name;
    if (name === 'gone') {
      view.gone();
    } else {
      let picture;
      try {
        picture = JSON.parse(data);
      } catch {
        picture = undefined;
      }
      if (picture !== undefined) view.apply(picture);
    }
    document.dispatchEvent(new CustomEvent('overlay-event', { detail: { name, data } }));
  });
}
