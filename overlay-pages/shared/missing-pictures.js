// Pictures that did not load, remembered for a while: offline, a gift's picture that the
// application has not cached answers "not found" to every request, and a streak draws that gift
// again for each of its gifts, so without this a page asks the overlay server for it dozens of
// times a second. A picture is asked again once its time has passed (the application may have
// cached it meanwhile), or at once when it loads elsewhere on the page.
export const MISSING_FOR_MS = 60_000;

const missing = new Map(); // address as written in the page -> when it last failed (ms)

let now = () => Date.now();

// For the pure tests: a clock of their own.
export function setClockForTesting(clock) {
  now = clock || (() => Date.now());
  missing.clear();
}

// Whether the address failed to load less than a while ago (such an address is not asked again).
export function pictureMissing(url) {
  if (typeof url !== 'string' || url === '') return false;
  const at = missing.get(url);
  if (at === undefined) return false;
  if (now() - at < MISSING_FOR_MS) return true;
  missing.delete(url);
  return false;
}

export function markPictureMissing(url) {
  if (typeof url !== 'string' || url === '') return;
  // A page that runs for a whole live sees many pictures: the oldest failures go first.
  if (missing.size >= 500 && !missing.has(url)) missing.delete(missing.keys().next().value);
  missing.set(url, now());
}

// Remembers the picture's address when it fails and forgets it when it loads. The address is the
// one the page wrote (`src` as set), so the next look-up finds it whatever the document's base.
export function watchPicture(img) {
  img.addEventListener('error', () => markPictureMissing(img.getAttribute('src')));
  img.addEventListener('load', () => missing.delete(img.getAttribute('src')));
  return img;
}
