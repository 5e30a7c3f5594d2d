// The glyph that stands for a trigger's kind where no picture is shown: a gift whose picture the
// catalogue does not hold (as without internet), a like, a follow. One set, so that the boards and
// the creation pages draw the same thing for the same missing picture.
export const TRIGGER_GLYPHS = Object.freeze({
  gift: '🎁',
  gift_any: '🎁',
  coins: '🪙',
  like: '❤',
  follow: '➕',
  share: '↗',
  subscribe: '★',
  command: '!',
});

// The glyph of a kind; a lightning for one this set does not name.
export function triggerGlyph(kind) {
  return Object.prototype.hasOwnProperty.call(TRIGGER_GLYPHS, kind) ? TRIGGER_GLYPHS[kind] : '⚡';
}
