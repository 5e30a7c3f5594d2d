// The dock page's model: what it keeps of the frames of its stream.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  MAX_NOTICES,
  MAX_ROWS,
  applyDockFrame,
  badgeTexts,
  boardLines,
  cardLines,
  cardUrl,
  dockRows,
  durationText,
  emptyDock,
  giftValue,
  hueOf,
  noticeText,
  pictureUrl,
  rowText,
  statTiles,
  statusText,
} from '../../overlay-pages/dock/dock-model.js';

const chat = (id, text) => ({ id, at: id, u: 1, user: { nick: 'Léa', avatar: null, hue: 3 }, t: 'chat', text });
const frame = (reset, rows, extra = {}) => ({
  reset,
  epoch: 1,
  now: 0,
  rows,
  totals: { likes: 1 },
  status: 'connected',
  started: null,
  ...extra,
});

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
    assert.deepEqual(
      dockRows(dock).map((r) => r.text),
      c.texts,
      c.what,
    );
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

const viewer = (nick) => ({ nick, avatar: null, hue: 10 });
const arrival = (id) => ({ id, at: id, u: id, user: viewer(`a${id}`) });
const up = (id, kind, to) => ({ id, at: id, u: 1, user: viewer('Léa'), kind, from: to - 1, to });

test('arrivals and level-ups: kept by id, at most MAX_NOTICES, news only after the first frame', () => {
  const dock = emptyDock();
  const many = Array.from({ length: MAX_NOTICES + 5 }, (_, i) => arrival(i + 1));
  applyDockFrame(dock, frame(true, [], { arrivals: many, ups: [up(100, 'team', 3)] }));
  assert.deepEqual(dock.fresh, [], 'a reset brings history, not news');
  assert.equal(dock.arrivals.length, MAX_NOTICES);
  assert.equal(dock.arrivals[0].id, 6);
  const cases = [
    {
      what: 'a new arrival and a level-up',
      extra: { arrivals: [arrival(200)], ups: [up(201, 'gifter', 25)] },
      fresh: [200, 201],
    },
    { what: 'sent again: no news', extra: { arrivals: [arrival(200)] }, fresh: [] },
    { what: 'a frame without them', extra: {}, fresh: [] },
    { what: 'malformed entries are skipped', extra: { arrivals: [null, { id: 'x' }, arrival(300)] }, fresh: [300] },
  ];
  for (const c of cases) {
    applyDockFrame(dock, frame(false, [], c.extra));
    assert.deepEqual(
      dock.fresh.map((n) => n.id),
      c.fresh,
      c.what,
    );
  }
  assert.equal(dock.arrivals.length, MAX_NOTICES);
  assert.equal(dock.arrivals.at(-1).id, 300);
  assert.deepEqual(
    dock.ups.map((u) => u.id),
    [100, 201],
  );
  applyDockFrame(dock, frame(true, [], { epoch: 2 }));
  assert.deepEqual([dock.arrivals, dock.ups, dock.board], [[], [], null], 'a new epoch forgets them');
});

test('notices, statuses and durations read in French', () => {
  const cases = [
    [noticeText({ notice: 'arrival' }), "vient d'arriver"],
    [noticeText({ notice: 'up', kind: 'team', to: 4 }), 'passe au niveau de fan club 4'],
    [noticeText({ notice: 'up', kind: 'gifter', to: 25 }), 'passe au niveau de donateur 25'],
    [statusText('connected'), 'En direct'],
    [statusText('waiting'), 'En attente du live'],
    [statusText('<b>'), 'Hors live'],
    [durationText(1000, 1000 + 3_723_000), '1:02:03'],
    [durationText(5000, 1000), '0:00:00'],
    [durationText(null, 1000), ''],
  ];
  for (const [got, want] of cases) assert.equal(got, want);
});

