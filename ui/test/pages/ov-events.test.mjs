// The event and card overlays in headless Chromium, served by the real overlay server over a
// scripted engine: each kind draws its live snapshot (texts, counts, pictures), follows an update
// that adds and removes items while keeping the nodes of the items it keeps, shows hostile nicks,
// messages and gift names as text, and raises no console error or policy violation.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { until } from './kit-page.mjs';
import { usePageServer } from './page-server.mjs';

const repoDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const SERVER =
  process.env.TROVALEN_WIDGET_PAGE_SERVER ||
  join(repoDir, 'build', 'ci', 'tests', 'fakes', 'trovalen_widget_page_server');
const HOSTILE = '<img src=x onerror="window.__xss=1">';
// With OV_EVENTS_DEBUG set, one screenshot per kind goes to a temporary folder named at the end
// (capturing and encoding a frame costs more than the rest of a case: only the debugging eye needs
// them).
const shots = process.env.OV_EVENTS_DEBUG ? mkdtempSync(join(tmpdir(), 'ov-events-')) : null;
after(() => shots && console.log(`# screenshots in ${shots}`));
// A 1×1 picture for the gift, media and team badge routes, which the scripted server does not hold.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg==',
  'base64',
);

const server = usePageServer(SERVER);
let ids = 0;

async function openKind(kind, fields) {
  const id = `e${++ids}`;
  const put = (more) => server.send(`put ${id} ${kind} ${JSON.stringify({ kind, id, design: 1, style: {}, ...more })}`);
  // The page opens on an instance with nothing to show, gets its pictures' routes, then the content.
  await put({});
  const o = await server.open(`/o/w/${id}`, { width: 800, height: 600 });
  await o.page.route(/\/o\/(gift|media|team-badge)\//, (route) =>
    route.fulfill({ status: 200, contentType: 'image/png', body: PNG }),
  );
  await until(o.page, () => document.body.classList.contains('d1'));
  await put(fields);
  return { ...o, put };
}

// Marks the nodes under `selector` so that a later look tells whether they were kept or made anew.
const mark = (page, selector) =>
  page.$$eval(selector, (nodes) =>
    nodes.forEach((n, i) => {
      n.__kept = i + 1;
    }),
  );
const kept = (page, selector) => page.$$eval(selector, (nodes) => nodes.map((n) => n.__kept || 0));
const texts = (page, selector) => page.$$eval(selector, (nodes) => nodes.map((n) => n.textContent));
const safe = (page) =>
  page.evaluate(() => ({ xss: window.__xss, pictures: document.querySelectorAll('img[src="x"]').length }));
// Counts the nodes under `selector` added from now on, by the value of their `data-key` attribute
// (`key`): which items a later snapshot played.
const watchAdded = (page, selector, key) =>
  page.evaluate(
    ([sel, k]) => {
      window.__added = {};
      new MutationObserver((records) => {
        for (const r of records)
          for (const n of r.addedNodes)
            if (n.nodeType === 1 && n.matches(sel))
              window.__added[n.getAttribute(k) ?? ''] = (window.__added[n.getAttribute(k) ?? ''] || 0) + 1;
      }).observe(document.getElementById('root'), { childList: true, subtree: true });
    },
    [selector, key],
  );
const added = (page) => page.evaluate(() => window.__added);

const user = (nick, avatar = null) => ({ nick, avatar });
const gift = (id, name, diamonds = 1) => ({ id, name, image: null, diamonds });
const card = (seq, more) => ({ seq, ...more, duration_ms: 5000, remaining_ms: 5000 });

