// The overlay pages' memory of pictures that did not load: remembered for a while, then asked again.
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
