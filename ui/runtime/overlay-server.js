// The overlay server's state as its status says it, for the pages and windows that show what it
// serves, and the page's copy of that status kept up to date.
import { getOverlayStatus, overlayCheckLinks } from './commands.gen.js';
import { onOverlayStatus } from './events.gen.js';
import { unawaited } from './shell.js';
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

// Gives `take` the server's status at once (get_overlay_status), then the links check's (which
// chooses the links' host and can take seconds offline) and every pushed one. The status read at
// once is dropped when a later one came first; `failed` hears the check's failure. Returns the
// stop of the listening.
export function followOverlayStatus(take, failed = () => {}) {
  let alive = true;
  let newer = false;
  const stop = onOverlayStatus((s) => {
    if (!alive) return;
    newer = true;
    take(s);
  });
  getOverlayStatus().then(
    (s) => alive && !newer && take(s),
    () => {},
  );
  // The check can take seconds (a network slow to answer names): the page is shown without it.
  unawaited(() => overlayCheckLinks()).then(
    (s) => {
      if (!alive) return;
      newer = true;
      take(s);
    },
    (e) => alive && failed(e),
  );
  return () => {
    alive = false;
    stop();
  };
}
