// The gift animation page in headless Chromium against the real back end (the test bridge), its
// stream scripted by the test: two gifts play one after the other, each drawn on a canvas with
// its transparency mask (WebGL or the 2D canvas), with the viewer and the gift as a caption put
// in as text; a play already shown is skipped.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBackend, until } from './backend.mjs';
import { launchBrowser } from './tabs.mjs';

let backend;
let browser;
let context;
before(async () => {
  backend = await startBackend();
  browser = await launchBrowser();
  context = await browser.newContext({ viewport: { width: 800, height: 450 } });
  await context.addInitScript(() => {
    window.__items = [];
    new MutationObserver((records) => {
      for (const r of records) {
        for (const n of r.addedNodes) {
          if (n.nodeType !== 1 || !n.classList.contains('fx-item')) continue;
          const caption = n.querySelector('.fx-caption');
          const canvas = n.querySelector('canvas.fx-canvas');
          window.__items.push({
            seq: n.dataset.seq,
            caption: caption ? caption.textContent : null,
            gift: caption?.querySelector('.fx-gift')?.textContent ?? null,
            markup: caption ? caption.querySelectorAll('img').length : 0,
            painter: canvas ? canvas.dataset.painter : null,
            width: canvas ? Math.round(canvas.getBoundingClientRect().width) : 0,
            height: canvas ? Math.round(canvas.getBoundingClientRect().height) : 0,
          });
        }
      }
    }).observe(document, { childList: true, subtree: true });
  });
});
after(async () => {
  await context?.close();
  await browser?.close();
  await backend?.stop();
});

const config = {
  video_w: 16,
  video_h: 8,
  w: 8,
  h: 8,
  rgb: [0, 0, 8, 8],
  alpha: [8, 0, 8, 8],
  frames: 48,
  has_audio: false,
};
const playOf = (seq, fields) => ({
  seq,
  gift_id: 1,
  gift_name: 'Lion',
  coins: 29999,
  count: 1,
  user: 'Léa',
  effect_id: 7,
  video: '/o/fx/v/7.mp4',
  config,
  test: false,
  ...fields,
});

test('gifts play one after another with their caption as text, each drawn with its mask', async () => {
  const { overlay_port: port, overlay_key: key } = backend.info;
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(`page: ${e.message}`));
  await page.exposeFunction('__xss', () => problems.push('markup ran'));
  const nasty = '<img src=x onerror=window.__xss()>';
  await page.routeWebSocket(/\/o\/fx\/ws/, (ws) => {
    const events = [
      ['settings', { enabled: true, sound: true, volume: 80, caption: true, silent_sound: null }],
      ['play', playOf(1, { user: nasty })],
      ['play', playOf(1, { user: 'encore' })],
      ['play', playOf(2, { gift_name: 'Rose', count: 3, user: 'Noé' })],
    ];
    for (const [event, data] of events) ws.send(JSON.stringify({ event, data: JSON.stringify(data) }));
  });
  // The video itself is not what this test looks at: its error ends each animation at once.
  await page.route('**/o/fx/v/*.mp4', (route) => route.fulfill({ status: 204, body: '' }));
  try {
    await page.goto(`http://127.0.0.1:${port}/k/${key}/o/fx`);
    await until(page, () => window.__items.length >= 2 && !document.querySelector('.fx-item'));
    const items = await page.evaluate(() => window.__items);
    assert.deepEqual(
      items.map((i) => [i.seq, i.caption, i.gift, i.markup]),
      [
        ['1', `${nasty} · Lion`, 'Lion', 0],
        ['2', 'Noé · Rose ×3', 'Rose ×3', 0],
      ],
    );
    for (const item of items) {
      assert.ok(['webgl', '2d'].includes(item.painter), item.painter);
      assert.deepEqual([item.width, item.height], [16, 16], 'never above twice its own size');
    }
    assert.deepEqual(problems, []);
  } finally {
    await page.close();
  }
});
