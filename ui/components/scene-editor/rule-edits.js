// The scene editor's rule edits: unfold or fold a rule, switch it on or off, add, copy, delete,
// sort the rules by price, and change a rule's trigger. The list and the cards are written again
// in place through the state's draw functions.
import { toast } from '../../runtime/toast.js';
import { confirmPrompt } from '../../runtime/dialog.js';
import { inApp } from '../../runtime/shell.js';
import { pickTrigger } from './trigger-picker.js';
import {
  canCarrySound,
  copyJson,
  dropOffAtLoad,
  lockedRule,
  newRule,
  newRuleId,
  sortByPrice,
  triggerLabel,
} from './rules.js';
import { markDirty } from './saving.js';
import { entry, isOpen, present } from './state.js';

export function openRule(s, rule, picker = false) {
  if (!present(s, rule)) return;
  if (!isOpen(s, rule)) {
    s.open.add(rule);
    s.drawCard(rule);
    s.drawToolbar();
  }
  if (picker) editTrigger(s, rule);
}

export function toggleFold(s, rule) {
  if (!present(s, rule) || s.scene.rules.length === 1) return;
  if (s.open.has(rule)) s.open.delete(rule);
  else s.open.add(rule);
  s.drawCard(rule);
  s.drawToolbar();
}

export function setEnabled(s, rule, on) {
  if (!present(s, rule) || lockedRule(rule)) return;
  // The streamer chose the switch: it is what the file keeps.
  dropOffAtLoad(rule);
  rule.enabled = on;
  markDirty(s, rule);
  s.drawCard(rule);
}

export function addRule(s) {
  if (!s.alive) return;
  const rule = newRule(entry(s), newRuleId());
  s.scene.rules.push(rule);
  s.open.add(rule);
  markDirty(s, rule);
  s.drawRules();
  const card = s.cards.get(rule);
  if (card) card.node.scrollIntoView({ block: 'nearest' });
  editTrigger(s, rule);
}

export function duplicateRule(s, rule) {
  if (!present(s, rule) || lockedRule(rule)) return;
  const copy = copyJson(rule);
  dropOffAtLoad(copy);
  copy.id = newRuleId();
  copy.enabled = true;
  s.scene.rules.splice(s.scene.rules.indexOf(rule) + 1, 0, copy);
  s.open.add(copy);
  markDirty(s, copy);
  s.drawRules();
  toast('Déclencheur dupliqué.', 'success');
}

export async function deleteRule(s, rule) {
  const text = triggerLabel(rule.trigger, s.gifts.get());
  if (
    !(await confirmPrompt('Supprimer le déclencheur', `Supprimer « ${text} » ?`, 'Supprimer', true)) ||
    !present(s, rule)
  )
    return;
  s.scene.rules.splice(s.scene.rules.indexOf(rule), 1);
  s.open.delete(rule);
  markDirty(s);
  s.drawRules();
}

export function sortRules(s) {
  const sorted = sortByPrice(s.scene.rules, s.gifts.get());
  if (sorted.every((r, i) => r === s.scene.rules[i])) {
    toast('Les déclencheurs sont déjà triés par prix.', 'info');
    return;
  }
  s.scene.rules = sorted;
  markDirty(s, null, true);
  s.drawRules();
  toast('Déclencheurs triés par prix du cadeau.', 'success');
}

export async function editTrigger(s, rule) {
  if (lockedRule(rule)) return;
  const trigger = await pickTrigger({ rule, rules: s.scene.rules, gifts: s.gifts, inApp });
  if (!trigger || !present(s, rule)) return;
  rule.trigger = trigger;
  if (rule.sound && !canCarrySound(trigger.kind)) {
    delete rule.sound;
    toast('Son retiré : seuls les déclencheurs « cadeau précis » et « follow » jouent un son.', 'info');
  }
  markDirty(s, rule);
  s.drawCard(rule);
}