test('the counters: grouped digits, estimated earnings, "-" for a viewer count not known yet', () => {
  const tiles = statTiles({ viewers: null, diamonds: 12345, likes: 7, follows: 2, gifts: 30 });
  const value = (id) => tiles.find((t) => t.id === id).value.replace(/\s/g, ' ');
  assert.deepEqual(
    tiles.map((t) => t.label),
    ['Diamants', 'Gains estimés', 'Spectateurs', 'Followers', 'Likes', 'Cadeaux'],
  );
  assert.equal(value('diamonds'), '12 345');
  assert.equal(value('earn'), '≈ 61,73');
  assert.equal(value('viewers'), '-');
  assert.equal(statTiles(null).find((t) => t.id === 'likes').value, '-');
  // A gift row's worth is the one its record carries (the back end's gift rule), nothing else.
  assert.equal(giftValue({ t: 'gift', gift: { diamonds: 5 }, count: 3, value: 15 }), 15);
  assert.equal(giftValue({ t: 'gift', gift: { diamonds: 5 }, count: 3 }), 0);
});

test('the board: ranked lines of donors and likers, at most ten, entries without a viewer left out', () => {
  const donors = Array.from({ length: 12 }, (_, i) => ({
    u: i + 1,
    user: viewer(`d${i}`),
    diamonds: 100 - i,
    gifts: 1,
  }));
  const lines = boardLines({ donors: [null, { u: 9 }, ...donors], likers: [{ u: 4, user: viewer('l'), likes: 1500 }] });
  assert.equal(lines.donors.length, 10);
  assert.deepEqual(
    lines.donors.slice(0, 2).map((l) => [l.rank, l.u, l.user.nick]),
    [
      [1, 1, 'd0'],
      [2, 2, 'd1'],
    ],
  );
  assert.equal(lines.likers[0].value.replace(/\s/g, ' '), "1 500 j'aime");
  assert.deepEqual(boardLines(undefined), { donors: [], likers: [] });
});

test("the card: its address holds a viewer number and epoch, its lines the viewer's sums", () => {
  const urls = [
    [[3, 2, false], '/o/dock/viewer/3?e=2'],
    [[3, 2, true], '/o/dock/viewer/3?e=2&apercu=1'],
    [[0, 2, false], null],
    [[3, 0, false], null],
    [[1.5, 2, false], null],
    [[NaN, 2, false], null],
  ];
  for (const [args, want] of urls) assert.equal(cardUrl(...args), want, JSON.stringify(args));
  const card = {
    user: viewer('Léa'),
    diamonds: 10,
    gifts: 2,
    likes: 0,
    messages: 1,
    shares: 0,
    first: 1_700_000_000_000,
    followed: true,
    joined: false,
  };
  const labels = (c) => cardLines(c).map((l) => l.label);
  assert.ok(!labels(card).includes('Rang donateur'));
  assert.deepEqual(cardLines({ ...card, donor_rank: 2 }).find((l) => l.label === 'Rang donateur').value, 'n° 2');
  assert.equal(cardLines(card).find((l) => l.label === 'Suivi pendant le live').value, 'oui');
  for (const bad of [null, 'Introuvable.', {}, { user: 'x' }]) assert.equal(cardLines(bad), null);
});

test('badges, hues and pictures are checked before they reach the page', () => {
  assert.deepEqual(badgeTexts({ nick: 'a', team: 3, gl: 25, mod: true, sub: true, sf: true }), [
    'Fan 3',
    'Niv. 25',
    'Modo',
    'Abonné',
    'Super Fan',
  ]);
  assert.deepEqual(badgeTexts({ nick: 'a', mod: 'yes' }), []);
  for (const [hue, want] of [
    [200, 200],
    [359, 359],
    [360, 0],
    [-1, 0],
    ['12', 0],
    [1.5, 0],
  ])
    assert.equal(hueOf({ hue }), want, String(hue));
  const pictures = [
    ['https://p16.example/a.webp', 'https://p16.example/a.webp'],
    ['http://p16.example/a.webp', null],
    ['javascript:alert(1)', null],
    ['https://x/"onerror="1', null],
    [null, null],
  ];
  for (const [url, want] of pictures) assert.equal(pictureUrl(url), want, String(url));
});