// Each kind: its first snapshot, what the page must show, the update and what it shows then.
const CASES = [
  {
    kind: 'alerts',
    live: {
      current: card(1, {
        what: 'gift',
        user: user(HOSTILE),
        gift: gift(5655, HOSTILE, 100),
        count: 5,
        diamonds: 500,
        text: [
          { k: 'pseudo', v: HOSTILE },
          { k: 'text', v: ' a envoyé ' },
          { k: 'cadeau', v: HOSTILE },
          { k: 'text', v: ' ×' },
          { k: 'nombre', v: '5' },
        ],
      }),
      pending: 0,
      dropped: 0,
    },
    ready: () => document.querySelector('.alert-text') !== null,
    shows: async (page) => {
      assert.deepEqual(await texts(page, '.alert-text'), [`${HOSTILE} a envoyé ${HOSTILE} ×5`]);
      assert.deepEqual(await texts(page, '.alert-value'), ['💎 500']);
      assert.equal(await page.$eval('.alert-gift-img', (g) => new URL(g.src).pathname), '/o/gift/5655');
    },
    keep: '.alert',
    update: {
      current: card(2, {
        what: 'follow',
        user: user('Zoé'),
        gift: null,
        count: 0,
        diamonds: 0,
        text: [
          { k: 'pseudo', v: 'Zoé' },
          { k: 'text', v: ' vous suit !' },
        ],
      }),
      pending: 1,
      dropped: 0,
      alert_design: 3,
    },
    updated: () =>
      [...document.querySelectorAll('.alert-text')].map((n) => n.textContent).join('|') === 'Zoé vous suit !',
    after: async (page) => {
      assert.deepEqual(await kept(page, '.alert'), [0], 'a new alert is a new card');
      assert.equal(await page.$eval('.alert', (n) => n.classList.contains('alert-follow')), true);
    },
  },
  {
    kind: 'chat',
    live: {
      direction: 'bottom_up',
      show_avatars: true,
      messages: [
        { seq: 1, user: user('Ana'), hue: 10, moderator: true, subscriber: false, text: 'salut' },
        { seq: 2, user: user(HOSTILE), hue: 200, moderator: false, subscriber: true, text: HOSTILE },
        { seq: 3, user: user('Léo'), hue: 300, moderator: false, subscriber: false, text: 'gg' },
      ],
    },
    ready: () => document.querySelectorAll('.chat-msg').length === 3,
    shows: async (page) => {
      assert.deepEqual(await texts(page, '.chat-nick'), ['Ana', HOSTILE, 'Léo']);
      assert.deepEqual(await texts(page, '.chat-text'), ['salut', HOSTILE, 'gg']);
      assert.deepEqual(await texts(page, '.chat-badge'), ['MODO', 'ABO']);
      assert.equal(
        await page.$eval('.chat-msg:nth-child(2) .chat-nick', (n) => getComputedStyle(n).color),
        'rgb(104, 197, 243)',
      );
    },
    keep: '.chat-msg',
    update: {
      direction: 'top_down',
      show_avatars: false,
      messages: [
        { seq: 2, user: user(HOSTILE), hue: 200, moderator: false, subscriber: true, text: HOSTILE },
        { seq: 3, user: user('Léo'), hue: 300, moderator: false, subscriber: false, text: 'gg' },
        { seq: 4, user: user('Mia'), hue: 120, moderator: false, subscriber: false, text: 'coucou' },
      ],
    },
    updated: () =>
      document.querySelectorAll('.chat-msg').length === 3 &&
      document.querySelector('.chat-text').textContent === 'coucou',
    after: async (page) => {
      // Newest first from the top; the two kept messages keep their nodes.
      assert.deepEqual(await texts(page, '.chat-text'), ['coucou', 'gg', HOSTILE]);
      assert.deepEqual(await kept(page, '.chat-msg'), [0, 3, 2]);
      assert.equal(await page.$eval('.ev-avatar', (a) => getComputedStyle(a).display), 'none');
    },
  },
  {
    kind: 'events',
    live: {
      layout: 'list',
      titre: 'Derniers soutiens',
      ticker_speed: 5,
      entries: [
        { what: 'gift', seq: 7, user: user(HOSTILE), gift: gift(5655, HOSTILE, 1), count: 12, diamonds: 1200 },
        { what: 'result', seq: 6, user: null, overlay: 'Roue', result: 'Gage' },
        { what: 'follow', seq: 5, user: user('Ana') },
      ],
    },
    ready: () => document.querySelectorAll('.evt-row').length === 3,
    shows: async (page) => {
      assert.deepEqual(await texts(page, '.evt-title'), ['Derniers soutiens']);
      assert.deepEqual(await texts(page, '.evt-line'), [
        `${HOSTILE} ${HOSTILE} ×12 💎 1\u202f200`,
        'Roue : Gage',
        'Ana vous suit',
      ]);
    },
    keep: '.evt-row',
    update: {
      layout: 'list',
      titre: '  ',
      ticker_speed: 5,
      entries: [
        { what: 'subscribe', seq: 8, user: user('Mia'), months: 3 },
        { what: 'gift', seq: 7, user: user(HOSTILE), gift: gift(5655, HOSTILE, 1), count: 12, diamonds: 1200 },
        { what: 'result', seq: 6, user: null, overlay: 'Roue', result: 'Gage' },
      ],
    },
    updated: () => document.querySelector('.evt-line').textContent === "Mia s'est abonné (3 mois)",
    after: async (page) => {
      assert.deepEqual(await kept(page, '.evt-row'), [0, 1, 2]);
      assert.equal(await page.$eval('.evt-title', (t) => t.hidden), true, 'a blank title is not shown');
    },
  },
  {
    kind: 'action_feed',
    live: {
      show_game: true,
      show_user: true,
      rows: [
        { seq: 1, action: 'Creeper', game: 'Minecraft', user: user(HOSTILE), status: 'pending', message: '' },
        { seq: 2, action: 'Pluie de TNT', game: 'Minecraft', user: user('Ana'), status: 'ok', message: '' },
      ],
    },
    ready: () => document.querySelectorAll('.feed-row').length === 2,
    shows: async (page) => {
      assert.deepEqual(await texts(page, '.feed-nick'), [HOSTILE, 'Ana']);
      assert.deepEqual(await texts(page, '.feed-icon'), ['⏳', '✔']);
    },
    keep: '.feed-row',
    update: {
      show_game: false,
      show_user: true,
      rows: [
        { seq: 1, action: 'Creeper', game: 'Minecraft', user: user(HOSTILE), status: 'failed', message: HOSTILE },
        { seq: 3, action: 'Saut', game: 'Minecraft', user: user('Léo'), status: 'pending', message: '' },
      ],
    },
    updated: () =>
      document.querySelectorAll('.feed-row').length === 2 && document.querySelector('.feed-failed') !== null,
    after: async (page) => {
      assert.deepEqual(await kept(page, '.feed-row'), [1, 0]);
      assert.deepEqual(await texts(page, '.feed-meta'), [HOSTILE, '']);
      assert.equal(await page.$eval('.feed-game', (g) => getComputedStyle(g).display), 'none');
    },
  },
  {
    kind: 'media',
    live: {
      current: card(4, {
        url: '/o/media/photo.png',
        video: false,
        sound: false,
        position: 'bottom_right',
        size: 30,
        caption: [
          { k: 'pseudo', v: HOSTILE },
          { k: 'text', v: ' lance le média' },
        ],
        user: user(HOSTILE),
      }),
      pending: 0,
    },
    ready: () => document.querySelector('.media-item')?.complete === true,
    shows: async (page) => {
      assert.deepEqual(await texts(page, '.media-caption'), [`${HOSTILE} lance le média`]);
      const box = await page.$eval('.media-box', (b) => {
        const r = b.getBoundingClientRect();
        return { w: Math.round(r.width), right: Math.round(r.right) };
      });
      assert.deepEqual(box, { w: 240, right: 784 });
    },
    keep: '.media-box',
    update: { current: null, pending: 0 },
    updated: () => document.querySelector('.media-box') === null,
    after: async () => {},
  },
  {
    kind: 'viewers',
    live: { current: 15420, peak: 20000, show_peak: true, show_icon: true, compact: false },
    ready: () => document.querySelector('.vw-value')?.textContent === '15\u202f420',
    shows: async (page) =>
      assert.deepEqual(await texts(page, '.vw-line, .vw-peak'), ['15\u202f420spectateurs', 'Pic : 20\u202f000']),
    keep: '.vw-card',
    update: { current: null, peak: 20000, show_peak: false, show_icon: true, compact: true },
    updated: () => document.querySelector('.vw-value').textContent === '–',
    after: async (page) => {
      assert.deepEqual(await kept(page, '.vw-card'), [1]);
      assert.deepEqual(await page.$$eval('.vw-label, .vw-peak', (n) => n.map((x) => getComputedStyle(x).display)), [
        'none',
        'none',
      ]);
    },
  },
  {
    kind: 'score',
    live: {
      current: card(1, { user: user(HOSTILE), points: 1234, rank: 3, periode: 'semaine' }),
      pending: 0,
      dropped: 0,
    },
    ready: () => document.querySelector('.vc-card') !== null,
    shows: async (page) =>
      assert.deepEqual(await texts(page, '.vc-nick, .vc-rank, .vc-points, .vc-meta'), [
        HOSTILE,
        '#3',
        '1\u202f234 points',
        'cette semaine',
      ]),
    keep: '.vc-card',
    update: { current: card(2, { user: user('Ana'), points: 0, rank: null, periode: 'zeza' }), pending: 0, dropped: 0 },
    updated: () => [...document.querySelectorAll('.vc-nick')].map((n) => n.textContent).join() === 'Ana',
    after: async (page) => assert.deepEqual(await texts(page, '.vc-rank, .vc-meta'), ['Non classé', 'ce live']),
  },
  {
    kind: 'tap_card',
    live: {
      rarity_by_level: true,
      current: card(5, { user: user(HOSTILE), taps: 10500, rank: 1, milestone: 10000, team_level: 25 }),
      pending: 0,
      dropped: 0,
    },
    ready: () => document.querySelector('.vc-badge')?.complete === true,
    shows: async (page) => {
      assert.deepEqual(await texts(page, '.vc-banner, .vc-nick, .vc-points, .vc-meta'), [
        'Palier 10\u202f000 taps !',
        HOSTILE,
        '👆10\u202f500 taps',
        'Niveau 25 · Épique',
      ]);
      assert.equal(await page.$eval('.vc-card', (c) => c.classList.contains('vc-tier-3')), true);
      assert.equal(await page.$eval('.vc-badge', (b) => new URL(b.src).pathname), '/o/team-badge/25');
    },
    keep: '.vc-card',
    update: { rarity_by_level: true, current: null, pending: 0, dropped: 0 },
    updated: () => document.querySelector('.vc-card') === null,
    after: async () => {},
  },
  {
    kind: 'id_card',
    live: {
      look: 'royal',
      rarity_by_level: false,
      card_design: 0,
      anim: true,
      anim_speed: 'rapide',
      anim_intensity: 'normale',
      current: card(9, {
        user: user(HOSTILE),
        follow_days: 120,
        taps: 15420,
        coins: 2350,
        watch_s: 12300,
        team_level: 15,
        team_badge: null,
        team_name: HOSTILE,
      }),
      pending: 0,
      dropped: 0,
    },
    ready: () => document.querySelector('.vc-card') !== null,
    shows: async (page) => {
      assert.deepEqual(await texts(page, '.vc-row'), [
        'Suit depuis120 jours',
        'Taps15\u202f420',
        'Pièces2\u202f350',
        'Visionnage3 h 25 min',
      ]);
      assert.deepEqual(await texts(page, '.vc-nick, .vc-meta'), [HOSTILE, `${HOSTILE} · niv. 15`]);
      assert.equal(await page.$$eval('.vc-tag', (t) => t.length), 0, 'no rarity without the setting');
    },
    keep: '.vc-card',
    update: {
      look: 'royal',
      rarity_by_level: false,
      card_design: 0,
      anim: true,
      anim_speed: 'rapide',
      anim_intensity: 'normale',
      current: {
        ...card(9, {
          user: user(HOSTILE),
          follow_days: 120,
          taps: 15421,
          coins: 2350,
          watch_s: 12300,
          team_level: 15,
          team_badge: null,
          team_name: HOSTILE,
        }),
        remaining_ms: 2500,
      },
      pending: 1,
      dropped: 0,
    },
    updated: () => document.querySelector('.ev-timebar-fill').style.getPropertyValue('--left') === '0.5',
    after: async (page) => assert.deepEqual(await kept(page, '.vc-card'), [1], 'the same card is updated in place'),
  },
  {
    kind: 'cannon',
    live: {
      volleys: [
        {
          seq: 4,
          age_ms: 0,
          user: user(HOSTILE),
          gift_id: 5655,
          gift_name: HOSTILE,
          count: 3,
          shots: 3,
          side: 'right',
          text: [
            { k: 'pseudo', v: HOSTILE },
            { k: 'text', v: ' envoie ' },
            { k: 'cadeau', v: HOSTILE },
          ],
        },
        {
          seq: 5,
          age_ms: 0,
          user: user('Ana'),
          gift_id: 7934,
          gift_name: 'Rose',
          count: 2,
          shots: 2,
          side: 'left',
          text: [
            { k: 'pseudo', v: 'Ana' },
            { k: 'text', v: ' envoie Rose' },
          ],
        },
      ],
      banner: true,
      show_avatar: true,
      speed: 50,
    },
    ready: () =>
      document.querySelectorAll('.cn-banner').length === 2 && document.querySelectorAll('.cn-shot img').length === 5,
    shows: async (page) => {
      assert.deepEqual(await texts(page, '.cn-text'), [`${HOSTILE} envoie ${HOSTILE}`, 'Ana envoie Rose']);
      assert.deepEqual(await texts(page, '.cn-banner .ev-initial'), ['<', 'A']);
      assert.deepEqual(
        await page.$$eval('.cn-shot', (s) => s.map((n) => `${n.dataset.volley}:${new URL(n.firstChild.src).pathname}`)),
        ['4:/o/gift/5655', '4:/o/gift/5655', '4:/o/gift/5655', '5:/o/gift/7934', '5:/o/gift/7934'],
      );
      // The right side's shots leave from beyond the right edge.
      assert.deepEqual(await page.$$eval('.cn-shot', (s) => s.map((n) => n.style.getPropertyValue('--x0'))), [
        '104',
        '104',
        '104',
        '-4',
        '-4',
      ]);
      await watchAdded(page, '.cn-shot', 'data-volley');
    },
    keep: '.cn-banner',
    update: {
      volleys: [
        {
          seq: 5,
          age_ms: 400,
          user: user('Ana'),
          gift_id: 7934,
          gift_name: 'Rose',
          count: 2,
          shots: 2,
          side: 'left',
          text: [
            { k: 'pseudo', v: 'Ana' },
            { k: 'text', v: ' envoie Rose' },
          ],
        },
        {
          seq: 6,
          age_ms: 0,
          user: user('Léo'),
          gift_id: 5655,
          gift_name: 'Lion',
          count: 9,
          shots: 4,
          side: 'left',
          text: [
            { k: 'text', v: 'Merci ' },
            { k: 'pseudo', v: 'Léo' },
          ],
        },
      ],
      banner: true,
      show_avatar: false,
      speed: 50,
    },
    updated: () =>
      [...document.querySelectorAll('.cn-text')].map((n) => n.textContent).join('|') === 'Ana envoie Rose|Merci Léo',
    after: async (page) => {
      assert.deepEqual(await kept(page, '.cn-banner'), [2, 0]);
      assert.deepEqual(await added(page), { 6: 4 }, 'only the new volley fires');
      assert.deepEqual(await texts(page, '.cn-banner .ev-part'), ['Ana', 'Léo']);
    },
  },
  {
    kind: 'hearts',
    live: {
      bursts: [
        { seq: 1, age_ms: 0, hearts: 5, likes: 50, nick: HOSTILE },
        { seq: 2, age_ms: 100, hearts: 3, likes: 3, nick: null },
      ],
      palette: 'custom',
      colors: ['#00ff00', 'red'],
      size: 40,
      height: 80,
      max_on_screen: 80,
      origin: 'left',
    },
    ready: () => document.querySelectorAll('.ht-heart').length === 8 && document.querySelector('.ht-card') !== null,
    shows: async (page) => {
      assert.deepEqual(await texts(page, '.ht-nick, .ht-likes'), [HOSTILE, '❤ 50']);
      assert.deepEqual(
        [...new Set(await page.$$eval('.ht-heart', (n) => n.map((x) => getComputedStyle(x).color)))],
        ['rgb(0, 255, 0)'],
      );
      assert.ok(
        (await page.$$eval('.ht-heart', (n) => n.map((x) => Number(x.style.getPropertyValue('--x'))))).every(
          (x) => x >= 2 && x <= 23,
        ),
      );
      await watchAdded(page, '.ht-heart, .ht-card', 'class');
    },
    keep: '.ht-card',
    update: {
      bursts: [
        { seq: 2, age_ms: 900, hearts: 3, likes: 3, nick: null },
        { seq: 3, age_ms: 0, hearts: 4, likes: 400, nick: 'Ana' },
      ],
      palette: 'rainbow',
      colors: [],
      size: 40,
      height: 80,
      max_on_screen: 80,
      origin: 'center',
    },
    updated: () => [...document.querySelectorAll('.ht-nick')].map((n) => n.textContent).includes('Ana'),
    after: async (page) => {
      assert.deepEqual(await kept(page, '.ht-card'), [1, 0]);
      assert.deepEqual(
        await added(page),
        { 'ht-heart': 4, 'ev-card ht-card ov-enter': 1 },
        'only the new burst is released',
      );
    },
  },
];

