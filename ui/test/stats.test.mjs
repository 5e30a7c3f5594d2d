// The statistics display kit's pure rules: French formats, the axis scale, the smooth curve, the
// chart label choices and the viewer avatar's rules.
import { test } from 'node:test';
import assert from 'node:assert/strict';

process.env.TZ = 'Europe/Paris';
globalThis.window ??= globalThis;
const f = await import('../components/stats/format.js');
const { niceAxis, smoothPath, dayLabelIndexes, minuteLabelStep, minuteLabelled, tooltipLeft } = await import(
  '../components/stats/geometry.js'
);
const { avatarHue, avatarLetter, isPlatformImage } = await import('../components/stats/avatar-rules.js');

const S = '\u202f'; // French digit grouping and the space before a unit

test('number formats: integer, figure, compact, per hour, change and share', () => {
  const cases = [
    [f.formatInt, 1234.5, `1${S}235`],
    [f.formatInt, 'x', '0'],
    [f.formatInt, NaN, '0'],
    [f.formatInt, -0.2, '0'],
    [f.formatInt, -1234567, `-1${S}234${S}567`],
    [f.formatFigure, 12, '12'],
    [f.formatFigure, null, '—'],
    [f.formatFigure, Infinity, '—'],
    [f.formatCompact, 1500, `1,5${S}k`],
    [f.formatCompact, 999999, `1${S}M`],
    [f.formatCompact, 999, '999'],
    [f.formatCompact, 2.25, '2,3'],
    [f.formatCompact, 12000, `12${S}k`],
    [f.formatCompact, -2500, `-2,5${S}k`],
    [f.formatCompact, 2500000, `2,5${S}M`],
    [f.formatCompact, undefined, '0'],
    [f.formatCompact, -0.01, '0'],
    [f.formatPerHour, 9.94, '9,9'],
    [f.formatPerHour, 9.96, '10'],
    [f.formatPerHour, 1234.4, `1${S}234`],
    [f.formatPerHour, -0.01, '0'],
    [f.formatPerHour, 'a', '0'],
    [f.formatChange, 12.4, '+12%'],
    [f.formatChange, -0.4, '0%'],
    [f.formatChange, -3.6, '-4%'],
    [f.formatChange, 1500, `+1${S}500%`],
    [f.formatChange, null, ''],
    [f.formatShare, 42.44, `42${S}%`],
    [f.formatShare, 3.46, `3,5${S}%`],
    [f.formatShare, 0, `0${S}%`],
    [f.formatShare, -1, '—'],
    [f.formatShare, NaN, '—'],
  ];
  for (const [fn, value, expected] of cases) assert.equal(fn(value), expected, `${fn.name}(${value})`);
  assert.deepEqual([12.4, -0.6, -0.4, NaN].map(f.changeDirection), ['up', 'down', 'flat', 'flat']);
});

test('durations in minutes and hours', () => {
  const cases = [
    [59999, '0m'],
    [60000, '1m'],
    [3600000, '1h'],
    [5400000, '1h 30m'],
    [0, '0m'],
    [-5, '0m'],
    ['3600000', '0m'],
    [Infinity, '0m'],
    [3600000 * 1500, `1${S}500h`],
  ];
  for (const [ms, expected] of cases) assert.equal(f.formatDuration(ms), expected, String(ms));
});

test('dates: day texts, day keys, times and French weekday names', () => {
  assert.equal(f.formatDay('2026-11-03'), '03/11/2026');
  assert.equal(f.formatDay('hier'), 'hier');
  assert.equal(f.formatShortDay('2026-11-03'), '03/11');
  assert.equal(f.formatShortDay('2026-11-3'), '2026-11-3');
  // 23:30 UTC on 2 November is already the 3rd in Paris.
  const late = Date.UTC(2026, 10, 2, 23, 30);
  assert.equal(f.dayKey(late), '2026-11-03');
  assert.equal(f.formatTime(late), '00:30');
  assert.equal(f.formatShortDate(late), 'mar. 3 nov.');
  assert.equal(f.formatLongDate(late), 'mardi 3 novembre 2026');
  assert.equal(f.formatShortDate('pas une date'), '');
});

test('the nice axis picks a round whole step', () => {
  const cases = [
    [7, 4, 2, 8],
    [0, 4, 1, 4],
    [NaN, 3, 1, 3],
    [-5, 4, 1, 4],
    [1, 4, 1, 1],
    [0.3, 4, 1, 1],
    [100, 4, 20, 100],
    [101, 4, 25, 125],
    [9, 4, 2, 10],
    [1234, 4, 250, 1250],
    [48000, 4, 10000, 50000],
    [7, 0, 5, 10],
    [7, 1, 5, 10],
  ];
  for (const [max, n, step, top] of cases) {
    const axis = niceAxis(max, n);
    assert.deepEqual([axis.step, axis.top], [step, top], `niceAxis(${max}, ${n})`);
    assert.equal(axis.ticks[axis.ticks.length - 1], top);
  }
  assert.deepEqual(niceAxis(0).ticks, [0, 1, 2, 3, 4]);
});

