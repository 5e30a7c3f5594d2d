// The overlay pages' memory of pictures that did not load: remembered for a while, then asked again;
// shared by the frames of one window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  MISSING_FOR_MS,
  markPictureMissing,
  pictureMissing,
  setClockForTesting,
} from '../../overlay-pages/shared/missing-pictures.js';

test('a failed picture is not asked again until its while has passed', () => {
  let now = 1_000_000;
  setClockForTesting(() => now);
  try {
    assert.equal(pictureMissing('/o/gift/5655'), false);
    markPictureMissing('/o/gift/5655');
    const cases = [
      [0, true],
      [MISSING_FOR_MS - 1, true],
      [MISSING_FOR_MS, false],
    ];
    for (const [after, expected] of cases) {
      now = 1_000_000 + after;
      assert.equal(pictureMissing('/o/gift/5655'), expected, `${after} ms after`);
    }
    // Once expired it is forgotten: a second failure starts a new while.
    markPictureMissing('/o/gift/5655');
    assert.equal(pictureMissing('/o/gift/5655'), true);
    assert.equal(pictureMissing('/o/gift/5656'), false);
    for (const odd of [undefined, null, '', 42]) assert.equal(pictureMissing(odd), false);
  } finally {
    setClockForTesting(null);
  }
});

test('a long live keeps at most 500 failed addresses, dropping the oldest', () => {
  let now = 0;
  setClockForTesting(() => now);
  try {
    for (let id = 1; id <= 501; id++) markPictureMissing(`/o/gift/${id}`);
    assert.equal(pictureMissing('/o/gift/1'), false);
    assert.equal(pictureMissing('/o/gift/2'), true);
    assert.equal(pictureMissing('/o/gift/501'), true);
  } finally {
    setClockForTesting(null);
  }
});

// A session storage of one window, as the frames of one origin share it.
function sessionStorageOfAWindow({ refuseWrites = false } = {}) {
  const items = new Map();
  return {
    get length() {
      return items.size;
    },
    key: (i) => [...items.keys()][i] ?? null,
    getItem: (k) => (items.has(k) ? items.get(k) : null),
    setItem(k, v) {
      if (refuseWrites) throw new Error('QuotaExceededError');
      items.set(k, String(v));
    },
    removeItem: (k) => items.delete(k),
    items,
  };
}

// The module as one document loads it: `framed` documents live in a frame of another page.
let loads = 0;
async function documentWith(storage, framed) {
  const win = { sessionStorage: storage };
  win.top = framed ? {} : win;
  globalThis.window = win;
  try {
    return await import(`../../overlay-pages/shared/missing-pictures.js?document=${++loads}`);
  } finally {
    delete globalThis.window;
  }
}

function picture(src) {
  const on = {};
  const img = { getAttribute: () => src, addEventListener: (type, fn) => (on[type] = fn) };
  return { img, fail: () => on.error(), load: () => on.load() };
}

test('the frames of one window share the pictures that failed; a page on its own keeps its own', async () => {
  const storage = sessionStorageOfAWindow();
  const first = await documentWith(storage, true);
  const second = await documentWith(storage, true);
  const alone = await documentWith(storage, false);
  let now = 5_000_000;
  for (const d of [first, second, alone]) d.setClockForTesting(() => now);
  try {
    const rose = picture('/o/gift/5655');
    first.watchPicture(rose.img);
    rose.fail();
    const cases = [
      ['a frame made later, at the next visit', second, true],
      ['the frame that saw it fail', first, true],
      ['the window itself', alone, false],
    ];
    for (const [who, d, expected] of cases) assert.equal(d.pictureMissing('/o/gift/5655'), expected, who);
    // It loads in one frame: every frame asks it again.
    const again = picture('/o/gift/5655');
    second.watchPicture(again.img);
    again.load();
    assert.equal(first.pictureMissing('/o/gift/5655'), false);
    // The while is the same as in one document.
    first.markPictureMissing('/o/gift/7934');
    now += first.MISSING_FOR_MS;
    assert.equal(second.pictureMissing('/o/gift/7934'), false);
    assert.equal(storage.getItem('trovalen.missing-picture:/o/gift/7934'), null, 'an expired failure is forgotten');
    // A long live keeps at most 500 failed addresses in the window too, dropping the oldest.
    for (let id = 1; id <= 501; id++) {
      now += 1;
      first.markPictureMissing(`/o/gift/${id}`);
    }
    assert.equal(second.pictureMissing('/o/gift/1'), false);
    assert.equal(second.pictureMissing('/o/gift/2'), true);
    assert.equal(second.pictureMissing('/o/gift/501'), true);
    assert.equal([...storage.items.keys()].filter((k) => k.startsWith('trovalen.missing-picture:')).length, 500);
  } finally {
    for (const d of [first, second, alone]) d.setClockForTesting(null);
  }
});

test('a frame whose window storage refuses to write remembers in its own memory, without a fault', async () => {
  const storage = sessionStorageOfAWindow({ refuseWrites: true });
  const d = await documentWith(storage, true);
  d.markPictureMissing('/o/gift/5655');
  assert.equal(d.pictureMissing('/o/gift/5655'), true);
  assert.equal(storage.length, 0);
  d.setClockForTesting(null);
  assert.equal(d.pictureMissing('/o/gift/5655'), false);
});
