// The look galleries in headless Chromium, served by the real overlay server (the scripted page
// server of tests/fakes): every number a picker offers is drawn as a tile that is neither blank nor
// a look-alike of another, the instance's style is drawn over the designs, and a click reaches the
// interface window that frames the gallery, and only that one.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { until } from './kit-page.mjs';
import { usePageServer } from './page-server.mjs';
import { launchBrowser } from './tabs.mjs';
import { categories, offeredRows } from '../../../overlay-pages/shared/gallery-model.js';

const repoDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const SERVER =
  process.env.TROVALEN_WIDGET_PAGE_SERVER ||
  join(repoDir, 'build', 'ci', 'tests', 'fakes', 'trovalen_widget_page_server');

const server = usePageServer(SERVER);
const put = (id, kind, fields = {}) => server.send(`put ${id} ${kind} ${JSON.stringify({ kind, id, ...fields })}`);

// What each tile shows: its key, its title, and the computed look of its card.
const tiles = (page) =>
  page.$$eval('.g-tile', (nodes) =>
    nodes.map((tile) => {
      const card = tile.querySelector('.g-card');
      const rect = card.getBoundingClientRect();
      const s = getComputedStyle(card);
      const title = card.querySelector('.g-title');
      return {
        n: Number(tile.dataset.n),
        key: tile.querySelector('.g-key').textContent,
        title: title.textContent,
        titleColour: getComputedStyle(title).color,
        size: [rect.width, rect.height],
        background: s.backgroundColor,
        look: [
          s.backgroundColor,
          s.backgroundImage,
          s.borderTopColor,
          s.borderTopStyle,
          s.borderRadius,
          s.clipPath,
          s.boxShadow,
          s.transform,
          s.color,
        ].join(' / '),
      };
    }),
  );

// kind, extra query, gallery of the model
const GALLERY_PAGES = [
  ['alerts', '', 'alert'],
  ['chat', '', 'chat'],
  ['events', '', 'events'],
  ['leaderboard', '&g=lb', 'lb'],
  ['leaderboard', '', 'topgift'],
  ['id_card', '', 'idcard'],
  ['goal_bar', '', 'goal'],
  ['timer', '', 'timer'],
];

// Draws one category again in the loaded gallery, through the page's own module.
const redraw = (page, gallery, cat) =>
  page.evaluate(
    async ({ gallery, cat }) => {
      const { drawGallery } = await import('/o/assets/look-gallery.js');
      drawGallery(window, document.getElementById('root'), gallery, { cat, q: '', type: 'gift' });
    },
    { gallery, cat },
  );