test('the smooth curve starts with a move, never overshoots and writes two decimals', () => {
  assert.equal(smoothPath([]), '');
  assert.equal(smoothPath([[1.005, -0.001]]), 'M1,0');
  assert.equal(
    smoothPath([
      [0, 10],
      [30, 40],
    ]),
    'M0,10C10,10 20,40 30,40',
  );
  // A peak: the controls around it stay within each segment's ends.
  const d = smoothPath([
    [0, 100],
    [10, 0],
    [20, 100],
    [30, 50],
  ]);
  const numbers = d.match(/-?\d+(\.\d+)?/g).map(Number);
  for (let i = 1; i < numbers.length; i += 2) assert.ok(numbers[i] >= 0 && numbers[i] <= 100, d);
  assert.match(
    smoothPath([
      [0, 0],
      [3, 1],
      [3, 2],
    ]),
    /^M0,0C1,0 2,/,
  );
  assert.equal(
    smoothPath([
      [0, 0],
      [1 / 3, 2 / 3],
    ]),
    'M0,0C0.11,0 0.22,0.67 0.33,0.67',
  );
});

test('x labels: days spread evenly, minutes on round times', () => {
  assert.deepEqual(dayLabelIndexes(1, 500), [0]);
  assert.deepEqual(dayLabelIndexes(2, 30), [0, 1]);
  assert.deepEqual(dayLabelIndexes(30, 310), [0, 7, 15, 22, 29]);
  assert.deepEqual(dayLabelIndexes(3, 1000), [0, 1, 2]);
  assert.deepEqual(
    [
      [60, 1000],
      [60, 744],
      [60, 743],
      [600, 100],
      [240, 300],
    ].map(([m, w]) => minuteLabelStep(m, w)),
    [5, 5, 10, 120, 60],
  );
  const at = (h, m) => new Date(2026, 10, 3, h, m);
  assert.equal(minuteLabelled(at(10, 15), 15), true);
  assert.equal(minuteLabelled(at(10, 20), 15), false);
  assert.equal(minuteLabelled(at(11, 0), 120), false);
  assert.equal(minuteLabelled(at(12, 0), 120), true);
  assert.equal(tooltipLeft(100, 80, 400), 112);
  assert.equal(tooltipLeft(350, 80, 400), 258);
  assert.equal(tooltipLeft(50, 80, 100), 0);
});

test('avatar letters, colours and the platform pictures it may show', () => {
  assert.deepEqual(['  émilie', '', '   ', null, '😀 x', 'ß'].map(avatarLetter), ['É', '?', '?', '?', '😀', 'SS']);
  // 5381 × 33 + 97 = 177670; 177670 mod 360 = 190.
  assert.equal(avatarHue('a'), 190);
  assert.equal(avatarHue(''), 5381 % 360);
  const long = 'x'.repeat(5000);
  assert.ok(avatarHue(long) >= 0 && avatarHue(long) < 360);
  const ok = [
    'https://p16-sign.tiktokcdn.com/a.webp?x=1',
    '  https://p3.ibyteimg.com/img.jpeg  ',
    'https://a.b.tiktokcdn-eu.com/x',
    'https://X.BYTEIMG.COM/y',
  ];
  const refused = [
    'http://p16.tiktokcdn.com/a.webp',
    'https://tiktokcdn.com/a',
    'https://.tiktokcdn.com/a',
    'https://evil.com/p16.tiktokcdn.com',
    'https://p16.tiktokcdn.com.evil.com/a',
    'https://p16.tiktokcdn.com:8443/a',
    'https://p16.tiktokcdn.com:443/a',
    'https://u:p@p16.tiktokcdn.com/a',
    'https://p16.tiktokcdn.com/a b',
    'https://p16.tiktokcdn.com/"onerror',
    `https://p16.tiktokcdn.com/${'a'.repeat(1000)}`,
    'javascript:alert(1)',
    null,
    42,
    'https://p16.notiktokcdn.com/a',
    'https://127.0.0.1/a',
  ];
  for (const a of ok) assert.equal(isPlatformImage(a), true, a);
  for (const a of refused) assert.equal(isPlatformImage(a), false, String(a));
});
