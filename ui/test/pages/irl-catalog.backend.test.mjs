// The IRL animations that the build puts beside the program, through the real back end (the test
// bridge, given the build's resource folder) in headless Chromium: "Ajouter une animation IRL" on
// a screen of the Écrans page lists every animation of the catalogue by category with its preview,
// one is added with a click, and the screen page plays its video, transparent around the drawing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startBackend, until, closeLinksPrompt } from './backend.mjs';
import { withHarness } from './kit-page.mjs';

let h;
withHarness((started) => (h = started));

const repoDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
// The ci build's resource folder, beside its program (TROVALEN_RESOURCES: another build's).
const resources = process.env.TROVALEN_RESOURCES || join(repoDir, 'build', 'ci', 'src', 'resources');

test('the shipped IRL animations are listed by category, one is added to a screen and its page plays it', async () => {
  const catalogFile = join(resources, 'irl', 'catalog.json');
  assert.ok(existsSync(catalogFile), `the build's IRL catalogue is needed: ${catalogFile}`);
  const catalog = JSON.parse(readFileSync(catalogFile, 'utf8'));
  const b = await startBackend({ env: { TROVALEN_UI_BRIDGE_RESOURCES: resources } });
  let o;
  let screenPage;
  try {
    o = await h.open('/index.html', { shell: (page) => b.attach(page) });
    const { page } = o;
    await closeLinksPrompt(page);
    await page.click('.nav-item[data-page="ecrans"]');
    await page.click('.sc-card button:has-text("Ajouter une animation IRL")');

    await page.waitForSelector('.modal .sc-irl-grid');

    // Every category as a tab with its count, every animation under its own with a decoded preview.
    const tabs = await page.$$eval('.modal .sc-irl-tab', (n) => n.map((t) => t.textContent));
    assert.deepEqual(
      tabs,
      catalog.categories.map((c) => `${c.name} ${catalog.items.filter((i) => i.category === c.id).length}`),
    );
    const listed = [];
    for (let i = 0; i < tabs.length; i++) {
      await page.click(`.modal .sc-irl-tab >> nth=${i}`);
      await until(page, (n) => document.querySelectorAll('.modal .sc-irl-tab')[n].classList.contains('active'), i);
      // The tab clicked is the same element, with the focus, once the catalogue is drawn again.
      assert.equal(
        await page.evaluate((n) => document.activeElement === document.querySelectorAll('.modal .sc-irl-tab')[n], i),
        true,
      );
      await until(page, () =>
        [...document.querySelectorAll('.modal .sc-irl-tile img')].every((img) => img.complete && img.naturalWidth > 0),
      );
      listed.push(
        ...(await page.$$eval('.modal .sc-irl-tile', (n) =>
          n.map((t) => [t.dataset.anim, t.querySelector('.sc-irl-name').textContent, !!t.querySelector('img')]),
        )),
      );
    }
    assert.deepEqual(
      listed,
      catalog.items.map((i) => [i.id, i.name, true]),
    );

    // The thank-you banner, added to the screen with its catalogue name.
    const banner = catalog.items.find((i) => i.category === 'merci');
    await page.click(`.modal .sc-irl-tab >> nth=${catalog.categories.findIndex((c) => c.id === 'merci')}`);
    await page.click(`.modal .sc-irl-tile[data-anim="${banner.id}"] button`);
    await until(page, () => document.querySelector('.toast.success'));
    const [screen] = await b.invoke('screens_list');
    const item = screen.items.at(-1);
    assert.deepEqual([item.name, item.kind], [banner.name, 'video']);
    assert.deepEqual(await o.check(), []);

    // The screen page plays it: the video runs, and its corners are transparent.
    const { overlay_port: port, overlay_key: key } = b.info;
    screenPage = await o.context.newPage();
    const problems = [];
    screenPage.on('pageerror', (e) => problems.push(`page: ${e.message}`));
    screenPage.on('response', (r) => r.status() >= 400 && problems.push(`answer ${r.status()}: ${r.url()}`));
    await screenPage.goto(`http://127.0.0.1:${port}/k/${key}/o/w/ecran-${screen.id}`);
    await until(screenPage, () => document.body.dataset.settings === '1');
    await b.invoke('screens_test', { screen: screen.id, item: item.id });
    // The frames as the page decodes them: on a loaded machine the one at hand can lag behind the
    // video's time, so the frames are sampled until one shows the banner (for at most 30 s).
    const played = await screenPage.evaluate(async () => {
      const canvas = document.createElement('canvas');
      const g = canvas.getContext('2d', { willReadFrequently: true });
      const alpha = (x, y) => g.getImageData(x, y, 1, 1).data[3];
      let sample = null;
      for (const end = Date.now() + 30000; Date.now() < end; ) {
        const v = document.querySelector('video.sc-media');
        if (v && v.readyState >= 2 && v.currentTime > 0.3) {
          canvas.width = v.videoWidth;
          canvas.height = v.videoHeight;
          g.drawImage(v, 0, 0);
          sample = {
            src: v.getAttribute('src'),
            error: v.error ? v.error.code : null,
            corner: alpha(0, 0),
            middle: alpha(v.videoWidth >> 1, v.videoHeight >> 1),
          };
          if (sample.middle > 100) break;
        }
        await new Promise((r) => requestAnimationFrame(r));
      }
      return sample;
    });
    assert.ok(played, 'the video plays');
    assert.match(played.src, new RegExp(`^/o/screen/${screen.id}/f-[0-9a-f]{16}\\.webm$`));
    assert.equal(played.error, null);
    assert.equal(played.corner, 0, 'transparent around the banner');
    assert.ok(played.middle > 100, `the banner is drawn (alpha ${played.middle})`);
    assert.deepEqual(problems, []);
  } finally {
    await screenPage?.close();
    await o?.close();
    await b.stop();
  }
});
