// The per-element overrides of an overlay's style as rules of the page's own element sheet. Each
// rule is inserted empty with a selector built from the registry's ids only, then filled one
// checked property at a time: no CSS text is ever made from a snapshot's value.
import { ELEMENT_TYPES, INLINE_SCOPES } from './ov-styles.js';

export { elementRules } from './style-model.js';

const selectorOf = (id) => `[data-el="${id}"]`;

// The interface's own engine (Chromium 102) has no individual transform properties: there, a
// move and a turn become one transform (which then stands for the element's own, if any).
const INDIVIDUAL_TRANSFORMS = typeof CSS === 'undefined' || CSS.supports('translate', '1px 1px');

export function forEngine(decls, individual = INDIVIDUAL_TRANSFORMS) {
  if (individual) return decls;
  const move = decls.find(([property]) => property === 'translate');
  const turn = decls.find(([property]) => property === 'rotate');
  if (!move && !turn) return decls;
  const transform = [move ? `translate(${move[1].split(' ').join(', ')})` : null, turn ? `rotate(${turn[1]})` : null]
    .filter(Boolean)
    .join(' ');
  return decls
    .filter(([property]) => property !== 'translate' && property !== 'rotate')
    .concat([['transform', transform]]);
}

function addRule(sheet, selector, decls, important) {
  const index = sheet.insertRule(`${selector} {}`, sheet.cssRules.length);
  const style = sheet.cssRules[index].style;
  for (const [property, value] of decls) style.setProperty(property, value, important ? 'important' : '');
}

// Replaces every rule of `sheet` by those of `rules` (from `elementRules`). Two ids in the selector
// outrank any rule of the designs; a moved text or icon also becomes an inline block, weakly where
// the design says nothing and firmly inside the nodes that a design sets inline.
export function applyElementRules(sheet, rules) {
  for (let i = sheet.cssRules.length - 1; i >= 0; i--) sheet.deleteRule(i);
  for (const rule of rules) {
    if (!Object.prototype.hasOwnProperty.call(ELEMENT_TYPES, rule.id)) continue;
    const target = selectorOf(rule.id);
    addRule(sheet, `#root#root ${target}`, forEngine(rule.decls), true);
    if (!rule.inline) continue;
    addRule(sheet, `:where(#root ${target})`, [['display', 'inline-block']], false);
    for (const [scope, id] of INLINE_SCOPES) {
      if (id === rule.id) addRule(sheet, `#root#root ${scope} ${target}`, [['display', 'inline-block']], true);
    }
  }
}

// The page's own element sheet: a style element of its own, made once.
export function elementSheet(doc) {
  let node = doc.getElementById('ov-elements');
  if (!node) {
    node = doc.createElement('style');
    node.id = 'ov-elements';
    doc.head.appendChild(node);
  }
  return node.sheet;
}
