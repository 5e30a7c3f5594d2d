// What the overlay settings forms decide without a page: whole numbers read from a field's text,
// their range messages, text lengths counted in code points (as the back end counts them), the
// placeholders a text may use, and the summaries of scene rules that the linked-rule picker lists.
import { actionLabel } from '../../runtime/stores.js';
import { triggerLabel, findGift } from '../scene-editor/rules.js';
import { codePoints } from '../custom-games/rules.js';

// The length of a text in code points (an emoji counts one, as the back end counts it).
export { codePoints };

// ----- numbers ----------------------------------------------------------------------------------

// A whole number written with a plain space every three digits: 1 800, 100 000, -12 000.
export function spaced(n) {
  const sign = n < 0 ? '-' : '';
  return sign + String(Math.abs(n)).replace(/\B(?=(\d{3})+(?!\d))/g, ' ');
}

// The whole number a field's text holds: an optional minus sign and digits only (after trimming),
// a safe integer within [min, max]; else null. "-0" reads as 0.
export function parseInteger(text, min = -Number.MAX_SAFE_INTEGER, max = Number.MAX_SAFE_INTEGER) {
  const t = String(text ?? '').trim();
  if (!/^-?\d+$/.test(t)) return null;
  const n = Number(t);
  if (!Number.isSafeInteger(n)) return null;
  const value = n === 0 ? 0 : n;
  return value >= min && value <= max ? value : null;
}

// "{label} doit être un nombre entier entre {min} et {max}[ {unit}]."
export function integerMessage(label, min, max, unit) {
  return `${label} doit être un nombre entier entre ${spaced(min)} et ${spaced(max)}${unit ? ` ${unit}` : ''}.`;
}

// A number as the forms show it: at most `digits` decimals, with a decimal comma.
export function decimalText(n, digits = 2) {
  if (typeof n !== 'number' || !Number.isFinite(n)) return '';
  const f = 10 ** digits;
  return String(Math.round(n * f) / f).replace('.', ',');
}

// ----- texts ------------------------------------------------------------------------------------

// The first `max` code points of a text.
export function cutCodePoints(text, max) {
  const chars = Array.from(String(text ?? ''));
  return chars.length > max ? chars.slice(0, max).join('') : String(text ?? '');
}

export const DEFAULT_PLACEHOLDERS = ['pseudo', 'cadeau', 'nombre', 'pieces', 'pièces'];

// Every placeholder of `text` ("{name}" as written, no brace inside) whose name in lower case is
// not allowed: once each, in order of first appearance.
export function unknownPlaceholders(text, allowed = DEFAULT_PLACEHOLDERS) {
  const ok = new Set(allowed.map((a) => a.toLowerCase()));
  const out = [];
  for (const m of String(text ?? '').matchAll(/\{([^{}]*)\}/g)) {
    if (!ok.has(m[1].toLowerCase()) && !out.includes(m[0])) out.push(m[0]);
  }
  return out;
}

// The warning line of a text with unknown placeholders, or '' when there are none: "Non
// remplacé(s) (affiché tel quel) : {x}, {y}. " followed by `tail`.
export function placeholderWarning(text, allowed, tail) {
  const unknown = unknownPlaceholders(text, allowed);
  if (!unknown.length) return '';
  return `Non remplacé${unknown.length > 1 ? 's' : ''} (affiché tel quel) : ${unknown.join(', ')}${tail}`;
}

// ----- sounds and links -------------------------------------------------------------------------

// A sound as the forms keep it: {file, start_ms, end_ms, volume}, or null.
export function soundRecord(sound) {
  if (!sound || typeof sound !== 'object' || typeof sound.file !== 'string' || !sound.file) return null;
  const volume = Number.isFinite(sound.volume) ? Math.min(100, Math.max(0, Math.round(sound.volume))) : 80;
  const start = Number.isFinite(sound.start_ms) ? sound.start_ms : 0;
  const end = Number.isFinite(sound.end_ms) ? sound.end_ms : null;
  return { file: sound.file, start_ms: start, end_ms: end, volume };
}

