// A build that names none of the maker's hosts nor their keys (the test bridge's
// TROVALEN_UI_BRIDGE_NO_HOSTS), against the real back end: the home page says the announcements
// are not in this version, and a collaborator's game that an earlier build installed says its
// pack is not in this version; nothing is asked of the services.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { startBackend, until, closeLinksPrompt } from './backend.mjs';
import { withHarness } from './kit-page.mjs';
import { tempFolder } from '../temp-folders.mjs';

let h;
withHarness((started) => (h = started));

async function eventually(check, what, limit = 20000) {
  const end = Date.now() + limit;
  while (!(await check())) {
    if (Date.now() > end) throw new Error(`not reached in ${limit} ms: ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

test('without the maker hosts, the announcements and the game packs say they are not in this version and ask nothing', async () => {
  const home = tempFolder('trovalen-no-hosts-e2e-');
  try {
    // An earlier build with the services installed the catalogue of a collaborator's game.
    let b = await startBackend({ env: { TROVALEN_UI_BRIDGE_FOLDER: home } });
    try {
      await b.packs({
        catalogue: {
          version: 1,
          games: [{ game: 'amis', label: 'Jeu des amis', author: 'Ami', pack: { version: 1, bytes: 2000 } }],
        },
      });
      await eventually(() => b.events.some((e) => e.name === 'collab_games_changed'), 'the catalogue installed');
    } finally {
      await b.stop();
    }

    b = await startBackend({ env: { TROVALEN_UI_BRIDGE_FOLDER: home, TROVALEN_UI_BRIDGE_NO_HOSTS: '1' } });
    let o;
    try {
      assert.deepEqual(await b.invoke('get_news'), { unavailable: 'not_configured' });
      o = await h.open('/index.html', { shell: (page) => b.attach(page) });
      const { page } = o;
      await closeLinksPrompt(page);
      await until(
        page,
        (t) => (document.querySelector('.home-news .news-off') || {}).textContent === t,
        "Les annonces ne sont pas disponibles dans cette version de l'app.",
      );
      assert.equal(await page.$$eval('.home-news .news-item', (n) => n.length), 0);

      await page.click('.nav-item[data-page="jeux"]');
      await page.waitForSelector('.game-tile[data-game="amis"]', { timeout: 20000 });
      await page.click('.game-tile[data-game="amis"] .game-tile-button');
      await until(
        page,
        (t) => (document.querySelector('.gs-pack-text') || {}).textContent === t,
        'Installation des jeux indisponible dans cette version.',
      );
      assert.equal(await page.$$eval('.gs-pack-btn', (n) => n.length), 0);
      await assert.rejects(
        b.invoke('game_pack_install', { game: 'amis' }),
        (e) => e === 'Installation des jeux indisponible dans cette version.',
      );
      const model = await b.invoke('game_pack_check', { game: 'ia-detourage' });
      assert.equal(model.available, false);
      assert.equal(model.error, null);

      assert.deepEqual(await b.packs({ requests: '/' }), [], 'nothing asked of the pack and catalogue services');
      assert.equal(b.events.filter((e) => e.name === 'news_updated' || e.name === 'collab_games_changed').length, 0);
      assert.deepEqual(await o.check(), []);
    } finally {
      await o?.close();
      await b.stop();
    }
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});
