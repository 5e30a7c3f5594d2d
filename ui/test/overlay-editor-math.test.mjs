// The instance editor's rules, under node: the edit history, zoom steps, the reload watchdog,
// the preview's messages and the geometry of snapping, moving and resizing.
import { test } from 'node:test';
import assert from 'node:assert/strict';

globalThis.window ??= globalThis;
const m = await import('../components/overlay-editor/editor/edit-math.js');

const look = (n) => ({ design: 1, style: { scale: n } });

test('history: changes of one control within 600 ms merge; undo, redo and the limit of 100', () => {
  const h = m.createHistory();
  h.record(look(100), look(110), 'ui:a', 0);
  h.record(look(110), look(120), 'ui:a', 300);
  h.record(look(120), look(130), 'ui:a', 850);
  assert.equal(h.size, 1);
  h.record(look(130), look(140), 'ui:a', 2000);
  assert.equal(h.size, 2);
  assert.deepEqual(h.undo(), look(130));
  assert.deepEqual(h.undo(), look(100));
  assert.equal(h.canUndo(), false);
  assert.deepEqual(h.redo(), look(130));
  // The entry put back never merges; a new change empties the redo list.
  h.record(look(130), look(131), 'ui:a', 2001);
  assert.equal(h.size, 2);
  assert.equal(h.canRedo(), false);
  // Untagged changes (drags) and equal looks.
  h.record(look(131), look(131), null, 3000);
  assert.equal(h.size, 2);
  h.record(look(131), look(132), null, 3001);
  h.record(look(132), look(133), null, 3002);
  assert.equal(h.size, 4);
  // However slowly they come: the keys of one focus of a field, and the step an image's fit
  // completes. Another focus, another tag or a step put back by redo stay apart.
  const slow = m.createHistory();
  slow.record(look(1), look(2), 'prop:a', 0, { session: 7 });
  slow.record(look(2), look(3), 'prop:a', 5000, { session: 7 });
  assert.equal(slow.size, 1);
  slow.record(look(3), look(4), 'prop:a', 10000, { session: 8 });
  slow.record(look(4), look(5), 'prop:b', 10001, { session: 8 });
  assert.equal(slow.size, 3);
  slow.record(look(5), look(6), 'add:x', 20000);
  slow.record(look(6), look(7), 'add:x', 90000, { continues: true });
  slow.record(look(7), look(8), 'add:y', 90001, { continues: true });
  assert.equal(slow.size, 5);
  assert.deepEqual(slow.undo(), look(7));
  assert.deepEqual(slow.undo(), look(5));
  slow.redo();
  slow.record(look(7), look(9), 'add:x', 90002, { continues: true });
  assert.equal(slow.size, 5);
  const big = m.createHistory();
  for (let i = 0; i < 101; i++) big.record(look(i), look(i + 1), `ui:${i}`, i * 1000);
  assert.equal(big.size, 100);
  let last;
  while (big.canUndo()) last = big.undo();
  assert.deepEqual(last, look(1));
});

test('zoom: steps of 1.25 that stop at 100 %, bounds, the wheel and zooming about a point', () => {
  assert.equal(m.zoomStep(0.9, 1), 1);
  assert.equal(m.zoomStep(1, 1), 1.25);
  assert.equal(m.zoomStep(1.1, -1), 1);
  assert.equal(m.zoomStep(0.5, -1), 0.4);
  assert.equal(m.zoomStep(4, 1), 4);
  assert.equal(m.zoomStep(0.05, -1), 0.05);
  assert.equal(m.wheelZoom(1, -100, 0.5), Math.round(Math.exp(0.15) * 1000) / 1000);
  assert.equal(m.wheelZoom(1, 5000, 0.5), Math.round(Math.exp(-0.45) * 1000) / 1000);
  assert.equal(m.wheelZoom(0.55, 100, 0.5), 'fit');
  assert.equal(m.zoomAbout(100, 0, 1, 2), -100);
  assert.equal(m.axisOffset(500, 300, 400), 50);
  assert.equal(m.axisOffset(500, 1000, 400), 40);
  assert.equal(m.axisOffset(-2000, 1000, 400), -640);
});

function fakeTimer() {
  const t = { now: 0, jobs: [], next: 1 };
  t.set = (fn, ms) => {
    t.jobs.push({ id: t.next, at: t.now + ms, fn });
    return t.next++;
  };
  t.clear = (id) => (t.jobs = t.jobs.filter((j) => j.id !== id));
  t.advance = (ms) => {
    const end = t.now + ms;
    for (;;) {
      t.jobs.sort((a, b) => a.at - b.at);
      const job = t.jobs[0];
      if (!job || job.at > end) break;
      t.jobs.shift();
      t.now = job.at;
      job.fn();
    }
    t.now = end;
  };
  return t;
}

test('watchdog: a design shown in time settles; one never shown reloads after 4, 8, 16 then every 30 s', () => {
  const timer = fakeTimer();
  const reloads = [];
  const w = m.createWatchdog({ timer, reload: () => reloads.push(timer.now) });
  // Nothing heard from the frame yet: no timer.
  w.expect(60);
  timer.advance(10000);
  assert.deepEqual(reloads, []);
  w.ready();
  w.expect(60);
  w.shown(60);
  timer.advance(10000);
  assert.deepEqual(reloads, []);
  assert.equal(w.waiting, null);
  // Expecting what was last shown settles at once.
  w.expect(60);
  assert.equal(w.waiting, null);
  w.expect(61);
  w.shown(0);
  timer.advance(4000 + 8000 + 16000 + 30000 + 30000);
  assert.deepEqual(
    reloads,
    [4000, 12000, 28000, 58000, 88000].map((t) => t + 20000),
  );
  w.shown(61);
  timer.advance(60000);
  assert.equal(reloads.length, 5);
  assert.equal(w.grace, 4000);
});

