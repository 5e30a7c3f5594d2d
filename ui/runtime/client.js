// The command client: the one road from the pages' command wrappers to the shell's command
// bridge. Outside the application no command reaches a back end.
import { inApp, invoke } from './shell.js';

export { inApp };

export const OUTSIDE_APP = "Disponible uniquement dans l'application Trovalen ZEZA.";

// Runs `name` with `args` (an empty record when absent). Outside the application: resolves with
// `fallback()` when one is given, else rejects with the outside-app message.
export const NOT_BUILT = 'Fonction pas encore disponible dans cette version.';

// A command of a feature this version does not have yet: answers as outside the application
// (its fallback, else a rejection that says so) instead of asking the back end, which does not
// know it.
export function notBuilt(fallback) {
  if (typeof fallback === 'function') return Promise.resolve(fallback());
  return Promise.reject(NOT_BUILT);
}

export function call(name, args, fallback) {
  if (inApp) return invoke(name, args === undefined || args === null ? {} : args);
  if (typeof fallback === 'function') return Promise.resolve(fallback());
  return Promise.reject(OUTSIDE_APP);
}
