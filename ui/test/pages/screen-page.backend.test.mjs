// The screen page in headless Chromium against the real back end (the test bridge): media
// imported into a screen, tests played one after another with the screen's pause, the preview
// that names its screen as text, and the bottom half that asks its whole page to stay quiet.
// Any console error, page error, failed answer or policy violation fails the page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startBackend, until } from './backend.mjs';
import { launchBrowser } from './tabs.mjs';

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

async function open(path) {
  const { overlay_port: port, overlay_key: key } = backend.info;
  const page = await context.newPage();
  const problems = [];
  // The browser's own request for a tab icon is no request of the page.
  page.on(
    'console',
    (m) =>
      m.type() === 'error' &&
      !/\/favicon\.ico$/.test(m.location().url || '') &&
      problems.push(`console: ${m.text()} ${m.location().url || ''}`),
  );
  page.on('pageerror', (e) => problems.push(`page: ${e.message}`));
  page.on(
    'response',
    (r) =>
      r.status() >= 400 &&
      !/\/favicon\.ico$/.test(r.url()) &&
      problems.push(`answer ${r.status()}: ${new URL(r.url()).pathname}`),
  );
  await page.goto(`http://127.0.0.1:${port}/k/${key}${path}`);
  const check = async () =>
    problems.concat((await page.evaluate(() => window.__violations)).map((v) => `policy: ${v}`));
  return { page, check };
}

test('imported pictures played as tests come one after another with the screen’s pause', async () => {
  const [screen] = await backend.invoke('screens_list');
  const dir = mkdtempSync(join(tmpdir(), 'trovalen-screen-'));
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
    await until(page, () => document.body.dataset.settings === '1');
    await backend.invoke('screens_test', { screen: screen.id, item: items[0].id });
    await backend.invoke('screens_test', { screen: screen.id, item: items[1].id });
    const shown = await until(page, () => (window.__shown.length >= 2 ? window.__shown : null));
    assert.deepEqual(
      shown.map((s) => s.src),
      items.map((i) => `/o/screen/${screen.id}/${i.file}`),
    );
    // The second waits for the first's second and the pause: timers never fire early.
    assert.ok(shown[1].at - shown[0].at >= 1990, `${shown[1].at - shown[0].at} ms apart`);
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
    const frame = half.page.frames().find((f) => f.url().includes('muet=1'));
    assert.ok(frame, 'the whole page is framed');
    await until(frame, () => document.body.dataset.settings === '1');
    assert.deepEqual(await half.check(), []);
  } finally {
    await half.page.close();
  }
});
