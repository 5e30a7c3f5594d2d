// The share limits as the interface applies them, over the cases that the back end's table test
// runs too (share-limit-cases.json): both sides read one table and must answer each case alike.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import {
  authorCheck,
  libraryPictureCheck,
  overShareLimits,
  reportReasonSent,
  shareCheck,
} from '../pages/creations/gallery-rules.js';

const { cases } = JSON.parse(readFileSync(new URL('./share-limit-cases.json', import.meta.url), 'utf8'));

const checks = {
  share_fields: (c) => assert.equal(shareCheck(c.title, c.games), c.refused ?? ''),
  author: (c) => assert.equal(authorCheck(c.author), c.refused ?? ''),
  report_reason: (c) => assert.equal(reportReasonSent(c.reason), c.sent),
  share_picture: (c) => assert.equal(overShareLimits(c.bytes, c.width, c.height), c.over),
  library_picture: (c) => assert.equal(libraryPictureCheck(c.bytes, c.width, c.height), c.refused ?? ''),
};

test('the share limits answer every case of the table shared with the back end', () => {
  const seen = new Set();
  for (const c of cases) {
    const check = checks[c.check];
    assert.ok(check, `unknown check ${c.check}`);
    seen.add(c.check);
    try {
      check(c);
    } catch (e) {
      e.message = `${c.check}, ${c.what}: ${e.message}`;
      throw e;
    }
  }
  assert.deepEqual([...seen].sort(), Object.keys(checks).sort(), 'every check has its cases');
});
