// The Gift animations page against the real back end (the test bridge, whose effect list and CDN
// are a local HTTPS fake: effect 7 is a good archive, effect 8's fails its MD5): the gifts of the
// catalogue that have an animation, a preview that downloads and marks every gift of the same
// animation, a refused archive, a clamped limit and a shared animation's switch stored, a render
// report of the overlay page shown, and all of it found again after a restart.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startBackend, until, closeLinksPrompt, freePort } from './backend.mjs';
import { toastsSeen, withHarness } from './kit-page.mjs';
import { removeTempFolders, tempFolder } from '../temp-folders.mjs';

let h;
withHarness((started) => (h = started));

const XSS = '<img src=x onerror="window.__xss=1">';
const folder = tempFolder('trovalen-animations-');
before(() => {
  const gifts = join(folder, 'Roaming', 'TrovalenZeza', 'gifts');
  mkdirSync(gifts, { recursive: true });
  const gift = (id, name, diamonds, effect, audio) => ({
    id,
    name,
    diamonds,
    streakable: false,
    confirmed: true,
    effect_id: effect,
    audio,
  });
  writeFileSync(
    join(gifts, 'gifts.json'),
    JSON.stringify({
      version: 1,
      updated_at_ms: Date.now(),
      // Two gifts of one name and animation make one line; another name with the same
      // animation makes its own.
      gifts: [
        gift(6369, XSS, 29999, 7, true),
        gift(9001, XSS, 29999, 7, true),
        gift(7001, 'Lion doré', 30000, 7, true),
        gift(5655, 'Rose', 1, 8, false),
      ],
    }),
  );
});

let backend;
after(async () => {
  await backend?.stop();
});
// Once what wrote there has stopped.
after(removeTempFolders);

const text = (page, selector) => page.evaluate((s) => document.querySelector(s)?.textContent ?? null, selector);
const tileIds = (page) => page.$$eval('.fx-tile', (n) => n.map((t) => t.dataset.gift).sort());

async function openPage(b) {
  const o = await h.open('/index.html', { shell: (page) => b.attach(page) });
  await closeLinksPrompt(o.page);
  await o.page.click('#sidebar [data-page="animations"]');
  await until(o.page, () => document.querySelectorAll('.fx-tile').length === 3, undefined, 30000);
  return o;
}

