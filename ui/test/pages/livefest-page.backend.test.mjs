// The ZEZA Fest page in headless Chromium: against the real back end (the test bridge) on the fake
// live, creating each kind of overlay, editing one (a number out of its bounds sends nothing, a
// name typed just before closing is saved), deleting one, the points and the supporters after
// fest gifts, a nick that is markup shown as text; with the mock shell, the countdown on the
// page's clock and the server stopped.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { startBackend, until, closeLinksPrompt } from './backend.mjs';
import { answeredAll, ringShown, toastSeen, withHarness, KEYS_AFTER_DELETION } from './kit-page.mjs';
import { pressAcross, pressSpot } from './press-spot.mjs';
import { pauseClockAt, pauseClockSoon, resumeClock, runClockFor } from './page-clock.mjs';

let h;
withHarness((started) => (h = started));

const XSS = '<img src=x onerror="window.__xss=1">';
const LAYOUT_FAULTS = readFileSync(new URL('./layout-faults.js', import.meta.url), 'utf8');

async function openFest(b, size = {}) {
  const o = await h.open('/index.html', { shell: (page) => b.attach(page), ...size });
  await closeLinksPrompt(o.page);
  await o.page.click('.nav-item[data-page="livefest"]');
  await o.page.waitForSelector('.livefest-page .lf-band');
  return o;
}

const updates = (b) => b.calls.filter((c) => c.name === 'livefest_update');

