// The editable preview's page side: which of the dialog's messages it takes, and which measured
// boxes it sends back (the editor's own bounds).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { boxAccepted, editCommand } from '../../overlay-pages/shared/edit-mode.js';

test('the page takes watch, measure and elements messages of its namespace and version only', () => {
  const cases = [
    [
      { ns: 'trovalen-edit', v: 1, type: 'watch', on: true },
      { type: 'watch', on: true },
    ],
    [
      { ns: 'trovalen-edit', v: 1, type: 'watch', on: false },
      { type: 'watch', on: false },
    ],
    [{ ns: 'trovalen-edit', v: 1, type: 'watch', on: 1 }, null],
    [{ ns: 'trovalen-edit', v: 1, type: 'measure' }, { type: 'measure' }],
    [
      { ns: 'trovalen-edit', v: 1, type: 'elements', elements: { nick: { x: 4 } } },
      { type: 'elements', elements: { nick: { x: 4 } } },
    ],
    [
      { ns: 'trovalen-edit', v: 1, type: 'elements' },
      { type: 'elements', elements: {} },
    ],
    [{ ns: 'trovalen-edit', v: 1, type: 'elements', elements: [] }, null],
    [{ ns: 'trovalen-edit', v: 1, type: 'elements', elements: 'x' }, null],
    [{ ns: 'trovalen-edit', v: 2, type: 'measure' }, null],
    [{ ns: 'trovalen-alert-designs', v: 1, type: 'measure' }, null],
    [{ ns: 'trovalen-edit', v: 1, type: 'boxes' }, null],
    [null, null],
    ['measure', null],
  ];
  for (const [data, want] of cases) assert.deepEqual(editCommand(data), want, JSON.stringify(data));
});

test('a measured box goes to the editor only for the kind’s elements and within its bounds', () => {
  const box = { el: 'nick', x: 10, y: -5, w: 120, h: 30, z: 3, zoom: 1, k: 1.5 };
  assert.equal(boxAccepted(box, 'alerts'), true);
  const refused = [
    [{ ...box, el: 'wheel' }, 'alerts'],
    [box, 'nope'],
    [{ ...box, el: 'toString' }, 'alerts'],
    [{ ...box, x: 20001 }, 'alerts'],
    [{ ...box, y: -20001 }, 'alerts'],
    [{ ...box, w: 0 }, 'alerts'],
    [{ ...box, h: 20001 }, 'alerts'],
    [{ ...box, z: 401 }, 'alerts'],
    [{ ...box, zoom: 0.04 }, 'alerts'],
    [{ ...box, k: 21 }, 'alerts'],
    [{ ...box, x: NaN }, 'alerts'],
  ];
  for (const [b, kind] of refused) assert.equal(boxAccepted(b, kind), false, `${JSON.stringify(b)} ${kind}`);
});
