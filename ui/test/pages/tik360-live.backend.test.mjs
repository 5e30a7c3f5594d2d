// The ranking page's live read of TIK360 against the real back end (the test bridge), which
// launches the stand-in TIK360 program of the test helpers in reading mode: the points read is
// previewed and applied (a backup named, the boards replaced), then on the gift tab the gift
// rankings are read and added to the gift tallies.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startBackend, until, closeLinksPrompt } from './backend.mjs';
import { withHarness } from './kit-page.mjs';

let h;
withHarness((started) => (h = started));

const toastWith = (page, text) =>
  until(
    page,
    (t) => [...document.querySelectorAll('.toast-message')].some((n) => n.textContent.includes(t)),
    text,
    60000,
  );

test('a live read of the stand-in TIK360 is previewed, applied, and its gift rankings added', async () => {
  const b = await startBackend({ env: { TROVALEN_UI_BRIDGE_TIK360: '1' } });
  let o;
  try {
    o = await h.open('/index.html', { shell: (page) => b.attach(page) });
    const { page } = o;
    await page.click('.nav-item[data-page="points"]');
    await page.waitForSelector('.points-page .pt-fetch');
    await closeLinksPrompt(page);
    await page.click('.pt-fetch');
    await page.waitForSelector('.modal .pt-import-replace', { timeout: 60000 });
    assert.equal(await page.textContent('.pt-import-hint'), 'TIK360 (lecture directe) · Points et tapotages');
    const points = await page.$$eval('.pt-import-points li', (n) => n.map((x) => x.textContent));
    assert.match(points[0], /→ 2 viewers · 15 points$/u);
    assert.match(await page.textContent('.pt-import-gifts'), /Classement cadeau : 1 cadeau, 1 ligne/u);
    assert.equal(await page.isEnabled('.pt-import-replace'), true);
    await page.click('.pt-import-replace');
    await toastWith(
      page,
      'Données TIK360 importées : 2 viewers avec points, 1 tapoteur, 1 cadeau au classement cadeau. Sauvegarde : ',
    );

    const toujours = await b.invoke('classement_board', { board: 'points', periode: 'toujours' });
    assert.deepEqual(
      toujours.map((r) => [r.viewer.nick, r.value]),
      [
        ['Léa', 12],
        ['Bob', 3],
      ],
    );
    const journal = await b.invoke('tik360_fetch_journal');
    assert.equal(journal.at(-1), 'terminé : 2 viewers avec points, 1 tapoteurs, 1 lignes de cadeaux');
    assert.ok(journal.some((l) => l.startsWith('mode lancement : TIK360 lancé en lecture sur le port ')));

    await page.click('.pt-tab[data-tab="gifts"]');
    await page.click('.pt-fetch');
    await page.waitForSelector('.modal .pt-gifts-apply', { timeout: 60000 });
    assert.deepEqual(await page.$$eval('.pt-gifts-lines li', (n) => n.map((x) => x.textContent)), [
      'Cadeaux avec des donateurs : 1',
      'Viewers : 1',
      'Lignes (un viewer pour un cadeau) : 1',
      'Les plus envoyés : Rose (×2)',
    ]);
    // The points read's gift rows are already in the imported tally.
    assert.match(await page.textContent('.pt-gifts-hint'), / La récupération précédente est remplacée\.$/u);
    await page.click('.pt-gifts-apply');
    await toastWith(page, 'Classement cadeau : 1 lignes récupérées depuis TIK360 (1 cadeaux).');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o?.close();
    await b.stop();
  }
});
