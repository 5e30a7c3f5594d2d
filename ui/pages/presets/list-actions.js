// The scene list's row actions: a row's menu, and opening, renaming, duplicating, activating,
// exporting, deleting and creating a scene.
import { NOT_BUILT } from '../../runtime/client.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { confirmPrompt, textPrompt } from '../../runtime/dialog.js';
import { SEPARATOR } from '../../runtime/menu.js';
import { available, deletePreset, duplicatePreset, renamePreset, setActivePreset } from '../../runtime/commands.gen.js';
import { gameMenuEntries, isLaunchable } from '../../components/games/launch.js';
import { pendingRuleSave } from '../../components/scene-editor/index.js';
import { newSceneDialog } from './new-scene.js';
import { exportByCode } from './share-code.js';
import { checkSceneName, deleteQuestion, scenesOf } from './rules.js';

const SHARING = 'scene_share_code';

export function listActions(sl) {
  const { state, open, edit } = sl;

  function sceneOf(id) {
    return scenesOf(state.file).find((s) => s.id === id) || null;
  }

  function menuItems(id) {
    const s = sceneOf(id);
    if (!s) return [];
    const entry = sl.entryOf(s.game);
    const active = state.file.active === id;
    const exportOff = !available(SHARING);
    return [
      { label: 'Ouvrir', icon: 'fa-arrow-right', onSelect: () => open(id) },
      ...(isLaunchable(entry) ? [SEPARATOR, ...gameMenuEntries(entry, sl.mods.get(s.game) || null)] : []),
      SEPARATOR,
      { label: 'Renommer', icon: 'fa-i-cursor', onSelect: () => rename(id) },
      { label: 'Dupliquer', icon: 'fa-copy', onSelect: () => duplicate(id) },
      active
        ? { label: 'Désactiver', icon: 'fa-circle-pause', onSelect: () => activate(null) }
        : { label: 'Activer pour le live', icon: 'fa-circle-check', onSelect: () => activate(id) },
      SEPARATOR,
      {
        label: 'Exporter',
        icon: 'fa-file-export',
        disabled: exportOff,
        hint: exportOff ? NOT_BUILT : null,
        onSelect: () => exportByCode(s),
      },
      SEPARATOR,
      { label: 'Supprimer', icon: 'fa-trash', danger: true, onSelect: () => remove(id) },
    ];
  }

  // Runs a command of a row action: its success toast, then the scenes read again.
  async function act(run, message) {
    try {
      const result = await run();
      if (sl.left) return;
      toast(typeof message === 'function' ? message(result) : message, 'success');
      sl.read();
    } catch (e) {
      if (!sl.left) errorToast(e);
    }
  }

  async function duplicate(id) {
    await pendingRuleSave();
    if (sl.left) return;
    act(
      () => duplicatePreset({ id }),
      (copy) => `Copie créée : ${copy && copy.name !== undefined ? copy.name : ''}`,
    );
  }

  async function rename(id) {
    const s = sceneOf(id);
    if (!s) return;
    const typed = await textPrompt('Renommer la scène', 'Nom', String(s.name ?? ''), 'Renommer');
    if (typed === null || sl.left) return;
    const checked = checkSceneName(typed);
    if (checked.error) return void toast(checked.error, 'error');
    if (checked.name === s.name) return;
    act(() => renamePreset({ id, name: checked.name }), 'Scène renommée.');
  }

  function activate(id) {
    act(() => setActivePreset({ id }), id === null ? 'Plus aucune scène active.' : 'Scène activée.');
  }

  async function remove(id) {
    const s = sceneOf(id);
    if (!s) return;
    if (
      !(await confirmPrompt('Supprimer la scène', deleteQuestion(s, state.file.active === id), 'Supprimer', true)) ||
      sl.left
    )
      return;
    act(() => deletePreset({ id }), `Scène supprimée : ${s.name}`);
  }

  async function createScene() {
    const scene = await newSceneDialog({ count: scenesOf(state.file).length, filter: state.game });
    if (!scene || sl.left) return;
    const file = state.file || { version: 1, active: null, presets: [] };
    state.file = {
      ...file,
      presets: scenesOf(file)
        .filter((p) => p.id !== scene.id)
        .concat([scene]),
    };
    edit(scene.id);
  }

  return { menuItems, createScene };
}
