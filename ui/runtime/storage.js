// Local storage under "trovalen." keys; a failure to read or write counts as nothing stored.
export function readLocal(key) {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeLocal(key, value) {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // nothing stored
  }
}
