// The scenes page: the scene list and a scene's editor, which replace each other in one place.
// The page keeps the list's search, sort and game filter and the last scenes file read while the
// streamer goes back and forth. Its argument (a scene id or a game id) opens that scene, else
// filters the list on that game.
import { el } from '../../runtime/dom.js';
import { errorToast } from '../../runtime/toast.js';
import { getPresets } from '../../runtime/commands.gen.js';
import { mountSceneEditor, pendingRuleSave } from '../../components/scene-editor/index.js';
import { mountSceneList } from './list.js';
import { scenesOf } from './rules.js';
import { focusShown } from '../../runtime/focus.js';

export function mountScenes(root, { arg } = {}) {
  const state = { query: '', sort: null, game: null, file: null };
  let left = false;
  let opening = 0;
  let unmountView = null;
  const page = el('div', { class: 'page scenes' });
  root.appendChild(page);

  function closeView() {
    if (unmountView) {
      try {
        unmountView();
      } catch (e) {
        console.error('scenes view unmount:', e);
      }
      unmountView = null;
    }
  }

  function showView(mount) {
    if (left) return;
    opening++;
    // The keyboard in the view that goes stays in the page: on the view that comes.
    const held = page.contains(document.activeElement);
    closeView();
    const view = el('div', { class: 'scenes-view', tabindex: '-1' });
    page.replaceChildren(view);
    if (held) focusShown(view);
    const area = page.closest('.main-content');
    if (area) area.scrollTop = 0;
    unmountView = mount(view);
  }

  function showEditor(id) {
    showView((view) => mountSceneEditor(view, { id, file: state.file, back: showList }));
  }

  function showList() {
    showView((view) => mountSceneList(view, { state, open: openScene, edit: showEditor }));
  }

  // Opens a scene from the list on a fresh read; a failed read falls back on the kept file.
  async function openScene(id) {
    const n = ++opening;
    await pendingRuleSave();
    if (left || n !== opening) return;
    try {
      const file = await getPresets();
      if (left || n !== opening) return;
      state.file = file;
    } catch (e) {
      if (left || n !== opening) return;
      errorToast(e);
      if (!state.file) return;
    }
    showEditor(id);
  }

  async function start() {
    if (typeof arg === 'string' && arg) {
      page.append(el('p', { class: 'hint scenes-status' }, 'Chargement…'));
      await pendingRuleSave();
      if (left) return;
      try {
        const file = await getPresets();
        if (left) return;
        state.file = file;
        if (scenesOf(file).some((s) => s.id === arg)) {
          showEditor(arg);
          return;
        }
      } catch (e) {
        if (left) return;
        errorToast(e);
      }
      state.game = arg;
    }
    showList();
  }
  start();

  return () => {
    left = true;
    closeView();
  };
}
