// The scene list: search, game filter, sorting, one row per scene with its launch control and
// menu, reordering by pointer and keyboard, and the row actions. The table is described by a plain
// model and written in place when that model changes: a row is made once per scene, so that the
// hovered, pressed and focused rows and buttons stay the elements they are.
// Each section is a module of its own (list-*.js) that receives the list's state and adds its
// operations to it; the rules they apply are in rules.js.
import { catalogues } from '../../runtime/stores.js';
import { onPresetsChanged } from '../../runtime/events.gen.js';
import { watchMods } from '../../components/games/launch.js';
import { listReading } from './list-reading.js';
import { listDrawing } from './list-drawing.js';
import { listReorder } from './list-reorder.js';
import { listActions } from './list-actions.js';

// `state` is the page's {query, sort, game, file}, kept across views; `open(id)` opens a scene
// through the page (which reads the scenes first), `edit(id)` opens the editor on the kept file.
export function mountSceneList(view, { state, open, edit }) {
  const sl = {
    view,
    state,
    open,
    edit,
    left: false,
    load: 0,
    reordering: false, // a new order is being saved
    deferred: false, // the scenes changed while it was
    reading: 0, // reads under way
    drag: null,
    mods: new Map(),
  };
  const stops = [];
  Object.assign(sl, listReading(sl));
  Object.assign(sl, listDrawing(sl));
  Object.assign(sl, listReorder(sl));
  Object.assign(sl, listActions(sl));

  // ----- life -----------------------------------------------------------------------------------

  stops.push(
    catalogues.subscribe(() => sl.draw()),
    onPresetsChanged((file) => {
      if (sl.left) return;
      if (sl.reordering) {
        sl.deferred = true;
        return;
      }
      sl.load++;
      sl.take(file);
    }),
    watchMods((map) => {
      if (sl.left) return;
      sl.mods = map;
      for (const row of sl.rows()) if (row.launch) row.launch.render(sl.mods.get(row.item.game) || null);
    }),
  );
  sl.draw(true);
  sl.read();

  return () => {
    sl.left = true;
    if (sl.drag) sl.drag.stop();
    stops.splice(0).forEach((f) => f());
  };
}