test('each gallery draws every number its picker offers, without a blank tile or two alike', async () => {
  for (const [kind, , gallery] of GALLERY_PAGES) await put(`g-${gallery}`, kind, { design: 3, style: {} });
  // The server settles the category it is asked for (the second of each gallery here); the page
  // draws the others in place.
  const address = ([, extra, gallery]) => `/o/w/g-${gallery}/looks?cat=${categories(gallery)[1].id}${extra}`;
  const o = await server.open(address(GALLERY_PAGES[0]), { width: 1280, height: 900 });
  try {
    for (const [kind, extra, gallery] of GALLERY_PAGES) {
      const cats = categories(gallery).map((c) => c.id);
      if (gallery !== GALLERY_PAGES[0][2]) await o.page.goto(server.base + address([kind, extra, gallery]));
      await until(o.page, () => document.body.dataset.tiles !== undefined);
      assert.equal(await o.page.$eval('body', (b) => b.dataset.cat), cats[1], gallery);
      const seen = [];
      for (const cat of [cats[1], ...cats.filter((c) => c !== cats[1])]) {
        if (cat !== cats[1]) await redraw(o.page, gallery, cat);
        const drawn = await tiles(o.page);
        const wanted = offeredRows(gallery).filter((r) => r.cat === cat);
        assert.deepEqual(
          drawn.map((t) => [t.n, t.key]),
          wanted.map((r) => [r.n, r.key]),
          `${gallery} ${cat}`,
        );
        for (const t of drawn) {
          const where = `${gallery} ${t.n}`;
          assert.ok(t.size[0] > 40 && t.size[1] > 40, `${where}: card of ${t.size}`);
          assert.ok(t.title.length > 0, `${where}: no title`);
          assert.notEqual(t.background, 'rgba(0, 0, 0, 0)', `${where}: transparent card`);
        }
        seen.push(...drawn);
      }
      assert.deepEqual(
        seen.map((t) => t.n).sort((a, b) => a - b),
        offeredRows(gallery).map((r) => r.n),
        gallery,
      );
      const looks = new Set(seen.map((t) => t.look));
      assert.equal(looks.size, seen.length, `${gallery}: two tiles are drawn alike`);
    }
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('the tiles take the instance’s style over the design; a search spans the categories', async () => {
  await put('styled', 'chat', { design: 3, style: { accent: '#FF0000', uppercase: true } });
  await put('plain', 'chat', { design: 3, style: {} });
  const o = await server.open('/o/w/styled/looks?cat=cyber&q=%20holo%20', { width: 1280, height: 900 });
  try {
    await until(o.page, () => document.body.dataset.styled === '1');
    const drawn = await tiles(o.page);
    // "holo" in any category: Holo Tabs, Holo Glass, Holo Pedestal (cyber) and nothing else.
    assert.deepEqual(
      drawn.map((t) => t.key),
      ['N06', 'N09', 'N26'],
    );
    assert.ok(drawn.every((t) => t.titleColour === 'rgb(255, 0, 0)'));
    assert.equal(await o.page.$eval('.g-card', (c) => getComputedStyle(c).textTransform), 'uppercase');

    await o.page.goto(`${server.base}/o/w/plain/looks?cat=cyber&q=nothing-like-this`);
    await until(o.page, () => document.body.dataset.styled === '1');
    assert.equal(await o.page.$eval('.g-empty', (p) => p.textContent), 'Aucun design ne correspond à cette recherche.');
    await o.page.goto(`${server.base}/o/w/plain/looks?cat=cyber`);
    await until(o.page, () => document.body.dataset.styled === '1');
    const plain = await tiles(o.page);
    assert.notEqual(plain[0].titleColour, plain[1].titleColour);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

const INTERFACE = 'http://trovalen.localhost';
const FORGER = 'http://forger.localhost';
const MODEL_FILES = ['gallery-model.js', 'design-kit.js', 'design-names.js'];

// A stand-in for the settings dialog: it frames the gallery and a forger's page, and takes a pick
// as the dialog does, only from the gallery's window at the overlay server's origin and through
// the galleries' own model.
function editorPage(galleryUrl) {
  const origin = new URL(galleryUrl).origin;
  return `<!doctype html><html><body>
<iframe id="gallery" src="${galleryUrl}" width="900" height="600"></iframe>
<iframe id="forger" src="${FORGER}/forge.html"></iframe>
<script type="module">
import { pickedNumber } from './gallery-model.js';
window.__seen = [];
window.__picks = [];
const gallery = document.getElementById('gallery');
addEventListener('message', (e) => {
  window.__seen.push({ origin: e.origin, data: e.data });
  if (e.source !== gallery.contentWindow || e.origin !== ${JSON.stringify(origin)}) return;
  const n = pickedNumber('alert', e.data);
  if (n !== null) window.__picks.push(n);
});
</script></body></html>`;
}

test('a pick reaches the interface that frames the gallery; a forged pick and other windows get nothing', async () => {
  await put('pick', 'alerts', { design: 3, style: {} });
  const galleryUrl = `${server.base}/o/w/pick/looks?cat=comics`;
  // The interface's origin is served by the test itself; such a page frames the loopback server
  // only without the browser's local-network checks, which the interface's engine lacks (they are
  // off: see tabs.mjs).
  const browser = await launchBrowser();
  const page = await browser.newPage();
  await page.route(`${INTERFACE}/**`, (route) => {
    const name = new URL(route.request().url()).pathname.slice(1);
    if (name === 'editor.html') return route.fulfill({ contentType: 'text/html', body: editorPage(galleryUrl) });
    if (MODEL_FILES.includes(name))
      return route.fulfill({
        contentType: 'text/javascript',
        body: readFileSync(join(repoDir, 'overlay-pages', 'shared', name)),
      });
    return route.fulfill({ status: 404, body: '' });
  });
  await page.route(`${FORGER}/**`, (route) =>
    route.fulfill({
      contentType: 'text/html',
      // Again and again: a first message may reach the editor before its listener is set.
      body: `<script>setInterval(() => parent.postMessage({ ns: 'trovalen-alert-designs', v: 1, type: 'pick', design: 5 }, '*'), 200);</script>`,
    }),
  );
  try {
    await page.goto(`${INTERFACE}/editor.html`);
    const frame = await (await page.waitForSelector('#gallery')).contentFrame();
    await frame.waitForSelector('.g-tile[data-n="63"]');
    await until(frame, () => document.body.dataset.styled === '1');
    await until(page, () => window.__seen.some((m) => m.origin === 'http://forger.localhost'));
    await frame.click('.g-tile[data-n="63"]');
    await frame.click('.g-tile[data-n="90"]');
    await until(page, () => window.__picks.length === 2);
    assert.deepEqual(await page.evaluate(() => window.__picks), [63, 90]);
    const fromGallery = (await page.evaluate(() => window.__seen)).filter((m) => m.origin !== FORGER);
    assert.deepEqual(
      fromGallery.map((m) => m.data),
      [
        { ns: 'trovalen-alert-designs', v: 1, type: 'pick', design: 63 },
        { ns: 'trovalen-alert-designs', v: 1, type: 'pick', design: 90 },
      ],
    );
    assert.equal(await frame.$eval('.g-tile[aria-pressed="true"]', (t) => t.dataset.n), '90');

    // Framed by a page of the overlay server's own origin (not the interface), the gallery sends
    // nothing: a pick sent to any window would reach this one.
    await page.route(`${server.base}/parent.html`, (route) =>
      route.fulfill({
        contentType: 'text/html',
        body: `<script>window.__got = []; addEventListener('message', (e) => window.__got.push(e.data));</script><iframe src="${galleryUrl}"></iframe>`,
      }),
    );
    await page.goto(`${server.base}/parent.html`);
    const inner = await (await page.waitForSelector('iframe')).contentFrame();
    await inner.waitForSelector('.g-tile[data-n="63"]');
    await inner.click('.g-tile[data-n="63"]');
    // A message the page can see arrives after the pick would have: nothing came before it.
    await inner.evaluate(() => parent.postMessage('after', '*'));
    await until(page, () => window.__got.length > 0);
    assert.deepEqual(await page.evaluate(() => window.__got), ['after']);
  } finally {
    await browser.close();
  }
});
