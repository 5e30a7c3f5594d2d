// The floating dock window's page in headless Chromium under the production policy, with a mock
// shell: the state applied (lock, capture warning, opacity), the dock frame only for the local
// dock address and rebuilt on a reload, and the opacity sent at most once every 150 ms.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withHarness, until, textIs } from './kit-page.mjs';
import { pauseClockSoon, runClockFor } from './page-clock.mjs';

let h;
withHarness((started) => (h = started));

const KEY = 'ab'.repeat(20);
// The frame shows the harness's own stand-in overlay page (its "/o/" route).
const dockUrl = () => `${h.base}/k/${KEY}/o/dock?flottant=1`;
const STATE = {
  open: true,
  locked: false,
  opacity: 100,
  zoom: 100,
  always_on_top: true,
  hide_from_capture: true,
  shortcut: 'Ctrl+Shift+D',
  default_shortcut: 'Ctrl+Shift+D',
  shortcut_active: true,
  shortcut_error: null,
  capture: 'hidden',
  capture_error: null,
  dock_url: '',
};

const frames = (page) => page.$$eval('.fstage iframe', (n) => n.map((f) => f.getAttribute('src')));
const shown = (page, selector) => page.$eval(selector, (n) => !n.hidden);

test('a state locks the page, shows the capture warning and frames only the local dock', async () => {
  const o = await h.open('/float.html', { answers: { dock_float_status: { ...STATE, dock_url: dockUrl() } } });
  const { page } = o;
  try {
    await until(page, () => document.querySelector('.fstage iframe'));
    assert.deepEqual(await frames(page), [dockUrl()]);
    assert.equal(await shown(page, '.foff'), false);
    assert.equal(await shown(page, '.fbar'), true);
    assert.equal(await shown(page, '.fwarn'), false);

    // Locked with the capture failed: no bar, the badge in its warning look.
    const locked = {
      ...STATE,
      dock_url: dockUrl(),
      locked: true,
      capture: 'failed',
      capture_error: 'Linux ne permet pas.',
    };
    // (The lock is the streamer's own doing: its button, or the Dock page's.)
    await page.evaluate((s) => window.__mock.emitByTheStreamer('dock_float_state', s), locked);
    await until(page, () => document.body.classList.contains('locked'));
    assert.equal(await shown(page, '.fbar'), false);
    assert.equal(await shown(page, '.flock'), true);
    assert.equal(await page.$eval('.flock', (n) => n.classList.contains('warn')), true);
    assert.equal(await page.$eval('.fwarn', (n) => n.title), 'Linux ne permet pas.');

    // The same address keeps its frame; a reload rebuilds it; any other address empties it.
    await page.evaluate(() => (document.querySelector('.fstage iframe').dataset.mark = 'old'));
    await page.evaluate((s) => window.__mock.emit('dock_float_state', s), { ...locked, zoom: 80 });
    await until(page, () => document.querySelector('.fstage iframe').style.transform === 'scale(0.8)');
    assert.equal(await page.$eval('.fstage iframe', (n) => [n.dataset.mark, n.style.width]).then(String), 'old,125%');
    await page.evaluate(() => window.__mock.emit('dock_float_reload', null));
    await until(page, () => !document.querySelector('.fstage iframe').dataset.mark);
    // (Unlocked by the streamer before the addresses below, which the back end gives unlocked.)
    await page.evaluate((s) => window.__mock.emitByTheStreamer('dock_float_state', s), {
      ...STATE,
      dock_url: dockUrl(),
    });
    await until(page, () => !document.body.classList.contains('locked'));
    for (const bad of [
      `${h.base}/k/${KEY.slice(1)}/o/dock`,
      `${h.base}/k/${KEY.slice(0, 39)}B/o/dock`,
      `http://example.com:80/k/${KEY}/o/dock`,
      `${h.base}/k/${KEY}/o/chat`,
    ]) {
      await page.evaluate((s) => window.__mock.emit('dock_float_state', s), { ...STATE, dock_url: bad });
      await until(page, () => !document.querySelector('.fstage iframe'));
      assert.equal(await shown(page, '.foff'), true, bad);
      await page.evaluate((s) => window.__mock.emit('dock_float_state', s), { ...STATE, dock_url: dockUrl() });
      await until(page, () => document.querySelector('.fstage iframe'));
    }
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// Without a dock address the window said « le serveur d'overlays … ne répond pas » whatever the
// reason, before its state came too. It says nothing until its state comes, then names the port
// another program holds (the server's reason, and that the dock comes back by itself), the
// server stopped for good (its reason, and that only a new start brings it back: it once said
// « Il revient tout seul » there too), or that the server does not answer.
const HELD = "Port 17910 occupé — fermez l'autre application qui l'utilise.";
const WITHOUT_DOCK = [
  // [what, the state, the words]
  [
    'port held',
    { ...STATE, overlay_held: HELD },
    `Dock indisponible : ${HELD} Il revient tout seul dès que le port se libère.`,
  ],
  [
    'stopped for good',
    { ...STATE, overlay_held: null, overlay_stopped: "Serveur d'overlays 127.0.0.1:17910 arrêté : accès refusé" },
    "Dock indisponible : Serveur d'overlays 127.0.0.1:17910 arrêté : accès refusé. Relance Trovalen ZEZA pour le retrouver.",
  ],
  // Stopped by a port the system forbids, or without 127.0.0.1: a new start on the same port
  // changes nothing, and the window says what does.
  [
    'stopped for good, its port refused',
    {
      ...STATE,
      overlay_held: null,
      overlay_stopped: "Serveur d'overlays 127.0.0.1:80 arrêté : Linux interdit ce port à Trovalen ZEZA",
      overlay_stop_cause: 'port_refused',
    },
    "Dock indisponible : Serveur d'overlays 127.0.0.1:80 arrêté : Linux interdit ce port à Trovalen ZEZA. Relancer sur ce port n'y change rien : lance Trovalen ZEZA avec un autre port (variable d'environnement TROVALEN_OVERLAY_PORT, par exemple 17911), puis recopie tes liens d'overlay.",
  ],
  [
    'stopped for good, 127.0.0.1 missing',
    {
      ...STATE,
      overlay_held: null,
      overlay_stopped: "Serveur d'overlays 127.0.0.1:17910 arrêté : l'adresse 127.0.0.1 n'existe pas sur ce PC",
      overlay_stop_cause: 'address_missing',
    },
    "Dock indisponible : Serveur d'overlays 127.0.0.1:17910 arrêté : l'adresse 127.0.0.1 n'existe pas sur ce PC. Relancer n'y change rien tant que 127.0.0.1 manque : réactive l'interface réseau locale (loopback) du PC, puis relance Trovalen ZEZA.",
  ],
  [
    'no answer',
    { ...STATE, overlay_held: null, overlay_stopped: null },
    "Dock indisponible : le serveur d'overlays de Trovalen ZEZA ne répond pas. Il revient tout seul.",
  ],
];
test('without a dock the window says why, once its state says it', async () => {
  const o = await h.open('/float.html', { answers: { dock_float_status: { hold: true } } });
  const { page } = o;
  const words = () => page.$eval('.foff', (n) => (n.hidden ? null : n.textContent));
  try {
    await until(page, () => window.__mock.pending.has('dock_float_status'));
    assert.equal(await words(), '', 'not known yet');
    await page.evaluate((s) => window.__mock.pending.get('dock_float_status')(s), { ...STATE, dock_url: dockUrl() });
    await until(page, () => document.querySelector('.fstage iframe'));
    assert.equal(await words(), null);
    for (const [what, state, said] of WITHOUT_DOCK) {
      await page.evaluate((s) => window.__mock.emit('dock_float_state', s), state);
      await until(page, () => !document.querySelector('.fstage iframe'));
      await textIs(page, '.foff', said);
      assert.equal(await words(), said, what);
    }
    // The port held again, then free: the dock comes back.
    await page.evaluate((s) => window.__mock.emit('dock_float_state', s), WITHOUT_DOCK[0][1]);
    await until(page, (w) => document.querySelector('.foff').textContent === w, WITHOUT_DOCK[0][2]);
    await page.evaluate((s) => window.__mock.emit('dock_float_state', s), { ...STATE, dock_url: dockUrl() });
    await until(page, () => document.querySelector('.fstage iframe'));
    assert.equal(await words(), null);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// A new link code that the dock's frame has not taken (the server refuses its page and its
// feed): the window says so over what the frame still shows, until its state gives the frame the
// new address. A status without a code, or with an error, changes nothing.
const REFUSED =
  "Dock refusé par le serveur d'overlays : il est encore sur l'ancien code des liens et ne compte plus. Ferme-le puis rouvre-le depuis la page Dock.";
test('a frame on a link code the server no longer gives says it is refused, until it takes the new one', async () => {
  const NEW = 'cd'.repeat(20);
  const newUrl = `${h.base}/k/${NEW}/o/dock?flottant=1`;
  const o = await h.open('/float.html', { answers: { dock_float_status: { ...STATE, dock_url: dockUrl() } } });
  const { page } = o;
  const saysRefused = (said) =>
    until(
      page,
      (w) => {
        const line = document.querySelector('.frefused');
        return (line.hidden ? null : line.textContent) === w;
      },
      said,
    );
  try {
    await until(page, () => document.querySelector('.fstage iframe'));
    for (const [what, pushed, said] of [
      ['another code', { base_url: `${h.base}/k/${NEW}`, error: null }, REFUSED],
      ['an error, no code', { base_url: '', error: 'Port occupé' }, REFUSED],
      ['the frame’s code again', { base_url: `${h.base}/k/${KEY}/`, error: null }, null],
      ['another code again', { base_url: `${h.base}/k/${NEW}`, error: null }, REFUSED],
    ]) {
      await page.evaluate((v) => window.__mock.emit('overlay_status', v), pushed);
      await saysRefused(said);
      assert.deepEqual(await frames(page), [dockUrl()], what);
    }
    await page.evaluate((s) => window.__mock.emit('dock_float_state', s), { ...STATE, dock_url: newUrl });
    await saysRefused(null);
    assert.deepEqual(await frames(page), [newUrl]);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('the opacity is applied at once and sent at most once every 150 ms, the last value always', async () => {
  const o = await h.open('/float.html', {
    answers: { dock_float_status: { ...STATE, dock_url: dockUrl() }, dock_float_set_settings: { hold: true } },
    clock: true,
  });
  const { page } = o;
  try {
    await until(page, () => document.querySelector('.fstage iframe'));
    // From here the page's time moves only when the test moves it.
    await pauseClockSoon(page);
    const move = (v) =>
      page.$eval(
        '.fop input',
        (n, value) => {
          n.value = String(value);
          n.dispatchEvent(new Event('input'));
        },
        v,
      );
    const sent = () =>
      page.evaluate(() =>
        window.__mock.calls.filter((c) => c.name === 'dock_float_set_settings').map((c) => c.args.settings.opacity),
      );
    await move(80);
    await move(60);
    await move(40);
    assert.deepEqual(await sent(), [80]);
    assert.equal(await page.$eval('.fstage iframe', (n) => n.style.opacity), '0.4');
    await runClockFor(page, 149);
    assert.deepEqual(await sent(), [80]);
    await runClockFor(page, 1);
    assert.deepEqual(await sent(), [80, 40]);
    await runClockFor(page, 300);
    assert.deepEqual(await sent(), [80, 40]);

    // A state arriving while the control only has the focus shows; one arriving while it is moved
    // (not let go yet) leaves it where the streamer holds it.
    await page.focus('.fop input');
    await page.evaluate((s) => window.__mock.emit('dock_float_state', s), {
      ...STATE,
      dock_url: dockUrl(),
      opacity: 70,
    });
    await until(page, () => document.querySelector('.fstage iframe').style.opacity === '0.7');
    assert.equal(await page.$eval('.fop input', (n) => n.value), '70');
    await move(35);
    await page.evaluate((s) => window.__mock.emit('dock_float_state', s), {
      ...STATE,
      dock_url: dockUrl(),
      opacity: 90,
    });
    await until(page, () => document.querySelector('.fstage iframe').style.opacity === '0.9');
    assert.equal(await page.$eval('.fop input', (n) => n.value), '35');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('the buttons lock and close the dock; outside the app nothing is asked', async () => {
  const o = await h.open('/float.html', {
    answers: { dock_float_status: STATE, dock_float_set_locked: { ...STATE, locked: true } },
  });
  const { page } = o;
  try {
    await until(page, () => window.__mock.names().includes('dock_float_status'));
    await page.click('.fbtn:not(.close)');
    await until(page, () => document.body.classList.contains('locked'));
    assert.deepEqual(
      await page.evaluate(() => window.__mock.calls.find((c) => c.name === 'dock_float_set_locked').args),
      {
        locked: true,
      },
    );
    // (Unlocked again by the streamer: its shortcut, or the Dock page.)
    await page.evaluate((s) => window.__mock.emitByTheStreamer('dock_float_state', s), STATE);
    await page.click('.fbtn.close');
    await until(page, () => window.__mock.names().includes('dock_float_close'));
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
  const outside = await h.open('/float.html', { inApp: false });
  try {
    await outside.page.waitForSelector('.foff');
    assert.equal(await outside.page.textContent('.foff'), "Disponible uniquement dans l'application Trovalen ZEZA.");
    assert.deepEqual(await outside.check(), []);
  } finally {
    await outside.close();
  }
});