for (const c of CASES) {
  test(`${c.kind}: the live snapshot is drawn, an update adds and removes items, hostile texts stay text`, async () => {
    const o = await openKind(c.kind, c.live);
    const { page } = o;
    await until(page, c.ready);
    await c.shows(page);
    if (shots) await page.screenshot({ path: join(shots, `${c.kind}.png`) });
    await mark(page, c.keep);
    await o.put(c.update);
    await until(page, c.updated);
    await c.after(page);
    assert.deepEqual(await safe(page), { xss: undefined, pictures: 0 });
    assert.deepEqual(await o.check(), []);
    await o.close();
  });
}

// The kinds' own sheets give their texts a face; the style's text font still reaches them.
test("the style's text font reaches the texts of the chat, events and media kinds", async () => {
  const pick = { chat: '.chat-text', events: '.evt-row', media: '.media-caption' };
  for (const c of CASES.filter((x) => x.kind in pick)) {
    const o = await openKind(c.kind, { ...c.live, style: { font_text: 'bangers' } });
    await until(o.page, c.ready);
    const family = await o.page.$eval(pick[c.kind], (n) => getComputedStyle(n).fontFamily.replace(/"/g, ''));
    assert.match(family, /^Bangers, /, c.kind);
    assert.deepEqual(await o.check(), []);
    await o.close();
  }
});

test('a card already played is only updated by later snapshots, and leaves by itself when its time is up', async () => {
  const follow = (seq, remaining) => ({
    current: {
      ...card(seq, {
        what: 'follow',
        user: user('Ana'),
        gift: null,
        count: 0,
        diamonds: 0,
        text: [
          { k: 'pseudo', v: 'Ana' },
          { k: 'text', v: ' vous suit !' },
        ],
      }),
      remaining_ms: remaining,
    },
    pending: 0,
    dropped: 0,
  });
  const o = await openKind('alerts', follow(3, 5000));
  const { page } = o;
  await until(page, () => document.querySelector('.alert') !== null);
  await mark(page, '.alert');
  await o.put(follow(3, 1000));
  await until(page, () => document.querySelector('.ev-timebar-fill').style.getPropertyValue('--left') === '0.2');
  assert.deepEqual(await kept(page, '.alert'), [1]);
  // The application stops sending: the card goes 2 s after its time left.
  await o.put(follow(3, 0));
  await until(page, () => document.querySelector('.alert') === null, undefined, 6000);
  // The same card in a later snapshot is not played again.
  await o.put(follow(3, 0));
  await new Promise((r) => setTimeout(r, 300));
  assert.equal(await page.$$eval('.alert', (n) => n.length), 0);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('a chat running for long keeps only the messages of its snapshot', async () => {
  const message = (seq) => ({
    seq,
    user: user(`v${seq}`),
    hue: seq % 360,
    moderator: false,
    subscriber: false,
    text: `message ${seq}`,
  });
  const window8 = (last) => ({
    direction: 'bottom_up',
    show_avatars: true,
    messages: Array.from({ length: 8 }, (_, i) => message(last - 7 + i)),
  });
  const o = await openKind('chat', window8(8));
  const { page } = o;
  for (let last = 9; last <= 120; last++) await o.put(window8(last));
  await until(page, () => document.querySelector('.chat-msg:last-child .chat-text')?.textContent === 'message 120');
  const shape = await page.evaluate(() => ({
    rows: document.querySelectorAll('.chat-msg').length,
    nodes: document.getElementById('root').getElementsByTagName('*').length,
  }));
  assert.equal(shape.rows, 8);
  assert.ok(shape.nodes < 8 * 8, JSON.stringify(shape));
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('hearts and shots stay within their bounds however many bursts and volleys arrive', async () => {
  const o = await openKind('hearts', {
    bursts: [],
    palette: 'tiktok',
    colors: [],
    size: 40,
    height: 80,
    max_on_screen: 60,
    origin: 'right',
  });
  const c = await openKind('cannon', { volleys: [], banner: true, show_avatar: false, speed: 50 });
  for (let seq = 1; seq <= 40; seq++) {
    const recent = [seq - 2, seq - 1, seq].filter((n) => n >= 1);
    await o.put({
      bursts: recent.map((n) => ({ seq: n, age_ms: 0, hearts: 50, likes: 5000, nick: `v${n}` })),
      palette: 'tiktok',
      colors: [],
      size: 40,
      height: 80,
      max_on_screen: 60,
      origin: 'right',
    });
    await c.put({
      volleys: recent.map((n) => ({
        seq: n,
        age_ms: 0,
        user: user(`v${n}`),
        gift_id: 5655,
        gift_name: 'Lion',
        count: 99,
        shots: 40,
        side: 'alternate',
        text: [{ k: 'pseudo', v: `v${n}` }],
      })),
      banner: true,
      show_avatar: false,
      speed: 50,
    });
  }
  await until(o.page, () => [...document.querySelectorAll('.ht-nick')].some((n) => n.textContent === 'v40'));
  await until(c.page, () => [...document.querySelectorAll('.cn-text')].some((n) => n.textContent === 'v40'));
  const hearts = await o.page.evaluate(() => ({
    hearts: document.querySelectorAll('.ht-heart').length,
    cards: document.querySelectorAll('.ht-card').length,
  }));
  assert.ok(hearts.hearts <= 60 && hearts.cards <= 3, JSON.stringify(hearts));
  const cannon = await c.page.evaluate(() => ({
    shots: document.querySelectorAll('.cn-shot').length,
    banners: document.querySelectorAll('.cn-banner').length,
  }));
  assert.ok(cannon.shots <= 120 && cannon.banners === 3, JSON.stringify(cannon));
  assert.deepEqual(await o.check(), []);
  assert.deepEqual(await c.check(), []);
  await o.close();
  await c.close();
});
