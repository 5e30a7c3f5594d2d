// The streamer's TikTok handle as the fields take it: trimmed, leading "@" removed, and held to
// the platform's rule before anything is sent.

// 2 to 24 characters: ASCII letters, digits, "_" and "."; never a "." at the end.
const HANDLE = /^[A-Za-z0-9_.]{2,24}$/;

export const HANDLE_RULE_TEXT =
  'un @TikTok compte 2 à 24 caractères : lettres sans accent, chiffres, « _ » et « . », sans point à la fin';

// {handle, error}: the handle without "@" (null for an empty field), or the French refusal.
export function checkHandle(text) {
  const handle = String(text ?? '')
    .trim()
    .replace(/^@+/, '');
  if (!handle) return { handle: null, error: null };
  if (!HANDLE.test(handle) || handle.endsWith('.')) {
    return { handle: null, error: `« ${handle} » n'est pas un @TikTok valable : ${HANDLE_RULE_TEXT}.` };
  }
  return { handle, error: null };
}
