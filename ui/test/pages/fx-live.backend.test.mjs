// Gift animations from end to end: two gifts sent on the fake webcast peer reach the real back end
// (the test bridge), whose effect list and archives come from its local HTTPS fake; the animation
// is downloaded when first needed and the gift animation page, open in headless Chromium, plays
// the first gift with its caption and then the second, one after the other, the viewer's nick put
// in as text.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startBackend, until } from './backend.mjs';
import { launchBrowser } from './tabs.mjs';
import { tempFolder } from '../temp-folders.mjs';

const HOSTILE = '<img src=x onerror=window.__xss()>';
const folder = tempFolder('trovalen-fx-live-');

// Polls the back end until `fn` gives a true value.
async function eventually(fn, limit = 30000) {
  const end = Date.now() + limit;
  for (;;) {
    const value = await fn();
    if (value) return value;
    if (Date.now() > end) throw new Error(`not reached in ${limit} ms: ${fn}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

let backend;
let browser;
before(async () => {
  // The catalogue as an earlier run left it: both gifts have the animation of effect 7, which the
  // fake CDN serves and which is not on this PC yet.
  const gifts = join(folder, 'Roaming', 'TrovalenZeza', 'gifts');
  mkdirSync(gifts, { recursive: true });
  const gift = (id, name, diamonds) => ({
    id,
    name,
    diamonds,
    streakable: false,
    confirmed: true,
    effect_id: 7,
    audio: true,
  });
  writeFileSync(
    join(gifts, 'gifts.json'),
    JSON.stringify({
      version: 1,
      updated_at_ms: Date.now(),
      gifts: [gift(6369, 'Lion', 29999), gift(7001, 'Lion doré', 30000)],
    }),
  );
  backend = await startBackend({ env: { TROVALEN_UI_BRIDGE_FOLDER: folder } });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await backend?.stop();
  rmSync(folder, { recursive: true, force: true });
});

test('two live gifts play on the animation page one after the other, each with its caption', async () => {
  const { overlay_port: port, overlay_key: key } = backend.info;
  await backend.invoke('gift_fx_set_settings', {
    settings: { enabled: true, min_coins: 0, sound: true, volume: 80, queue_limit: 0, caption: true },
  });

  const context = await browser.newContext({ viewport: { width: 800, height: 450 } });
  // What the stage shows, in order: each animation as it comes and goes, with its caption.
  await context.addInitScript(() => {
    window.__log = [];
    new MutationObserver((records) => {
      for (const r of records) {
        for (const n of r.addedNodes) {
          if (n.nodeType !== 1 || !n.classList.contains('fx-item')) continue;
          const canvas = n.querySelector('canvas.fx-canvas');
          window.__log.push({
            shown: n.dataset.seq,
            caption: n.querySelector('.fx-caption')?.textContent ?? null,
            gift: n.querySelector('.fx-caption .fx-gift')?.textContent ?? null,
            markup: n.querySelectorAll('.fx-caption img').length,
            painter: canvas ? canvas.dataset.painter : null,
          });
        }
        for (const n of r.removedNodes) {
          if (n.nodeType === 1 && n.classList.contains('fx-item')) window.__log.push({ gone: n.dataset.seq });
        }
      }
    }).observe(document, { childList: true, subtree: true });
  });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(`page: ${e.message}`));
  await page.exposeFunction('__xss', () => problems.push('markup ran'));
  const videos = [];
  page.on('response', (r) => {
    if (new URL(r.url()).pathname.includes('/o/fx/v/')) videos.push([new URL(r.url()).pathname, r.status()]);
  });
  try {
    await page.goto(`http://127.0.0.1:${port}/k/${key}/o/fx`);
    // Gifts wait for a page: the page's stream is counted once it listens.
    await eventually(async () => (await backend.invoke('gift_fx_queue_status')).pages >= 1);

    const connected = backend.nextEvent('zeza_status', (s) => s.state === 'connected');
    await backend.invoke('connect_tiktok', { username: 'streamer' });
    await connected;
    await backend.live({
      type: 'gift',
      nick: 'Léa',
      user: 501,
      gift: 'Lion',
      gift_id: 6369,
      count: 1,
      diamonds: 29999,
    });
    await backend.live({
      type: 'gift',
      nick: HOSTILE,
      user: 502,
      gift: 'Lion doré',
      gift_id: 7001,
      count: 2,
      diamonds: 30000,
    });

    await until(page, () => window.__log.filter((e) => e.gone).length >= 2, undefined, 60000);
    const log = await page.evaluate(() => window.__log);
    const first = log[0].shown;
    const second = log[2]?.shown;
    assert.deepEqual(
      log.map((e) => (e.shown ? ['shown', e.shown, e.caption, e.gift, e.markup] : ['gone', e.gone])),
      [
        ['shown', first, 'Léa · Lion', 'Lion', 0],
        ['gone', first],
        ['shown', second, `${HOSTILE} · Lion doré ×2`, 'Lion doré ×2', 0],
        ['gone', second],
      ],
      'the second animation starts once the first is over',
    );
    assert.ok(Number(second) > Number(first), `${first} then ${second}`);
    for (const shown of log.filter((e) => e.shown)) assert.ok(['webgl', '2d'].includes(shown.painter), shown.painter);
    // Each animation's video is the installed one, served by the back end.
    assert.deepEqual(videos, [
      ['/o/fx/v/7.mp4', 200],
      ['/o/fx/v/7.mp4', 200],
    ]);
    assert.equal(await page.evaluate(() => document.querySelector('.fx-item')), null);
    assert.deepEqual(problems, []);
    const status = await backend.invoke('gift_fx_queue_status');
    assert.equal(status.dropped, 0);
  } finally {
    await page.close();
    await context.close();
  }
});
