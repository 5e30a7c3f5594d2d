// The game pack panel of a collaborator's game sheet in headless Chromium under the production
// policy, with a mock shell: what each phase shows and offers, the online check at most every ten
// minutes, the confirmation during a live, the permission to go on during it, cancel, uninstall
// with the game's data, and the collaborator's texts shown as text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withHarness, until, toastSeen } from './kit-page.mjs';
import { SPOTS, clicks, countClicks, pressAcross, spotOf } from './games-spots.mjs';

let h;
withHarness((started) => (h = started));

const XSS = '<img src=x onerror="window.__xss=1">';
const WEBP = 'data:image/webp;base64,UklGRhoAAABXRUJQVlA4TA0AAAAvAAAAEAcQERGIiP4HAA==';
const AMIS = {
  game: 'amis',
  label: 'Jeu des amis',
  author: XSS,
  description: XSS,
  own_game: true,
  pack: true,
  transport: 'webhook',
  art: WEBP,
  install_check_path: 'jeu/main.js',
  mod_version: '1.0',
  actions: [],
};

function status(fields = {}) {
  return {
    game: 'amis',
    phase: 'idle',
    installed_version: null,
    latest_version: 2,
    folder: '/jeux/amis',
    done_bytes: 0,
    total_bytes: 0,
    error: null,
    during_zeza: false,
    data_folders: [],
    ...fields,
  };
}

async function openSheet(answers = {}) {
  const o = await h.open('/index.html', {
    answers: {
      get_catalogs: [AMIS],
      custom_games_list: [],
      game_pack_check: status(),
      game_pack_status: status(),
      ...answers,
    },
  });
  await o.page.click('.nav-item[data-page="jeux"]');
  await o.page.waitForSelector('.game-tile[data-game="amis"]');
  await o.page.click('.game-tile[data-game="amis"] .game-tile-button');
  await o.page.waitForSelector('.gs-pack .gs-pack-text');
  return o;
}

const emit = (page, name, payload) => page.evaluate(([n, p]) => window.__mock.emit(n, p), [name, payload]);
const text = (page) => page.textContent('.gs-pack-text');
const packButtons = (page) =>
  page.$$eval('.gs-pack-btn', (n) =>
    n.map((b) => [b.textContent.trim(), b.matches(':disabled, [aria-disabled="true"]')]),
  );
const calls = (page, name) =>
  page.evaluate((n) => window.__mock.calls.filter((c) => c.name === n).map((c) => c.args), name);
const showing = (page, expected) =>
  until(page, (t) => (document.querySelector('.gs-pack-text') || {}).textContent === t, expected);

