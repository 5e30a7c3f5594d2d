// The settings page's shared pieces: a card with its title, and the settings record the back end
// answers, kept in the store.
import { el, icon } from '../../runtime/dom.js';
import { settings, DEFAULT_SETTINGS } from '../../runtime/stores.js';

export function card(title, iconName, family, ...body) {
  return el(
    'div',
    { class: 'card' },
    el('div', { class: 'card-header' }, el('h3', null, icon(iconName, family), ' ', title)),
    el('div', { class: 'card-body' }, body),
  );
}

export function storeSettings(record) {
  if (record && typeof record === 'object') settings.set({ ...DEFAULT_SETTINGS, ...record });
}
