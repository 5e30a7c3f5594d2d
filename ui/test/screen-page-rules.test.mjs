// The screen page's own rules: which sources it loads, how long a play stays, where a media goes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { acceptedSource, drawsOf, placeOf, playLength } from '../../overlay-pages/screen/screen.js';

test('only the three forms of source the application sends are loaded', () => {
  const cases = [
    ['image', '/o/screen/0a1b2c3d/f-0123456789abcdef.png', true],
    ['video', '/o/screen/0a1b2c3d/f-0123456789abcdef.webm', true],
    ['audio', '/o/screen/0a1b2c3d/f-0123456789abcdef.wav', true],
    ['image', '/o/screen/0A1B2C3D/f-0123456789abcdef.png', false],
    ['image', '/o/screen/0a1b2c3d/f-0123456789abcdef.svg', false],
    ['image', '/o/screen/0a1b2c3d/../../k/f-0123456789abcdef.png', false],
    ['image', 'https://example.com/f-0123456789abcdef.png', false],
    ['image', 'javascript:alert(1)', false],
    ['tiktok', '/o/fx/v/7934.mp4', true],
    ['tiktok', '/o/screen/0a1b2c3d/f-0123456789abcdef.mp4', false],
    ['sticker', '/o/gift/5655', true],
    ['sticker', '/o/gift/5655?x=1', false],
    ['image', null, false],
  ];
  for (const [kind, src, accepted] of cases) assert.equal(acceptedSource(kind, src), accepted, `${kind} ${src}`);
});

test('lengths are bounded by kind whatever the play says', () => {
  const cases = [
    [{ kind: 'image', duration_ms: 10 }, 500],
    [{ kind: 'video', duration_ms: 9e9 }, 300000],
    [{ kind: 'audio', duration_ms: 4000 }, 4000],
    [{ kind: 'tiktok', duration_ms: 10 }, 1000],
    [{ kind: 'tiktok', duration_ms: 90000 }, 60000],
    [{ kind: 'sticker', duration_ms: 500000 }, 120000],
  ];
  for (const [play, ms] of cases) assert.equal(playLength(play), ms, JSON.stringify(play));
});

test('places follow the display, and a random place is the same on every page', () => {
  assert.deepEqual(placeOf({ place: 'centre', size: 40 }, 1, 16 / 9), { width: 40, left: 50, top: 50, mirror: false });
  assert.deepEqual(placeOf({ place: 'gauche', size: 40 }, 1, 16 / 9), { width: 40, left: 22, top: 50, mirror: false });
  assert.deepEqual(placeOf({ place: 'libre', size: 0, x: 150, y: 10 }, 1, 1), {
    width: 50,
    left: 100,
    top: 10,
    mirror: false,
  });
  assert.ok(Math.abs(placeOf({ place: 'haut', size: 100 }, 1, 1).top - 30) < 1e-9);
  const a = placeOf({ place: 'hasard', size: 30 }, 42, 16 / 9);
  assert.deepEqual(placeOf({ place: 'hasard', size: 30 }, 42, 16 / 9), a);
  for (let seq = 1; seq < 200; seq += 1) {
    const p = placeOf({ place: 'hasard', size: 100 }, seq, 16 / 9);
    assert.ok(p.width >= 5 && p.width <= 100);
    assert.ok(p.left - p.width / 2 >= -1e-9 && p.left + p.width / 2 <= 100 + 1e-9, `seq ${seq} stays on the page`);
  }
  const r = drawsOf(7);
  const values = [r(), r(), r()];
  assert.ok(values.every((v) => v >= 0 && v < 1));
});