test('the page previews, refuses a bad archive, stores its settings and finds them again after a restart', async () => {
  // The previews follow the server's status, which carries the port it is given.
  const env = { TROVALEN_UI_BRIDGE_FOLDER: folder, TROVALEN_UI_BRIDGE_OVERLAY_PORT: String(await freePort()) };
  backend = await startBackend({ env });
  let o = await openPage(backend);
  let { page } = o;
  // The overlay server's gate frames its pages only in the interface's own origins, which this
  // test's server is not: the preview frame is refused here (and only it), shown in the shell.
  const refused = [];
  page.on(
    'response',
    (r) => r.status() >= 400 && refused.push(`${r.status()} ${new URL(r.url()).pathname}${new URL(r.url()).search}`),
  );
  assert.deepEqual(await tileIds(page), ['5655', '6369', '7001']);
  assert.equal(await text(page, '.fx-tile[data-gift="6369"] .fx-name'), `🔊 ${XSS}`);
  assert.equal(await text(page, '.fx-tile[data-gift="6369"] .fx-badge'), 'À télécharger');
  await until(page, () => document.querySelector('.fx-cache-text').textContent !== '');
  assert.equal(await text(page, '.fx-cache-text'), "Aucune animation sur ton PC pour l'instant");

  // A preview downloads the animation and marks both gifts that share it.
  await page.click('.fx-tile[data-gift="7001"] .fx-play');
  await page.waitForSelector('.modal iframe.fx-preview-frame', { timeout: 30000 });
  const { overlay_port: port } = backend.info;
  const src = await page.getAttribute('.modal iframe', 'src');
  assert.match(src, new RegExp(`^http://127\\.0\\.0\\.1:${port}/k/[^/]+/o/fx\\?apercu=1&effet=7$`));
  assert.equal(await text(page, '.fx-preview-foot span'), '🔊 Son TikTok');
  await page.click('.modal-footer button');
  for (const id of ['6369', '7001'])
    assert.equal(await text(page, `.fx-tile[data-gift="${id}"] .fx-badge`), 'Prête ✓', id);
  await until(page, () => document.querySelector('.fx-cache-text').textContent.startsWith('1 animation sur ton PC'));

  // A refused archive is an error, and nothing of it is kept.
  await page.click('.fx-tile[data-gift="5655"] .fx-play');
  assert.equal((await toastsSeen(page, 'error', 1, 30000)).length, 1);
  assert.equal(await page.evaluate(() => document.querySelector('.modal')), null);
  assert.equal(await text(page, '.fx-tile[data-gift="5655"] .fx-badge'), 'À télécharger');

  // The limit typed as 0 is stored as 1; switching the shared animation off sets both gifts.
  await page.evaluate(() => {
    window.__layoutShifts?.acting?.();
    const toggle = document.querySelector('.fx-page [aria-label="Limiter la file d\'attente"]');
    toggle.checked = true;
    toggle.dispatchEvent(new Event('change', { bubbles: true }));
    const field = document.querySelector('[aria-label="Limite de la file d\'attente"]');
    field.value = '0';
    field.dispatchEvent(new Event('change', { bubbles: true }));
  });
  const stored = () => JSON.parse(readFileSync(join(backend.info.data_dir, 'gift-fx.json'), 'utf8'));
  await until(page, () => document.querySelector('[aria-label="Limite de la file d\'attente"]').value === '1');
  await page.evaluate(() => {
    window.__layoutShifts?.acting?.();
    const toggle = document.querySelector('.fx-tile[data-gift="6369"] input[type="checkbox"]');
    toggle.checked = false;
    toggle.dispatchEvent(new Event('change', { bubbles: true }));
  });
  await until(page, () => document.querySelector('.fx-chip[data-filter="actives"]').textContent === 'Activés · 2');
  const list = await backend.invoke('gift_fx_list');
  assert.equal(list.settings.queue_limit, 1);
  assert.deepEqual(
    list.gifts.filter((g) => !g.enabled).map((g) => [g.id, g.same]),
    [[6369, [9001]]],
  );
  assert.deepEqual(
    backend.calls.filter((c) => c.name === 'gift_fx_set_gift').map((c) => c.args),
    [
      { giftId: 6369, on: false },
      { giftId: 9001, on: false },
    ],
  );

  // The overlay page's render report reaches the page.
  const { overlay_key: key } = backend.info;
  const report = await fetch(
    `http://127.0.0.1:${port}/k/${key}/o/fx/diag?r=webgl-sw&fps=60&dropped=0&frames=240&gpu=llvmpipe&ua=Mozilla%2F5.0`,
  );
  assert.equal(report.status, 204);
  await until(page, () => !document.querySelector('.fx-render').hidden);
  assert.match(
    await text(page, '.fx-render'),
    /^Dernier rendu dans la source : WebGL sans carte graphique \(lent\) · 60 i\/s \(à l'instant\) Animation saccadée/,
  );
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  assert.deepEqual(
    (await o.check()).filter((p) => !/status of 403/.test(p)),
    [],
  );
  assert.ok(
    refused.every((r) => /^403 \/k\/[^/]+\/o\/fx\?apercu=1&effet=7$/.test(r)),
    refused.join(', '),
  );
  await o.close();
  await backend.stop();

  // After a restart (its overlay server on a port of its own: the one the first start let go may
  // be taken by then): the settings, the switched-off gifts and the installed animation.
  backend = await startBackend({ env: { ...env, TROVALEN_UI_BRIDGE_OVERLAY_PORT: String(await freePort()) } });
  o = await openPage(backend);
  ({ page } = o);
  assert.equal(stored().queue_limit, 1);
  assert.equal(await page.inputValue('[aria-label="Limite de la file d\'attente"]'), '1');
  assert.equal(await page.isChecked('.fx-tile[data-gift="6369"] input[type="checkbox"]'), false);
  assert.equal(await page.isChecked('.fx-tile[data-gift="7001"] input[type="checkbox"]'), true);
  assert.equal(await text(page, '.fx-tile[data-gift="6369"] .fx-badge'), 'Prête ✓');
  await o.close();
});
