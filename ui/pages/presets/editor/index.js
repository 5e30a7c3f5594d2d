// A stand-in for the scene editor: the scene's name and the way back to the list.
import { el, icon } from '../../../runtime/dom.js';

export function mountSceneEditor(container, { id, file, back }) {
  const scene = (file && Array.isArray(file.presets) ? file.presets : []).find((p) => p && p.id === id);
  container.append(
    el('div', { class: 'scene-editor', 'data-id': id }, el('h1', null, scene ? String(scene.name ?? '') : id)),
    el('button', { type: 'button', class: 'btn btn-ghost scene-editor-back', onclick: () => back() }, icon('fa-arrow-left'), ' Retour'),
  );
  return () => {};
}

// Resolves once every rule edit made so far is saved or has failed.
export function pendingRuleSave() {
  return Promise.resolve();
}
