// The home page against the real back end (the test bridge): connecting to the fake live from the
// top bar shows the live's status and its events.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startBackend, until, closeLinksPrompt } from './backend.mjs';
import { withHarness } from './kit-page.mjs';

let h;
withHarness((started) => (h = started));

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
    assert.equal(
      await page.textContent('.home-activity-item.kind-gift .home-activity-text'),
      'Léa a envoyé 3 × Rose (3 diamants)',
    );
    assert.equal(
      await page.textContent('.home-activity-item.kind-like .home-activity-text'),
      '<img src=x onerror="window.__xss=1"> a aimé le live (15 j\'aime)',
    );
    assert.equal(
      await page.evaluate(() => String(window.__xss) + document.querySelectorAll('img[src=x]').length),
      'undefined0',
    );

    await closeLinksPrompt(page);
    await page.click('.topbar-connect-btn');
    await until(page, () => document.querySelector('.topbar .status-text').textContent === 'Déconnecté');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
    await b.stop();
  }
});

// Without internet the top bar said "Reconnexion…" for ever, the reason in a tooltip, half English
// ("HTTP request failed"). Through the real back end, whose live cannot reach the platform: the
// failure is said in French under the bar and on the home page, with the next try's time.
test('connecting while TikTok cannot be reached says why in French, with the next try', async () => {
  const b = await startBackend({ env: { TROVALEN_UI_BRIDGE_UNREACHABLE_LIVE: '1' } });
  const o = await h.open('/index.html', { shell: (page) => b.attach(page) });
  const { page } = o;
  try {
    await page.waitForSelector('.home-live-note', { state: 'attached' });
    await page.fill('.topbar-username input', 'streamer');
    await page.click('.topbar-connect-btn');
    await until(page, () => document.querySelector('.topbar .status-text').textContent === 'Connexion impossible');
    // Read together: once the next try's time has passed (a slow machine), both say it is under way.
    const [note, homeNote] = await page.evaluate(() =>
      ['.topbar-note', '.home-live-note'].map((s) => document.querySelector(s).textContent),
    );
    assert.match(
      note,
      /^TikTok est injoignable depuis ce PC \(connexion refusée ou réseau coupé\)\. (?:Nouvel essai à \d\d:\d\d:\d\d\.|Nouvel essai en cours…)$/,
    );
    assert.equal(await page.isVisible('.topbar-note'), true);
    assert.equal(homeNote, note);
    const status = b.events.find((e) => e.name === 'zeza_status' && e.payload.state === 'reconnecting').payload;
    assert.equal(status.connected_before, false);
    assert.equal(status.failure, 'unreachable');
    assert.doesNotMatch(JSON.stringify(status), /HTTP request failed/);

    await closeLinksPrompt(page);
    await page.click('.topbar-connect-btn');
    await until(page, () => document.querySelector('.topbar .status-text').textContent === 'Déconnecté');
    assert.equal(await page.isVisible('.topbar-note'), false);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
    await b.stop();
  }
});

// A simulated live ran while the top bar said "Déconnecté" (the status answered only "idle"):
// through the real back end, the bar and the home page say that the simulation runs, and go back
// to "Déconnecté" when it ends.
test('a simulated live shows on the top bar and the home page while it runs', async () => {
  const b = await startBackend();
  const o = await h.open('/index.html', { shell: (page) => b.attach(page) });
  const { page } = o;
  try {
    await page.waitForSelector('.home-live-status', { state: 'attached' });
    assert.equal(await page.textContent('.topbar .status-text'), 'Déconnecté');
    // The simulation's status is pushed as it starts: the page hears it once it listens.
    await b.listening('zeza_status');
    // Two gifts three seconds apart: the simulation runs a few seconds.
    await b.invoke('simulate_zeza', { giftId: 5655, giftName: 'Rose', events: 2, gapMs: 3000 });
    await until(page, () => document.querySelector('.topbar .status-text').textContent === 'Simulation en cours');
    assert.match(await page.textContent('.home-live-status'), /Simulation en cours/);
    assert.equal(
      await page.evaluate(() => document.querySelector('.topbar .status-pill').classList.contains('simulating')),
      true,
    );
    assert.equal(await page.textContent('.topbar-connect-btn .btn-txt'), 'Connecter');
    await until(
      page,
      () => document.querySelector('.topbar .status-text').textContent === 'Déconnecté',
      undefined,
      20000,
    );
    assert.match(await page.textContent('.home-live-status'), /Déconnecté/);
    await closeLinksPrompt(page);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
    await b.stop();
  }
});
