// The top boards' pages in headless Chromium, served by the real overlay server (the page server
// of tests/fakes, built by the ci preset) whose live board and preview board the test scripts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { until } from './kit-page.mjs';
import { usePageServer } from './page-server.mjs';

const repoDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const SERVER =
  process.env.TROVALEN_TOP_PAGE_SERVER || join(repoDir, 'build', 'ci', 'tests', 'fakes', 'trovalen_top_page_server');

const server = usePageServer(SERVER);

const texts = (page, selector) => page.$$eval(selector, (nodes) => nodes.map((n) => n.textContent));
const textIs = (page, selector, want) =>
  until(page, ([s, w]) => (document.querySelector(s) || {}).textContent === w, [selector, want]);

test('the three boards follow the live, nicks shown as text', async () => {
  const gifts = await server.open('/o/top/gifteur');
  const combo = await server.open('/o/top/combo?design=8');
  const taps = await server.open('/o/top/tapoteurs?lignes=3');
  await textIs(gifts.page, '.top-gifteur .empty', 'En attente du premier cadeau');
  await textIs(combo.page, '.top-combo .empty', 'En attente du premier combo');
  await textIs(taps.page, '.top-tapoteurs .empty', 'En attente des premiers likes');
  assert.equal(await gifts.page.textContent('.period'), 'ce live');

  const hostile = '<img src=x onerror="window.__pwned=1">';
  await server.send(`gift 29999 ${hostile}`);
  await textIs(gifts.page, '.top-gifteur .nick', hostile);
  assert.equal(await gifts.page.textContent('.gift-name'), 'Lion');
  assert.equal(
    await gifts.page.$$eval('img', (imgs) => imgs.length),
    0,
    'neither the nick nor a missing picture adds an image',
  );
  assert.equal(await gifts.page.evaluate(() => window.__pwned), undefined);

  await server.send('combo 150 Alice');
  await textIs(combo.page, '.top-combo .combo-count', 'x150');
  assert.equal(await combo.page.textContent('.top-combo .nick'), 'Alice');
  assert.ok((await combo.page.getAttribute('.gift-image', 'src')).startsWith('data:image/gif;base64,'));
  assert.ok(await combo.page.$eval('body', (b) => b.classList.contains('pal-1') && b.classList.contains('shape-1')));

  for (const [likes, nick] of [
    [5, 'Ann'],
    [50, 'Bea'],
    [20, 'Cid'],
    [90, 'Dan'],
  ])
    await server.send(`like ${likes} ${nick}`);
  await until(
    taps.page,
    () => document.querySelectorAll('.row').length === 3 && document.querySelector('.row .nick').textContent === 'Dan',
  );
  await until(
    taps.page,
    () => [...document.querySelectorAll('.row .likes')].map((n) => n.textContent).join() === '90,50,20',
  );
  assert.deepEqual(await texts(taps.page, '.row .nick'), ['Dan', 'Bea', 'Cid']);
  assert.deepEqual(await texts(taps.page, '.row .rank'), ['1', '2', '3']);
  // A like that changes nothing the gift board shows leaves it as it was.
  assert.equal(await gifts.page.textContent('.top-gifteur .nick'), hostile);

  for (const o of [gifts, combo, taps]) {
    assert.deepEqual(await o.check(), []);
    await o.close();
  }
});

test('a preview page shows the preview board, whatever its period', async () => {
  const taps = await server.open('/o/top/tapoteurs?apercu=1&periode=semaine');
  const gifts = await server.open('/o/top/gifteur?apercu=1');
  await textIs(taps.page, '.top-tapoteurs .empty', 'En attente des premiers likes');
  assert.equal(await taps.page.textContent('.period'), 'cette semaine');
  await textIs(gifts.page, '.top-gifteur .empty', 'En attente du premier cadeau');

  await server.send('simulate likes');
  await until(taps.page, () => document.querySelectorAll('.row').length === 5);
  assert.deepEqual(await texts(taps.page, '.row .nick'), ['Viewer 1', 'Viewer 2', 'Viewer 3', 'Viewer 4', 'Viewer 5']);
  assert.equal(await taps.page.textContent('.row .likes'), '101');
  await server.send('simulate gift');
  await textIs(gifts.page, '.top-gifteur .nick', 'Viewer 3');
  await server.send('clear');
  await textIs(taps.page, '.top-tapoteurs .empty', 'En attente des premiers likes');
  await textIs(gifts.page, '.top-gifteur .empty', 'En attente du premier cadeau');

  for (const o of [taps, gifts]) {
    assert.deepEqual(await o.check(), []);
    await o.close();
  }
});

// A top board is a page kind of its own: its pictures go to the renderer registered for
// "top_board", the registry instances use; a script that imports the registry by its former
// address (the name without its folder) reaches the page's own module, not a second copy.
test('a top board draws through its kind’s renderer, reached by the former address too', async () => {
  const first = await server.open('/o/top/tapoteurs?lignes=3');
  const second = await server.open('/o/top/tapoteurs?lignes=3');
  for (const o of [first, second]) await until(o.page, () => !!document.querySelector('.top-tapoteurs'));
  await first.page.evaluate(async () => {
    const { registerRenderer } = await import('/o/assets/render.js');
    registerRenderer('top_board', (root, picture) => {
      const leader = picture.tapoteurs[0];
      root.textContent = `autre ${picture.board} ${leader ? leader.user.nick : '-'}`;
    });
  });
  await until(first.page, () => document.getElementById('root').textContent.startsWith('autre tapoteurs '));
  await server.send('like 5000 Eve');
  await textIs(first.page, '#root', 'autre tapoteurs Eve');
  await textIs(second.page, '.row .nick', 'Eve');
  for (const o of [first, second]) {
    assert.deepEqual(await o.check(), []);
    await o.close();
  }
});
