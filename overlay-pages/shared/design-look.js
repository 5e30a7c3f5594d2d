// Puts a design of the kit on the node that wears it (a gallery's tile, an alert card, each chat
// message, a board, a goal, a timer), or takes it off again for the style tab's design: the row's
// custom properties set one by one through the node's style declaration, never as CSS text, and
// the classes of its recipes (design-kit.css).
import { designLook } from './design-kit.js';
import { FONTS } from './ov-styles.js';

const VARS = ['--dk-accent', '--dk-text', '--dk-second', '--dk-card', '--dk-angle', '--dk-radius', '--dk-font'];

// Wears `row` (a design kit row, or null for none) on `node`; answers whether anything changed.
// The node keeps the row's key in `data-dk`, so the same row again costs nothing.
export function wearDesign(node, row) {
  const look = row ? designLook(row) : null;
  const key = look ? look.key : '';
  if ((node.dataset.dk || '') === key) return false;
  for (const cls of [...node.classList]) if (cls === 'dk' || cls.startsWith('dk-')) node.classList.remove(cls);
  if (!look) {
    for (const name of VARS) node.style.removeProperty(name);
    delete node.dataset.dk;
    return true;
  }
  for (const [name, value] of Object.entries(look.vars)) node.style.setProperty(name, value);
  if (Object.prototype.hasOwnProperty.call(FONTS, row.font)) node.style.setProperty('--dk-font', FONTS[row.font]);
  else node.style.removeProperty('--dk-font');
  node.classList.add(...look.classes);
  node.dataset.dk = key;
  return true;
}
