// The event and card overlays' arithmetic: which card or item plays, when a card goes by itself,
// how numbers and times read, which addresses a page loads, and the hearts and shots to release.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  CARD_GRACE_MS,
  cannonTiming,
  cardExpired,
  cardStep,
  followText,
  groupDigits,
  heartsPlan,
  imageUrl,
  listStep,
  mediaUrl,
  rarityOf,
  shortCount,
  teamBadge,
  textParts,
  tickerMs,
  volleyShots,
  watchText,
} from '../../overlay-pages/event-kit/event-model.js';

test('a card plays once: a new number enters, the same is updated, a gone or expired card never comes back', () => {
  const memo = {};
  const c = (seq, remaining_ms = 1000) => ({ seq, remaining_ms });
  const steps = [
    [null, { leave: false, enter: false, update: false, deadline: null }],
    [c(1), { leave: false, enter: true, update: false, deadline: 1000 + 1000 + CARD_GRACE_MS }],
    [c(1, 400), { leave: false, enter: false, update: true, deadline: 1000 + 400 + CARD_GRACE_MS }],
    [c(2), { leave: true, enter: true, update: false, deadline: 1000 + 1000 + CARD_GRACE_MS }],
    [null, { leave: true, enter: false, update: false, deadline: null }],
    [c(2), { leave: false, enter: false, update: false, deadline: null }],
    [{ seq: -1 }, { leave: false, enter: false, update: false, deadline: null }],
  ];
  for (const [current, expected] of steps)
    assert.deepEqual(cardStep(memo, current, 1000), expected, JSON.stringify(current));
  const m = {};
  cardStep(m, c(5), 0);
  cardExpired(m, 5);
  assert.deepEqual(cardStep(m, c(5), 0).update, false, 'an expired card is not shown again');
  assert.equal(cardStep(m, c(6), 0).leave, false, 'nothing left to take away');
});

test('a keyed list keeps the snapshot order, plays each number once and skips malformed items', () => {
  const memo = {};
  const seqs = (r) => [r.keep.map((i) => i.seq), [...r.enter]];
  assert.deepEqual(seqs(listStep(memo, [{ seq: 3 }, { seq: 1 }, { seq: 3 }, null, { seq: 'x' }])), [
    [3, 1],
    [3, 1],
  ]);
  assert.deepEqual(seqs(listStep(memo, [{ seq: 4 }, { seq: 1 }])), [[4, 1], [4]]);
  assert.deepEqual(seqs(listStep(memo, [{ seq: 3 }])), [[3], []], 'an item back after a filter change plays no entry');
  assert.deepEqual(seqs(listStep(memo, 'nope')), [[], []]);
});

test('texts and numbers read as the cards show them', () => {
  const cases = [
    [groupDigits(15420), '15\u202f420'],
    [groupDigits(999), '999'],
    [groupDigits(-3), '0'],
    [groupDigits(1234567), '1\u202f234\u202f567'],
    [shortCount(9999), '9\u202f999'],
    [shortCount(12345), '12,3 k'],
    [shortCount(4560000), '4,5 M'],
    [watchText(0), "moins d'une minute"],
    [watchText(720), '12 min'],
    [watchText(12300), '3 h 25 min'],
    [watchText(3600 * 100 + 60), '100 h 01 min'],
    [followText(null), null],
    [followText(0), "aujourd'hui"],
    [followText(1), '1 jour'],
    [followText(1200), '1\u202f200 jours'],
    [rarityOf(null), null],
    [rarityOf(1), { tier: 1, name: 'Commune' }],
    [rarityOf(25), { tier: 3, name: 'Épique' }],
    [rarityOf(50), { tier: 5, name: 'Mythique' }],
    [teamBadge(0), null],
    [teamBadge(7), '/o/team-badge/7'],
    [teamBadge(99), '/o/team-badge/50'],
    [tickerMs(100, 5), 4000],
    [tickerMs(2800, 5), 20000],
    [tickerMs(2800, 0), 46667],
    [tickerMs(2800, 99), 11667],
  ];
  for (const [actual, expected] of cases) assert.deepEqual(actual, expected);
  assert.deepEqual(
    textParts([{ k: 'pseudo', v: 'Ana' }, { k: 'evil', v: '<b>' }, { k: 'text', v: '' }, { v: 3 }, null]),
    [
      { k: 'pseudo', v: 'Ana' },
      { k: 'text', v: '<b>' },
    ],
  );
});

