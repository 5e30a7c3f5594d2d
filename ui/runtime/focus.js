// A control turned off while the work it started runs loses the keyboard to the page's body (the
// engine takes the focus from a disabled control; a dialog opened from it gives the focus back to
// it while it is still off). Once the work is done and the control on again, the keyboard goes
// back to it, unless the streamer has gone elsewhere meanwhile.
//
// Wherever the program gives the keyboard by itself, it shows it there (focusShown: the focus ring
// drawn whatever the last input was, a click as well as a key), and a key held as it moves presses
// nothing more until pressed anew. Where the streamer's own key or pointer moves it (an arrow
// through a list), focusFollows. No page calls an element's focus() itself.
import { focusFollows, focusShown, setAttrs } from './drawing.js';
import { keyboardMoved } from '../../overlay-pages/shared/held-keys.js';

export { focusFollows, focusShown, keyboardMoved };

// The element with the focus, or null when it is the page's body.
export function focusedNow() {
  const active = document.activeElement;
  return active && active !== document.body ? active : null;
}

// Gives the focus back to `from` (as focusedNow gave it before the work) when nothing has it.
export function giveFocusBack(from) {
  if (!from || !from.isConnected || from.disabled || focusedNow()) return;
  focusShown(from);
}

// Marks `button` busy while the work it started runs, or done: busy, it looks off and its press does
// nothing (isBusy), but it keeps the keyboard, which a button turned off would lose to the page's
// body (Tab would then start again from the page's top).
export function markBusy(button, busy) {
  setAttrs(button, { 'aria-disabled': busy ? 'true' : null });
}

export const isBusy = (button) => button.getAttribute('aria-disabled') === 'true';
