// The scene list's reading: the scenes read from the back end (after any rule still being saved)
// and the plain model of the table drawn from them and the page's search, filter and sort.
import { errorToast } from '../../runtime/toast.js';
import { errorText } from '../../runtime/errors.js';
import { catalogues, cataloguesLoaded, gameLabel } from '../../runtime/stores.js';
import { getPresets } from '../../runtime/commands.gen.js';
import { isLaunchable } from '../../components/games/launch.js';
import { cardPicture } from '../../components/games/rules.js';
import { pendingRuleSave } from '../../components/scene-editor/index.js';
import { createdText, filterScenes, ownOrder, scenesOf, sortScenes } from './rules.js';

export function listReading(sl) {
  const { state } = sl;
  let readError = null;

  function take(file) {
    state.file = file && typeof file === 'object' ? file : { version: 1, active: null, presets: [] };
    readError = null;
    sl.draw();
  }

  async function read() {
    const n = ++sl.load;
    sl.reading++;
    try {
      await pendingRuleSave();
      if (sl.left || n !== sl.load) return;
      const file = await getPresets();
      if (sl.left || n !== sl.load) return;
      if (sl.reordering) sl.deferred = true;
      else take(file);
    } catch (e) {
      if (sl.left || n !== sl.load) return;
      if (state.file) errorToast(e);
      else {
        readError = errorText(e);
        sl.draw();
      }
    } finally {
      sl.reading--;
    }
  }

  // ----- the model ------------------------------------------------------------------------------

  function entryOf(id) {
    return (catalogues.get() || []).find((e) => e && e.game === id) || null;
  }

  function model() {
    if (!state.file) return { status: readError === null ? 'loading' : 'failed', error: readError };
    const all = scenesOf(state.file);
    const list = sortScenes(filterScenes(all, state), state.sort);
    const own = ownOrder(state);
    const movable = own && all.length > 1;
    const rows = list.map((s) => {
      const entry = entryOf(s.game);
      const launch = isLaunchable(entry);
      return {
        id: s.id,
        name: String(s.name ?? ''),
        game: s.game,
        label: gameLabel(s.game),
        picture: cardPicture(entry),
        missing: cataloguesLoaded && !entry,
        active: state.file.active === s.id,
        date: createdText(s.created_at_ms),
        launch,
      };
    });
    return {
      status: 'ready',
      total: all.length,
      rows,
      movable,
      own,
      reordering: sl.reordering,
      query: String(state.query ?? ''),
      sort: state.sort,
      filter: state.game ? { id: state.game, label: gameLabel(state.game) } : null,
    };
  }

  return { take, read, entryOf, model };
}
