// The Dock page's floating window card in headless Chromium under the production policy, with a
// mock shell: opening, locking, closing and resetting the window, one command at a time, the
// card following the window's state events, a failed opening as a toast, a capture failure
// warned once per opening; its settings (zoom, opacity, switches, the lock's shortcut) sent
// through the window's settings command; the card and the page head worded by whether the
// system can hide a window from captures; and no part left out showing as the text "null".
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withHarness, until, answeredAll, toastsSeen } from './kit-page.mjs';
import { pressAcross, pressSpot } from './press-spot.mjs';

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
  capture_supported: true,
};
const OPEN = { ...STATE, open: true, shortcut_active: true, capture: 'hidden' };

const toasts = (page) =>
  page.evaluate(() => Array.from(document.querySelectorAll('.toast .toast-message')).map((n) => n.textContent));
const release = (page, name, value) => page.evaluate(([n, v]) => window.__mock.pending.get(n)(v), [name, value]);
const calls = (page, name) =>
  page.evaluate((n) => window.__mock.calls.filter((c) => c.name === n).map((c) => c.args), name);
const badge = (page) => page.textContent('.dock-window-status');

// The card has drawn the window's status once the shortcut field, usable only with a status,
// shows the status's own shortcut: the badge says « Fermé » and the field the default shortcut
// before any status has arrived.
const statusShown = (page, shortcut) =>
  until(
    page,
    (want) => {
      const field = document.querySelector('input[data-setting="shortcut"]');
      return !!field && !field.disabled && field.value === want;
    },
    shortcut,
  );

async function openWindowCard(answers = {}) {
  const status = { dock_float_status: STATE, ...answers }.dock_float_status;
  const o = await h.open('/index.html', { answers: { dock_float_status: STATE, ...answers } });
  await o.page.evaluate(() => localStorage.setItem('trovalen.dockPage.part', 'flottant'));
  await o.page.click('.nav-item[data-page="dock"]');
  await statusShown(o.page, status.shortcut);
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
    await until(page, () =>
      document.querySelector('[data-action="window-open"]').matches(':disabled, [aria-disabled="true"]'),
    );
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
    assert.equal(await page.isVisible('.dock-window-stopped'), false, 'a window closed by hand says no more');

    // The window's page gave up: the window is closed, the card says so and how to bring it back,
    // until « Ouvrir » makes a new one.
    await page.evaluate((s) => window.__mock.emit('dock_float_state', s), { ...STATE, page_stopped: true });
    await until(page, () => !document.querySelector('.dock-window-stopped').hidden);
    assert.equal(
      (await page.textContent('.dock-window-stopped')).trim(),
      "Le dock par-dessus le jeu s'est arrêté : sa page a cessé de fonctionner plusieurs fois de suite. « Ouvrir » en ouvre un nouveau.",
    );
    assert.equal(await badge(page), 'Fermé');
    await page.evaluate((s) => window.__mock.answer('dock_float_open', s), OPEN);
    await page.click('[data-action="window-open"]');
    await until(page, () => document.querySelector('.dock-window-status').textContent === 'Ouvert');
    assert.equal(await page.isVisible('.dock-window-stopped'), false);
    await page.evaluate((s) => window.__mock.answer('dock_float_close', s), STATE);
    await page.click('[data-action="window-close"]');
    await until(page, () => document.querySelector('.dock-window-status').textContent === 'Fermé');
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
    // Once for the opening, though its state came twice (the warning goes by itself meanwhile).
    const warned = (await toastsSeen(page, 'warning', 1)).filter(
      (t) => t === 'Linux ne permet pas de cacher une fenêtre.',
    );
    assert.equal(warned.length, 1);
    assert.equal(await page.textContent('.dock-window-capture'), 'Linux ne permet pas de cacher une fenêtre.');
    // Closed, then open again: warned again.
    await page.evaluate((s) => window.__mock.emit('dock_float_state', s), STATE);
    await page.evaluate((s) => window.__mock.emit('dock_float_state', s), failed);
    await until(
      page,
      () => window.__toastsSeen.filter((s) => s.text === 'Linux ne permet pas de cacher une fenêtre.').length === 2,
    );
  } finally {
    await o.close();
  }
});

