// A control turned off while the work it started runs loses the keyboard to the page's body (the
// engine takes the focus from a disabled control; a dialog opened from it gives the focus back to
// it while it is still off). Once the work is done and the control on again, the keyboard goes
// back to it, unless the streamer has gone elsewhere meanwhile.
//
// Wherever the program gives the keyboard by itself, it shows it there (focusShown: the focus ring
// drawn whatever the last input was, a click as well as a key).
import { focusShown } from './drawing.js';

export { focusShown };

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