test('the Fest page creates each kind, edits, deletes, and shows the points and supporters of the live', async () => {
  const b = await startBackend();
  let o;
  try {
    o = await openFest(b);
    const { page } = o;
    assert.equal(await page.textContent('.lf-rank-pill'), 'Rang TikTok : bientôt ');
    // Each template creates its overlay and opens its settings.
    for (const [kind, label] of [
      ['rang', 'Rang du Fest'],
      ['records', 'Records du Fest'],
      ['guide', 'Guide des cadeaux du Fest'],
      ['pop', 'POP FEST'],
    ]) {
      await page.click(`.lf-template[data-kind="${kind}"] .lf-create`);
      await page.waitForSelector('.modal');
      assert.equal(await page.textContent('.modal h3'), `Réglages · ${label}`);
      await toastSeen(page, 'success', `« ${label} » créé : copie son lien dans OBS ou TikTok ZEZA Studio.`);
      if (kind !== 'pop') {
        await page.click('.modal .btn-primary');
        await until(page, () => !document.querySelector('.modal'));
      }
    }
    const pop = (await b.invoke('livefest_get')).overlays.find((x) => x.kind === 'pop');
    // The POP settings: 5 is below the charge's bounds and is not sent; 2500 is, after the pause.
    const before = updates(b).length;
    await page.fill('.modal [data-field="seuil"]', '5');
    await page.fill('.modal [data-field="seuil"]', '2500');
    await (async () => {
      const end = Date.now() + 10000;
      while (updates(b).length === before && Date.now() < end) await new Promise((r) => setTimeout(r, 50));
    })();
    assert.equal(updates(b).length, before + 1);
    assert.equal(updates(b).at(-1).args.overlay.seuil, 2500);
    await page.fill('.modal [data-field="lots"]', 'Choisir la musique\n\n  Un défi  ');
    // A box is sent at once, with the prizes still waiting merged in.
    await page.click('.modal .lf-segment[data-value="tous"]');
    await page.fill('.modal [data-field="name"]', 'Boule du soir');
    await page.click('.modal .btn-primary'); // closed before the pause: the name still goes
    await until(page, () => !document.querySelector('.modal'));
    await until(
      page,
      () => [...document.querySelectorAll('.lf-overlay-name')].some((n) => n.textContent === 'Boule du soir'),
      undefined,
      10000,
    );
    const saved = (await b.invoke('livefest_get')).overlays.find((x) => x.key === pop.key);
    assert.deepEqual(
      [saved.name, saved.seuil, saved.comptes, saved.lots],
      ['Boule du soir', 2500, 'tous', ['Choisir la musique', 'Un défi']],
    );
    assert.equal(await page.$$eval('.lf-mine .lf-overlay', (n) => n.length), 4);
    // The previews come with the overlay server's status, which a loaded machine answers later.
    await until(page, () => document.querySelectorAll('.lf-overlay .lf-frame').length === 4, undefined, 10000);
    assert.equal(await page.$$eval('.lf-overlay .lf-frame', (n) => n.length), 4, 'every overlay has its preview');
    // The preview is the overlay server's page of the overlay, in preview (at the address of the
    // server's status; the pages draw in the overlay pages' own tests).
    const { overlay_key: code } = b.info;
    assert.match(
      await page.$eval(`.lf-overlay[data-key="${pop.key}"] .lf-frame`, (f) => f.getAttribute('src')),
      new RegExp(`^http://127\\.0\\.0\\.1:\\d+/k/${code}/o/w/livefest-${pop.key}\\?apercu=1$`),
    );
    assert.match(
      await page.$eval('.lf-template[data-kind="guide"] .lf-frame', (f) => f.getAttribute('src')),
      /\/o\/w\/livefest-0000000c\?apercu=1$/,
    );

    // Deleted after the danger prompt.
    const rang = (await b.invoke('livefest_get')).overlays.find((x) => x.kind === 'rang');
    await page.click(`.lf-overlay[data-key="${rang.key}"] .lf-delete`);
    await page.waitForSelector('.modal .btn-danger');
    assert.equal(await page.textContent('.modal h3'), 'Supprimer cet overlay ?');
    await page.click('.modal .btn-danger');
    await until(page, () => document.querySelectorAll('.lf-mine .lf-overlay').length === 3);

    // The live: a fest gift counts double; only the band is drawn again, the previews stay. (The
    // page's own first reads draw it all again as they come: they are all answered first.)
    await b.answered();
    await page.evaluate(() => (document.querySelector('.lf-frame').dataset.kept = '1'));
    const connected = b.nextEvent('zeza_status', (p) => p && p.state === 'connected');
    await b.invoke('connect_tiktok', { username: 'streamer' });
    await connected;
    // The rank pill pressed while the gifts come: the band drawn again keeps it, the release clicks.
    await b.answered();
    // (The band is written again at each change pushed, and may move as it is: the pill is measured
    // again until the pointer rests on it, then pressed. The creations' toasts, which stand over
    // the top of the page for their four seconds, are closed first, as the streamer would close
    // them: each goes once faded, and those after it move up, at that act.)
    await page.evaluate(() =>
      window.__layoutShifts.act(() => document.querySelectorAll('.toast .toast-close').forEach((b) => b.click())),
    );
    await until(page, () => !document.querySelector('.toast'));
    let at = null;
    for (let tries = 0; !at && tries < 50; tries += 1) {
      if (tries > 0) await new Promise((r) => setTimeout(r, 100));
      const pill = await page.evaluate(() => {
        const n = document.querySelector('.lf-rank-pill');
        window.__layoutShifts.act(() => n.scrollIntoView({ block: 'center' }));
        const r = n.getBoundingClientRect();
        return [r.left + r.width / 2, r.top + r.height / 2];
      });
      await page.mouse.move(...pill);
      const on = await page.evaluate(([x, y]) => !!document.elementFromPoint(x, y)?.closest('.lf-rank-pill'), pill);
      if (on) at = pill;
    }
    assert.ok(at, 'the pointer rests on the rank pill');
    await page.mouse.down();
    assert.equal(
      await page.evaluate(() => {
        const pressed = document.querySelector('.lf-rank-pill:active');
        if (pressed) pressed.__tagged = true;
        return !!pressed;
      }),
      true,
      'the rank pill is the element pressed',
    );
    await b.live({ type: 'gift', user: 101, nick: XSS, gift: 'Faucon', gift_id: 8503, count: 1, diamonds: 10999 });
    await b.live({ type: 'gift', user: 102, nick: 'Léa', gift: 'Rose', gift_id: 5655, count: 3, diamonds: 1 });
    await until(
      page,
      () => document.querySelector('.lf-total-points')?.textContent === '22\u202f001',
      undefined,
      15000,
    );
    assert.equal(await page.textContent('.lf-live'), '22\u202f001');
    assert.equal(await page.evaluate(() => document.querySelector('.lf-frame').dataset.kept), '1');
    assert.equal(await page.evaluate(() => document.querySelector('.lf-rank-pill').__tagged), true);
    await page.mouse.up();
    await page.waitForSelector('.lf-supporter');
    assert.deepEqual(
      await page.$$eval('.lf-supporter', (rows) =>
        rows.map(
          (r) =>
            `${r.querySelector('.lf-pos').textContent} ${r.querySelector('.lf-nick').textContent} ${r.querySelector('.lf-points').textContent}`,
        ),
      ),
      [`1 ${XSS} 21\u202f998 pts`, '2 Léa 3 pts'],
    );
    assert.equal(await page.textContent('.lf-f-rank strong'), '—');
    assert.equal(await page.evaluate(() => window.__xss), undefined);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o?.close();
    await b.invoke('disconnect_tiktok').catch(() => {});
    await b.stop();
  }
});

