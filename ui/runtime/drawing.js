// Drawing the interface's parts in place: the overlay pages' shared module, so that a page served
// to the broadcasting software keeps the same rule.
export {
  changed,
  focusFollows,
  focusShown,
  keyedRows,
  markUnusable,
  place,
  removeQuietly,
  rowOf,
  setAttrs,
  setText,
  settle,
  showChecked,
  showValue,
  typing,
} from '../../overlay-pages/shared/drawing.js';
