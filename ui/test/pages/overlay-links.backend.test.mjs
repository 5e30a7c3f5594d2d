// The overlay links' host not chosen yet (a silent name server: the test bridge's look-ups of the
// link names wait for the test's word), against the real back end: the status says so, no page
// shows or copies a link meanwhile (the Overlay page's cards, the Écrans page), the previews on
// the server's own address play, and once the names answer the pages give the chosen host's links.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { freePort, startBackend, until } from './backend.mjs';
import { withHarness } from './kit-page.mjs';

let h;
withHarness((started) => (h = started));

const WAIT = "Lien en préparation : l'app choisit son adresse (quelques secondes)…";

test('with a silent name server no page shows or copies a link until the links host is chosen', async () => {
  // A port of its own: the status's addresses carry the configured port.
  const port = await freePort();
  const b = await startBackend({
    env: { TROVALEN_UI_BRIDGE_SILENT_NAMES: '1', TROVALEN_UI_BRIDGE_OVERLAY_PORT: String(port) },
  });
  let o;
  try {
    assert.equal(b.info.overlay_port, port);
    const key = b.info.overlay_key;
    const status = await b.invoke('get_overlay_status');
    assert.deepEqual(
      [status.error, status.link_pending, status.link_blocked, status.link_base_url, status.base_url],
      [null, true, false, '', `http://127.0.0.1:${port}/k/${key}`],
    );

    o = await h.open('/index.html', { shell: (page) => b.attach(page) });
    const { page } = o;
    // The server refuses its pages to this test's origin, which is not the interface's: they
    // stand in blank, only their addresses matter here.
    await page.route(`http://127.0.0.1:${port}/**`, (route) =>
      route.fulfill({ contentType: 'text/html', body: '<!doctype html><title>x</title>' }),
    );
    await page.evaluate(() => {
      window.copied = [];
      Object.defineProperty(navigator.clipboard, 'writeText', {
        configurable: true,
        value: async (text) => window.copied.push(text),
      });
    });
    const keyboard = () =>
      page.evaluate(() => {
        const field = document.querySelector('.ov-kb-card .ov-link-field');
        return {
          link: field.value,
          said: field.placeholder,
          copy: !document.querySelector('.ov-kb-card .ov-copy').disabled,
        };
      });

    // Overlay: the keyboard card's preview plays on the server's own address; no link.
    await page.click('.nav-item[data-page="overlay"]');
    await until(page, () => document.querySelector('.ov-kb-card .ov-link-field')?.placeholder !== '');
    await until(page, () => !!document.querySelector('.ov-kb-card iframe'));
    assert.deepEqual(await keyboard(), { link: '', said: WAIT, copy: false });
    assert.equal(
      await page.$eval('.ov-kb-card iframe', (f) => f.getAttribute('src')),
      `http://127.0.0.1:${port}/k/${key}/o/kb`,
    );

    // Écrans: the screen's preview, and no link to copy.
    await page.click('.nav-item[data-page="ecrans"]');
    await until(page, () => !!document.querySelector('.sc-preview iframe'));
    const screenLink = () =>
      page.evaluate(() => {
        const field = document.querySelector('input[aria-label="Lien pour TikTok ZEZA Studio / OBS"]');
        return { link: field.value, copy: !field.closest('.form-row').querySelector('button').disabled };
      });
    assert.deepEqual(await screenLink(), { link: '', copy: false });

    // The name server answers: the checks the pages asked for end, and every link is on the
    // chosen host.
    await b.names('answer');
    await until(page, () => document.querySelector('input[aria-label="Lien pour TikTok ZEZA Studio / OBS"]').value);
    const shown = await screenLink();
    assert.match(shown.link, new RegExp(`^http://localtest\\.me:${port}/k/${key}/o/w/ecran-[0-9a-f]{8}$`));
    assert.equal(shown.copy, true);
    await page.click('.nav-item[data-page="overlay"]');
    await until(page, () => document.querySelector('.ov-kb-card .ov-link-field')?.value);
    const chosen = `http://localtest.me:${port}/k/${key}/o/kb`;
    assert.deepEqual(await keyboard(), { link: chosen, said: '', copy: true });
    await page.click('.ov-kb-card .ov-copy');
    await until(page, () => window.copied.length > 0);
    assert.deepEqual(await page.evaluate(() => window.copied), [chosen]);
    const after = await b.invoke('get_overlay_status');
    assert.deepEqual([after.link_pending, after.link_base_url], [false, `http://localtest.me:${port}/k/${key}`]);
    assert.deepEqual(await o.check(), []);
  } finally {
    if (o) await o.close();
    await b.stop();
  }
});
