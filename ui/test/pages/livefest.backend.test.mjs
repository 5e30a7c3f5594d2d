// The ZEZA Fest overlays' pages in headless Chromium against the real back end (the test bridge)
// on the fake live: a POP ball created by command bursts in its page with the viewer who filled
// it, the records board shows the gift's holder, a nick that is markup stays text, a deleted
// overlay's page empties, each test key draws its demonstration in a preview only, and the fest's
// counts survive a restart. Any console error, page error, failed answer or policy violation fails
// the page.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { startBackend, until } from './backend.mjs';
import { launchBrowser } from './tabs.mjs';
import { tempFolder } from '../temp-folders.mjs';

// The bridge never reaches the platform: every gift picture is answered 404 and the page hides
// it. Those answers, and only those, are not faults of the page.
const GIFT_PICTURE = /\/o\/gift\/\d+$/;
const XSS = '<img src=x onerror="window.__xss=1">';
const FAUCON = 8503; // a fest gift: its diamonds count twice in the points

let browser;
after(async () => {
  if (browser) await browser.close();
});

async function connect(b) {
  const connected = b.nextEvent('zeza_status', (p) => p && p.state === 'connected');
  await b.invoke('connect_tiktok', { username: 'streamer' });
  await connected;
}

// A browser context on `backend`'s overlay server; `open(id, query)` opens a page there.
async function pagesOf(backend) {
  const { overlay_port: port, overlay_key: key } = backend.info;
  browser ??= await launchBrowser();
  const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
  await context.addInitScript(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) =>
      window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`),
    );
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
    const check = async () =>
      problems.concat((await page.evaluate(() => window.__violations)).map((v) => `policy: ${v}`));
    return { page, check };
  };
  return { open, close: () => context.close() };
}

const shown = (page, selector) => until(page, (s) => document.querySelector(s) !== null, selector, 15000);

test('a POP ball bursts in its page with the viewer who filled it, the records show them as text, and a restart keeps the counts', async () => {
  const home = tempFolder('trovalen-livefest-e2e-');
  try {
    let b = await startBackend({ env: { TROVALEN_UI_BRIDGE_FOLDER: home } });
    let pages;
    try {
      const [, pop] = await b.invoke('livefest_add', { kind: 'pop' });
      const [, records] = await b.invoke('livefest_add', { kind: 'records' });
      pages = await pagesOf(b);
      const ball = await pages.open(`livefest-${pop}`);
      await shown(ball.page, '.fest.fest-pop .ball');
      assert.equal(await ball.page.evaluate(() => document.querySelector('.fest').classList.contains('sample')), false);
      assert.equal(await ball.page.evaluate(() => document.querySelector('.charge').textContent), '0');
      // The charge and the threshold as drawn: they read "0/ 2 000", the space before the slash lost.
      assert.equal(await ball.page.evaluate(() => document.querySelector('.ball-core').innerText), '0 / 2\u202f000');
      const board = await pages.open(`livefest-${records}`);
      await shown(board.page, '.fest.fest-records .empty');

      await connect(b);
      // 10,999 diamonds fill the ball of 2,000 at once: it bursts with the only viewer in it.
      const changed = b.nextEvent('livefest_changed', (p) => p && p.total > 0);
      await b.live({ type: 'gift', user: 101, nick: XSS, gift: 'Faucon', gift_id: FAUCON, count: 1, diamonds: 10999 });
      const snapshot = await changed;
      assert.equal(snapshot.total, 21998);
      assert.deepEqual(
        snapshot.supporters.map((s) => [s.nick, s.points]),
        [[XSS, 21998]],
      );
      await shown(ball.page, '.ball.burst');
      assert.equal(
        await ball.page.evaluate(() => document.querySelector('.winner-message').textContent),
        `Bravo ${XSS}`,
      );
      await shown(board.page, `.record[data-gift="${FAUCON}"]`);
      assert.equal(await board.page.evaluate(() => document.querySelector('.record .nick').textContent), XSS);
      assert.equal(await board.page.evaluate(() => document.querySelector('.record .count').textContent), '×1');
      for (const p of [ball.page, board.page]) {
        assert.equal(
          await p.evaluate(() => document.querySelectorAll('#root img:not(.gift-image)').length),
          0,
          'no picture from a nick',
        );
        assert.equal(await p.evaluate(() => window.__xss), undefined);
      }

      // Deleted: its open page empties.
      await b.invoke('livefest_delete', { key: records });
      await until(
        board.page,
        () => document.body.dataset.last === 'gone' && document.getElementById('root').childElementCount === 0,
        undefined,
        15000,
      );
      assert.deepEqual(await ball.check(), []);
      assert.deepEqual(await board.check(), []);
    } finally {
      await pages?.close();
      await b.invoke('disconnect_tiktok').catch(() => {});
      await b.stop();
    }

    b = await startBackend({ env: { TROVALEN_UI_BRIDGE_FOLDER: home } });
    try {
      const fest = await b.invoke('livefest_get');
      assert.deepEqual(
        fest.overlays.map((o) => o.kind),
        ['pop'],
      );
      assert.equal(fest.total, 21998);
      assert.deepEqual(
        fest.supporters.map((s) => [s.nick, s.points]),
        [[XSS, 21998]],
      );
    } finally {
      await b.stop();
    }
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});

test('each test key draws its demonstration in a preview and nothing outside one', async () => {
  const b = await startBackend();
  const pages = await pagesOf(b);
  try {
    for (const [key, kind, drawn] of [
      ['0000000a', 'rang', '.points'],
      ['0000000b', 'records', '.record'],
      ['0000000c', 'guide', '.guide-gift'],
      ['0000000d', 'pop', '.ball'],
    ]) {
      const preview = await pages.open(`livefest-${key}`, '?apercu=1');
      await shown(preview.page, `.fest.sample.fest-${kind} ${drawn}`);
      assert.deepEqual(await preview.check(), [], kind);
      // Outside a preview, the blank page (which asks the browser for an icon it does not have).
      const live = await pages.open(`livefest-${key}`);
      assert.equal(await live.page.evaluate(() => document.body.dataset.page), undefined, `${kind}: the blank page`);
    }
    const sample = await pages.open('livefest-0000000b', '?apercu=1');
    await shown(sample.page, '.record');
    assert.equal(await sample.page.evaluate(() => document.querySelectorAll('.record').length), 8);
    assert.equal(await sample.page.evaluate(() => document.querySelector('.record .count').textContent), '×1\u202f240');
  } finally {
    await pages.close();
    await b.stop();
  }
});