// The toast "« POP FEST » créé…" stood over the close button of the settings dialog that the
// creation opens: toasts stand above dialogs, in the top right corner where the close button is.
test('the toast of a creation leaves the settings dialog’s close and buttons free', async () => {
  const b = await startBackend();
  try {
    for (const [width, height] of [
      [1264, 680],
      [1400, 900],
      [1000, 640],
    ]) {
      const o = await openFest(b, { width, height, clock: true });
      const { page } = o;
      try {
        // The toast closes itself after 4 s, which a loaded machine can spend before the dialog
        // shows: the page's clock stands still while the two are measured together.
        await pauseClockSoon(page);
        await page.click('.lf-template[data-kind="pop"] .lf-create');
        await page.waitForSelector('.modal .modal-close');
        await page.waitForSelector('.toast.success');
        // The toast's entrance has played: it is where it stays.
        await page.evaluate(() =>
          Promise.all(
            document
              .querySelector('.toast.success')
              .getAnimations()
              .map((a) => a.finished),
          ),
        );
        const size = `${width} × ${height}`;
        assert.deepEqual(await page.evaluate(LAYOUT_FAULTS), [], size);
        const free = await page.$eval('.modal .modal-close', (b) => {
          const r = b.getBoundingClientRect();
          return b.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));
        });
        assert.equal(free, true, size);
        await resumeClock(page);
        await page.click('.modal .modal-close');
        await until(page, () => !document.querySelector('.modal'));
        assert.deepEqual(await o.check(), [], size);
      } finally {
        await o.close();
      }
    }
  } finally {
    await b.stop();
  }
});

// A simulated live leaves the Fest's points and pages as they were, and the page never said so.
test('a simulated live of fest gifts counts nowhere, and the page says simulations do not count', async () => {
  const b = await startBackend();
  let o;
  try {
    await b.invoke('livefest_add', { kind: 'pop' });
    o = await openFest(b);
    const { page } = o;
    assert.equal(
      await page.textContent('.lf-simulations'),
      ' Les simulations ne comptent pas : seuls les cadeaux des vrais lives entrent dans les points et les overlays du Fest.',
    );
    assert.equal(await page.isVisible('.lf-simulations'), true);
    const ended = b.nextEvent('zeza_status', (s) => s && s.state === 'idle' && !s.simulating);
    await b.invoke('simulate_zeza', {
      giftId: 8503,
      giftName: 'Faucon',
      diamonds: 10999,
      events: 2,
      gapMs: 0,
      countEach: 1,
      streakable: false,
    });
    await ended;
    const fest = await b.invoke('livefest_get');
    assert.deepEqual([fest.total, fest.today, fest.zeza, fest.supporters], [0, 0, 0, []]);
    assert.equal(await page.textContent('.lf-total-points'), '0');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o?.close();
    await b.stop();
  }
});

