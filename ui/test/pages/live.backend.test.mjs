// The home page against the real back end (the test bridge): connecting to the fake live from the
// top bar shows the live's status and its events.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness } from './harness.mjs';
import { startBackend, until, closeLinksPrompt } from './backend.mjs';

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h.stop();
});

test('connecting to the fake live from the top bar shows the status and the live events on the home page', async () => {
  const b = await startBackend();
  const o = await h.open('/index.html', { shell: (page) => b.attach(page) });
  const { page } = o;
  try {
    await page.waitForSelector('.home-activity', { state: 'attached' });
    assert.equal(await page.textContent('.topbar .status-text'), 'Déconnecté');
    await page.fill('.topbar-username input', ' @Streamer ');
    await page.click('.topbar-connect-btn');
    await until(page, () => document.querySelector('.topbar .status-text').textContent === 'En live');
    assert.match(await page.textContent('.home-live-status'), /En live · @Streamer/);
    assert.deepEqual(b.calls.find((c) => c.name === 'connect_tiktok').args, { username: '@Streamer' });

    await b.live({ type: 'gift', nick: 'Léa', gift: 'Rose', count: 3, diamonds: 1 });
    await b.live({ type: 'like', nick: '<img src=x onerror="window.__xss=1">', count: 15 });
    await page.waitForSelector('.home-activity-item.kind-like', { timeout: 15000 });
    await page.waitForSelector('.home-activity-item.kind-gift', { timeout: 15000 });
    assert.equal(await page.textContent('.home-activity-item.kind-gift .home-activity-text'), 'Léa a envoyé 3 × Rose (3 diamants)');
    assert.equal(await page.textContent('.home-activity-item.kind-like .home-activity-text'), '<img src=x onerror="window.__xss=1"> a aimé le live (15 j\'aime)');
    assert.equal(await page.evaluate(() => String(window.__xss) + document.querySelectorAll('img[src=x]').length), 'undefined0');

    await closeLinksPrompt(page);
    await page.click('.topbar-connect-btn');
    await until(page, () => document.querySelector('.topbar .status-text').textContent === 'Déconnecté');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
    await b.stop();
  }
});
