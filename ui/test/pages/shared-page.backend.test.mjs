// A shared creation's "partage-" overlay page in headless Chromium against the real back end (the
// test bridge, whose share server is a local fake over TLS): a creation published through the
// commands is drawn at "/o/w/partage-<id>" with its picture delivered by the stream from the
// share server, its texts as text; the picture's own address serves the same bytes; the open
// page redraws a republished version and empties itself ("gone") once the share is withdrawn (the
// bridge's pages ask the share server again within moments); an id that names no share is gone
// at once. Any console error, page error, failed answer or policy violation fails it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBackend, until, watchProblems } from './backend.mjs';
import { launchBrowser } from './tabs.mjs';

// A one-pixel PNG.
const PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
const HOSTILE = '<img src=x onerror="window.__xss=1">';

let backend;
let browser;
let context;
before(async () => {
  backend = await startBackend();
  browser = await launchBrowser();
  context = await browser.newContext({ viewport: { width: 960, height: 540 } });
  await context.addInitScript(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) =>
      window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`),
    );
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
  // The browser's own request for a tab icon is no request of the page.
  const problems = watchProblems(page, { answers: true });
  const base = `http://127.0.0.1:${port}/k/${key}`;
  await page.goto(`${base}${path}`);
  const check = async () =>
    problems.concat((await page.evaluate(() => window.__violations)).map((v) => `policy: ${v}`));
  return { page, check, base };
}

async function publishCreation() {
  const made = await backend.invoke('creations_create', { name: 'À partager', format: 'paysage' });
  const picture = await backend.invoke('creations_add_image_data', { key: made.key, png: PNG });
  const list = await backend.invoke('creations_list');
  const creation = list.find((c) => c.key === made.key);
  creation.elements = [
    { id: 'bbbbbbb1', kind: { type: 'image', file: picture, fit: 'remplir' }, x: 0, y: 0, w: 1920, h: 1080 },
    { id: 'bbbbbbb2', kind: { type: 'text', text: HOSTILE }, x: 100, y: 100, w: 800, h: 120 },
  ];
  await backend.invoke('creations_save', { creation });
  const info = await backend.invoke('share_publish', {
    key: made.key,
    title: 'Mon overlay',
    games: ['tous'],
    author: 'moi',
  });
  return { id: info.id, picture };
}

test('a published creation is drawn on its shared page with the picture the share server keeps', async () => {
  const { id, picture } = await publishCreation();
  assert.match(id, /^[0-9a-f]{8}$/);
  const { page, check, base } = await open(`/o/w/partage-${id}`);
  try {
    await until(page, () => document.body.dataset.drawn === '1');
    assert.deepEqual(
      await page.evaluate(() => Array.from(document.querySelectorAll('.crt-el')).map((n) => n.dataset.el)),
      ['bbbbbbb1', 'bbbbbbb2'],
    );
    await until(page, () => /^data:image\/png;base64,/.test(document.querySelector('[data-el="bbbbbbb1"] img').src));
    assert.equal(await page.evaluate(() => window.__xss), undefined);
    assert.equal(await page.textContent('[data-el="bbbbbbb2"] .crt-text'), HOSTILE);
    // The picture's own address, under the share id, answers with the share server's bytes.
    const served = await page.evaluate(async (url) => {
      const r = await fetch(url);
      return { status: r.status, type: r.headers.get('content-type'), bytes: (await r.arrayBuffer()).byteLength };
    }, `${base}/o/creation-image/${id}/${picture}`);
    assert.deepEqual(served, { status: 200, type: 'image/png', bytes: Buffer.from(PNG, 'base64').length });
    assert.deepEqual(await check(), []);
  } finally {
    await page.close();
  }
});

test('an open shared page redraws a republished creation and ends with gone once it is withdrawn', async () => {
  const made = await backend.invoke('creations_create', { name: 'À republier', format: 'paysage' });
  const publish = async (text) => {
    const creation = (await backend.invoke('creations_list')).find((c) => c.key === made.key);
    creation.elements = [{ id: 'ccccccc1', kind: { type: 'text', text }, x: 100, y: 100, w: 800, h: 120 }];
    await backend.invoke('creations_save', { creation });
    return backend.invoke('share_publish', { key: made.key, title: 'Republié', games: ['tous'], author: 'moi' });
  };
  const { id } = await publish('Avant');
  const { page, check } = await open(`/o/w/partage-${id}`);
  try {
    await until(page, () => document.querySelector('[data-el="ccccccc1"] .crt-text')?.textContent === 'Avant');
    // The same page, never reloaded, follows the share.
    await page.evaluate(() => (window.__same = true));
    const again = await publish('Après');
    assert.equal(again.id, id, 'a republish keeps its share');
    await until(page, () => document.querySelector('[data-el="ccccccc1"] .crt-text')?.textContent === 'Après');
    assert.equal(await page.evaluate(() => document.querySelectorAll('.crt-el').length), 1);

    await backend.invoke('share_unshare', { id });
    await until(page, () => document.body.dataset.drawn === undefined);
    assert.deepEqual(
      await page.evaluate(() => ({
        same: window.__same,
        children: document.getElementById('stage').children.length,
      })),
      { same: true, children: 0 },
    );
    assert.deepEqual(await check(), []);
  } finally {
    await page.close();
  }
});

test('an id that names no share is gone at once', async () => {
  const { page, check } = await open('/o/w/partage-ffffffff');
  try {
    await until(page, () => document.body.dataset.drawn !== '1' && window.__violations !== undefined);
    // The stream ends with "gone": nothing is drawn, and the page stays empty.
    const events = await page.evaluate(async () => {
      const r = await fetch(location.pathname + '/events', { headers: { Accept: 'text/event-stream' } });
      return r.text();
    });
    assert.match(events, /event: gone\ndata: \{\}/);
    assert.equal(await page.evaluate(() => document.querySelectorAll('.crt-el').length), 0);
    assert.deepEqual(await check(), []);
  } finally {
    await page.close();
  }
});
