// The Dock page's floating window card in headless Chromium under the production policy, with a
// mock shell: opening, locking, closing and resetting the window, one command at a time, the
// card following the window's state events, a failed opening as a toast, and a capture failure
// warned once per opening.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withHarness, until } from './kit-page.mjs';

let h;
withHarness((started) => (h = started));

const STATE = {
  open: false,
  locked: false,
  opacity: 100,
  zoom: 100,
  always_on_top: true,
  hide_from_capture: true,
  shortcut: 'Ctrl+Alt+K',
  default_shortcut: 'Ctrl+Shift+D',
  shortcut_active: false,
  shortcut_error: null,
  capture: 'closed',
  capture_error: null,
  dock_url: '',
};
const OPEN = { ...STATE, open: true, shortcut_active: true, capture: 'hidden' };

const toasts = (page) =>
  page.evaluate(() => Array.from(document.querySelectorAll('.toast .toast-message')).map((n) => n.textContent));
const release = (page, name, value) => page.evaluate(([n, v]) => window.__mock.pending.get(n)(v), [name, value]);
const calls = (page, name) =>
  page.evaluate((n) => window.__mock.calls.filter((c) => c.name === n).map((c) => c.args), name);
const badge = (page) => page.textContent('.dock-window-status');

async function openWindowCard(answers = {}) {
  const o = await h.open('/index.html', { answers: { dock_float_status: STATE, ...answers } });
  await o.page.evaluate(() => localStorage.setItem('trovalen.dockPage.part', 'flottant'));
  await o.page.click('.nav-item[data-page="dock"]');
  await until(o.page, () => document.querySelector('.dock-window-status')?.textContent === 'Fermé');
  return o;
}

test('the card opens, locks, resets and closes the window, one command at a time', async () => {
  const o = await openWindowCard({ dock_float_open: { hold: true } });
  const { page } = o;
  try {
    assert.equal(await page.isDisabled('[data-action="window-lock"]'), true, 'no lock while closed');
    assert.equal(await page.isVisible('.dock-window-unlock'), false);

    // A held opening: every button waits, a second click sends nothing.
    await page.click('[data-action="window-open"]');
    await until(page, () => document.querySelector('[data-action="window-open"]').disabled);
    assert.equal(await page.isDisabled('[data-action="window-reset"]'), true);
    await page.click('[data-action="window-open"]', { force: true });
    assert.equal((await calls(page, 'dock_float_open')).length, 1);
    await release(page, 'dock_float_open', OPEN);
    await until(page, () => document.querySelector('.dock-window-status').textContent === 'Ouvert');
    assert.equal(await page.isVisible('[data-action="window-close"]'), true);
    assert.equal(
      await page.textContent('.dock-window-unlock'),
      "Pour déverrouiller : Ctrl+Alt+K, le bouton ci-dessus, ou clic droit sur l'icône près de l'horloge › « Déverrouiller le dock ».",
    );
    assert.equal(
      await page.textContent('.dock-window-capture'),
      'Invisible pour OBS et ZEZA Studio : toi seul la vois.',
    );

    // The lock asks for the opposite of the state's.
    await page.evaluate((s) => window.__mock.answer('dock_float_set_locked', s), { ...OPEN, locked: true });
    assert.equal(await page.textContent('[data-action="window-lock"]'), ' Verrouiller');
    await page.click('[data-action="window-lock"]');
    await until(page, () => document.querySelector('.dock-window-status').textContent === 'Verrouillé');
    assert.deepEqual(await calls(page, 'dock_float_set_locked'), [{ locked: true }]);
    assert.equal(await page.textContent('[data-action="window-lock"]'), ' Déverrouiller');

    // A change made elsewhere (the shortcut, the tray) comes as an event.
    await page.evaluate((s) => window.__mock.emit('dock_float_state', s), OPEN);
    await until(page, () => document.querySelector('.dock-window-status').textContent === 'Ouvert');

    await page.evaluate((s) => window.__mock.answer('dock_float_reset_position', s), OPEN);
    await page.click('[data-action="window-reset"]');
    await until(page, () =>
      [...document.querySelectorAll('.toast .toast-message')].some(
        (n) => n.textContent === "Dock remis en haut à droite de l'écran principal.",
      ),
    );

    await page.evaluate((s) => window.__mock.answer('dock_float_close', s), STATE);
    await page.click('[data-action="window-close"]');
    await until(page, () => document.querySelector('.dock-window-status').textContent === 'Fermé');
    assert.equal(await page.isVisible('[data-action="window-open"]'), true);
    await page.evaluate((s) => window.__mock.answer('dock_float_reset_position', s), STATE);
    await page.click('[data-action="window-reset"]');
    await until(page, () =>
      [...document.querySelectorAll('.toast .toast-message')].some(
        (n) => n.textContent === 'Position par défaut au prochain affichage.',
      ),
    );
  } finally {
    await o.close();
  }
});

test('a failed opening is a toast and a capture failure is warned once per opening', async () => {
  const o = await openWindowCard({ dock_float_open: { error: 'Fenêtre du dock non ouverte : pas de bureau.' } });
  const { page } = o;
  try {
    await page.click('[data-action="window-open"]');
    await until(page, () =>
      [...document.querySelectorAll('.toast .toast-message')].some(
        (n) => n.textContent === 'Fenêtre du dock non ouverte : pas de bureau.',
      ),
    );
    assert.equal(await badge(page), 'Fermé');
    assert.equal(await page.isDisabled('[data-action="window-open"]'), false, 'usable again after the failure');

    const failed = { ...OPEN, capture: 'failed', capture_error: 'Linux ne permet pas de cacher une fenêtre.' };
    await page.evaluate((s) => window.__mock.emit('dock_float_state', s), failed);
    await page.evaluate((s) => window.__mock.emit('dock_float_state', s), { ...failed, locked: true });
    await until(page, () => document.querySelector('.dock-window-status').textContent === 'Verrouillé');
    const warned = (await toasts(page)).filter((t) => t === 'Linux ne permet pas de cacher une fenêtre.');
    assert.equal(warned.length, 1);
    assert.equal(await page.textContent('.dock-window-capture'), 'Linux ne permet pas de cacher une fenêtre.');
    // Closed, then open again: warned again.
    await page.evaluate((s) => window.__mock.emit('dock_float_state', s), STATE);
    await page.evaluate((s) => window.__mock.emit('dock_float_state', s), failed);
    await until(
      page,
      () =>
        [...document.querySelectorAll('.toast .toast-message')].filter(
          (n) => n.textContent === 'Linux ne permet pas de cacher une fenêtre.',
        ).length === 2,
    );
  } finally {
    await o.close();
  }
});
