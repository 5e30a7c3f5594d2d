// The overlay server's state as its status says it, for the pages and windows that show what it
// serves, and the page's copy of that status kept up to date.
import { getOverlayStatus, overlayCheckLinks } from './commands.gen.js';
import { onOverlayStatus } from './events.gen.js';
export {
  serverState,
  COMES_BACK,
  heldText,
  heldShort,
  unavailableText,
  stopCause,
  stopAdvice,
  stoppedText,
  serverText,
  linkBase,
  linkPending,
  LINK_PENDING,
} from './overlay-state.js';

// The last status the window had of the server (null before the first): a page opened later is
// drawn from it at once, as the program knows it, while its own read comes.
let known = null;
const know = (s) => {
  if (s && typeof s === 'object') known = s;
  return s;
};

// Reads the server's status once and follows it for the whole window, so that every page is drawn
// from it at once (the frame calls it at the start).
export function knowOverlayStatus() {
  onOverlayStatus(know);
  getOverlayStatus().then(
    (s) => {
      if (!known) know(s);
    },
    () => {},
  );
}

// Gives `take` the server's status the window knows, at once when it knows one, then the server's
// own (get_overlay_status), then the links check's (which chooses the links' host and can take
// seconds offline) and every pushed one. The status read is dropped when a later one came first;
// `failed` hears the check's failure. Returns the stop of the listening.
export function followOverlayStatus(take, failed = () => {}) {
  let alive = true;
  let newer = false;
  const stop = onOverlayStatus((s) => {
    if (!alive) return;
    newer = true;
    take(know(s));
  });
  if (known) take(known);
  getOverlayStatus().then(
    (s) => alive && !newer && take(know(s)),
    () => {},
  );
  // The check can take seconds (a network slow to answer names).
  overlayCheckLinks().then(
    (s) => {
      if (!alive) return;
      newer = true;
      take(know(s));
    },
    (e) => alive && failed(e),
  );
  return () => {
    alive = false;
    stop();
  };
}