test('the countdown follows the clock to "Terminé", and a stopped server leaves the previews and links out', async () => {
  const stopped = {
    addr: '',
    port: 0,
    base_url: '',
    link_base_url: '',
    link_blocked: false,
    link_repair: false,
    error: 'Serveur arrêté',
  };
  const overlay = { key: 'abcdef12', kind: 'pop', name: 'POP FEST' };
  const o = await h.open('/index.html', {
    clock: true,
    answers: {
      overlay_check_links: stopped,
      get_overlay_status: stopped,
      livefest_get: { overlays: [overlay], total: 0, today: 0, zeza: 0, rank: null, supporters: [] },
    },
  });
  try {
    const { page } = o;
    await page.clock.setSystemTime(Date.UTC(2026, 11, 15, 22, 59, 50));
    await page.click('.nav-item[data-page="livefest"]');
    await page.waitForSelector('.lf-band');
    await pauseClockAt(page, Date.UTC(2026, 11, 15, 22, 59, 58));
    await runClockFor(page, 1000);
    const leagues = () => page.$eval('.lf-leagues', (n) => n.innerText.replace(/\s+/g, ' ').trim());
    assert.equal(await page.textContent('.lf-countdown'), '00:00:01');
    assert.equal(await leagues(), 'Ligues fin dans 00:00:01');
    await runClockFor(page, 2000);
    assert.equal(await page.textContent('.lf-countdown'), 'Terminé');
    assert.equal(await leagues(), 'Ligues terminées');
    assert.equal(
      await page.$$eval(
        '.lf-no-preview',
        (n) => n.every((x) => x.textContent === 'Aperçu indisponible (serveur des overlays arrêté)') && n.length,
      ),
      5,
    );
    assert.equal(await page.$eval('.lf-copy', (b) => b.disabled), true);
    assert.equal(await page.$$eval('.lf-test, .lf-reset', (n) => n.length), 2);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// The page took the server's state only from the links check, which takes seconds offline: until
// it answered every preview said « arrêté » while the server served, and a settings dialog opened
// meanwhile kept that preview. The state comes from get_overlay_status at once; before any status
// no preview says « arrêté »; while another program holds the port each says so in few words; a
// dialog's preview follows the status while it is open. The check answers late.
const HELD_WORDS =
  'Aperçu indisponible : Port 21201 occupé par un autre programme. Il revient tout seul dès que le port se libère.';
const POP_OVERLAY = { key: 'abcdef12', kind: 'pop', name: 'POP FEST' };
// The previews frame the harness's own origin, as the overlay server's address.
const festServing = () => ({
  addr: '127.0.0.1:21201',
  port: 21201,
  base_url: h.base,
  link_base_url: '',
  link_blocked: false,
  link_repair: false,
  error: null,
  port_held: false,
});
const festHeld = () => ({
  ...festServing(),
  base_url: '',
  error: "Port 21201 occupé — fermez l'autre application qui l'utilise.",
  port_held: true,
});
const FEST_STATES = [
  // [what, get_overlay_status's answer (null: held back too), frames, the previews' words]
  ['serving', festServing, 5, []],
  ['port held', festHeld, 0, Array(5).fill(HELD_WORDS)],
  [
    'stopped',
    () => ({ ...festHeld(), error: 'Serveur arrêté', port_held: false }),
    0,
    Array(5).fill('Aperçu indisponible (serveur des overlays arrêté)'),
  ],
  ['not known yet', null, 0, Array(5).fill('')],
];
test('the previews say the server’s state at once, the links check answering late; a dialog’s preview follows it', async () => {
  for (const [what, answer, frames, words] of FEST_STATES) {
    const o = await h.open('/index.html', {
      answers: {
        get_overlay_status: answer ? answer() : { hold: true },
        overlay_check_links: { hold: 'every' },
        livefest_get: { overlays: [POP_OVERLAY], total: 0, today: 0, zeza: 0, rank: null, supporters: [] },
      },
    });
    const { page } = o;
    const shows = (where) =>
      page.evaluate(
        (w) => ({
          frames: document.querySelectorAll(`${w} .lf-frame`).length,
          words: [...document.querySelectorAll(`${w} .lf-no-preview`)]
            .filter((n) => n.isConnected && !n.querySelector('.lf-frame'))
            .map((n) => n.textContent),
        }),
        where,
      );
    try {
      await page.click('.nav-item[data-page="livefest"]');
      await page.waitForSelector(`.lf-overlay[data-key="${POP_OVERLAY.key}"]`);
      // The page takes an answer in the turn it comes: once counted, what it drew is there.
      if (answer) await until(page, () => window.__mock.answered.get_overlay_status >= 1);
      await until(page, () => window.__mock.pending.has('overlay_check_links'));
      assert.deepEqual(await shows('.livefest-page'), { frames, words }, what);

      // A dialog opened before the state is known follows it once it comes.
      if (!answer) {
        await page.click(`.lf-overlay[data-key="${POP_OVERLAY.key}"] .lf-settings`);
        await page.waitForSelector('.modal .lf-settings');
        assert.deepEqual(await shows('.modal'), { frames: 0, words: [''] }, `${what}: the dialog`);
        await page.evaluate((s) => window.__mock.pending.get('get_overlay_status')(s), festHeld());
        await until(page, () => window.__mock.answered.get_overlay_status >= 1);
        assert.deepEqual(
          await shows('.modal'),
          { frames: 0, words: [HELD_WORDS] },
          `${what}: the dialog, the port held`,
        );
      }
      // The check answers late: the previews show, the dialog's too while it is open.
      await page.evaluate((s) => window.__mock.pending.get('overlay_check_links')(s), festServing());
      await until(page, () => window.__mock.answered.overlay_check_links >= 1);
      if (!answer) {
        assert.deepEqual(await shows('.modal'), { frames: 1, words: [] }, `${what}: the dialog, checked`);
        await page.click('.modal .btn-primary');
        await until(page, () => !document.querySelector('.modal'));
      }
      await until(page, () => document.querySelectorAll('.livefest-page .lf-frame').length === 5);
      assert.deepEqual(await shows('.livefest-page'), { frames: 5, words: [] }, `${what}, checked`);
      assert.deepEqual(await o.check(), []);
    } finally {
      await o.close();
    }
  }
});

// With the mock shell, the points of a live pushed while an overlay's button is held or focused:
// the overlays' cards are written in place, so that each button pressed on its icon, its text or
// its padding clicks once when released, on the card's latest overlay, and a focused one keeps the
// keyboard.
const SERVING = {
  addr: '127.0.0.1:21201',
  port: 21201,
  base_url: `http://127.0.0.1:21201/k/${'a'.repeat(40)}`,
  link_base_url: '',
  link_blocked: false,
  link_repair: false,
  error: null,
};
const POP = { key: 'abcdef12', kind: 'pop', name: 'POP FEST' };
const fest = (n, name = POP.name) => ({
  overlays: [{ ...POP, name }],
  total: n,
  today: n,
  zeza: n,
  rank: null,
  supporters: [{ nick: 'Léa', avatar: null, points: n }],
});
// A push of the live's points (the card's overlay renamed with it, or not), drawn.
async function pushFest(page, n, name) {
  await page.evaluate((f) => window.__mock.emitByTheStreamer('livefest_changed', f), fest(n, name));
  await until(page, (t) => document.querySelector('.lf-total-points').textContent === t, String(n));
}
const CARD_BUTTONS = [
  ['.lf-test', 'livefest_test_burst'],
  ['.lf-reset', 'livefest_reset_ball'],
];

test('a Fest overlay’s buttons pressed or focused across pushed points click once, on the latest overlay', async () => {
  const o = await h.open('/index.html', {
    answers: {
      overlay_check_links: SERVING,
      get_overlay_status: SERVING,
      livefest_get: fest(1),
      livefest_test_burst: null,
      livefest_reset_ball: null,
    },
  });
  const { page } = o;
  const sent = (name) => page.evaluate((n) => window.__mock.calls.filter((c) => c.name === n).map((c) => c.args), name);
  try {
    await page.click('.nav-item[data-page="livefest"]');
    await page.waitForSelector(`.lf-overlay[data-key="${POP.key}"] .lf-frame`);
    let n = 1;
    for (const [selector, command] of CARD_BUTTONS) {
      for (const where of ['icon', 'text', 'padding']) {
        for (const push of [false, true]) {
          const what = `${selector} on its ${where}${push ? ', points pushed before the release' : ''}`;
          const before = (await sent(command)).length;
          const at = await pressSpot(page, `.lf-overlay[data-key="${POP.key}"] ${selector}`, where, null);
          await pressAcross(page, at, push && (() => pushFest(page, (n += 1), `Boule ${n}`)));
          await until(page, ([c, k]) => window.__mock.calls.filter((x) => x.name === c).length > k, [command, before]);
          await answeredAll(page);
          assert.deepEqual((await sent(command)).slice(before), [{ key: POP.key }], what);
        }
      }
    }
    // The card's preview stayed through the pushes: its address did not change.
    await page.$eval('.lf-overlay .lf-frame', (f) => (f.__kept = true));
    await page.focus(`.lf-overlay[data-key="${POP.key}"] .lf-reset`);
    await page.evaluate(() => (document.activeElement.__kept = true));
    await pushFest(page, (n += 1), 'Boule du soir');
    await until(page, () => document.querySelector('.lf-overlay-name').textContent === 'Boule du soir');
    assert.deepEqual(
      await page.evaluate(() => [
        document.activeElement.__kept,
        document.querySelector('.lf-overlay .lf-frame').__kept,
      ]),
      [true, true],
    );
    const before = (await sent('livefest_reset_ball')).length;
    await page.keyboard.press('Enter');
    await until(page, (k) => window.__mock.calls.filter((x) => x.name === 'livefest_reset_ball').length > k, before);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// An overlay's « Supprimer » in « Mes overlays du Fest » asks first, the keyboard on « Annuler »:
// a key pressed on the question, again or held, deletes nothing; confirmed with a click, the keys
// that follow (Enter, Space, Enter held) delete no other overlay. The keyboard is shown where it
// goes; the last one gone, it is on the templates' section, its own section hidden.
test('an overlay’s « Supprimer » asks with the keyboard on « Annuler », and the keys after a deletion delete no other overlay', async () => {
  const fest = (...keys) => ({
    overlays: keys.map((key) => ({ key, kind: 'pop', name: `POP ${key}` })),
    total: 0,
    today: 0,
    zeza: 0,
    rank: null,
    supporters: [],
  });
  for (const [keys, press] of Object.entries(KEYS_AFTER_DELETION)) {
    for (const [had, left] of [
      [
        ['aaaa0001', 'aaaa0002', 'aaaa0003'],
        ['aaaa0002', 'aaaa0003'],
      ],
      [['aaaa0001'], []],
    ]) {
      const what = `${keys}, ${had.length} overlay(s)`;
      const o = await h.open('/index.html', {
        answers: { livefest_get: fest(...had), livefest_delete: fest(...left) },
      });
      try {
        const { page } = o;
        await page.click('.nav-item[data-page="livefest"]');
        await page.waitForSelector('.lf-overlay[data-key="aaaa0001"] .lf-delete');
        await answeredAll(page);
        const remove = '.lf-overlay[data-key="aaaa0001"] .lf-delete';
        await page.click(remove);
        await page.waitForSelector('.modal .btn-danger');
        assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Annuler', what);
        await press(page);
        if (await page.evaluate(() => !!document.querySelector('.modal'))) await page.keyboard.press('Escape');
        await until(page, () => !document.querySelector('.modal'));
        await page.click(remove);
        await page.click('.modal .btn-danger');
        await until(page, (n) => document.querySelectorAll('.lf-overlay').length === n, left.length);
        // Shown where it went, after the clicks too.
        assert.equal((await ringShown(page))[1], true, `${what}: the keyboard shown`);
        await press(page);
        await press(page);
        await answeredAll(page);
        assert.deepEqual(
          await page.evaluate(() => window.__mock.calls.filter((c) => c.name === 'livefest_delete').map((c) => c.args)),
          [{ key: 'aaaa0001' }],
          `${what}: one overlay deleted`,
        );
        assert.equal(
          await page.evaluate(() => document.activeElement.getAttribute('aria-label')),
          left.length ? 'Mes overlays du Fest' : 'Overlays du Fest',
          `${what}: where the keyboard is`,
        );
        assert.equal(await page.evaluate(() => document.querySelectorAll('.modal').length), 0, `${what}: no question`);
        assert.deepEqual(await o.check(), [], what);
      } finally {
        await o.close();
      }
    }
  }
});
