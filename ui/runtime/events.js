// The event listener helper: `onEvent(name, handler)` returns at once a stop function; the
// handler receives each payload alone. Outside the application nothing is registered.
import { inApp, listen } from './shell.js';

export function onEvent(name, handler) {
  if (!inApp) return () => {};
  let stopped = false;
  let unlisten = null;
  listen(name, (e) => {
    if (!stopped) handler(e.payload);
  }).then(
    (stop) => {
      if (stopped) stop().catch(() => {});
      else unlisten = stop;
    },
    (e) => console.warn(`listen ${name}:`, e),
  );
  return () => {
    if (stopped) return;
    stopped = true;
    if (unlisten) unlisten().catch(() => {});
  };
}
