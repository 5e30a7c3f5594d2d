// The home page's announcements in headless Chromium against the real back end (the test bridge):
// the news the maker's host serves (a local fake) are shown, markup in them as text, and after a
// restart with the host unreachable they come from the cache.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startBackend, until, closeLinksPrompt } from './backend.mjs';
import { withHarness } from './kit-page.mjs';
import { tempFolder } from '../temp-folders.mjs';

let h;
withHarness((started) => (h = started));

const XSS = '<img src=x onerror="window.__xss=1">';

const shownNews = (page) =>
  page.$$eval('.home-news .news-item', (items) =>
    items.map(
      (i) =>
        `${i.querySelector('.news-date').textContent} ${i.querySelector('.news-title').textContent} | ${i.querySelector('.news-body')?.textContent ?? ''}`,
    ),
  );

async function openHome(b) {
  const o = await h.open('/index.html', { shell: (page) => b.attach(page) });
  await closeLinksPrompt(o.page);
  return o;
}

test('the home page shows the news of the maker, and after a restart without its host, those of the cache', async () => {
  const home = tempFolder('trovalen-news-e2e-');
  const served = join(home, 'news-en-ligne.json');
  writeFileSync(
    served,
    JSON.stringify({
      version: 1,
      items: [
        { id: 'a', date: '2026-12-01', kind: 'info', title: 'Maintenance', body: '' },
        { id: 'b', date: '2026-12-10', kind: 'nouveau-mod', title: XSS, body: `Ligne 1\n${XSS}` },
      ],
    }),
  );
  const expected = [`10/12/2026 ${XSS} | Ligne 1\n${XSS}`, '01/12/2026 Maintenance | '];
  try {
    let b = await startBackend({ env: { TROVALEN_UI_BRIDGE_FOLDER: home, TROVALEN_UI_BRIDGE_NEWS: served } });
    let o;
    try {
      o = await openHome(b);
      await until(o.page, () => document.querySelectorAll('.home-news .news-item').length === 2, undefined, 15000);
      assert.deepEqual(await shownNews(o.page), expected);
      assert.equal(await o.page.evaluate(() => document.querySelectorAll('.home-news img').length), 0);
      assert.equal(await o.page.evaluate(() => window.__xss), undefined);
      assert.deepEqual(await o.check(), []);
    } finally {
      await o?.close();
      await b.stop();
    }

    b = await startBackend({ env: { TROVALEN_UI_BRIDGE_FOLDER: home } });
    try {
      assert.equal((await b.invoke('get_news')).length, 2);
      o = await openHome(b);
      await until(o.page, () => document.querySelectorAll('.home-news .news-item').length === 2, undefined, 15000);
      assert.deepEqual(await shownNews(o.page), expected);
      assert.deepEqual(await o.check(), []);
    } finally {
      await o?.close();
      await b.stop();
    }
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});
