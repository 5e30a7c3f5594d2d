// Stand-in for the rule action rows and the rule sound control of the scene editor, until the
// real pieces take this place: the rows name the action ids, one button adds the first visible
// catalogue action, the sound control names the file.
import { el, icon } from '../../runtime/dom.js';

export function actionRows(ctx) {
  const actions = Array.isArray(ctx.rule.actions) ? ctx.rule.actions : [];
  if (!actions.length) return el('div', { class: 'rule-actions-empty' }, 'Aucune action : ce déclencheur ne fait rien.');
  return el('div', { class: 'rule-actions' }, actions.map((a) => el('div', { class: 'rule-action-row', 'data-action': a && a.action_id }, String(a && a.action_id))));
}

export function actionAddButtons(ctx) {
  const def = ctx.catalog && Array.isArray(ctx.catalog.actions) ? ctx.catalog.actions.find((a) => a && !a.hidden) : null;
  const button = el('button', { type: 'button', class: 'btn btn-ghost btn-sm rule-add-action', disabled: !def }, icon('fa-plus'), ' Ajouter une action');
  button.addEventListener('click', () => {
    const params = {};
    for (const p of Array.isArray(def.params) ? def.params : []) if (p && p.default !== undefined && p.default !== null) params[p.name] = p.default;
    ctx.rule.actions = [...(Array.isArray(ctx.rule.actions) ? ctx.rule.actions : []), { game: ctx.scene.game, action_id: def.id, params }];
    ctx.changed();
    ctx.rebuild();
  });
  return [button];
}

export function actionChips() {
  return [];
}

export function targetsChanged() {
  return false;
}

export function soundControl({ rule }) {
  const element = el('span', { class: 'rule-sound' }, rule.sound ? String(rule.sound.file) : 'Aucun son.');
  return { element, refresh() {}, destroy() {} };
}

export function dropMissingSounds() {
  return false;
}