test('preview messages: the schema, the design range and the limits of the boxes', () => {
  const ns = { ns: 'trovalen-edit', v: 1 };
  assert.deepEqual(m.previewMessage({ ...ns, type: 'shown', design: 60 }, 'alerts'), { type: 'shown', design: 60 });
  assert.deepEqual(m.previewMessage({ ...ns, type: 'shown', design: 79 }, 'alerts'), { type: 'shown', design: 0 });
  assert.deepEqual(m.previewMessage({ ...ns, type: 'ready' }, 'alerts'), { type: 'ready' });
  assert.equal(m.previewMessage({ ...ns, type: 'ready' }, 'valorant'), null);
  assert.equal(m.previewMessage({ ns: 'trovalen-edit', v: 2, type: 'ready' }, 'alerts'), null);
  const box = { el: 'nick', x: 1, y: 2, w: 30, h: 10, z: 3, zoom: 1, k: 1 };
  const got = m.previewMessage(
    {
      ...ns,
      type: 'boxes',
      w: 500,
      h: 460,
      boxes: [box, { ...box, el: 'lane' }, { ...box, w: 0 }, { ...box, k: 30 }, { ...box, x: 30000 }],
    },
    'alerts',
  );
  assert.deepEqual(got, { type: 'boxes', w: 500, h: 460, boxes: [box] });
  assert.equal(m.previewMessage({ ...ns, type: 'boxes', w: 0, h: 460, boxes: [] }, 'alerts'), null);
  assert.equal(m.previewMessage({ ...ns, type: 'boxes', w: 5, h: 5, boxes: Array(401).fill(box) }, 'alerts'), null);
});

test('geometry: the box under a point, snapping, moves through the zooms, resizes about a corner', () => {
  const boxes = [
    { el: 'card', x: 0, y: 0, w: 500, h: 400, z: 0 },
    { el: 'nick', x: 100, y: 100, w: 50, h: 20, z: 2 },
    { el: 'text', x: 100, y: 100, w: 50, h: 20, z: 3 },
  ];
  assert.equal(m.boxAt(boxes, 120, 110).el, 'text');
  assert.equal(m.boxAt(boxes, 300, 300).el, 'card');
  assert.equal(m.boxAt(boxes, 900, 300), null);
  assert.equal(
    m.nearestBox(
      [
        { el: 'row', x: 0, y: 0, w: 10, h: 10, z: 1 },
        { el: 'row', x: 0, y: 50, w: 10, h: 10, z: 2 },
      ],
      'row',
      { x: 0, y: 48, w: 10, h: 10, z: 9 },
    ).z,
    2,
  );
  // A drag of 10 screen pixels at a scale of 0.5 moves by 20 page pixels (no magnet with Alt).
  const fit = { x: 0, y: 0, scale: 0.5 };
  const a = m.toPage(10, 0, { x: 0, y: 0 }, fit);
  assert.equal(a.x, 20);
  assert.equal(m.movedOffset(0, m.snapAxis(100, 50, 20, [0, 250, 500], 0).shift, 1), 20);
  assert.equal(m.movedOffset(790, 50, 1), 800);
  // Within 6 screen pixels (12 page pixels here) of the page's centre line, the centre snaps.
  assert.deepEqual(m.snapAxis(100, 50, 120, [0, 250, 500], 12), { shift: 125, guide: 250 });
  assert.deepEqual(m.snapAxis(100, 50, 60, [0, 250, 500], 12), { shift: 60, guide: null });
  assert.deepEqual(m.linesOf({ x: 10, y: 20, w: 100, h: 40 }, 'y'), [20, 40, 60]);
  const box = { x: 100, y: 100, w: 100, h: 50 };
  assert.equal(m.resizeFactor(box, 'se', { x: 300, y: 200 }), 2);
  assert.equal(m.resizeFactor(box, 'nw', { x: 200, y: 150 }), 0.05);
  assert.equal(m.resizeFactor({ x: 1, y: 1, w: 0, h: 0 }, 'se', { x: 5, y: 5 }), 1);
  assert.deepEqual(
    m.resizedValues({ startSize: 100, startX: 0, startY: 0, box, corner: 'se', k: 1, factor: 2, move: true }),
    { size: 200, x: 0, y: 0 },
  );
  assert.deepEqual(
    m.resizedValues({ startSize: 100, startX: 0, startY: 0, box, corner: 'nw', k: 1, factor: 2, move: true }),
    { size: 200, x: -50, y: -25 },
  );
  assert.deepEqual(m.resizedValues({ startSize: 100, box, corner: 'se', k: 1, factor: 9, move: false }), { size: 500 });
  assert.equal(m.movable('fill'), false);
  assert.equal(m.resizable('bar'), false);
  assert.equal(m.valuesText('nick', { x: -4, size: 120 }), 'X \u22124 px · Y 0 px · Taille 120 %');
  assert.equal(m.valuesText('fill', {}), "Réglable dans l'onglet Éléments");
});
