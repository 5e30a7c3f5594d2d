// The Gift animations page: switches TikTok's official gift animations on and off, gives the
// overlay link, shows the downloads and the cache, sets the global settings (sound, minimum
// value, queue, caption, target screen, a sound for silent animations), lists every gift that
// has an animation with a switch each, previews an animation, tests it on the overlay and
// assigns it to another gift on a screen. The store, the downloads and the queue are the back
// end's: the page calls its commands and shows what they answer. Gift names come from the
// platform and only ever go in as text.
//
// The page's state is one object handed to each part: its controls (controls.js), the drawing
// (draw.js), what it reads (reading.js), the settings (settings.js), the actions (actions.js) and
// the layout (layout.js). A gift's tile calls the gift actions through the state.
import { startSoundLibrary, soundLibrary } from '../../components/library/sounds.js';
import { settings as appSettings } from '../../runtime/stores.js';
import { wordsFor } from '../../runtime/system.js';
import { setText } from '../../runtime/drawing.js';
import { giftFxDiag, giftFxProgress, screensList } from '../../runtime/commands.gen.js';
import { followOverlayStatus, serverState } from '../../runtime/overlay-server.js';
import {
  onGiftFxDiag,
  onGiftFxDownloaded,
  onGiftFxProgress,
  onGiftsUpdated,
  onScreensChanged,
} from '../../runtime/events.gen.js';
import { reloadsList } from './animations-rules.js';
import { assignTo, preview, setGift, testGift, wireActions } from './actions.js';
import { createControls } from './controls.js';
import { drawAll, drawProgress, drawRender, drawScreens, drawSound, markTile } from './draw.js';
import { layOut } from './layout.js';
import { loadList, poll, readCache, readQueue, setStatus } from './reading.js';
import { wireSettings } from './settings.js';

const QUEUE_POLL_MS = 1500;
const CACHE_POLL_MS = 5000;
const RENDER_TICK_MS = 30000;

export function mountAnimations(root) {
  const a = {
    alive: true,
    kept: null, // the settings as last answered (or changed here), null before they are known
    gifts: [],
    unknown: 0,
    message: null,
    loading: false,
    search: '',
    filter: 'tous',
    status: null,
    // Resolves once the first status is known (a preview asked before it waits for it).
    firstStatus: null,
    screens: [],
    report: null,
    progress: null,
    downloadsAsked: 0, // the downloads the streamer's presses asked that still run (see drawProgress)
    cache: null,
    queue: null,
    changeGen: 0, // counts the settings changes made here
    saving: Promise.resolve(),
    stops: [],
    timers: [],
    tiles: new Map(), // gift id -> its tile shown ({node, gift, badge, name, play, toggle, ...})
    preview: (t) => preview(a, t),
    assignTo: (g) => assignTo(a, g),
    setGift: (t, on) => setGift(a, t, on),
    testGift: (g, button) => testGift(a, g, button),
  };
  createControls(a);
  wireSettings(a);
  wireActions(a);
  layOut(a, root);

  drawAll(a);
  startSoundLibrary();
  a.stops.push(soundLibrary.subscribe(() => a.alive && drawSound(a)));
  a.stops.push(
    appSettings.subscribe((s) => {
      setText(
        a.startTip,
        `Ouvre Trovalen ZEZA avant TikTok ZEZA Studio / OBS (active « ${wordsFor(s).autostartLabel} » dans Paramètres). La source se reconnecte toute seule quand Trovalen ZEZA redémarre ; si elle est restée vide parce que l'app n'était pas lancée, actualise-la.`,
      );
    }),
  );
  a.stops.push(
    onGiftFxDownloaded((e) => {
      if (!a.alive || !e) return;
      for (const g of a.gifts) if (g.effect_id === e.effect_id) g.downloaded = true;
      for (const t of a.tiles.values()) markTile(a, t);
    }),
  );
  a.stops.push(
    onGiftFxProgress((p) => {
      if (!a.alive || !p || typeof p !== 'object') return;
      a.progress = p;
      drawProgress(a);
    }),
  );
  a.stops.push(
    onScreensChanged((list) => {
      if (!a.alive || !Array.isArray(list)) return;
      a.screens = list;
      drawScreens(a);
    }),
  );
  a.stops.push(
    onGiftFxDiag((r) => {
      if (!a.alive) return;
      a.report = r && typeof r === 'object' ? r : null;
      drawRender(a);
    }),
  );
  a.stops.push(
    onGiftsUpdated((e) => {
      if (a.alive && reloadsList(e)) loadList(a);
    }),
  );

  // The server's state at once; the links check that follows only chooses the links' host. A
  // preview asked before the state is known waits for it, rather than calling a running server
  // unavailable (or for the check's failure, which leaves nothing else to wait for).
  let known = () => {};
  a.firstStatus = new Promise((resolve) => (known = resolve));
  a.stops.push(
    followOverlayStatus(
      (s) => {
        if (!a.alive) return;
        setStatus(a, s);
        if (serverState(a.status) !== 'unknown') known();
      },
      () => known(),
    ),
  );
  screensList().then(
    (list) => {
      if (!a.alive || !Array.isArray(list)) return;
      a.screens = list;
      drawScreens(a);
    },
    () => {},
  );
  giftFxDiag().then(
    (r) => {
      if (!a.alive) return;
      a.report = r && typeof r === 'object' ? r : null;
      drawRender(a);
    },
    () => {},
  );
  giftFxProgress().then(
    (p) => {
      if (!a.alive || !p || typeof p !== 'object') return;
      a.progress = p;
      drawProgress(a);
    },
    () => {},
  );
  loadList(a);
  readCache(a);
  readQueue(a);
  poll(a, () => readQueue(a), QUEUE_POLL_MS);
  poll(a, () => readCache(a), CACHE_POLL_MS);
  const tick = setInterval(() => a.alive && drawRender(a), RENDER_TICK_MS);
  a.timers.push(() => clearInterval(tick));

  return () => {
    a.alive = false;
    for (const stop of a.timers) stop();
    for (const stop of a.stops) if (typeof stop === 'function') stop();
  };
}
