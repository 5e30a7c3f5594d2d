// The Screens page: each screen is a media queue with its own overlay link. The page lists the
// screens, edits one at a time (name, simultaneous mode, pause, link, preview, play queue, media
// with their triggers and display), and shows what the back end answers: every editing command
// answers the whole list, which replaces the page's copy. Texts (screen, media, gift and viewer
// names) are only ever inserted as text.
//
// The page's state is one object handed to each part: what they share (core.js), a whole
// screen's actions (screen-actions.js), the ways to add media (adding.js), a media's card
// (items.js) and controls (item-controls.js), the play queue (queue.js), the head of the screen
// being edited (head.js) and the drawing (render.js). A part draws the page again through the
// state's `render`, which writes the parts made once in place.
import { el, icon, setChildren } from '../../runtime/dom.js';
import { errorToast } from '../../runtime/toast.js';
import { getGifts, giftFxList, screensList } from '../../runtime/commands.gen.js';
import { onGiftsUpdated, onScreensChanged } from '../../runtime/events.gen.js';
import { followOverlayStatus } from '../../runtime/overlay-server.js';
import { apply } from './core.js';
import { createQueue, poll, schedule } from './queue.js';
import { closeLegend } from './head.js';
import { createDetail, render } from './render.js';

export function mountScreens(root, context = {}) {
  const p = {
    root,
    context,
    alive: true,
    screens: null,
    selected: context.arg || null,
    status: null,
    gifts: [],
    giftFx: null,
    queue: null,
    pollTimer: null,
    adding: false,
    legend: null, // the open legend panel: {id, panel}
    donors: null,
    stops: [],
    render: () => render(p),
  };
  createQueue(p);
  createDetail(p);

  setChildren(
    p.root,
    el(
      'div',
      { class: 'card sc-header' },
      el('h2', null, icon('fa-display'), ' Écrans'),
      el(
        'p',
        { class: 'hint' },
        'Chaque écran a son propre lien pour TikTok ZEZA Studio ou OBS. Ajoute tes images, vidéos (même transparentes) et sons, puis choisis ce qui les déclenche pendant le live.',
      ),
    ),
    el('div', { class: 'sc-columns' }, p.list, p.detail),
  );
  render(p);

  p.stops.push(onScreensChanged((list) => apply(p, list)));
  // The server's state at once; the links check that follows only chooses the links' host.
  p.stops.push(
    followOverlayStatus((s) => {
      p.status = s;
      render(p);
    }),
  );
  p.stops.push(
    onGiftsUpdated((e) => {
      if (e && e.partial) return;
      getGifts()
        .then((g) => {
          p.gifts = Array.isArray(g) ? g : [];
          render(p);
        })
        .catch(() => {});
    }),
  );
  screensList()
    .then((list) => apply(p, list))
    .catch(errorToast);
  getGifts()
    .then((g) => {
      p.gifts = Array.isArray(g) ? g : [];
      if (p.screens) render(p);
    })
    .catch(() => {});
  giftFxList()
    .then((answer) => {
      p.giftFx = answer && typeof answer === 'object' ? answer : null;
      if (p.screens) render(p);
    })
    .catch(() => {});
  poll(p);
  schedule(p);

  return () => {
    p.alive = false;
    closeLegend(p);
    clearTimeout(p.pollTimer);
    for (const stop of p.stops) if (typeof stop === 'function') stop();
  };
}
