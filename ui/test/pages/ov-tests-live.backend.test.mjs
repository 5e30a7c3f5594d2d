// Overlay pages between a test and the live, in headless Chromium against the real back end (the
// test bridge): the "Tester" button's demonstration on the broadcast page and in the previews, a
// simulated live, then the fake live. Any console error, page error, failed answer or policy
// violation fails the page.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBackend, until } from './backend.mjs';
import { launchBrowser } from './tabs.mjs';

// The bridge never reaches the platform: every gift picture is answered 404 and the page drops
// it. Those answers, and only those, are not faults of the page.
const GIFT_PICTURE = /\/o\/gift\/\d+$/;

let browser;
after(async () => {
  if (browser) await browser.close();
});

// A fresh back end (a fresh data folder: the three default leaderboards) and a browser context.
async function setUp() {
  const backend = await startBackend();
  const { overlay_port: port, overlay_key: key } = backend.info;
  browser ??= await launchBrowser();
  const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
  await context.addInitScript(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) =>
      window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`),
    );
    // Every element added, with the source of the snapshot being drawn (the page notes the
    // snapshot before it draws it): what only passes by is seen.
    window.__added = [];
    new MutationObserver((records) => {
      const root = document.getElementById('root');
      let source = 'none';
      try {
        source = JSON.parse(root.dataset.snapshot).source || 'live';
      } catch {}
      for (const r of records) {
        for (const n of r.addedNodes)
          if (n.nodeType === 1 && n.className)
            window.__added.push({ cls: String(n.className), text: n.textContent, source });
      }
    }).observe(document, { childList: true, subtree: true });
  });
  const open = async (id, query = '') => {
    const page = await context.newPage();
    const problems = [];
    page.on('console', (m) => {
      if (m.type() !== 'error') return;
      if (/^Failed to load resource/.test(m.text()) && GIFT_PICTURE.test(m.location().url || '')) return;
      problems.push(`console: ${m.text()}`);
    });
    page.on('pageerror', (e) => problems.push(`page: ${e.message}`));
    page.on('response', (r) => {
      const path = new URL(r.url()).pathname;
      if (r.status() >= 400 && !(r.status() === 404 && GIFT_PICTURE.test(path)))
        problems.push(`answer ${r.status()}: ${path.replace(/[0-9a-f]{40}/, 'KEY')}`);
    });
    await page.goto(`http://127.0.0.1:${port}/k/${key}/o/w/${id}${query}`);
    await until(page, () => document.getElementById('root').dataset.snapshot !== undefined, undefined, 10000);
    const check = async () =>
      problems.concat((await page.evaluate(() => window.__violations)).map((v) => `policy: ${v}`));
    return { page, check };
  };
  const close = async () => {
    await context.close();
    await backend.invoke('disconnect_tiktok').catch(() => {});
    await backend.stop();
  };
  return { backend, open, close };
}

const hearts = (page, source) =>
  page.evaluate(
    (from) => window.__added.filter((a) => /ht-heart/.test(a.cls) && (!from || a.source === from)).length,
    source,
  );

// The hearts page kept the sequence numbers of the test it had shown, and the live numbers its
// bursts from 1 too: the first bursts of the live were taken for bursts already released and drew
// nothing (a second burst drew). And the page kept showing the test for its fifteen seconds once
// the live had connected.
test('the first burst of likes of a live after a test on the hearts page draws its hearts', async () => {
  const { backend, open, close } = await setUp();
  try {
    const { id } = await backend.invoke('overlays_create', { kind: 'hearts' });
    const { page, check } = await open(id);
    // The first press: 12 likes, at 5 likes a heart, 3 hearts.
    assert.equal(await backend.invoke('overlays_simulate', { id }), 'pages');
    await until(page, () => window.__added.filter((a) => /ht-heart/.test(a.cls)).length === 3);
    const connected = backend.nextEvent('zeza_status', (s) => s.state === 'connected');
    await backend.invoke('connect_tiktok', { username: 'streamer' });
    await connected;
    await until(page, () => !JSON.parse(document.getElementById('root').dataset.snapshot).source);
    await backend.live({ type: 'like', nick: 'Léa', count: 40 });
    await until(page, () => window.__added.filter((a) => /ht-heart/.test(a.cls) && a.source === 'live').length === 8);
    assert.equal(await hearts(page), 3 + 8);
    assert.deepEqual(await check(), []);
  } finally {
    await close();
  }
});

// The preview's demonstration numbers its bursts by the clock (large numbers): the bursts of a test
// (numbered from 1) were taken for bursts already released and never drew.
test('a test press in the hearts preview draws its burst over the demonstration', async () => {
  const { backend, open, close } = await setUp();
  try {
    const { id } = await backend.invoke('overlays_create', { kind: 'hearts' });
    const { page, check } = await open(id, '?apercu=1');
    await until(page, () => window.__added.some((a) => /ht-heart/.test(a.cls) && a.source === 'demo'));
    assert.equal(await backend.invoke('overlays_simulate', { id, silent: true }), 'apercu');
    await until(page, () => window.__added.filter((a) => /ht-heart/.test(a.cls) && a.source === 'test').length === 3);
    assert.deepEqual(await check(), []);
  } finally {
    await close();
  }
});

const DEFAULT_BOARDS = ['gifteur', 'combo', 'tapoteurs'];
const rowsText = (page) =>
  page.evaluate(() => [...document.querySelectorAll('.lb-row')].map((r) => r.innerText.replace(/\s+/g, ' ').trim()));
