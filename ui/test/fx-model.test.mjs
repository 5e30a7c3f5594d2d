// The gift animation page's rules: plays already shown, the bounded waiting line, the safety
// time of an animation, the box it is fitted in and its caption's parts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  diagQuery,
  firstSeen,
  fpsOf,
  rendererKind,
  silentSoundUrl,
  fxCaptionParts,
  fxFitBox,
  pushCapped,
  safetyMs,
  SEEN_LIMIT,
} from '../../overlay-pages/fx/gift-fx-model.js';

test('a seq is new once; 0 and absent always are; the oldest is forgotten beyond 1,000', () => {
  const seen = [];
  assert.equal(firstSeen(seen, 1), true);
  assert.equal(firstSeen(seen, 1), false);
  assert.equal(firstSeen(seen, 0), true);
  assert.equal(firstSeen(seen, 0), true);
  assert.equal(firstSeen(seen, undefined), true);
  for (let s = 2; s <= SEEN_LIMIT + 1; s += 1) firstSeen(seen, s);
  assert.equal(seen.length, SEEN_LIMIT);
  assert.equal(firstSeen(seen, 1), true, 'forgotten');
});

test('the waiting line keeps the newest within its cap', () => {
  const cases = [
    [3, [3, 4, 5]],
    [0, [5]],
    [2.9, [4, 5]],
    [NaN, [1, 2, 3, 4, 5]],
    [10_000, [1, 2, 3, 4, 5]],
  ];
  for (const [max, kept] of cases) {
    const line = [];
    for (let i = 1; i <= 5; i += 1) pushCapped(line, i, max);
    assert.deepEqual(line, kept, String(max));
  }
});

test('the safety time follows the frames, bounded between 4 and 30 seconds', () => {
  const withFrames = (frames) => ({ video: '/o/fx/v/1.mp4', config: { frames } });
  const cases = [
    [{}, 6000],
    [{ video: '/o/fx/v/1.mp4' }, 6000],
    [withFrames(0), 15000],
    [withFrames(24), 4000],
    [withFrames(48), 5000],
    [withFrames(240), 13000],
    [withFrames(1500), 30000],
  ];
  for (const [play, ms] of cases) assert.equal(safetyMs(play), ms, JSON.stringify(play));
});

test('the box keeps the ratio inside the page and never doubles the animation', () => {
  assert.deepEqual(fxFitBox(540, 960, 800, 450), { width: 253, height: 450 });
  assert.deepEqual(fxFitBox(100, 100, 1920, 1080), { width: 200, height: 200 });
  assert.deepEqual(fxFitBox(0, 960, 800, 450), { width: 0, height: 0 });
});

test('the caption names the viewer and the gift, as given, each cut to 40 characters', () => {
  const nasty = '<img src=x onerror=alert(1)>';
  assert.deepEqual(fxCaptionParts({ user: `  ${nasty} `, gift_name: 'Lion', count: 3 }), {
    user: nasty,
    gift: 'Lion ×3',
  });
  assert.deepEqual(fxCaptionParts({ user: null, gift_name: 'Rose', count: 1 }), { user: '', gift: 'Rose' });
  assert.equal(fxCaptionParts({ user: ' ', gift_name: '' }), null);
  assert.equal(fxCaptionParts({ user: 'é'.repeat(50), gift_name: 'x' }).user, 'é'.repeat(40));
});

test('render reports: the measured rate, the software renderers, the query in its order', () => {
  const rates = [
    [240, 0, 4000, 59.8],
    [2, 100, 150, 20],
    [1, 0, 1000, 0],
    [10, 500, 500, 0],
    [10, 600, 500, 0],
  ];
  for (const [frames, first, last, fps] of rates)
    assert.equal(fpsOf(frames, first, last), fps, `${frames} ${first} ${last}`);
  const kinds = [
    ['webgl', 'ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero)), SwiftShader driver)', 'webgl-sw'],
    ['webgl', 'llvmpipe (LLVM 15.0.6, 256 bits)', 'webgl-sw'],
    ['webgl', 'Microsoft Basic Render Driver', 'webgl-sw'],
    ['webgl', 'ANGLE (NVIDIA GeForce RTX 3060)', 'webgl'],
    ['webgl', '', 'webgl'],
    ['2d', 'software', '2d'],
  ];
  for (const [kind, gpu, shown] of kinds) assert.equal(rendererKind(kind, gpu), shown, gpu);
  assert.equal(
    diagQuery({
      kind: 'webgl-sw',
      fps: 59.8,
      dropped: 3,
      frames: 240,
      gpu: 'x'.repeat(90),
      ua: 'OBS & <b>' + 'u'.repeat(200),
    }),
    `r=webgl-sw&fps=59.8&dropped=3&frames=240&gpu=${'x'.repeat(80)}&ua=OBS%20%26%20%3Cb%3E${'u'.repeat(151)}`,
  );
});

test("the silent sound plays only a valid library choice, and only without the video's own sound", () => {
  const play = (hasAudio) => ({ video: '/o/fx/v/7.mp4', config: { has_audio: hasAudio } });
  const cases = [
    ['s-0123456789abcdef.mp3', play(false), '/o/fx/son/s-0123456789abcdef.mp3'],
    ['s-0123456789abcdef.wav', { gift_id: 5 }, '/o/fx/son/s-0123456789abcdef.wav'],
    ['s-0123456789abcdef.ogg', play(true), null],
    ['s-0123456789ABCDEF.mp3', play(false), null],
    ['../s-0123456789abcdef.mp3', play(false), null],
    ['s-0123456789abcdef.mp3?x', play(false), null],
    [null, play(false), null],
  ];
  for (const [name, p, url] of cases) assert.equal(silentSoundUrl({ silent_sound: name }, p), url, String(name));
});
