// The registry of the overlay kinds' settings editors. Each follows the same contract: built with
// the instance, the editor's context ({baseUrl, gifts}), a size callback and, for the timer, its
// options; it gives its form (`el`), `read()` ({ok, settings} or {ok: false, error}) and, where it
// has them, `focus()`, `close()`, `history` ({get, set}) and `styleDesignPicked()`.
import { el } from '../../../runtime/dom.js';

const EDITORS = {};

// Registers the editor of `kinds`.
export function registerKindEditor(kinds, factory) {
  for (const kind of [].concat(kinds)) EDITORS[kind] = factory;
}

// A kind without an editor of its own keeps its stored settings.
function storedSettings(instance) {
  return {
    el: el('div', { class: 'ovk-form' }),
    read: () => ({ ok: true, settings: structuredClone(instance.settings || {}) }),
  };
}

export function createKindEditor(kind, instance, context, onSize, timerOptions) {
  const factory = EDITORS[kind];
  return factory ? factory(instance, context, onSize, timerOptions) : storedSettings(instance);
}
