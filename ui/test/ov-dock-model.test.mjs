// The dock page's model: what it keeps of the frames of its stream.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { MAX_ROWS, applyDockFrame, dockRows, emptyDock, rowText } from '../../overlay-pages/dock/dock-model.js';

const chat = (id, text) => ({ id, at: id, u: 1, user: { nick: 'Léa', avatar: null, hue: 3 }, t: 'chat', text });
const frame = (reset, rows, extra = {}) => ({ reset, epoch: 1, now: 0, rows, totals: { likes: 1 }, status: 'connected', started: null, ...extra });

test('frames add rows, a row sent again replaces its copy, a reset starts over', () => {
  const cases = [
    { what: 'first frame', frame: frame(true, [chat(2, 'b'), chat(1, 'a')]), texts: ['a', 'b'] },
    { what: 'a changed row keeps its place', frame: frame(false, [chat(1, 'a2')]), texts: ['a2', 'b'] },
    { what: 'an empty frame', frame: frame(false, []), texts: ['a2', 'b'] },
    { what: 'not a frame', frame: '{}', texts: ['a2', 'b'] },
    { what: 'a new epoch', frame: frame(true, [chat(1, 'z')], { epoch: 2 }), texts: ['z'] },
  ];
  const dock = emptyDock();
  for (const c of cases) {
    applyDockFrame(dock, c.frame);
    assert.deepEqual(dockRows(dock).map((r) => r.text), c.texts, c.what);
  }
  assert.equal(dock.epoch, 2);
  assert.equal(dock.status, 'connected');
});

test('at most MAX_ROWS rows are kept, the newest', () => {
  const dock = emptyDock();
  const rows = [];
  for (let id = 1; id <= MAX_ROWS + 50; id++) rows.push(chat(id, `m${id}`));
  applyDockFrame(dock, frame(true, rows));
  const kept = dockRows(dock);
  assert.equal(kept.length, MAX_ROWS);
  assert.equal(kept[0].id, 51);
  assert.equal(kept.at(-1).id, MAX_ROWS + 50);
});

test('each kind reads as one line', () => {
  const cases = [
    [{ t: 'gift', gift: { name: 'Rose' }, count: 5 }, 'Rose x5'],
    [{ t: 'likes', count: 7 }, "7 j'aime"],
    [{ t: 'sub', months: 3 }, 'abonné(e) depuis 3 mois'],
    [{ t: 'joins', count: 2 }, '2 arrivée(s)'],
    [{ t: 'inconnu' }, ''],
  ];
  for (const [row, text] of cases) assert.equal(rowText(row), text);
});