test('each phase shows its text, bar and buttons; cancel and the permission during a live', async () => {
  const o = await openSheet();
  const { page } = o;
  await showing(page, 'Version 2 disponible. Le jeu sera installé dans /jeux/amis.');
  assert.deepEqual(await calls(page, 'game_pack_check'), [{ game: 'amis' }]);
  assert.deepEqual(await packButtons(page), [['Installer le jeu', false]]);
  assert.equal(await page.$eval('.gs-pack-line i', (i) => i.className), 'fa-solid fa-download');

  await emit(
    page,
    'game_pack_progress',
    status({ phase: 'downloading', done_bytes: 1_250_000_000, total_bytes: 2_500_000_000, during_zeza: true }),
  );
  await showing(page, 'Téléchargement (ralenti pendant le live) : 1,3 Go / 2,5 Go (50 %)');
  assert.equal(await page.getAttribute('.gs-pack-bar', 'aria-valuenow'), '50');
  assert.deepEqual(await packButtons(page), [['Annuler', false]]);
  // « Annuler » pressed as the next progress is pushed: the same button, and the release clicks it.
  const cancel = await page.evaluate(() => {
    const b = document.querySelector('.gs-pack-btn');
    b.__tagged = true;
    window.__layoutShifts.act(() => b.scrollIntoView({ block: 'center' }));
    const r = b.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  await page.mouse.move(cancel.x, cancel.y);
  await page.mouse.down();
  await emit(
    page,
    'game_pack_progress',
    status({ phase: 'downloading', done_bytes: 1_500_000_000, total_bytes: 2_500_000_000, during_zeza: true }),
  );
  await until(page, () => document.querySelector('.gs-pack-bar').getAttribute('aria-valuenow') === '60');
  assert.equal(await page.evaluate(() => document.querySelector('.gs-pack-btn').__tagged), true);
  await page.mouse.up();
  await until(page, () => window.__mock.calls.some((c) => c.name === 'game_pack_cancel'));

  await emit(
    page,
    'game_pack_progress',
    status({ phase: 'waiting_zeza', done_bytes: 35_400_000, total_bytes: 120_000_000 }),
  );
  await showing(page, 'En pause pendant le live : le téléchargement reprendra tout seul après (35 Mo / 120 Mo).');
  assert.equal(await page.$eval('.gs-pack-line i', (i) => i.className), 'fa-solid fa-circle-pause');
  // (« Annuler » first, where it was while downloading: the live's start moved it nowhere.)
  assert.deepEqual(await packButtons(page), [
    ['Annuler', false],
    ['Installer pendant le live', false],
  ]);
  await page.click('.gs-pack-btn:has-text("Installer pendant le live")');
  await page.waitForSelector('.modal-overlay');
  assert.equal(await page.textContent('.modal-header h3'), 'Installer pendant le live ?');
  assert.equal(
    await page.textContent('.modal-body p'),
    'Le téléchargement de Jeu des amis reprend maintenant, ralenti pour ne pas gêner ton live.',
  );
  await page.click('.modal-footer .btn-primary');
  await until(page, () => window.__mock.calls.some((c) => c.name === 'game_pack_allow_zeza'));

  const cases = [
    [
      { phase: 'extracting', done_bytes: 999, total_bytes: 4000 },
      'Décompression : 24 %',
      'fa-box-open',
      [['Annuler', false]],
    ],
    [
      { phase: 'verifying', done_bytes: 10, total_bytes: 10 },
      'Vérification du fichier téléchargé (SHA-256 et signature PEMBLOR)…',
      'fa-shield-halved',
      [['Annuler', false]],
    ],
    [{ phase: 'installing' }, 'Mise en place du jeu…', 'fa-cloud-arrow-down', []],
    [
      { phase: 'error', error: `refusé ${XSS}` },
      `Échec : refusé ${XSS}`,
      'fa-triangle-exclamation',
      [["Réessayer l'installation", false]],
    ],
    [
      { phase: 'idle', installed_version: 2, latest_version: 3 },
      'Version 2 installée : la version 3 est disponible.',
      'fa-circle-up',
      [
        ['Mettre à jour (version 3)', false],
        ['Désinstaller', false],
      ],
    ],
    [
      { phase: 'idle', installed_version: 3, latest_version: 3, error: 'erreur réseau' },
      'Version 3 installée (à jour). (vérification en ligne impossible : erreur réseau)',
      'fa-circle-check',
      [
        ['Vérifier les mises à jour', false],
        ['Désinstaller', false],
      ],
    ],
    [{ phase: 'uninstalling' }, 'Désinstallation…', 'fa-cloud-arrow-down', []],
  ];
  for (const [fields, expected, ico, buttons] of cases) {
    await emit(page, 'game_pack_progress', status(fields));
    await showing(page, expected);
    assert.match(await page.$eval('.gs-pack-line i', (i) => i.className), new RegExp(`^fa-solid ${ico}`), expected);
    assert.deepEqual(await packButtons(page), buttons, expected);
  }
  // The bar is full while verifying and installing, not shown when idle (its place kept).
  await emit(page, 'game_pack_progress', status({ phase: 'installing' }));
  await until(page, () => document.querySelector('.gs-pack-bar:not(.idle)'));
  assert.equal(await page.getAttribute('.gs-pack-bar', 'aria-valuenow'), '100');
  await emit(page, 'game_pack_progress', status({ phase: 'idle' }));
  await until(page, () => !!document.querySelector('.gs-pack-bar.idle'));
  assert.equal(await page.isVisible('.gs-pack-bar'), false);
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('install during a live asks first; the answer and the new status follow', async () => {
  const o = await openSheet({ game_pack_install: { hold: true } });
  const { page } = o;
  await showing(page, 'Version 2 disponible. Le jeu sera installé dans /jeux/amis.');
  await emit(page, 'zeza_status', { state: 'connected', username: 'moi' });
  await emit(page, 'game_pack_progress', status({ total_bytes: 12_000_000 }));
  await page.click('.gs-pack-btn');
  await page.waitForSelector('.modal-overlay');
  assert.equal(await page.textContent('.modal-header h3'), 'Installer le jeu pendant le live ?');
  assert.equal(
    await page.textContent('.modal-body p'),
    'Tu es en live. Le téléchargement de Jeu des amis (12 Mo) sera ralenti pour ne pas gêner ton live. Sinon, annule : il pourra se faire après le live.',
  );
  await page.click('.modal-footer .btn-ghost');
  await until(page, () => !document.querySelector('.modal-overlay'));
  assert.deepEqual(await calls(page, 'game_pack_install'), [], 'declining stops');

  await page.click('.gs-pack-btn');
  await page.waitForSelector('.modal-overlay');
  await page.click('.modal-footer .btn-primary');
  await until(page, () => window.__mock.pending.has('game_pack_install'));
  assert.deepEqual(await calls(page, 'game_pack_install'), [{ game: 'amis', duringZeza: true }]);
  assert.equal(await page.textContent('.toast.info .toast-message'), 'Jeu des amis : téléchargement en cours…');
  assert.deepEqual(await packButtons(page), [['Installer le jeu', true]], 'the others wait while one runs');
  await page.evaluate(() =>
    window.__mock.answer('game_pack_status', {
      game: 'amis',
      phase: 'idle',
      installed_version: 2,
      latest_version: 2,
      folder: '/jeux/amis',
      done_bytes: 0,
      total_bytes: 0,
      error: null,
      during_zeza: false,
      data_folders: [],
    }),
  );
  await page.evaluate(() =>
    window.__mock.pending.get('game_pack_install')('Jeu des amis installé (version 2) : « Lancer le jeu » est prêt.'),
  );
  await toastSeen(page, 'success', 'Jeu des amis installé (version 2) : « Lancer le jeu » est prêt.');
  await showing(page, 'Version 2 installée (à jour).');
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('uninstall lists the data folders and sends the choice; a failed check keeps the local status', async () => {
  const installed = status({ installed_version: 2, latest_version: 2, data_folders: ['/AppData/Roaming/PemblorAmis'] });
  const o = await openSheet({
    game_pack_check: { error: 'serveur injoignable (Internet ?)' },
    game_pack_status: installed,
    game_pack_uninstall: 'Jeu des amis désinstallé, classements et réglages supprimés.',
  });
  const { page } = o;
  await showing(
    page,
    'Version 2 installée (à jour). (vérification en ligne impossible : serveur injoignable (Internet ?))',
  );
  await page.click('.gs-pack-btn.btn-danger');
  await page.waitForSelector('.modal-overlay');
  assert.equal(
    await page.textContent('.modal-body p'),
    'Le dossier de Jeu des amis (/jeux/amis) sera supprimé. Tes classements et réglages restent, sauf si tu coches la case ci-dessous.',
  );
  assert.deepEqual(await page.$$eval('.gs-pack-data li', (n) => n.map((li) => li.textContent)), [
    '/AppData/Roaming/PemblorAmis',
  ]);
  await page.check('.gs-pack-wipe');
  await page.click('.modal-footer .btn-danger');
  await page.waitForSelector('.toast.success');
  assert.deepEqual(await calls(page, 'game_pack_uninstall'), [{ game: 'amis', wipeData: true }]);

  // The last online check is recent: opening the sheet again reads the local status only.
  await page.click('.gs-back');
  await page.click('.game-tile[data-game="amis"] .game-tile-button');
  await page.waitForSelector('.gs-pack .gs-pack-text');
  assert.equal((await calls(page, 'game_pack_check')).length, 1);
  // A sheet's line names the collaborator as text.
  assert.equal(await page.textContent('.gs-line'), `par ${XSS} · v1.0 · Webhook local`);
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

// A build without the pack service or its keys answers statuses that say so: the panel tells
// the pack is not in this version (no failure, no check to retry) and offers only the uninstall
// of a pack already in place.
test('a pack this version cannot fetch says so and offers only what stays local', async () => {
  const rows = [
    {
      what: 'not installed',
      fields: {},
      text: 'Installation des jeux indisponible dans cette version.',
      buttons: [],
      icon: 'fa-solid fa-circle-info',
    },
    {
      what: 'installed',
      fields: { installed_version: 3 },
      text: 'Version 3 installée. Mises à jour des jeux indisponibles dans cette version.',
      buttons: [['Désinstaller', false]],
      icon: 'fa-solid fa-circle-check',
    },
  ];
  for (const row of rows) {
    const off = status({ latest_version: null, available: false, ...row.fields });
    const o = await openSheet({ game_pack_check: off, game_pack_status: off });
    const { page } = o;
    await showing(page, row.text);
    assert.deepEqual(await packButtons(page), row.buttons, row.what);
    assert.equal(await page.$eval('.gs-pack-line i', (i) => i.className), row.icon, row.what);
    assert.deepEqual(await calls(page, 'game_pack_install'), [], row.what);
    assert.deepEqual(await o.check(), []);
    await o.close();
  }
});

// The panel's buttons pressed on their icon, their text or their padding, with the progress or the
// status of the pack pushed between the press and the release or none: the engine sends one click
// to the same button, which runs its action once.
const PACK_BUTTONS = [
  {
    label: 'Annuler',
    command: 'game_pack_cancel',
    status: (n) => status({ phase: 'downloading', done_bytes: n * 1_000_000, total_bytes: 100_000_000 }),
    shows: (n) => `Téléchargement : ${n} Mo / 100 Mo (${n} %)`,
  },
  {
    label: 'Vérifier les mises à jour',
    command: 'game_pack_check',
    status: (n) => status({ installed_version: 3, latest_version: 3, error: `erreur ${n}` }),
    shows: (n) => `Version 3 installée (à jour). (vérification en ligne impossible : erreur ${n})`,
    async acted(page) {
      assert.deepEqual((await calls(page, 'game_pack_check')).at(-1), { game: 'amis' });
      await toastSeen(page, 'info', 'Version 3 installée (à jour).');
      await until(page, () =>
        [...document.querySelectorAll('.gs-pack-btn')].every((b) => !b.matches(':disabled, [aria-disabled="true"]')),
      );
    },
  },
];

test('the pack buttons pressed on the icon, the text or the padding run their action once, across a pushed progress or none', async () => {
  const o = await openSheet({ game_pack_cancel: null });
  const { page } = o;
  await showing(page, 'Version 2 disponible. Le jeu sera installé dans /jeux/amis.');
  await page.evaluate(
    (s) => window.__mock.answer('game_pack_check', s),
    status({ installed_version: 3, latest_version: 3 }),
  );
  let n = 0;
  for (const { label, command, status: at, shows, acted } of PACK_BUTTONS) {
    for (const where of SPOTS) {
      for (const pushed of [false, true]) {
        n += 1;
        const what = `« ${label} » pressed on its ${where}, ${pushed ? 'a status pushed before its release' : 'nothing pushed'}`;
        const push = async () => {
          await emit(page, 'game_pack_progress', at(n));
          await showing(page, shows(n));
        };
        if (!pushed) await push();
        const button = await page.evaluate((l) => {
          const b = [...document.querySelectorAll('.gs-pack-btn')].find((x) => x.textContent.trim() === l);
          b.__kept = true;
          return `.gs-pack-btn[data-key="${b.dataset.key}"]`;
        }, label);
        const spot = await spotOf(page, button, where);
        const before = (await calls(page, command)).length;
        await countClicks(page, '.gs-pack-btn');
        await pressAcross(page, spot, pushed ? push : null);
        assert.equal((await clicks(page)).length, 1, what);
        assert.equal((await clicks(page))[0].endsWith('(another button)'), false, what);
        await until(page, ([c, k]) => window.__mock.calls.filter((x) => x.name === c).length === k, [
          command,
          before + 1,
        ]);
        if (acted) await acted(page);
      }
    }
  }
  assert.deepEqual(await calls(page, 'game_pack_install'), []);
  assert.deepEqual(await o.check(), []);
  await o.close();
});
