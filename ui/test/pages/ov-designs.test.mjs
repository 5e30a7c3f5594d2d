// The design families on the overlays' own pages, in headless Chromium against the real overlay
// server over a scripted engine: an instance whose settings name a design (alerts, chat, events,
// the leaderboard's lists and its top-gift card, the identity card, the goal's and the timer's
// looks) draws it through the one design kit, as the gallery's tile of that number does; each
// number of a family draws apart from the others; a number the picker does not offer, or none,
// leaves the style tab's design.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { until } from './kit-page.mjs';
import { usePageServer } from './page-server.mjs';
import { designRow } from '../../../overlay-pages/shared/design-kit.js';

const repoDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const SERVER =
  process.env.TROVALEN_WIDGET_PAGE_SERVER ||
  join(repoDir, 'build', 'ci', 'tests', 'fakes', 'trovalen_widget_page_server');
const server = usePageServer(SERVER);

const user = (nick) => ({ nick, avatar: null });
const card = (seq, more) => ({ seq, ...more, duration_ms: 600000, remaining_ms: 600000 });
const rows = [
  { rank: 1, user: user('Luna'), value: 1000, gift: null },
  { rank: 2, user: user('Max'), value: 400, gift: null },
];

// Each family: the instance's kind, its gallery, the snapshot with the number `n` in its field,
// the node that wears the design, and the numbers drawn (graphic, relief and 3D finishes, and the
// families' layouts among them).
const FAMILIES = [
  {
    kind: 'alerts',
    gallery: 'alert',
    face: '.alert',
    family: 'catalogue',
    numbers: [1, 9, 30, 61, 140, 211, 300],
    snapshot: (n) => ({
      current: card(1, {
        what: 'follow',
        user: user('Luna'),
        gift: null,
        count: 0,
        diamonds: 0,
        text: [
          { k: 'pseudo', v: 'Luna' },
          { k: 'text', v: ' vous suit !' },
        ],
      }),
      pending: 0,
      dropped: 0,
      alert_design: n,
    }),
  },
  {
    kind: 'chat',
    gallery: 'chat',
    face: '.chat-msg',
    family: 'catalogue',
    numbers: [2, 82, 175],
    snapshot: (n) => ({
      messages: [
        { seq: 1, user: user('Luna'), text: 'Salut', hue: 3 },
        { seq: 2, user: user('Max'), text: 'Trop beau', hue: 7 },
      ],
      direction: 'bottom_up',
      show_avatars: true,
      chat_design: n,
    }),
  },
  {
    kind: 'events',
    gallery: 'events',
    face: '.evt-card',
    family: 'catalogue',
    numbers: [33, 250],
    snapshot: (n) => ({
      titre: 'Derniers',
      layout: 'list',
      ticker_speed: 5,
      entries: [{ seq: 1, what: 'follow', user: user('Luna') }],
      events_design: n,
    }),
  },
  {
    kind: 'leaderboard',
    gallery: 'lb',
    face: '.lb',
    family: 'catalogue',
    numbers: [5, 199],
    snapshot: (n) => ({
      titre: '',
      periode: 'zeza',
      lignes: 5,
      vue: 'classique',
      boards: [{ metric: 'diamonds', titre: 'Top donateurs', rows }],
      alterner_s: 5,
      lb_design: n,
    }),
  },
  {
    kind: 'leaderboard',
    gallery: 'topgift',
    face: '.lb',
    family: 'topgift',
    numbers: [1, 2, 3, 60, 120],
    snapshot: (n) => ({
      titre: '',
      periode: 'zeza',
      lignes: 1,
      vue: 'classique',
      alterner_s: 5,
      top_design: n,
      boards: [
        {
          metric: 'top_gift',
          titre: 'Top gifteur',
          rows: [{ rank: 1, user: user('Luna'), value: 1000, gift: { id: 5655, name: 'Galaxy', image: null } }],
        },
      ],
    }),
  },
  {
    kind: 'id_card',
    gallery: 'idcard',
    face: '.vc-card',
    family: 'idcard',
    numbers: [1, 41, 120],
    snapshot: (n) => ({
      current: card(1, {
        user: user('Luna'),
        follow_days: 12,
        taps: 3,
        coins: 40,
        watch_s: 600,
        team_level: null,
        team_name: '',
      }),
      pending: 0,
      look: 'classic',
      rarity_by_level: false,
      card_design: n,
      anim: true,
      anim_speed: 'normale',
      anim_intensity: 'normale',
    }),
  },
  {
    kind: 'goal_bar',
    gallery: 'goal',
    face: '.goal',
    family: 'goal',
    numbers: [1, 13, 14, 47, 53],
    snapshot: (n) => ({
      titre: 'PLUIE TNT',
      metric: 'likes',
      gift: null,
      current: 12,
      target: 40,
      laps: 0,
      on_reach: 'stop',
      reached: false,
      look: n,
      paliers: [],
      celebration: false,
      celebration_look: 1,
      bar_pos: 'bas',
      celebrate: null,
    }),
  },
  {
    kind: 'timer',
    gallery: 'timer',
    face: '.timer',
    family: 'timer',
    numbers: [1, 12, 13, 43, 72],
    snapshot: (n) => ({
      look: n,
      title: 'SUBATHON',
      status: 'idle',
      left_ms: 5025000,
      running: false,
      format: 'auto',
      show_bar: true,
      bar_total_ms: 7200000,
      at_cap: false,
      show_adds: false,
      show_who: true,
      adds: [],
      added_ms: 0,
      end_text: '',
      start_ms: 600000,
      test_note: null,
      rate: '1 PIÈCE = 2 SECONDES',
      deco: true,
      deco_opacity: 100,
      portrait: { src: '', size: 100, zoom: 100, x: 0, y: 0, opacity: 100, fit: 'buste' },
    }),
  },
];