const waitingShown = (page) =>
  page.evaluate(() => {
    const empty = document.querySelector('.lb-empty');
    return Boolean(empty && !empty.hidden && empty.textContent === 'En attente…');
  });

// A leaderboard's "Tester" had no demonstration: the broadcast page showed its test, an empty
// board, "En attente…" for fifteen seconds. Each default board's previews (the card's, the
// designer's) draw rows, and a test draws the press's viewer on the broadcast page.
test('the three default leaderboards draw rows in their previews, the designer and a test on their pages', async () => {
  const { backend, open, close } = await setUp();
  try {
    const listed = (await backend.invoke('overlays_list')).map((o) => o.id);
    for (const id of DEFAULT_BOARDS) assert.ok(listed.includes(id), `${id} in ${listed}`);
    for (const id of DEFAULT_BOARDS) {
      for (const query of ['?apercu=1&fige=1', '?apercu=1', '?apercu=1&edit=1']) {
        const { page, check } = await open(id, query);
        await until(page, () => document.querySelectorAll('.lb-row').length > 0);
        assert.equal(await waitingShown(page), false, `${id}${query}`);
        assert.deepEqual(await check(), [], `${id}${query}`);
        await page.close();
      }
      const { page, check } = await open(id);
      assert.equal(await waitingShown(page), true, `${id}: nothing counted yet`);
      assert.equal(await backend.invoke('overlays_simulate', { id }), 'pages');
      // The first press: Viewer 2 leads the board.
      await until(page, () =>
        /^1\b.*Viewer 2/.test(document.querySelector('.lb-row')?.innerText.replace(/\s+/g, ' ') || ''),
      );
      assert.equal(await waitingShown(page), false, id);
      assert.deepEqual(await check(), [], id);
      await page.close();
    }
  } finally {
    await close();
  }
});

// With the editor open on other settings (another board, a second board in turn), "Tester" filled
// only the boards being tried: the broadcast page, which shows the overlay as saved, got
// `rows: []` and said "En attente…" for the whole test.
test('a test while the editor tries another board fills the saved board on the broadcast page', async () => {
  const { backend, open, close } = await setUp();
  try {
    for (const [id, tried] of [
      ['gifteur', { metric: 'diamonds' }],
      ['combo', { metric: 'likes', alterner: 'diamonds' }],
      ['tapoteurs', { metric: 'top_gift' }],
    ]) {
      const saved = (await backend.invoke('overlays_list')).find((o) => o.id === id);
      const { page, check } = await open(id);
      assert.equal(await waitingShown(page), true, `${id}: nothing counted yet`);
      await backend.invoke('overlays_preview_look', {
        id,
        design: saved.design,
        style: saved.style,
        settings: { ...saved.settings, ...tried },
        focus: null,
      });
      assert.equal(await backend.invoke('overlays_simulate', { id, kind: null, silent: false }), 'pages');
      await until(page, () => JSON.parse(document.getElementById('root').dataset.snapshot).source === 'test');
      await until(page, () =>
        /^1\b.*Viewer 2/.test(document.querySelector('.lb-row')?.innerText.replace(/\s+/g, ' ') || ''),
      );
      assert.equal(await waitingShown(page), false, id);
      const boards = await page.evaluate(() => JSON.parse(document.getElementById('root').dataset.snapshot).boards);
      assert.deepEqual(
        boards.map((b) => [b.metric, b.rows.length > 0]),
        [[saved.settings.metric, true]],
        id,
      );
      await backend.invoke('overlays_preview_look', { id, design: null, style: null, settings: null, focus: null });
      assert.deepEqual(await check(), [], id);
      await page.close();
    }
  } finally {
    await close();
  }
});

// The statistics keep a simulated live out, and the leaderboards read only them: the simulated
// viewer never showed. The gift boards show the simulated viewer from the simulation on, and a
// real live starts them afresh.
test('a simulated live shows its viewer on the default gift leaderboards until a real live connects', async () => {
  const { backend, open, close } = await setUp();
  try {
    const pages = {};
    for (const id of ['gifteur', 'combo']) pages[id] = await open(id);
    const ended = backend.nextEvent('zeza_status', (s) => s.state === 'idle' && !s.simulating);
    await backend.invoke('simulate_zeza', {
      giftId: 5655,
      giftName: 'Rose',
      events: 2,
      gapMs: 0,
      countEach: 3,
      streakable: false,
    });
    for (const { page } of Object.values(pages))
      await until(page, () => /SimViewer/.test(document.querySelector('.lb-row')?.innerText || ''));
    assert.match((await rowsText(pages.combo.page))[0], /SimViewer.*\b3\b/);
    await ended;
    for (const { page } of Object.values(pages))
      assert.match((await rowsText(page)).join('\n'), /SimViewer/, 'the board stays once the simulation ended');

    const connected = backend.nextEvent('zeza_status', (s) => s.state === 'connected');
    await backend.invoke('connect_tiktok', { username: 'streamer' });
    await connected;
    for (const [id, { page, check }] of Object.entries(pages)) {
      await until(page, () => document.querySelectorAll('.lb-row').length === 0);
      assert.equal(await waitingShown(page), true, id);
      assert.deepEqual(await check(), [], id);
    }
  } finally {
    await close();
  }
});
