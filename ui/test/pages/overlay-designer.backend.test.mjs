// The overlay designer against the real back end (the test bridge) and the real overlay pages of
// its server: an overlay made from a built-in template, its accent changed in the editor and seen
// on the live preview before it is saved, then saved, and its copied link opened on its own page
// showing the same look; then duplicated, exported, imported and deleted.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { freePort, startBackend, until, watchProblems } from './backend.mjs';
import { startHarness } from './harness.mjs';
import { cardMenu } from './overlay-cards.mjs';
import { launchBrowser } from './tabs.mjs';
import { removeTempFolders, tempFolder } from '../temp-folders.mjs';

// The interface at one of its own origins, as the overlay server's framed pages expect their
// parent to be (the shell's scheme stands for it here): the harness's files under that name.
const INTERFACE = 'http://trovalen.localhost';

let h;
let backend;
before(async () => {
  h = await startHarness();
  backend = await startBackend({ env: { TROVALEN_UI_BRIDGE_OVERLAY_PORT: String(await freePort()) } });
});
after(async () => {
  await backend?.stop();
  await h?.stop();
});
// Once what wrote there has stopped.
after(removeTempFolders);

// The accent colour a page of the overlay server draws with.
const accentOf = (frame) => frame.evaluate(() => document.body.style.getPropertyValue('--ov-accent'));

test('a template, a new accent seen on the preview, saved, and the same look on the copied link', async () => {
  // A page at the interface's origin frames the loopback server: the browser's local-network
  // checks, which the interface's engine lacks, are off (see tabs.mjs).
  const browser = await launchBrowser();
  const context = await browser.newContext({ viewport: { width: 1500, height: 950 }, locale: 'fr-FR' });
  const page = await context.newPage();
  // The bridge never reaches the platform: gift pictures are answered 404, and the pages fall
  // back to their icon; those answers, and only those, are not faults.
  const problems = watchProblems(page, { skip: /\/o\/gift\/\d+$/ });
  await backend.attach(page);
  await page.route(`${INTERFACE}/**`, async (route) => {
    const url = new URL(route.request().url());
    await route.fulfill({ response: await route.fetch({ url: h.base + url.pathname + url.search }) });
  });
  const o = { context, check: async () => problems, close: () => browser.close() };
  await page.goto(`${INTERFACE}/index.html`);
  try {
    // The start-up warning about links the network blocks (this machine's resolver decides) and the
    // release notice are taken as seen, so that they do not come between the designer's dialogs.
    const status = await backend.invoke('overlay_check_links');
    await page.evaluate(
      (key) => {
        localStorage.setItem('trovalen.blockedLinks.warned', key);
        localStorage.setItem('trovalen.releaseNotice', 'overlays-websocket-2026-11-11');
      },
      status.link_repair ? 'blocked-repairable' : 'blocked',
    );
    await page.reload();
    await page.click('.nav-item[data-page="overlay"]');
    await page.waitForSelector('.ov-page');
    // The application starts with its three board overlays.
    const boards = (await backend.invoke('overlays_list', { legacy: null })).length;
    await until(page, (n) => document.querySelector('.ov-chip[data-cat="tous"]').textContent === `Tous · ${n}`, boards);
    // The overlay server's status has come: the previews have their base.
    await until(page, () => document.querySelector('.ov-kb-card .ov-link-field').value !== '');
    await page.click('.ov-toolbar .btn-primary');
    await page.dblclick('.ov-create-tile[data-id="alerts"]');
    await page.waitForSelector('.ov-template[data-id]:not([data-id=""])');
    const templates = await backend.invoke('overlay_templates_list');
    const template = templates.find((t) => t.kinds.includes('alerts'));
    await page.click(`.ov-template[data-id="${template.id}"]`);
    await page.click('.modal-footer .btn-primary');
    await page.waitForSelector('.ove-editor');
    const alerts = async () =>
      (await backend.invoke('overlays_list', { legacy: null })).find((i) => i.kind === 'alerts');
    const made = await alerts();
    assert.equal(made.design, template.design);
    assert.equal(made.style.accent, template.style.accent.toLowerCase());

    // The accent is changed in the "Style" tab: the preview shows it before anything is stored.
    const preview = await (await page.waitForSelector('.ovl-frame')).contentFrame();
    // The preview's load on a busy core has taken more than the default half minute.
    await preview.waitForURL(/edit=1/, { timeout: 90000 });
    await until(
      preview,
      (want) => document.body.style.getPropertyValue('--ov-accent') === want,
      template.style.accent.toLowerCase(),
    );
    await page.click('.ove-tab-btn[data-tab="style"]');
    await page.$eval('.ovs-row[data-key="accent"] input[type=color]', (i) => {
      i.value = '#12ab34';
      i.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await until(preview, () => document.body.style.getPropertyValue('--ov-accent') === '#12ab34');
    assert.equal((await alerts()).style.accent, template.style.accent.toLowerCase());

    await page.click('.modal-footer .btn-primary');
    await until(page, () => !document.querySelector('.ove-editor'));
    const saved = await alerts();
    assert.equal(saved.style.accent, '#12ab34');

    // The link the card gives, opened as the broadcast software would: the same look.
    await page.waitForSelector(`.ov-card[data-id="${saved.id}"] .ov-link-field`);
    const link = await page.$eval(`.ov-card[data-id="${saved.id}"] .ov-link-field`, (f) => f.value);
    const { overlay_port: port, overlay_key: key } = backend.info;
    // The link host is the local alias; the page is the same on the loopback address.
    const local = link.replace(/^http:\/\/[^/]+/, `http://127.0.0.1:${port}`);
    assert.equal(local, `http://127.0.0.1:${port}/k/${key}/o/w/${saved.id}`);
    const obs = await o.context.newPage();
    await obs.goto(local, { waitUntil: 'domcontentloaded' });
    await until(obs, () => document.body.style.getPropertyValue('--ov-accent') !== '');
    assert.equal(await accentOf(obs.mainFrame()), '#12ab34');
    await obs.close();

    // Duplicate, export, import, delete.
    await cardMenu(page, saved.id, 'duplicate');
    await until(
      page,
      (n) => document.querySelectorAll('.ov-grid > .ov-card:not(.ov-kb-card)').length === n,
      boards + 2,
    );
    const folder = tempFolder('trovalen-export-');
    const file = join(folder, 'alertes.overlay.json');
    backend.answerDialog(file);
    await cardMenu(page, saved.id, 'export');
    await until(page, () =>
      [...document.querySelectorAll('.toast.success .toast-message')].some((t) => t.textContent === 'Overlay exporté.'),
    );
    assert.ok(existsSync(file));
    assert.equal(JSON.parse(readFileSync(file, 'utf8')).format, 'trovalen-overlay');
    assert.equal(backend.dialogs.at(-1).options.defaultPath, `${saved.name}.overlay.json`);
    backend.answerDialog(file);
    await page.click('.ov-toolbar .btn-secondary');
    await until(
      page,
      (n) => document.querySelectorAll('.ov-grid > .ov-card:not(.ov-kb-card)').length === n,
      boards + 3,
    );
    await cardMenu(page, saved.id, 'delete');
    await page.click('.modal-footer .btn-danger');
    await until(
      page,
      (n) => document.querySelectorAll('.ov-grid > .ov-card:not(.ov-kb-card)').length === n,
      boards + 2,
    );
    assert.equal(
      (await backend.invoke('overlays_list', { legacy: null })).some((i) => i.id === saved.id),
      false,
    );
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});
