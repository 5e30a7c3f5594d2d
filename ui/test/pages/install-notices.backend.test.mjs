// The news of the version that brought the overlay links' code (the release notice and the banner
// of the Dock, Création d'overlay and link pages) against the real back end (the test bridge): a
// newcomer was shown news of changes they never lived. Only an install whose data folder comes from
// an older version (its settings, no key file) gets them, also at the next start (the key file is
// there by then), until the streamer has read them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { freePort, startBackend, until } from './backend.mjs';
import { launchBrowser } from './tabs.mjs';
import { withHarness } from './kit-page.mjs';
import { tempFolder } from '../temp-folders.mjs';

let h;
withHarness((started) => (h = started));

const INTERFACE = 'http://trovalen.localhost';
const RELEASE = "Overlays noirs ou sans images : c'est corrigé";
const PAGES = [
  { id: 'dock', ready: '.dock-editor' },
  { id: 'overlay', ready: '#main .link-code-notice' },
  { id: 'creations', ready: '#main .link-code-notice' },
];

// The interface of one start of the program, in `context` (its storage kept between starts),
// with time for the release notice to come (1.5 s after the start).
async function openInterface(context, b, { asks = true } = {}) {
  const page = await context.newPage();
  await b.attach(page);
  await page.route(`${INTERFACE}/**`, async (route) => {
    const url = new URL(route.request().url());
    await route.fulfill({ response: await route.fetch({ url: h.base + url.pathname + url.search }) });
  });
  await page.goto(`${INTERFACE}/index.html`);
  // The blocked-links check is not what this test looks at.
  await page.evaluate(() => localStorage.setItem('trovalen.blockedLinks.warned', 'blocked'));
  await until(page, () => !!document.querySelector('.page h1'));
  // The frame asks the back end at its start (unless it remembers the answer); the notice is due
  // 1.5 s after it.
  for (let tries = 0; asks && tries < 100 && !b.calls.some((c) => c.name === 'overlay_older_install'); tries++) {
    await new Promise((r) => setTimeout(r, 100));
  }
  await new Promise((r) => setTimeout(r, 2500));
  return page;
}

// The notices the program raised by itself, in the band above the page.
const dialogTitles = (page) =>
  page.$$eval('.notice-stack .toast:not(.hiding) .band-notice-title', (n) => n.map((x) => x.textContent));

// Whether each page's banner shows, by page id.
async function banners(page) {
  const shown = {};
  for (const p of PAGES) {
    await page.click(`.nav-item[data-page="${p.id}"]`);
    await until(page, (s) => !!document.querySelector(s), p.ready);
    await until(page, () => !!document.querySelector('#main .link-code-notice'));
    // The banner waits for the back end's answer, which the page asked when it was built.
    await new Promise((r) => setTimeout(r, 200));
    shown[p.id] = await page.isVisible('#main .link-code-notice');
  }
  return shown;
}

test('a fresh install is shown neither the release notice nor the link code banner', async () => {
  const b = await startBackend({ env: { TROVALEN_UI_BRIDGE_OVERLAY_PORT: String(await freePort()) } });
  const browser = await launchBrowser();
  try {
    const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, locale: 'fr-FR' });
    const page = await openInterface(context, b);
    assert.deepEqual(await dialogTitles(page), []);
    assert.deepEqual(await banners(page), { dock: false, overlay: false, creations: false });
    assert.equal(await b.invoke('overlay_older_install'), false);
  } finally {
    await browser.close();
    await b.stop();
  }
});

test('an install from an older version gets both until they are read, also at its next start', async () => {
  const folder = tempFolder('trovalen-older-');
  const data = join(folder, 'Roaming', 'com.trovalen.zeza');
  mkdirSync(data, { recursive: true });
  // What an older version left: its settings, and no key file (its links had no code).
  writeFileSync(join(data, 'settings.json'), JSON.stringify({ tiktok_username: 'lea_live', sounds_muted: false }));
  const env = { TROVALEN_UI_BRIDGE_FOLDER: folder, TROVALEN_UI_BRIDGE_OVERLAY_PORT: String(await freePort()) };
  const browser = await launchBrowser();
  let b = await startBackend({ env });
  try {
    const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, locale: 'fr-FR' });
    let page = await openInterface(context, b);
    assert.deepEqual(await dialogTitles(page), [RELEASE]);
    await page.click('.notice-stack .band-notice-buttons .btn-ghost');
    assert.deepEqual(await banners(page), { dock: true, overlay: true, creations: true });
    await page.close();
    await b.stop();

    // The next start: the key file is there now; the interface remembers this install's age. Its
    // overlay server takes a port of its own: the one the first start let go may be taken by then.
    b = await startBackend({ env: { ...env, TROVALEN_UI_BRIDGE_OVERLAY_PORT: String(await freePort()) } });
    assert.equal(await b.invoke('overlay_older_install'), false);
    page = await openInterface(context, b, { asks: false });
    assert.deepEqual(await dialogTitles(page), [], 'the release notice was read');
    assert.deepEqual(await banners(page), { dock: true, overlay: true, creations: true });
    await page.click('#main .link-code-notice .btn');
    assert.equal(await page.isVisible('#main .link-code-notice'), false);
    await page.click('.nav-item[data-page="dock"]');
    await until(page, () => !!document.querySelector('.dock-editor'));
    assert.equal(await page.isVisible('#main .link-code-notice'), false, 'read once, hidden everywhere');
  } finally {
    await browser.close();
    await b.stop();
    rmSync(folder, { recursive: true, force: true });
  }
});
