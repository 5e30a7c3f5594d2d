// Shrinks the texts marked `data-fit` under a node until they fit their boxes: "line" fits the
// width, "box" the width and the height. Each pass reads every text, then writes every factor,
// so a page costs two layouts per pass however many texts it holds.
import { FIT_MIN, fitScale, refitScale } from './fit-model.js';

const PASSES = 3;

const extent = (node) => ({ w: node.scrollWidth, h: node.scrollHeight });
const room = (node) => ({ w: node.clientWidth, h: node.dataset.fit === 'box' ? node.clientHeight : 0 });

export function fitTexts(root) {
  const nodes = [...root.querySelectorAll('[data-fit]')];
  if (!nodes.length) return;
  // Back to the design's own size before measuring.
  for (const node of nodes) node.style.removeProperty('font-size');
  const base = nodes.map((node) => parseFloat(getComputedStyle(node).fontSize) || 0);
  let factors = nodes.map((node) => fitScale(extent(node), room(node)));
  for (let pass = 0; pass < PASSES; pass++) {
    let again = false;
    nodes.forEach((node, i) => {
      if (factors[i] < 1 && base[i] > 0)
        node.style.setProperty('font-size', `${Math.round(base[i] * factors[i] * 100) / 100}px`);
    });
    if (pass === PASSES - 1) break;
    factors = factors.map((k, i) => {
      if (k <= FIT_MIN || k >= 1) return k;
      const next = refitScale(k, extent(nodes[i]), room(nodes[i]));
      if (next !== k) again = true;
      return next;
    });
    if (!again) break;
  }
}