test('pages load pictures and media only from the server, data pictures and secure addresses', () => {
  const pictures = [
    ['/o/gift/5655', true],
    ['https://p16.example.com/a.webp?x=1', true],
    ['data:image/png;base64,iVBORw0K', true],
    ['javascript:alert(1)', false],
    ['http://example.com/a.png', false],
    ['data:text/html;base64,PHNjcmlwdD4=', false],
    ['https://a" onerror="x', false],
    ['//evil.example/a.png', false],
    [null, false],
    ['/o/gift/1 2', false],
  ];
  for (const [url, ok] of pictures) assert.equal(imageUrl(url), ok ? url : null, String(url));
  assert.equal(mediaUrl('/o/media/clip%20un.mp4'), '/o/media/clip%20un.mp4');
  for (const bad of ['/o/media/../x', '/o/media/a/b', 'https://x/o/media/a', '/o/media/a?x'])
    assert.equal(mediaUrl(bad), null, bad);
});

test('a volley fires its shots at the setting speed, and a late page skips the shots already landed', () => {
  assert.deepEqual(cannonTiming(100, 1), { flightMs: 1800, gapMs: 120 });
  assert.deepEqual(cannonTiming(200, 2), { flightMs: 1800, gapMs: 120 });
  assert.deepEqual(cannonTiming(10, 1), { flightMs: 3600, gapMs: 240 }, 'speed held to 50..200');
  const timing = cannonTiming(100, 1);
  const fresh = volleyShots({ seq: 4, age_ms: 0, shots: 5 }, timing);
  assert.deepEqual(
    fresh.map((s) => s.delayMs),
    [0, 120, 240, 360, 480],
  );
  assert.deepEqual(volleyShots({ seq: 4, age_ms: 0, shots: 5 }, timing), fresh, 'the same volley flies the same way');
  const late = volleyShots({ seq: 4, age_ms: 2000, shots: 5 }, timing);
  assert.deepEqual(
    late.map((s) => [s.index, s.delayMs, s.skipMs]),
    [
      [2, 0, 1760],
      [3, 0, 1640],
      [4, 0, 1520],
    ],
  );
  assert.equal(volleyShots({ seq: 1, age_ms: 0, shots: 500 }, timing).length, 40);
});

test('hearts are released once per burst, within the hearts allowed on screen, from the chosen side', () => {
  const snapshot = (bursts, more) => ({
    palette: 'custom',
    colors: ['#00ff00', 'bad'],
    max_on_screen: 10,
    height: 50,
    size: 40,
    origin: 'left',
    bursts,
    ...more,
  });
  const memo = {};
  const first = heartsPlan(
    memo,
    snapshot([
      { seq: 1, age_ms: 0, hearts: 6, likes: 60, nick: 'Ana' },
      { seq: 2, age_ms: 100, hearts: 6, likes: 6, nick: null },
    ]),
    0,
  );
  assert.equal(first.hearts.length, 10);
  assert.deepEqual(first.nicks, [{ seq: 1, nick: 'Ana', likes: 60 }]);
  assert.ok(
    first.hearts.every((h) => h.color === '#00ff00' && h.x >= 2 && h.x <= 23 && h.rise <= 50 && h.rise >= 35),
    JSON.stringify(first.hearts[0]),
  );
  assert.equal(
    heartsPlan(memo, snapshot([{ seq: 2, age_ms: 900, hearts: 6, likes: 6, nick: null }]), 0).hearts.length,
    0,
    'a burst plays once',
  );
  assert.equal(
    heartsPlan(memo, snapshot([{ seq: 3, age_ms: 0, hearts: 6, likes: 6, nick: null }]), 7).hearts.length,
    3,
    'room left on screen',
  );
  assert.equal(
    heartsPlan({}, snapshot([{ seq: 9, age_ms: 5000, hearts: 6, likes: 6, nick: 'Old' }]), 0).hearts.length,
    0,
    'an old burst is not released late',
  );
  assert.equal(
    heartsPlan(
      {},
      snapshot([{ seq: 9, age_ms: 0, hearts: 1, likes: 1, nick: null }], { palette: 'tiktok' }),
      0,
    ).hearts[0].color.startsWith('#'),
    true,
  );
});
