// The text shown for a failure: the back end's French sentence as it came, an error's message,
// else the value's JSON form, else its plain string form.
export function errorText(e) {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  try {
    const json = JSON.stringify(e);
    if (json !== undefined) return json;
  } catch {
    // a cyclic value
  }
  return String(e);
}