// What the design decides of a node's drawing, read from the page: colours, pattern, outline,
// finish, the animation family and the title's font.
function lookIn(page, selector) {
  return page.$$eval(selector, (nodes) =>
    nodes.map((node) => {
      const s = getComputedStyle(node);
      const title = node.querySelector('.dk-title, .dk-font');
      return {
        dk: node.dataset.dk || '',
        classes: [...node.classList]
          .filter((c) => c.startsWith('dk'))
          .sort()
          .join(' '),
        look: [
          s.backgroundColor,
          s.backgroundImage,
          s.borderTopColor,
          s.borderTopStyle,
          s.borderTopWidth,
          s.borderTopLeftRadius,
          s.borderBottomLeftRadius,
          s.clipPath,
          s.boxShadow,
          s.color,
          s.getPropertyValue('--dk-anim').trim(),
          title ? getComputedStyle(title).fontFamily : '',
        ].join(' / '),
      };
    }),
  );
}

test('an instance page draws the design its settings name, as the gallery’s tile of that number', async () => {
  // Opened on a page of the server's own (the blank page would ask for an icon).
  await server.send(
    `put dk-start alerts ${JSON.stringify({ kind: 'alerts', id: 'dk-start', design: 1, style: {}, current: null, pending: 0, dropped: 0 })}`,
  );
  const o = await server.open('/o/w/dk-start', { width: 900, height: 700 });
  try {
    for (const f of FAMILIES) {
      const id = `dk-${f.gallery}`;
      const put = (fields) =>
        server.send(`put ${id} ${f.kind} ${JSON.stringify({ kind: f.kind, id, design: 1, style: {}, ...fields })}`);
      await put(f.snapshot(f.numbers[0]));
      // The page: each number in turn on the same open page, as the streamer picks it.
      await o.page.goto(`${server.base}/o/w/${id}`);
      const onPage = new Map();
      for (const n of f.numbers) {
        const key = `${f.family}:${n}`;
        await put(f.snapshot(n));
        await until(o.page, ([sel, k]) => [...document.querySelectorAll(sel)].some((e) => e.dataset.dk === k), [
          f.face,
          key,
        ]);
        const drawn = await lookIn(o.page, f.face);
        // Every node that wears the design wears this one (the chat's messages already shown too).
        assert.ok(
          drawn.every((d) => d.dk === key),
          `${f.gallery} ${n}: ${drawn.map((d) => d.dk)}`,
        );
        onPage.set(n, drawn[0]);
      }
      // A number the picker does not offer, or none, leaves the style tab's design.
      await put(f.snapshot(f.kind === 'alerts' ? 82 : 0));
      await until(o.page, (sel) => document.querySelector(sel) && !document.querySelector(`${sel}[data-dk]`), f.face);
      assert.equal((await lookIn(o.page, f.face))[0].classes, '', `${f.gallery}: design classes left behind`);

      // The gallery of the same instance draws the same numbers as tiles.
      await o.page.goto(`${server.base}/o/w/${id}/looks${f.gallery === 'lb' ? '?g=lb' : ''}`);
      await until(o.page, () => document.body.dataset.tiles !== undefined);
      const tiles = await o.page.evaluate(
        async ({ gallery, numbers }) => {
          const { drawTile } = await import('/o/assets/look-gallery.js');
          const { offeredRow } = await import('/o/assets/gallery-model.js');
          const grid = document.querySelector('.g-grid');
          grid.replaceChildren(...numbers.map((n) => drawTile(gallery, offeredRow(gallery, n), 'follow')));
        },
        { gallery: f.gallery, numbers: f.numbers },
      );
      assert.equal(tiles, undefined);
      const inGallery = await lookIn(o.page, '.g-card');
      for (const [i, n] of f.numbers.entries()) {
        const where = `${f.gallery} ${n} (${designRow(f.family, n).key})`;
        assert.equal(inGallery[i].dk, `${f.family}:${n}`, where);
        assert.equal(onPage.get(n).classes, inGallery[i].classes, `${where}: recipes`);
        assert.equal(onPage.get(n).look, inGallery[i].look, `${where}: the page and the tile differ`);
      }
      assert.equal(
        new Set([...onPage.values()].map((d) => d.look)).size,
        f.numbers.length,
        `${f.gallery}: two numbers draw alike`,
      );
    }
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('the style’s colours, no-background choice and font go over the design on the page', async () => {
  const style = { accent: '#ff0000', background: 'none', font_title: 'bangers', card_opacity: 50 };
  const id = 'dk-styled';
  const put = (fields) =>
    server.send(`put ${id} goal_bar ${JSON.stringify({ kind: 'goal_bar', id, design: 1, ...fields })}`);
  await put({ style: {}, ...FAMILIES.find((f) => f.kind === 'goal_bar').snapshot(20) });
  const o = await server.open(`/o/w/${id}`, { width: 900, height: 700 });
  try {
    await until(o.page, () => document.querySelector('.goal[data-dk="goal:20"]') !== null);
    const plain = await o.page.$eval('.goal', (g) => ({
      border: getComputedStyle(g).borderTopColor,
      background: getComputedStyle(g).backgroundColor,
    }));
    assert.notEqual(plain.background, 'rgba(0, 0, 0, 0)');
    await put({ style, ...FAMILIES.find((f) => f.kind === 'goal_bar').snapshot(20) });
    await until(o.page, () => document.body.classList.contains('s-bg-none'));
    const styled = await o.page.$eval('.goal', (g) => {
      const s = getComputedStyle(g);
      return {
        background: s.backgroundColor,
        image: s.backgroundImage,
        border: s.borderTopColor,
        title: getComputedStyle(g.querySelector('.goal-title')).color,
        font: getComputedStyle(g.querySelector('.goal-title')).fontFamily,
      };
    });
    assert.deepEqual(styled, {
      background: 'rgba(0, 0, 0, 0)',
      image: 'none',
      border: 'rgba(0, 0, 0, 0)',
      title: 'rgb(255, 0, 0)',
      font: 'Bangers, Inter, sans-serif, "Noto Color Emoji"',
    });
    // The card's opacity alone keeps the design's card colour.
    await put({ style: { card_opacity: 50 }, ...FAMILIES.find((f) => f.kind === 'goal_bar').snapshot(20) });
    const row = designRow('goal', 20);
    const [r, g, b] = [1, 3, 5].map((i) => parseInt(row.palette.card.slice(i, i + 2), 16));
    await until(
      o.page,
      (want) => getComputedStyle(document.querySelector('.goal')).backgroundColor === want,
      `rgba(${r}, ${g}, ${b}, 0.5)`,
    );
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});
