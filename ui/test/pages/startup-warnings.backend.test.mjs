// The start's warnings against the real back end (the test bridge), on a data folder whose overlay
// link code and scenes could not be read: a start whose window was never shown (the session ended
// first) lost them for good, and a page loaded again after they were shown lost those that stay
// until closed. Now the next start gives them, and a page loaded again shows those still open.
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
const LINKS = "Le code secret des liens d'overlay a changé";
const SCENES = 'Le fichier presets.json était illisible : il a été mis de côté';

const shown = (page) =>
  page.$$eval('.notice-stack .toast.warning:not(.hiding) .toast-message', (n) => n.map((m) => m.textContent));
const holding = (texts, part) => texts.some((t) => t.includes(part));

// A page of the interface on the back end `b`.
async function openInterface(context, b) {
  const page = await context.newPage();
  await b.attach(page);
  await page.route(`${INTERFACE}/**`, async (route) => {
    const url = new URL(route.request().url());
    await route.fulfill({ response: await route.fetch({ url: h.base + url.pathname + url.search }) });
  });
  return page;
}
// The main page drawn, its `asked`-th request for the start's warnings answered.
async function loaded(page, b, asked) {
  await until(page, () => !!document.querySelector('.page h1'));
  for (let tries = 0; tries < 300 && b.calls.filter((c) => c.name === 'get_startup_warnings').length < asked; tries++) {
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.equal(b.calls.filter((c) => c.name === 'get_startup_warnings').length, asked);
  await b.answered();
}

test('warnings no window showed come at the next start, and a page loaded again shows those not closed', async () => {
  const folder = tempFolder('trovalen-warnings-');
  const data = join(folder, 'Roaming', 'com.trovalen.zeza');
  mkdirSync(data, { recursive: true });
  writeFileSync(join(data, 'overlay-key.json'), '{ damaged');
  writeFileSync(join(data, 'presets.json'), '{ damaged');
  const env = { TROVALEN_UI_BRIDGE_FOLDER: folder };
  const browser = await launchBrowser();
  // A start in the tray the session ends: no page asked.
  let b = await startBackend({ env: { ...env, TROVALEN_UI_BRIDGE_OVERLAY_PORT: String(await freePort()) } });
  try {
    await b.stop();
    b = await startBackend({ env: { ...env, TROVALEN_UI_BRIDGE_OVERLAY_PORT: String(await freePort()) } });
    const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, locale: 'fr-FR' });
    const page = await openInterface(context, b);
    await page.goto(`${INTERFACE}/index.html`);
    // The blocked-links check is not what this test looks at.
    await page.evaluate(() => localStorage.setItem('trovalen.blockedLinks.warned', 'blocked'));
    await loaded(page, b, 1);
    await until(page, () => document.querySelectorAll('.notice-stack .toast.warning').length === 2);
    let texts = await shown(page);
    assert.ok(holding(texts, LINKS) && holding(texts, SCENES), texts.join('\n'));

    // The scenes' one closed, the page loaded again: the links' one is there again, alone.
    const scenes = page.locator('.notice-stack .toast.warning', { hasText: 'presets.json' });
    await scenes.locator('.toast-close').click();
    await until(page, () => document.querySelectorAll('.notice-stack .toast.warning:not(.hiding)').length === 1);
    await b.answered();
    assert.ok(b.calls.some((c) => c.name === 'close_startup_warning' && c.args.text.includes('presets.json')));
    await page.reload();
    await loaded(page, b, 2);
    await until(page, () => document.querySelectorAll('.notice-stack .toast.warning').length === 1);
    texts = await shown(page);
    assert.equal(texts.length, 1);
    assert.ok(holding(texts, LINKS), texts.join('\n'));

    // Closed too: a page loaded again has nothing to say.
    await page.click('.notice-stack .toast.warning .toast-close');
    await until(page, () => document.querySelectorAll('.notice-stack .toast').length === 0);
    await b.answered();
    await page.reload();
    await loaded(page, b, 3);
    assert.deepEqual(await b.invoke('get_startup_warnings'), []);
    assert.equal(await page.evaluate(() => document.querySelectorAll('.toast.warning').length), 0);
  } finally {
    await browser.close();
    await b.stop();
    rmSync(folder, { recursive: true, force: true });
  }
});

// A data folder whose key files are both gone (copied back from a backup, which never holds
// them) started with a new code without a word, and every link pasted in the broadcasting software
// answered 404. A first install has no link to lose.
test('a folder with a screen and no key files says its links changed; a first install says nothing', async () => {
  const folder = tempFolder('trovalen-keyless-');
  const data = join(folder, 'Roaming', 'com.trovalen.zeza');
  const env = { TROVALEN_UI_BRIDGE_FOLDER: folder };
  const browser = await launchBrowser();
  let b = await startBackend({ env: { ...env, TROVALEN_UI_BRIDGE_OVERLAY_PORT: String(await freePort()) } });
  try {
    const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, locale: 'fr-FR' });
    let page = await openInterface(context, b);
    await page.goto(`${INTERFACE}/index.html`);
    await page.evaluate(() => localStorage.setItem('trovalen.blockedLinks.warned', 'blocked'));
    await loaded(page, b, 1);
    assert.deepEqual(await b.invoke('get_startup_warnings'), [], 'a first install');
    assert.deepEqual(await shown(page), []);
    assert.ok(await b.invoke('screens_create', { name: 'Jeu' }));
    await page.close();
    await b.stop();

    rmSync(join(data, 'overlay-key.json'), { force: true });
    rmSync(join(data, 'overlay-key.json.bak'), { force: true });
    b = await startBackend({ env: { ...env, TROVALEN_UI_BRIDGE_OVERLAY_PORT: String(await freePort()) } });
    page = await openInterface(context, b);
    await page.goto(`${INTERFACE}/index.html`);
    await page.evaluate(() => localStorage.setItem('trovalen.blockedLinks.warned', 'blocked'));
    await loaded(page, b, 1);
    await until(page, () => document.querySelectorAll('.notice-stack .toast.warning').length === 1);
    const texts = await shown(page);
    assert.ok(holding(texts, LINKS) && holding(texts, '« Copier le lien »'), texts.join('\n'));
  } finally {
    await browser.close();
    await b.stop();
    rmSync(folder, { recursive: true, force: true });
  }
});