// A link as the forms keep it: {scene_id, rule_id}, or null.
export function linkRecord(link) {
  if (!link || typeof link !== 'object') return null;
  const scene = typeof link.scene_id === 'string' ? link.scene_id : '';
  const rule = typeof link.rule_id === 'string' ? link.rule_id : '';
  return scene && rule ? { scene_id: scene, rule_id: rule } : null;
}

// The links kept once each, in order.
export function distinctLinks(links) {
  const out = [];
  for (const l of links) {
    const r = linkRecord(l);
    if (r && !out.some((o) => o.scene_id === r.scene_id && o.rule_id === r.rule_id)) out.push(r);
  }
  return out;
}

// ----- linked action rules and rule summaries ---------------------------------------------------

export const LINKED_PREFIX = 'Liée · ';

const actionsOf = (rule) => (rule && Array.isArray(rule.actions) ? rule.actions : []);

// Whether a scene rule was added by a picker to reach one action of the game.
export function isLinkedActionRule(rule) {
  return (
    !!rule &&
    rule.enabled === false &&
    typeof rule.name === 'string' &&
    rule.name.startsWith(LINKED_PREFIX) &&
    actionsOf(rule).length === 1
  );
}

// The first linked action rule of `rules` that reaches `actionId` of `game`.
export function findLinkedActionRule(rules, game, actionId) {
  return (
    (rules || []).find(
      (r) => isLinkedActionRule(r) && r.actions[0].game === game && r.actions[0].action_id === actionId,
    ) || null
  );
}

// The rule that a picker adds to a scene to reach action `def` of `game`.
export function linkedActionRule(game, def) {
  const params = {};
  for (const p of def && Array.isArray(def.params) ? def.params : []) {
    if (p && typeof p.name === 'string' && p.default !== undefined && p.default !== null) params[p.name] = p.default;
  }
  const label = cutCodePoints((def && (def.label || def.id)) || '', 50);
  return {
    id: '',
    name: LINKED_PREFIX + label,
    enabled: false,
    trigger: { kind: 'follow' },
    actions: [{ game, action_id: def.id, params }],
    options: { cooldown_ms: 0, per_user_cooldown_ms: 0, count_mode: 'repeat' },
  };
}

const isOverlayAction = (a) => !!a && a.game === 'overlay';

// What the picker shows for rule number `index` (from 0) of a scene: {rule_id, num, trig, rest,
// gift_id, kind, label}.
export function ruleSummary(rule, index, gifts, catalogs) {
  const num = `#${index + 1}`;
  const kind = rule && rule.trigger && typeof rule.trigger.kind === 'string' ? rule.trigger.kind : '';
  const name = rule && typeof rule.name === 'string' ? rule.name.trim() : '';
  let trig = '';
  let rest = '';
  let giftId = null;
  if (isLinkedActionRule(rule)) {
    const a = rule.actions[0];
    rest = ` → ${actionLabel(a.game, a.action_id, catalogs)}`;
  } else {
    trig = triggerLabel(rule && rule.trigger, gifts);
    if (kind === 'gift_exact') {
      const gift = findGift(gifts, rule.trigger);
      giftId = gift ? gift.id : (rule.trigger.gift_id ?? null);
    }
    const shown = trig && trig !== '?';
    if (!shown) trig = name || 'Règle';
    else if (name) rest += ` « ${name} »`;
    const acts = actionsOf(rule).filter((a) => !isOverlayAction(a));
    if (acts.length) {
      const labels = acts.slice(0, 3).map((a) => actionLabel(a.game, a.action_id, catalogs));
      rest += ` → ${labels.join(', ')}${acts.length > 3 ? '…' : ''}`;
    }
    if (rule && rule.enabled === false) rest += ' (désactivée)';
  }
  const label = trig ? `${num} · ${trig}${rest}` : `${num}${rest}`;
  return { rule_id: rule && rule.id, num, trig, rest, gift_id: giftId, kind, label };
}