// The card's buttons, pressed on their icon, their text or their padding, with a state pushed
// between the press and the release (a window state event, or the answer of a setting sent
// meanwhile) or none: one click, acting on the latest state. A button focused across the same
// pushes keeps the focus and works from the keyboard.
const BUTTONS = [
  // [the button, the state it is pressed in, a pushed state that changes what it does (or null),
  //  the command and arguments sent: as pressed, and after that push]. (Where the system cannot
  // hide the window, the card says so above its buttons whether the window is open or not: an
  // opening pushed meanwhile leaves the button where it was pressed.)
  [
    'window-open',
    { ...STATE, capture_supported: false },
    { ...OPEN, capture_supported: false },
    ['dock_float_open', {}],
    ['dock_float_close', {}],
  ],
  ['window-close', OPEN, null, ['dock_float_close', {}]],
  [
    'window-lock',
    OPEN,
    { ...OPEN, locked: true },
    ['dock_float_set_locked', { locked: true }],
    ['dock_float_set_locked', { locked: false }],
  ],
  ['window-reset', OPEN, null, ['dock_float_reset_position', {}]],
];
const COMMANDS = ['dock_float_open', 'dock_float_close', 'dock_float_set_locked', 'dock_float_reset_position'];
const sentSince = (page, before) =>
  page.evaluate(
    ([n, names]) =>
      window.__mock.calls
        .slice(n)
        .filter((c) => names.includes(c.name))
        .map((c) => [c.name, c.args]),
    [before, COMMANDS],
  );

// A zoom other than the last one (the card's zoom slider tells which state it drew).
let zooms = 0;
const nextZoom = () => 80 + ((zooms += 1) % 15) * 5;

// Shows `state` in the card, answering every command of the table with it, and waits until it is
// drawn (the zoom's figure is the state's own).
async function showState(page, state, zoom) {
  const shown = { ...state, zoom };
  await page.evaluate(
    ([s, names]) => {
      for (const n of names) window.__mock.answer(n, s);
    },
    [shown, COMMANDS],
  );
  await page.evaluate((s) => window.__mock.emitByTheStreamer('dock_float_state', s), shown);
  await until(page, (z) => document.querySelector('input[data-setting="zoom"]').value === String(z), zoom);
}

// The pushes: none, a state event, the answer of a setting sent while the button is held. Each
// waits until the card drew the pushed state. (Each state is the streamer's own doing elsewhere:
// the window opened, closed, locked or zoomed from itself, its shortcut or the tray; and the slider
// moved here.)
const PUSHES = {
  none: null,
  event: async (page, pushed) => {
    await page.evaluate((s) => window.__mock.emitByTheStreamer('dock_float_state', s), pushed);
    await until(page, (z) => document.querySelector('input[data-setting="zoom"]').value === String(z), pushed.zoom);
  },
  'settings answer': async (page, pushed) => {
    const answered = await page.evaluate(() => window.__mock.answered.dock_float_set_settings || 0);
    await page.evaluate((s) => window.__mock.answer('dock_float_set_settings', s), pushed);
    await page.evaluate(() =>
      window.__layoutShifts.act(() => {
        const input = document.querySelector('input[data-setting="opacity"]');
        input.value = '40';
        input.dispatchEvent(new Event('input', { bubbles: true }));
      }),
    );
    await until(page, (n) => (window.__mock.answered.dock_float_set_settings || 0) > n, answered);
    await until(page, (z) => document.querySelector('input[data-setting="zoom"]').value === String(z), pushed.zoom);
  },
};

