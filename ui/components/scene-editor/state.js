// What every part of the scene editor reads from its state: the scene's game in the catalogues,
// and where a rule stands (still in the scene, unfolded).
import * as stores from '../../runtime/stores.js';

export const findScene = (file, id) =>
  (file && Array.isArray(file.presets) ? file.presets.find((p) => p && p.id === id) : null) || null;
export const kindOf = (rule) =>
  rule && rule.trigger && typeof rule.trigger.kind === 'string' ? rule.trigger.kind : '';
export const actionsOf = (rule) => (Array.isArray(rule.actions) ? rule.actions : []);

export const entry = (s) => (stores.catalogues.get() || []).find((e) => e && e.game === s.scene.game) || null;
export const personal = (s) => typeof s.scene.game === 'string' && s.scene.game.startsWith('custom-');
export const label = (s) => stores.gameLabel(s.scene.game);
export const present = (s, rule) => s.alive && s.scene.rules.includes(rule);
export const isOpen = (s, rule) => s.scene.rules.length === 1 || s.open.has(rule);
