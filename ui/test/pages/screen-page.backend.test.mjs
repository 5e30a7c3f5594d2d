// The screen page in headless Chromium against the real back end (the test bridge): media
// imported into a screen, tests played one after another with the screen's pause, the preview
// that names its screen as text, and the bottom half that asks its whole page to stay quiet; with
// the page's stream scripted by the test, plays already shown skipped and gift animations drawn
// on a canvas with their transparency mask.
// Any console error, page error, failed answer or policy violation fails the page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startBackend, until, watchProblems } from './backend.mjs';
import { launchBrowser } from './tabs.mjs';
import { reach } from './reach.mjs';
import { serveLate } from './late.mjs';
import { removeTempFolders, tempFolder } from '../temp-folders.mjs';

// A one-pixel PNG.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);

let backend;
let browser;
let context;
before(async () => {
  backend = await startBackend();
  browser = await launchBrowser();
  context = await browser.newContext({ viewport: { width: 800, height: 450 } });
  // The program serves these pages, the frames they make and their streams, not the harness:
  // they come TROVALEN_UI_SERVE_DELAY_MS late through the context's routes (late.mjs).
  await serveLate(context);
  await context.addInitScript(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) =>
      window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`),
    );
    // Each media that a play adds, with the time it came.
    window.__shown = [];
    new MutationObserver((records) => {
      for (const r of records) {
        for (const n of r.addedNodes)
          if (n.nodeType === 1 && /sc-media/.test(n.className))
            window.__shown.push({ src: n.getAttribute('src'), at: performance.now() });
      }
    }).observe(document, { childList: true, subtree: true });
  });
});
after(async () => {
  await context?.close();
  await browser?.close();
  await backend?.stop();
});
// Once what wrote there has stopped.
after(removeTempFolders);

async function open(path) {
  const { overlay_port: port, overlay_key: key } = backend.info;
  const page = await context.newPage();
  // The browser's own request for a tab icon is no request of the page.
  const problems = watchProblems(page, { answers: true });
  await page.goto(`http://127.0.0.1:${port}/k/${key}${path}`);
  const check = async () =>
    problems.concat((await page.evaluate(() => window.__violations)).map((v) => `policy: ${v}`));
  return { page, check };
}

test('imported pictures played as tests come one after another with the screen’s pause', async () => {
  const [screen] = await backend.invoke('screens_list');
  const dir = tempFolder('trovalen-screen-');
  writeFileSync(join(dir, 'un.png'), PNG);
  writeFileSync(join(dir, 'deux.png'), PNG);
  const added = await backend.invoke('screens_add_files', {
    id: screen.id,
    paths: [join(dir, 'un.png'), join(dir, 'deux.png')],
  });
  assert.deepEqual(added.refused, []);
  let items = added.screens.find((s) => s.id === screen.id).items;
  assert.equal(items.length, 2);
  for (const item of items) {
    await backend.invoke('screens_update_item', {
      screen: screen.id,
      item: { ...item, display: { ...item.display, duration_s: 1 } },
    });
  }
  await backend.invoke('screens_set_gap', { id: screen.id, gapMs: 1000 });

  const { page, check } = await open(`/o/w/ecran-${screen.id}`);
  try {
    // Its timing is measured: the page stays in front (a tab behind has its timers held back).
    await page.bringToFront();
    await until(page, () => document.body.dataset.settings === '1');
    await backend.invoke('screens_test', { screen: screen.id, item: items[0].id });
    await backend.invoke('screens_test', { screen: screen.id, item: items[1].id });
    const shown = await until(page, () => (window.__shown.length >= 2 ? window.__shown : null));
    assert.deepEqual(
      shown.map((s) => s.src),
      items.map((i) => `/o/screen/${screen.id}/${i.file}`),
    );
    // The second waits for the first's second and the pause: timers never fire early. The times
    // are those at which the page drew each play, so each carries its own delivery (the stream,
    // the page's turn), which a loaded machine stretches by tens of milliseconds; without the
    // pause they would stand a second apart.
    assert.ok(shown[1].at - shown[0].at >= 1900, `${shown[1].at - shown[0].at} ms apart`);
    const loaded = await page.evaluate(() =>
      [...document.querySelectorAll('img.sc-media')].map((i) => i.complete && i.naturalWidth),
    );
    assert.ok(
      loaded.every((w) => w === false || w === 1),
      'the served picture loads',
    );
    assert.deepEqual(await check(), []);
  } finally {
    await page.close();
  }
});

test('the preview names its screen as text and the bottom half asks for a quiet page', async () => {
  const [screen] = await backend.invoke('screens_list');
  await backend.invoke('screens_rename', { id: screen.id, name: '<img src=x onerror=window.__xss=1>' });
  const preview = await open(`/o/w/ecran-${screen.id}?apercu=1`);
  try {
    const text = await until(
      preview.page,
      () =>
        document.querySelector('.sc-preview')?.textContent.includes('onerror') &&
        document.querySelector('.sc-preview').textContent,
    );
    assert.match(text, /<img src=x onerror=window.__xss=1>/);
    assert.equal(
      await preview.page.evaluate(() => document.querySelectorAll('.sc-preview img').length + (window.__xss ? 1 : 0)),
      0,
    );
    assert.deepEqual(await preview.check(), []);
  } finally {
    await preview.page.close();
  }
  const half = await open(`/o/w/ecran-${screen.id}?moitie=bas`);
  try {
    const src = await until(half.page, () => document.querySelector('iframe.ov-half-frame')?.getAttribute('src'));
    assert.equal(src, `${new URL(half.page.url()).pathname}?muet=1`);
    const frame = await reach(half.page, 'muet=1');
    await until(frame, () => document.body.dataset.settings === '1');
    assert.deepEqual(await half.check(), []);
  } finally {
    await half.page.close();
  }
});

// The page's stream scripted: the socket the page opens for its events answered by the test,
// in the stream's own message form, instead of by the application.
async function scripted(screenId, events) {
  const { overlay_port: port, overlay_key: key } = backend.info;
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(`page: ${e.message}`));
  await page.routeWebSocket(/\/o\/w\/ecran-[0-9a-f]{8}\/ws/, (ws) => {
    for (const [event, data] of events) ws.send(JSON.stringify({ event, data: JSON.stringify(data) }));
  });
  await page.goto(`http://127.0.0.1:${port}/k/${key}/o/w/ecran-${screenId}`);
  return { page, problems };
}