test('a card button pressed on its icon, text or padding across a pushed state clicks once, on the latest state', async () => {
  const o = await openWindowCard();
  const { page } = o;
  try {
    for (const [action, start, changes, asPressed, afterChange] of BUTTONS) {
      for (const where of ['icon', 'text', 'padding']) {
        for (const [push, run] of Object.entries(PUSHES)) {
          for (const changing of run && changes ? [false, true] : [false]) {
            const what = `${action} on its ${where}, ${push}${changing ? ' changing what it does' : ''}`;
            await showState(page, start, nextZoom());
            const at = await pressSpot(page, `[data-action="${action}"]`, where, '.btn-label');
            const before = await page.evaluate(() => window.__mock.calls.length);
            const pushed = { ...(changing ? changes : start), zoom: nextZoom() };
            await pressAcross(page, at, run && (() => run(page, pushed)));
            await until(page, ([n, names]) => window.__mock.calls.slice(n).some((c) => names.includes(c.name)), [
              before,
              COMMANDS,
            ]);
            await answeredAll(page);
            assert.deepEqual(await sentSince(page, before), [changing ? afterChange : asPressed], what);
          }
        }
      }
    }
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('a focused card button keeps the focus across pushed states and works from the keyboard', async () => {
  const o = await openWindowCard();
  const { page } = o;
  try {
    for (const [action, start, , asPressed] of BUTTONS) {
      await showState(page, start, nextZoom());
      await page.focus(`[data-action="${action}"]`);
      await page.evaluate(() => (document.activeElement.__tagged = true));
      for (const run of Object.values(PUSHES).filter(Boolean)) await run(page, { ...start, zoom: nextZoom() });
      assert.equal(await page.evaluate(() => document.activeElement.__tagged === true), true, action);
      const before = await page.evaluate(() => window.__mock.calls.length);
      await page.keyboard.press('Enter');
      await until(page, ([n, names]) => window.__mock.calls.slice(n).some((c) => names.includes(c.name)), [
        before,
        COMMANDS,
      ]);
      await answeredAll(page);
      assert.deepEqual(await sentSince(page, before), [asPressed], action);
      // Off while its command ran, the button has the keyboard again once it answered.
      await until(page, () => document.activeElement.__tagged === true);
    }
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

const settingsSent = async (page) => (await calls(page, 'dock_float_set_settings')).map((a) => a.settings);
const toastShown = (text) =>
  [...document.querySelectorAll('.toast .toast-message')].some((n) => n.textContent === text);

test('the card sets zoom, opacity, the switches and the lock shortcut through the window settings', async () => {
  const o = await openWindowCard({ dock_float_set_settings: { ...STATE, zoom: 120, opacity: 50 } });
  const { page } = o;
  try {
    assert.equal(await page.inputValue('input[data-setting="zoom"]'), '100');
    assert.equal(await page.inputValue('input[data-setting="shortcut"]'), 'Ctrl+Alt+K');

    // Quick slider moves: the first value at once, then the latest of each, together, once.
    // What was sent at once is read in the same turn, before the interval can end (a later read
    // on a loaded machine could already find the gathered values sent).
    const atOnce = await page.evaluate(async () => {
      window.__layoutShifts?.acting?.();
      const move = (key, v) => {
        const input = document.querySelector(`input[data-setting="${key}"]`);
        input.value = String(v);
        input.dispatchEvent(new Event('input', { bubbles: true }));
      };
      move('zoom', 90);
      move('zoom', 110);
      move('opacity', 70);
      move('zoom', 120);
      move('opacity', 50);
      // The command reaches the shell a few promise steps later; no timer runs in between.
      for (let i = 0; i < 20; i++) await null;
      return window.__mock.calls.filter((c) => c.name === 'dock_float_set_settings').map((c) => c.args.settings);
    });
    assert.deepEqual(atOnce, [{ zoom: 90 }]);
    await until(page, () => window.__mock.calls.filter((c) => c.name === 'dock_float_set_settings').length === 2);
    await new Promise((r) => setTimeout(r, 400));
    assert.deepEqual(await settingsSent(page), [{ zoom: 90 }, { zoom: 120, opacity: 50 }]);
    assert.equal(await page.textContent('input[data-setting="zoom"] + .dock-slider-value'), '120 %');

    // A state that comes while the slider is moved (not let go yet) leaves it where the streamer
    // holds it, its figure with it; once left, the slider shows what is stored.
    await page.focus('input[data-setting="opacity"]');
    await page.evaluate(() => {
      window.__layoutShifts?.acting?.();
      const input = document.querySelector('input[data-setting="opacity"]');
      input.value = '55';
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await page.evaluate((s) => window.__mock.emit('dock_float_state', s), { ...STATE, opacity: 20, zoom: 80 });
    await until(page, () => document.querySelector('input[data-setting="zoom"]').value === '80');
    assert.equal(await page.inputValue('input[data-setting="opacity"]'), '55');
    assert.equal(await page.textContent('input[data-setting="opacity"] + .dock-slider-value'), '55 %');
    await until(page, () => window.__mock.calls.filter((c) => c.name === 'dock_float_set_settings').length === 3);
    assert.deepEqual((await settingsSent(page)).at(-1), { opacity: 55 });
    await page.evaluate((s) => window.__mock.emit('dock_float_state', s), { ...STATE, opacity: 55, zoom: 80 });
    await page.evaluate(() => document.activeElement.blur());
    assert.equal(await page.inputValue('input[data-setting="opacity"]'), '55');

    // The switches; turning the capture hiding off warns.
    await page.evaluate((s) => window.__mock.answer('dock_float_set_settings', s), STATE);
    await new Promise((r) => setTimeout(r, 200));
    await page.click('.setting-row:has(input[data-setting="always_on_top"]) .toggle-slider');
    await until(page, () => window.__mock.calls.filter((c) => c.name === 'dock_float_set_settings').length === 4);
    assert.deepEqual((await settingsSent(page)).at(-1), { always_on_top: false });
    await new Promise((r) => setTimeout(r, 200));
    await page.click('.setting-row:has(input[data-setting="hide_from_capture"]) .toggle-slider');
    await until(page, () => window.__mock.calls.filter((c) => c.name === 'dock_float_set_settings').length === 5);
    assert.deepEqual((await settingsSent(page)).at(-1), { hide_from_capture: false });
    await until(page, toastShown, 'Attention : la fenêtre du dock sera visible dans OBS et sur le live.');

    // The shortcut field: a modifier alone waits, a key without Ctrl, Alt or Win is refused,
    // Escape leaves, a combination is sent and confirmed.
    const fieldShows = (text) =>
      until(page, (want) => document.querySelector('input[data-setting="shortcut"]').value === want, text);
    await page.click('input[data-setting="shortcut"]');
    await fieldShows('Appuie sur ta combinaison…');
    await page.keyboard.press('Control');
    await page.keyboard.press('Shift+A');
    await until(
      page,
      (want) => document.querySelector('.dock-window-shortcut-error').textContent === want,
      'Le raccourci doit utiliser Ctrl, Alt ou Win (par exemple Ctrl+Shift+D).',
    );
    assert.equal(await page.inputValue('input[data-setting="shortcut"]'), 'Appuie sur ta combinaison…');
    await page.keyboard.press('Escape');
    await fieldShows('Ctrl+Alt+K');
    const before = (await settingsSent(page)).length;
    assert.equal(before, 5, 'nothing sent for a refused key');
    await page.evaluate((s) => window.__mock.answer('dock_float_set_settings', s), { ...STATE, shortcut: 'Alt+F9' });
    await page.click('input[data-setting="shortcut"]');
    await page.keyboard.press('Alt+F9');
    await until(page, toastShown, 'Raccourci : Alt+F9');
    assert.deepEqual((await settingsSent(page)).at(-1), { shortcut: 'Alt+F9' });
    assert.equal(await page.inputValue('input[data-setting="shortcut"]'), 'Alt+F9');
    assert.equal(await page.isVisible('.dock-window-shortcut-error'), false);

    // "Par défaut" sends the state's default; a shortcut the desktop refuses is not confirmed.
    const taken = { ...STATE, open: true, shortcut: 'Ctrl+Shift+D', shortcut_error: 'Raccourci déjà pris.' };
    await page.evaluate((s) => window.__mock.answer('dock_float_set_settings', s), taken);
    await page.click('[data-action="shortcut-default"]');
    await until(
      page,
      () => document.querySelector('.dock-window-shortcut-error').textContent === 'Raccourci déjà pris.',
    );
    assert.deepEqual((await settingsSent(page)).at(-1), { shortcut: 'Ctrl+Shift+D' });
    assert.equal((await toasts(page)).includes('Raccourci : Ctrl+Shift+D'), false);

    // The parser's refusal shows in the error line; the field shows the shortcut kept.
    await page.evaluate(() =>
      window.__mock.answer('dock_float_set_settings', { error: 'Raccourci non reconnu : Ctrl+Alt+Numpad5.' }),
    );
    await page.click('input[data-setting="shortcut"]');
    await page.keyboard.press('Control+Alt+Numpad5');
    await until(
      page,
      () =>
        document.querySelector('.dock-window-shortcut-error').textContent ===
        'Raccourci non reconnu : Ctrl+Alt+Numpad5.',
    );
    assert.equal(await page.inputValue('input[data-setting="shortcut"]'), 'Ctrl+Shift+D');

    // A state pushed while the field waits for keys leaves it waiting; once left it shows the
    // shortcut pushed.
    await page.click('input[data-setting="shortcut"]');
    await fieldShows('Appuie sur ta combinaison…');
    await page.evaluate((s) => window.__mock.emit('dock_float_state', s), {
      ...STATE,
      shortcut: 'Ctrl+Alt+J',
      zoom: 110,
    });
    await until(page, () => document.querySelector('input[data-setting="zoom"]').value === '110');
    assert.equal(await page.inputValue('input[data-setting="shortcut"]'), 'Appuie sur ta combinaison…');
    await page.keyboard.press('Escape');
    await fieldShows('Ctrl+Alt+J');
  } finally {
    await o.close();
  }
});

test('leaving the page sends the settings still pending', async () => {
  const o = await openWindowCard({ dock_float_set_settings: STATE });
  const { page } = o;
  try {
    await page.evaluate(() => {
      window.__layoutShifts.acting();
      const input = document.querySelector('input[data-setting="zoom"]');
      for (const v of [90, 140]) {
        input.value = String(v);
        input.dispatchEvent(new Event('input', { bubbles: true }));
      }
      // Gone before the interval ends.
      document.querySelector('.nav-item[data-page="accueil"]').click();
    });
    assert.equal(await page.$('.dock-window-card'), null);
    await until(page, () => window.__mock.calls.filter((c) => c.name === 'dock_float_set_settings').length === 2);
    assert.deepEqual(await settingsSent(page), [{ zoom: 90 }, { zoom: 140 }]);
  } finally {
    await o.close();
  }
});

// Linux cannot hide a window from captures: the card said « Cette fenêtre est invisible pour OBS
// et ZEZA Studio : toi seul la vois » under the red « Linux ne permet pas… », and the page head
// promised the same.
test('regression: the card and the page head promise no invisibility the system cannot give', async () => {
  const LINUX = { ...STATE, capture_supported: false };
  const cases = [
    {
      state: STATE,
      subtitle: 'Le même dock dans une fenêtre au-dessus du jeu, que toi seul vois.',
      capture: null,
      note: 'Cette fenêtre est invisible pour OBS et ZEZA Studio : toi seul la vois.',
      hide: { checked: true, disabled: false },
    },
    {
      state: LINUX,
      subtitle: 'Le même dock dans une fenêtre au-dessus du jeu. Linux ne permet pas de la cacher aux captures.',
      capture:
        "Linux ne permet pas de cacher une fenêtre aux captures : si OBS capture tout l'écran, ce dock apparaît sur le live.",
      note: "Dans OBS, capture la fenêtre du jeu plutôt que tout l'écran : ce dock n'y apparaît pas.",
      hide: { checked: false, disabled: true },
    },
  ];
  for (const c of cases) {
    const o = await openWindowCard({ dock_float_status: c.state });
    const { page } = o;
    try {
      await until(page, (want) => document.querySelector('.page-header .subtitle').textContent === want, c.subtitle);
      const seen = async () => ({
        capture: (await page.isVisible('.dock-window-capture')) ? await page.textContent('.dock-window-capture') : null,
        note: await page.textContent('.dock-window-note'),
        hide: await page.evaluate(() => {
          const input = document.querySelector('input[data-setting="hide_from_capture"]');
          return { checked: input.checked, disabled: input.disabled };
        }),
      });
      assert.deepEqual(await seen(), { capture: c.capture, note: c.note, hide: c.hide }, 'closed');
      if (c.state.capture_supported === false) {
        // Open: the back end's failure is the same known fact, not a red error nor a toast.
        const failed = {
          ...LINUX,
          open: true,
          capture: 'failed',
          capture_error: 'Linux ne permet pas de cacher une fenêtre aux captures : elle peut apparaître sur le live.',
        };
        await page.evaluate((s) => window.__mock.emit('dock_float_state', s), failed);
        await until(page, () => document.querySelector('.dock-window-status').textContent === 'Ouvert');
        assert.deepEqual(await seen(), { capture: c.capture, note: c.note, hide: c.hide }, 'open');
        assert.equal(await page.getAttribute('.dock-window-capture', 'class'), 'hint dock-window-capture is-warn');
        assert.deepEqual(await toasts(page), []);
        assert.equal((await page.textContent('.dock-page')).includes('invisible'), false);
      }
    } finally {
      await o.close();
    }
  }
});

// `append(…, cond ? badge : null)` wrote the text "null": « Mon Dock principal · Trovalen Modern
// null » on the first view, and twice in the floating tab's card.
test('regression: no part left out shows as the text null', async () => {
  const o = await h.open('/index.html', { answers: { dock_float_status: STATE } });
  const { page } = o;
  try {
    await page.evaluate(() => localStorage.setItem('trovalen.dockPage.part', 'obs'));
    await page.click('.nav-item[data-page="dock"]');
    await page.waitForSelector('.dock-section-head .dock-profile-name');
    assert.equal(await page.textContent('.dock-section-head'), 'Mon Dock principal · Trovalen Modern');
    await page.click('.dock-parts [data-part="flottant"]');
    await statusShown(page, STATE.shortcut);
    const text = await page.evaluate(() => document.querySelector('.dock-page').textContent);
    assert.equal(/null|undefined/.test(text), false, text);
  } finally {
    await o.close();
  }
});
