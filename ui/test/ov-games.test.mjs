// The maths of the boards and games pages: where a spin stops, how the reels run, the countdown's
// texts, the jar's pile and the numbers as printed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  caseAt,
  discRotation,
  easeOut,
  restPosition,
  spinEnd,
  spinPosition,
  stripOffset,
} from '../../overlay-pages/wheel/wheel-math.js';
import {
  reelRow,
  reelStrip,
  restRows,
  stopRow,
  stoppedReels,
  stripRows,
} from '../../overlay-pages/slots/slots-model.js';
import { addText, barShare, clockText, isUrgent } from '../../overlay-pages/timer/timer-model.js';
import { coinPlace, fallHeight, fillShare, perRow } from '../../overlay-pages/jar/jar-physics.js';
import { formatCount, leftAt, ratio } from '../../overlay-pages/games/game-math.js';
import {
  hexColor,
  kdText,
  matchOutcome,
  pctFactor,
  recordText,
  signed,
  winAlign,
  winBump,
  winValueText,
} from '../../overlay-pages/games/counters-model.js';
import {
  battleResult,
  battleShare,
  goalShare,
  laneShare,
  restartText,
  statusText,
} from '../../overlay-pages/games/contest-model.js';

test('a spin ends on the drawn case at its jitter, after its turns, the same on every page', () => {
  const cases = [
    // [cases, index, jitter, turns, end position, case read there, position inside it]
    [4, 2, 0.5, 3, 14.5, 2, 0.5],
    [8, 0, 0.15, 5, 40.15, 0, 0.15],
    [8, 7, 0.85, 4, 39.85, 7, 0.85],
    [3, 9, 0.5, 3, 11.5, 2, 0.5], // an index past the cases stops on the last one
    [5, 1, Number.NaN, 3, 16.5, 1, 0.5], // no jitter: the middle of the case
    [0, 0, 0.4, 3, 3.4, 0, 0.4], // no case at all: one whole disc
    [6, 3, 1, 0, 3.999999, 3, 0.999999], // a jitter of 1 stays inside the drawn case
  ];
  for (const [n, index, jitter, turns, end, readIndex, readPos] of cases) {
    const u = spinEnd(n, index, jitter, turns);
    assert.ok(Math.abs(u - end) < 1e-9, `${n} ${index} ${jitter}: ${u}`);
    const read = caseAt(u, n);
    assert.equal(read.index, readIndex);
    assert.ok(Math.abs(read.pos - readPos) < 1e-6, `${read.pos}`);
    // The course starts at 0, moves only forward and ends exactly on the drawn place.
    assert.equal(spinPosition(u, 0, 4000), 0);
    assert.equal(spinPosition(u, 4000, 4000), u);
    assert.equal(spinPosition(u, 9000, 4000), u);
    let previous = -1;
    for (let t = 0; t <= 4000; t += 250) {
      const p = spinPosition(u, t, 4000);
      assert.ok(p >= previous && p <= u);
      previous = p;
    }
  }
  assert.equal(spinPosition(7.5, 100, 0), 7.5, 'a spin without duration is at its end');
  assert.equal(easeOut(-1), 0);
  assert.equal(easeOut(2), 1);
  // A disc puts the position under its pointer; a strip under its middle.
  assert.equal(discRotation(14.5, 4, 'top'), 1305);
  assert.equal(discRotation(1, 4, 'right'), 180);
  assert.equal(stripOffset(10.5, 3), 4.5);
  assert.equal(stripOffset(-0.5, 3), 5.5);
  assert.deepEqual(
    [restPosition(null, 4), restPosition([1, 0.25], 4), restPosition([9, 2], 4), restPosition([2, Number.NaN], 4)],
    [0, 1.25, 4, 2],
  );
});