const playOf = (screen, seq, item, fields = {}) => ({
  seq,
  screen,
  item,
  kind: 'image',
  src: `/o/screen/${screen}/f-${'0'.repeat(15)}${seq}.png`,
  duration_ms: 60000,
  display: { place: 'centre', size: 10, effect: 'aucun' },
  user: null,
  test: false,
  ...fields,
});

test('a play already shown (the same seq) is skipped, and so are plays of other screens and unknown sources', async () => {
  const [screen] = await backend.invoke('screens_list');
  const id = screen.id;
  const { page, problems } = await scripted(id, [
    ['settings', { id, name: 'x', simultaneous: true, gap_ms: 0 }],
    ['play', playOf(id, 1, 'un')],
    ['play', playOf(id, 1, 'un encore')],
    ['play', playOf('ffffffff', 2, 'ailleurs')],
    ['play', playOf(id, 3, 'source', { src: 'https://example.com/f-0000000000000003.png' })],
    ['play', playOf(id, 4, 'deux')],
    ['play', playOf(id, 1, 'un de nouveau')],
    ['play', playOf(id, 5, 'trois')],
  ]);
  try {
    await until(page, () => document.body.dataset.lastItem === 'trois');
    const shown = await page.evaluate(() => ({
      played: document.body.dataset.played,
      media: document.querySelectorAll('img.sc-media').length,
    }));
    assert.deepEqual(shown, { played: '3', media: 3 });
    assert.deepEqual(problems, []);
  } finally {
    await page.close();
  }
});

