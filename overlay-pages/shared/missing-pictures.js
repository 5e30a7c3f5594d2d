// Pictures that did not load, remembered for a while: offline, a gift's picture that the
// application has not cached answers "not found" to every request, and a streak draws that gift
// again for each of its gifts, so without this a page asks the overlay server for it dozens of
// times a second. A picture is asked again once its time has passed (the application may have
// cached it meanwhile), or at once when it loads elsewhere on the page.
//
// A page on its own (a browser source of the broadcasting software, the application's window)
// remembers in its own memory, for as long as it is loaded. A page shown in a frame of another
// (the application's previews and thumbnails) is a new document at each visit of the page that
// holds it, and several show the same live side by side: the frames of one window share what
// failed through that window's session storage, which lasts no longer than the window.
export const MISSING_FOR_MS = 60_000;
const MAX_REMEMBERED = 500;
const PREFIX = 'trovalen.missing-picture:';

let now = () => Date.now();

// The document's own memory, oldest failure first: address as written in the page -> when it
// last failed (ms).
function memoryStore() {
  const missing = new Map();
  return {
    get: (url) => missing.get(url),
    set(url, at) {
      if (missing.size >= MAX_REMEMBERED && !missing.has(url)) missing.delete(missing.keys().next().value);
      missing.set(url, at);
    },
    delete: (url) => missing.delete(url),
    clear: () => missing.clear(),
  };
}

// The window's session storage, shared by the frames of one origin. Null for a page on its own,
// and where storage is refused (an opaque origin, storage switched off). A write it refuses (a
// full storage) is kept in the document's own memory instead.
function windowStore(own) {
  let storage;
  try {
    if (typeof window === 'undefined' || window.top === window) return null;
    storage = window.sessionStorage;
    storage.getItem(PREFIX);
  } catch {
    return null;
  }
  const keys = () => {
    const out = [];
    for (let i = 0; i < storage.length; i++) {
      const key = storage.key(i);
      if (key && key.startsWith(PREFIX)) out.push(key);
    }
    return out;
  };
  const read = (key) => {
    const held = storage.getItem(key);
    const at = held === null ? NaN : Number(held);
    return Number.isFinite(at) ? at : undefined;
  };
  const attempt = (fn, fallback) => {
    try {
      return fn();
    } catch {
      return fallback();
    }
  };
  return {
    get: (url) =>
      attempt(
        () => read(PREFIX + url) ?? own.get(url),
        () => own.get(url),
      ),
    set: (url, at) =>
      attempt(
        () => {
          if (storage.getItem(PREFIX + url) === null) {
            const held = keys();
            if (held.length >= MAX_REMEMBERED) {
              // A long live sees many pictures: the oldest failure goes first.
              let oldest = held[0];
              for (const key of held) if (read(key) < read(oldest)) oldest = key;
              storage.removeItem(oldest);
            }
          }
          storage.setItem(PREFIX + url, String(at));
        },
        () => own.set(url, at),
      ),
    delete(url) {
      own.delete(url);
      attempt(
        () => storage.removeItem(PREFIX + url),
        () => {},
      );
    },
    clear() {
      own.clear();
      attempt(
        () => keys().forEach((key) => storage.removeItem(key)),
        () => {},
      );
    },
  };
}

const memory = memoryStore();
const store = windowStore(memory) || memory;

// For the pure tests: a clock of their own, and an empty memory.
export function setClockForTesting(clock) {
  now = clock || (() => Date.now());
  store.clear();
}

// Whether the address failed to load less than a while ago (such an address is not asked again).
export function pictureMissing(url) {
  if (typeof url !== 'string' || url === '') return false;
  const at = store.get(url);
  if (at === undefined) return false;
  if (now() - at < MISSING_FOR_MS) return true;
  store.delete(url);
  return false;
}

export function markPictureMissing(url) {
  if (typeof url !== 'string' || url === '') return;
  store.set(url, now());
}

// Remembers the picture's address when it fails and forgets it when it loads. The address is the
// one the page wrote (`src` as set), so the next look-up finds it whatever the document's base.
export function watchPicture(img) {
  img.addEventListener('error', () => markPictureMissing(img.getAttribute('src')));
  img.addEventListener('load', () => store.delete(img.getAttribute('src')));
  return img;
}