test('each reel runs further than the one before and stops on its drawn symbol', () => {
  for (const n of [1, 3, 5, 12, 40]) {
    for (const target of [0, Math.floor(n / 2), n - 1]) {
      const rows = [0, 1, 2].map((reel) => stopRow(n, target, reel));
      assert.ok(rows[0] >= 12 && rows[1] > rows[0] && rows[2] > rows[1], `${n}: ${rows}`);
      const strip = reelStrip(n, stripRows(n));
      assert.ok(strip.length >= n + rows[2] + 2);
      for (const row of rows) assert.equal(strip[n + row], target, `${n} ${target} ${row}`);
    }
  }
  assert.equal(stopRow(3, 99, 0), 14, 'a symbol past the list is the last one');
  assert.deepEqual(
    [0, 1, 2].map((reel) => stopRow(40, 5, reel)),
    [45, 85, 125],
    'many symbols: a round more per reel',
  );
  // The run starts on its first row, never turns back and lands on its row at its stop.
  assert.equal(reelRow(30, 0, 2000), 0);
  assert.equal(reelRow(30, 2000, 2000), 30);
  assert.equal(reelRow(30, 5000, 2000), 30);
  let previous = -1;
  for (let t = 0; t <= 2000; t += 50) {
    const r = reelRow(30, t, 2000);
    assert.ok(r >= previous && r <= 30, `${t}: ${r}`);
    previous = r;
  }
  assert.deepEqual(restRows(null, 5), [0, 1, 2]);
  assert.deepEqual(restRows([4, 7, -1], 5), [4, 2, 4]);
  assert.deepEqual(restRows(null, 2), [0, 1, 0]);
  assert.deepEqual(stoppedReels([1800, 2400, 3000], 2400), [true, true, false]);
  assert.deepEqual(stoppedReels(null, 9999), [false, false, false]);
});

test('the countdown prints its time left, its additions and its bar', () => {
  const clocks = [
    // [ms, format, text]
    [0, 'auto', '00:00'],
    [1, 'auto', '00:01'],
    [59999, 'auto', '01:00'],
    [245000, 'auto', '04:05'],
    [3599000, 'auto', '59:59'],
    [3599001, 'auto', '01:00:00'],
    [5025000, 'auto', '01:23:45'],
    [245000, 'hms', '00:04:05'],
    [360000000, 'hms', '100:00:00'],
    [-5000, 'auto', '00:00'],
    [Number.NaN, 'hms', '00:00:00'],
  ];
  for (const [ms, format, text] of clocks) assert.equal(clockText(ms, format), text, `${ms} ${format}`);
  const adds = [
    [30000, '+30s'],
    [500, '+1s'],
    [125000, '+2m05s'],
    [-5000, '-5s'],
    [3610000, '+1h00m10s'],
    [0, '+0s'],
  ];
  for (const [ms, text] of adds) assert.equal(addText(ms), text, `${ms}`);
  assert.deepEqual([barShare(300, 600), barShare(900, 600), barShare(10, 0), barShare(-1, 10)], [0.5, 1, 0, 0]);
  assert.deepEqual(
    [isUrgent(9000, true), isUrgent(9000, false), isUrgent(0, true), isUrgent(11000, true)],
    [true, false, false, false],
  );
  // A clock counts down from the time it was sent only while it runs.
  assert.deepEqual(
    [leftAt(5000, 1000, 3500, true), leftAt(5000, 1000, 9000, true), leftAt(5000, 1000, 9000, false)],
    [2500, 0, 5000],
  );
});

test('the jar piles its coins inside the glass, the same pile on every page', () => {
  const width = 300;
  const size = 40;
  assert.equal(perRow(width, size), 7);
  assert.equal(perRow(0, size), 1);
  const places = Array.from({ length: 30 }, (_, i) => coinPlace(i, 1000 + i, width, size));
  for (const p of places) {
    assert.ok(p.x >= size / 2 - size * 0.1 && p.x <= width - size / 2 + size * 0.1, JSON.stringify(p));
    assert.ok(Math.abs(p.tilt) <= 25);
  }
  // Rows go up: the eighth coin starts the second row, above the first.
  assert.ok(places[7].y > places[0].y + size * 0.7);
  assert.deepEqual(coinPlace(5, 77, width, size), coinPlace(5, 77, width, size));
  // A fall starts at its height, ends on its place and never goes below it.
  assert.equal(fallHeight(500, 20, 0), 500);
  assert.equal(fallHeight(500, 20, 1), 20);
  for (let t = 0; t <= 1; t += 0.05) assert.ok(fallHeight(500, 20, t) >= 20);
  assert.deepEqual([fillShare(25, 100), fillShare(150, 100), fillShare(3, 0)], [0.25, 1, 0]);
});