test('a gift animation is drawn on a canvas with its mask, and one without a layout is skipped', async () => {
  const [screen] = await backend.invoke('screens_list');
  const id = screen.id;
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
  const animation = (seq, item, layout) =>
    playOf(id, seq, item, {
      kind: 'tiktok',
      src: '/o/fx/v/77.mp4',
      duration_ms: 60000,
      display: { size: 50 },
      config: layout,
    });
  const { page, problems } = await scripted(id, [
    ['settings', { id, name: 'x', simultaneous: true, gap_ms: 0 }],
    ['play', animation(1, 'sans', undefined)],
    ['play', animation(2, 'hors cadre', { ...config, alpha: [9, 0, 8, 8] })],
    ['play', animation(3, 'animation', config)],
  ]);
  // The animation's video itself is not what this test looks at.
  await page.route('**/o/fx/v/*.mp4', (route) => route.fulfill({ status: 204, body: '' }));
  try {
    await until(page, () => document.body.dataset.lastItem === 'animation');
    const drawn = await page.evaluate(() => {
      const canvas = document.querySelector('canvas.sc-gift');
      const r = canvas.getBoundingClientRect();
      return {
        played: document.body.dataset.played,
        painter: canvas.dataset.painter,
        videos: document.querySelectorAll('video.sc-gift-video').length,
        square: Math.round(r.width) === Math.round(r.height),
        width: Math.round(r.width),
      };
    });
    assert.equal(drawn.played, '1');
    assert.ok(['webgl', '2d'].includes(drawn.painter), drawn.painter);
    assert.equal(drawn.videos, 1);
    assert.ok(drawn.square, 'the animation keeps its ratio');
    assert.equal(drawn.width, 225, 'half of the page’s height, its smaller side');
    assert.deepEqual(problems, []);
  } finally {
    await page.close();
  }
});

test('both painters show the colour picture where its mask is red and nothing elsewhere', async () => {
  const [screen] = await backend.invoke('screens_list');
  const { page, check } = await open(`/o/w/ecran-${screen.id}`);
  try {
    const results = await page.evaluate(async () => {
      const { painterFor } = await import('/o/assets/shared/gift-canvas.js');
      // A 16 × 8 frame: the colour picture (green) on the left, its mask on the right, red on the
      // mask's left half only.
      const frame = document.createElement('canvas');
      frame.width = 16;
      frame.height = 8;
      const f = frame.getContext('2d');
      f.fillStyle = 'rgb(0, 200, 0)';
      f.fillRect(0, 0, 8, 8);
      f.fillStyle = 'rgb(255, 0, 0)';
      f.fillRect(8, 0, 4, 8);
      f.fillStyle = 'rgb(0, 0, 0)';
      f.fillRect(12, 0, 4, 8);
      const config = { video_w: 16, video_h: 8, w: 8, h: 8, rgb: [0, 0, 8, 8], alpha: [8, 0, 8, 8], frames: 1 };
      const out = {};
      for (const kind of ['2d', 'webgl']) {
        const canvas = document.createElement('canvas');
        canvas.width = 8;
        canvas.height = 8;
        const painter = painterFor(canvas, config, kind);
        if (!painter) {
          out[kind] = null;
          continue;
        }
        painter.draw(frame);
        // Read back through a 2D copy of what the canvas shows.
        const copy = document.createElement('canvas');
        copy.width = canvas.width;
        copy.height = canvas.height;
        const c = copy.getContext('2d');
        c.drawImage(canvas, 0, 0);
        const at = (x, y) => [...c.getImageData(x, y, 1, 1).data];
        out[kind] = {
          size: [canvas.width, canvas.height],
          left: at(0, canvas.height / 2),
          right: at(canvas.width - 1, canvas.height / 2),
        };
      }
      const lopsided = painterFor(document.createElement('canvas'), { ...config, alpha: [8, 0, 6, 8] }, '2d');
      return { out, lopsided: lopsided === null };
    });
    assert.deepEqual(results.out['2d'].size, [4, 4], 'the 2D painter works at half size');
    for (const [kind, result] of Object.entries(results.out)) {
      if (!result) continue;
      const [r, g, b, a] = result.left;
      assert.ok(a > 240 && g > 180 && r < 20 && b < 20, `${kind}: shown ${result.left}`);
      assert.ok(result.right[3] < 15, `${kind}: masked ${result.right}`);
    }
    assert.ok(results.lopsided, 'rectangles of different sizes give no 2D painter');
    assert.deepEqual(await check(), []);
  } finally {
    await page.close();
  }
});
