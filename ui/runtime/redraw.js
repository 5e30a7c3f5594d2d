// Drawing a part of a page again without touching what the streamer is using: the overlay pages'
// shared module, so that a page served to the broadcasting software keeps the same rule.
export {
  handedFrom,
  inPage,
  keyedRows,
  redraw,
  removeQuietly,
  settle,
  showValue,
  typing,
} from '../../overlay-pages/shared/redraw.js';