test('counts print with grouped thousands and shares stay between 0 and 1', () => {
  assert.deepEqual([0, 999, 1000, 1234567, -4200, Number.NaN, 12.9].map(formatCount), [
    '0',
    '999',
    '1\u202f000',
    '1\u202f234\u202f567',
    '-4\u202f200',
    '0',
    '12',
  ]);
  assert.deepEqual([ratio(600, 1000), ratio(2000, 1000), ratio(5, 0), ratio(null, 10)], [0.6, 1, 0, 0]);
});

test('the contest games print their shares, results and delays from what the snapshot sent', () => {
  // [first score, second score, first team's share of the bar]
  for (const [a, b, share] of [
    [300, 100, 0.75],
    [0, 0, 0.5],
    [0, 5, 0],
    [Number.NaN, 4, 0],
    [-3, 1, 0],
    [7, null, 1],
  ]) {
    assert.equal(battleShare(a, b), share, `${a} ${b}`);
  }
  const teams = [{ name: 'Rouges' }, { name: '' }];
  assert.deepEqual(battleResult(-1, teams), { tie: true, index: -1, text: 'Égalité !' });
  assert.equal(battleResult(0, teams).text, 'Victoire : Rouges');
  assert.equal(battleResult(1, teams).text, 'Victoire : Équipe 2'); // a nameless team is named by its place
  for (const none of [null, 2, 0.5, -2, '0']) assert.equal(battleResult(none, teams), null, String(none));
  assert.equal(goalShare(500, 1000), 0.5);
  assert.equal(goalShare(1500, 1000), 1);
  assert.equal(goalShare(5, 0), 0);
  for (const [progress, lane] of [
    [0.3, 0.3],
    [1.2, 1],
    [-0.1, 0],
    [null, 0],
    [Number.NaN, 0],
  ])
    assert.equal(laneShare(progress), lane);
  // The delay counts whole seconds up, and shows nothing once run out or when none is planned.
  for (const [ms, text] of [
    [9500, 'Nouvelle manche dans 10 s'],
    [1000, 'Nouvelle manche dans 1 s'],
    [1, 'Nouvelle manche dans 1 s'],
    [0, ''],
    [null, ''],
    [-5, ''],
  ]) {
    assert.equal(restartText(ms, 'manche'), text, String(ms));
  }
  assert.equal(restartText(3000, 'course'), 'Nouvelle course dans 3 s');
  assert.deepEqual(['idle', 'running', 'paused', 'finished', 'other'].map(statusText), [
    'En attente',
    '',
    'En pause',
    'Terminé',
    '',
  ]);
});

test('the win counter and the Valorant figures print from their settings and values, whatever they hold', () => {
  const cases = [
    // [what, got, wanted]
    ['a gift that adds', winValueText('plus', 3, 'WIN'), '+3 WIN'],
    ['a gift that takes away, thousands grouped', winValueText('minus', 12000, ' GG '), '-12\u202f000 GG'],
    ['no word, no value', winValueText('plus', Number.NaN, ''), '+0'],
    ['a colour of the settings', hexColor('#AABBCC', '#000000'), '#aabbcc'],
    ['a colour that is not one', hexColor('red;background:url(x)', '#1e7bff'), '#1e7bff'],
    ['a short colour', hexColor('#abc', '#1e7bff'), '#1e7bff'],
    ['a size held to its bounds', pctFactor(1000, 20, 400), 4],
    ['a size that is not a number', pctFactor(null, 20, 400), 1],
    ['the tight columns sit in the middle', winAlign('serre'), 'center'],
    ['an unknown alignment', winAlign('x'), 'center'],
    ['the last move', winBump([5655, 3]), { giftId: 5655, seq: 3 }],
    ['no move yet', winBump(null), null],
    ['a move of another shape', winBump([5655]), null],
    ['a rating won', signed(18), '+18'],
    ['a rating lost', signed(-1234), '-1\u202f234'],
    ['no change', signed(0), '0'],
    ['kills per death', kdText(152), '1,52'],
    ['kills per death unknown', kdText(null), '–'],
    ['a draw', matchOutcome({ won: true, draw: true }), 'draw'],
    ['a loss', matchOutcome({ won: false, draw: false }), 'loss'],
    ['the day without draws', recordText({ wins: 3, losses: 1, draws: 0 }), '3 V · 1 D'],
    ['the day with draws', recordText({ wins: 0, losses: 2, draws: 1 }), '0 V · 2 D · 1 N'],
    ['no day yet', recordText(null), '0 V · 0 D'],
  ];
  for (const [what, got, wanted] of cases) assert.deepEqual(got, wanted, what);
});
