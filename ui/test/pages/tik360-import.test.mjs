// The ranking page's TIK360 import from an export file in headless Chromium with a mock shell:
// the preview's lines, a blocked preview, the replacement with its waiting text and toast, a
// refused replacement kept in the dialog, and hostile texts of the file shown as text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { listening, withHarness, until, toastSeen } from './kit-page.mjs';

let h;
withHarness((started) => (h = started));

const XSS = '<img src=x onerror="window.__xss=1">';
const FINGERPRINT = 'ab'.repeat(32);
const board = (extra = {}) => ({
  current_viewers: 120,
  current_total: 5000,
  current_zeza: 40,
  current_week: 300,
  lines: 103,
  viewers: 100,
  total: 9000,
  known: 90,
  new_viewers: 10,
  dropped: 30,
  duplicates: 1,
  duplicate_list: [`7 (@${XSS})`],
  invalid: 2,
  negative: 0,
  zero: 0,
  ignored: [{ line: 4, reason: `valeur illisible « ${XSS} » pour l'id 5` }],
  ...extra,
});
const PREVIEW = {
  kind: 'merged',
  file_name: XSS,
  fingerprint: FINGERPRINT,
  points: board(),
  taps: board({
    viewers: 1,
    duplicates: 0,
    duplicate_list: [],
    invalid: 0,
    ignored: [],
    current_zeza: 0,
    current_week: 0,
    dropped: 0,
  }),
  profiles: 80,
  already_imported_ms: null,
  blocked: null,
};
const calls = (page, name) =>
  page.evaluate((n) => window.__mock.calls.filter((c) => c.name === n).map((c) => c.args), name);
const toastShown = (page, text) =>
  until(page, (t) => [...document.querySelectorAll('.toast-message')].some((n) => n.textContent === t), text);

async function openImport(answers) {
  const o = await h.open('/index.html', {
    answers: { classement_board: [], 'dialog:open': '/home/streamer/export.csv', ...answers },
  });
  await o.page.click('.nav-item[data-page="points"]');
  await o.page.waitForSelector('.points-page .pt-import');
  await o.page.click('.pt-import');
  await o.page.waitForSelector('.modal .pt-import-replace');
  return o;
}

test('a previewed file replaces the boards after the waiting text, and the file texts stay text', async () => {
  const o = await openImport({ tik360_preview: PREVIEW, tik360_replace: { hold: true } });
  const { page } = o;
  assert.deepEqual(await calls(page, 'tik360_preview'), [{ path: '/home/streamer/export.csv' }]);
  assert.equal(await page.textContent('.modal-header h3'), 'Importer depuis TIK360');
  assert.equal(await page.textContent('.pt-import-hint'), `${XSS} · Points et tapotages`);
  const points = await page.$$eval('.pt-import-points li', (n) => n.map((x) => x.textContent));
  assert.equal(points.length, 4);
  assert.match(points[0], /^Points « toujours » : 120 viewers · 5.000 points → 100 viewers · 9.000 points$/u);
  assert.equal(points[1], '90 déjà connus, 10 nouveaux, 30 viewers actuels absents du fichier (remis à zéro)');
  assert.equal(points[2], 'Aussi remis à zéro : ce live (40 points) et cette semaine (300 points).');
  assert.equal(points[3], 'Ignorés : 1 id en double, 2 lignes illisibles.');
  const taps = await page.$$eval('.pt-import-taps li', (n) => n.map((x) => x.textContent));
  assert.equal(taps.length, 2);
  assert.match(taps[0], /→ 1 viewer · /u);
  assert.match(await page.textContent('.pt-import-profiles'), /^Profils : 80 viewers reçoivent/u);
  assert.deepEqual(await page.$$eval('.pt-import-ignored li', (n) => n.map((x) => x.textContent)), [
    `Ligne 4 : valeur illisible « ${XSS} » pour l'id 5`,
    `Doublon : 7 (@${XSS})`,
  ]);
  assert.equal(await page.isEnabled('.pt-import-replace'), true);
  assert.equal(await page.$$eval('.modal img', (n) => n.length), 0);

  await page.click('.pt-import-replace');
  await until(
    page,
    () => document.querySelector('.pt-import-error').textContent === 'Sauvegarde puis remplacement en cours…',
  );
  assert.deepEqual(await calls(page, 'tik360_replace'), [
    { path: '/home/streamer/export.csv', fingerprint: FINGERPRINT },
  ]);
  await page.evaluate(
    (p) => window.__mock.pending.get('tik360_replace')({ ...p, backup: '2026-03-11_12-00-00' }),
    PREVIEW,
  );
  await toastShown(
    page,
    'Données TIK360 importées : 100 viewers avec points, 1 tapoteur. Sauvegarde : 2026-03-11_12-00-00.',
  );
  assert.equal(await page.$('.modal'), null);
  assert.deepEqual(await o.check(), []);
  assert.equal(await page.evaluate(() => window.__xss), undefined);
});

// An export past the all-time board's cap was previewed and imported as if every viewer stayed:
// the preview says what the cap leaves out, the toast what the board kept.
test('a file past the all-time cap says before and after what the cap leaves out', async () => {
  const capped = {
    ...PREVIEW,
    taps: null,
    points: board({ viewers: 100003, total: 30000000, cap: 50000, over_cap: 50003, over_cap_total: 12400000 }),
  };
  const o = await openImport({ tik360_preview: capped, tik360_replace: { hold: true } });
  const { page } = o;
  const n = (v) => page.evaluate((x) => Math.round(x).toLocaleString('fr-FR'), v);
  const points = await page.$$eval('.pt-import-points li', (l) => l.map((x) => x.textContent));
  assert.equal(
    points.at(-1),
    `Limite du classement « toujours » : ${await n(50000)} viewers. ${await n(50003)} viewers les moins classés (${await n(12400000)} points) ne seront pas gardés.`,
  );
  await page.click('.pt-import-replace');
  await until(page, () => window.__mock.pending.has('tik360_replace'));
  await page.evaluate(
    (p) =>
      window.__mock.pending.get('tik360_replace')({
        ...p,
        points: { ...p.points, kept_viewers: 50000, kept_total: 17600000 },
        backup: '2026-03-11_12-00-00',
      }),
    capped,
  );
  await toastShown(
    page,
    `Données TIK360 importées : ${await n(50000)} viewers avec points (sur ${await n(100003)} : limite de ${await n(50000)}, ${await n(50003)} viewers et ${await n(12400000)} points non gardés). Sauvegarde : 2026-03-11_12-00-00.`,
  );
  assert.deepEqual(await o.check(), []);
});

test('a blocked or empty preview keeps the replace button disabled with its reason', async () => {
  const cases = [
    {
      blocked:
        "« Points » : la source n'a que 4 viewers contre 100 aujourd'hui (moins de 5 %). Remplacement bloqué par sécurité : vérifie l'export ou TIK360, puis réessaie.",
      points: board({ viewers: 4 }),
    },
    {
      blocked: null,
      points: board({ viewers: 0 }),
      taps: null,
      text: "Aucun viewer à importer : la source est vide (0 viewer). Rien n'a été remplacé.",
    },
  ];
  for (const c of cases) {
    const expected = c.text || c.blocked;
    const o = await openImport({
      tik360_preview: {
        ...PREVIEW,
        taps: c.taps === undefined ? PREVIEW.taps : c.taps,
        points: c.points,
        blocked: c.blocked,
      },
    });
    const { page } = o;
    assert.equal(await page.isEnabled('.pt-import-replace'), false);
    assert.equal(await page.textContent('.pt-import-error'), expected);
    assert.equal(await page.getAttribute('.pt-import-replace', 'title'), expected);
    assert.equal(await page.$('.pt-import-warning'), null);
    if (c.taps === null) {
      assert.equal(
        await page.evaluate(() =>
          [...document.querySelectorAll('.modal-body p')].some(
            (p) => p.textContent === "Ce fichier n'a pas de tapotages : les tapotages restent comme ils sont.",
          ),
        ),
        true,
      );
    }
    await page.click('.modal-footer .btn-secondary');
    assert.deepEqual(await calls(page, 'tik360_replace'), []);
    await o.close();
  }
});

test('a refused replacement stays in the dialog; a file imported before says when', async () => {
  const changed = "Le fichier a changé depuis l'aperçu : relance l'import pour revoir l'aperçu.";
  // 11 March 2026 at 09:05 in the page's own time zone.
  const probe = await h.open('/index.html', { answers: { classement_board: [] } });
  const at = await probe.page.evaluate(() => new Date(2026, 2, 11, 9, 5).getTime());
  await probe.close();
  const o = await openImport({
    tik360_preview: { ...PREVIEW, already_imported_ms: at },
    tik360_replace: { error: changed },
  });
  const { page } = o;
  assert.equal(
    await page.textContent('.pt-import-again'),
    'Ce fichier a déjà été importé le 11/03/2026 à 09:05 : le réimporter donne le même résultat.',
  );
  await page.click('.pt-import-replace');
  await until(page, (t) => document.querySelector('.pt-import-error').textContent === t, changed);
  assert.notEqual(await page.$('.modal'), null);
  assert.equal(await page.isEnabled('.pt-import-replace'), true);
});

test('no file picked ends silently; a failed preview shows its error', async () => {
  const o = await h.open('/index.html', { answers: { classement_board: [], 'dialog:open': null } });
  const { page } = o;
  await page.click('.nav-item[data-page="points"]');
  await page.waitForSelector('.pt-import');
  await page.click('.pt-import');
  await until(page, () => !document.querySelector('.pt-import').matches(':disabled, [aria-disabled="true"]'));
  assert.deepEqual(await calls(page, 'tik360_preview'), []);
  await page.evaluate(() => {
    window.__mock.answer('dialog:open', '/tmp/x.csv');
    window.__mock.answer('tik360_preview', { error: 'Fichier trop volumineux (30 Mo maximum).' });
  });
  await page.click('.pt-import');
  await toastSeen(page, 'error', 'Fichier trop volumineux (30 Mo maximum).');
  assert.equal(await page.$('.modal'), null);
});

test('the import control is hidden on the gift tab', async () => {
  const o = await h.open('/index.html', { answers: { classement_board: [] } });
  const { page } = o;
  await page.click('.nav-item[data-page="points"]');
  await page.waitForSelector('.pt-import');
  await page.click('.pt-tab[data-tab="gifts"]');
  assert.equal(await page.isVisible('.pt-import'), false);
  await page.click('.pt-tab[data-tab="points"]');
  assert.equal(await page.isVisible('.pt-import'), true);
});

// The reading-mode launch shows the back end's sentence as it is, a success or the reason, and
// is not clicked twice while it runs; it stays on the gift tab.
test('the reading-mode launch shows the answer as a toast and waits while it runs', async () => {
  const sentence = `TIK360 est ouvert en mode lecture (port 41234). ${XSS}`;
  const o = await h.open('/index.html', { answers: { classement_board: [], tik360_launch_reader: { hold: true } } });
  const { page } = o;
  await page.click('.nav-item[data-page="points"]');
  await page.waitForSelector('.pt-launch-reader');
  assert.match(await page.getAttribute('.pt-launch-reader', 'title'), /^Ouvre TIK360 avec le mode lecture/u);
  await page.click('.pt-launch-reader');
  await until(page, () => document.querySelector('.pt-launch-reader').matches(':disabled, [aria-disabled="true"]'));
  assert.deepEqual(await calls(page, 'tik360_launch_reader'), [{}]);
  await page.evaluate((s) => window.__mock.pending.get('tik360_launch_reader')(s), sentence);
  await until(
    page,
    (t) => [...document.querySelectorAll('.toast.success .toast-message')].some((n) => n.textContent === t),
    sentence,
  );
  await until(page, () => !document.querySelector('.pt-launch-reader').matches(':disabled, [aria-disabled="true"]'));
  assert.equal(await page.evaluate(() => window.__xss), undefined);

  const refused = 'Impossible pendant un live : déconnecte Trovalen du live, puis réessaie.';
  await page.evaluate((e) => window.__mock.answer('tik360_launch_reader', { error: e }), refused);
  await page.click('.pt-launch-reader');
  await until(
    page,
    (t) => [...document.querySelectorAll('.toast.error .toast-message')].some((n) => n.textContent === t),
    refused,
  );
  await page.click('.pt-tab[data-tab="gifts"]');
  assert.equal(await page.isVisible('.pt-launch-reader'), true);
  assert.deepEqual(await o.check(), []);
});

// The live read of a running TIK360, on the points tab and on the gift tab.
const progress = (page, payload) => page.evaluate((p) => window.__mock.emit('tik360_fetch_progress', p), payload);
const stepText = (page) => page.textContent('.pt-fetch-step');

async function openFetch(answers, tab = 'points') {
  const o = await h.open('/index.html', { answers: { classement_board: [], gift_boards_get: null, ...answers } });
  await o.page.click('.nav-item[data-page="points"]');
  await o.page.waitForSelector('.points-page .pt-fetch');
  if (tab === 'gifts') await o.page.click('.pt-tab[data-tab="gifts"]');
  await o.page.click('.pt-fetch');
  await o.page.waitForSelector('.modal .pt-fetch-step');
  // The steps the tests send are heard once the dialog listens to them.
  await listening(o.page, 'tik360_fetch_progress');
  return o;
}

test('a live read shows its steps and its bar, then previews and applies the read', async () => {
  const o = await openFetch({ tik360_fetch: { hold: true }, tik360_fetch_replace: { hold: true } });
  const { page } = o;
  assert.equal(await page.textContent('.modal-header h3'), 'Récupérer depuis TIK360');
  assert.match(await page.textContent('.pt-fetch-hint'), /^TIK360 s'ouvre quelques minutes en mode lecture/u);
  assert.equal(await stepText(page), 'Démarrage…');
  assert.equal(await page.isVisible('.pt-fetch-bar'), false);
  assert.deepEqual(await calls(page, 'tik360_fetch'), [{}]);

  // Steps at 50 a second: each sets the line, the bar follows the pages (points: the first half).
  await progress(page, { step: 'Connexion à TIK360…', board: null, page: 0, pages: 0 });
  await until(page, () => document.querySelector('.pt-fetch-step')?.textContent === 'Connexion à TIK360…');
  assert.equal(await page.isVisible('.pt-fetch-bar'), false);
  for (let i = 1; i <= 50; i++) {
    await progress(page, { step: `Points : page ${i}/100`, board: 'points', page: i, pages: 100 });
  }
  await until(page, () => document.querySelector('.pt-fetch-step')?.textContent === 'Points : page 50/100');
  assert.equal(await page.$eval('.pt-fetch-bar', (b) => b.value), 0.25);
  await progress(page, { step: `Tapotages : page 1/2 ${XSS}`, board: 'taps', page: 1, pages: 2 });
  await until(page, (t) => document.querySelector('.pt-fetch-step').textContent === t, `Tapotages : page 1/2 ${XSS}`);
  assert.equal(await page.$eval('.pt-fetch-bar', (b) => b.value), 0.75);

  const live = { ...PREVIEW, file_name: 'TIK360 (lecture directe)', gifts: { gifts: 4, rows: 30 } };
  await page.evaluate((p) => window.__mock.pending.get('tik360_fetch')(p), live);
  await page.waitForSelector('.modal .pt-import-replace');
  assert.equal(await page.$('.pt-fetch-step'), null);
  assert.match(await page.textContent('.pt-import-gifts'), /Classement cadeau : 4 cadeaux, 30 lignes/u);
  await page.click('.pt-import-replace');
  await until(page, () => window.__mock.pending.has('tik360_fetch_replace'));
  assert.deepEqual(await calls(page, 'tik360_fetch_replace'), [{ fingerprint: FINGERPRINT }]);
  await page.evaluate(
    (p) => window.__mock.pending.get('tik360_fetch_replace')({ ...p, backup: '2026-03-11_12-00-00' }),
    live,
  );
  await toastShown(
    page,
    'Données TIK360 importées : 100 viewers avec points, 1 tapoteur, 4 cadeaux au classement cadeau. Sauvegarde : 2026-03-11_12-00-00.',
  );
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  assert.deepEqual(await o.check(), []);
});

test('cancelling waits for the read to end, then shows its failure with the journal as text', async () => {
  const journal = Array.from({ length: 70 }, (_, i) => `ligne ${i} ${XSS}`);
  const o = await openFetch({ tik360_fetch: { hold: true }, tik360_fetch_cancel: true, tik360_fetch_journal: journal });
  const { page } = o;
  await page.click('.pt-fetch-cancel');
  await until(page, () => document.querySelector('.pt-fetch-step')?.textContent === 'Annulation… fermeture de TIK360.');
  assert.deepEqual(await calls(page, 'tik360_fetch_cancel'), [{}]);
  // The dialog stays until the read has ended; a late step does not hide the cancelling text.
  await progress(page, { step: 'Points : page 3/9', board: 'points', page: 3, pages: 9 });
  assert.equal(await stepText(page), 'Annulation… fermeture de TIK360.');
  const cancelled = "Récupération annulée : rien n'a été modifié.";
  await page.evaluate((e) => window.__mock.failing.get('tik360_fetch')(e), cancelled);
  await until(page, () => document.querySelector('.modal-header h3')?.textContent === 'Récupération TIK360 impossible');
  assert.equal(await page.textContent('.pt-fetch-error'), cancelled);
  assert.equal(await page.textContent('.pt-fetch-journal summary'), 'Journal de la lecture');
  assert.equal(await page.$eval('.pt-fetch-journal', (d) => d.open), false);
  const shown = (await page.textContent('.pt-fetch-journal pre')).split('\n');
  assert.deepEqual(shown, journal.slice(10));
  assert.equal(await page.$$eval('.modal img', (n) => n.length), 0);
  await page.click('.modal-footer .btn');
  assert.equal(await page.$('.modal'), null);
  assert.equal(await page.evaluate(() => window.__xss), undefined);
});

test('closing the reading dialog stops the read; a failure without journal shows the text alone', async () => {
  const o = await openFetch({ tik360_fetch: { hold: true }, tik360_fetch_cancel: true, tik360_fetch_journal: [] });
  const { page } = o;
  await page.click('.modal-close');
  await until(page, () =>
    [...document.querySelectorAll('.toast-message')].some((n) => n.textContent === 'Récupération TIK360 annulée.'),
  );
  assert.deepEqual(await calls(page, 'tik360_fetch_cancel'), [{}]);
  await page.evaluate(() => window.__mock.failing.get('tik360_fetch')('annulée'));
  await until(page, () => !document.querySelector('.pt-fetch').matches(':disabled, [aria-disabled="true"]'));
  assert.equal(await page.$('.modal'), null);

  const busy = 'Une récupération TIK360 est déjà en cours.';
  await page.evaluate((e) => window.__mock.answer('tik360_fetch', { error: e }), busy);
  await page.click('.pt-fetch');
  await until(page, () => document.querySelector('.modal-header h3')?.textContent === 'Récupération TIK360 impossible');
  assert.equal(await page.textContent('.pt-fetch-error'), busy);
  assert.equal(await page.$('.pt-fetch-journal'), null);
});

test('on the gift tab the read brings the gift rankings, applied after their summary', async () => {
  const summary = {
    gifts: 3,
    viewers: 12,
    rows: 40,
    top: [
      ['Rose', 1200],
      [XSS, 7],
    ],
    replaces: true,
    fingerprint: 'cd'.repeat(32),
  };
  const o = await openFetch(
    { gift_boards_tik360_fetch: { hold: true }, gift_boards_tik360_apply: { hold: true } },
    'gifts',
  );
  const { page } = o;
  assert.match(await page.getAttribute('.pt-fetch', 'title'), /^Classement cadeau : TIK360 doit être fermé/u);
  assert.match(await page.textContent('.pt-fetch-hint'), /Trovalen lit le classement de chaque cadeau\.$/u);
  assert.deepEqual(await calls(page, 'gift_boards_tik360_fetch'), [{}]);
  assert.deepEqual(await calls(page, 'tik360_fetch'), []);
  await page.evaluate((s) => window.__mock.pending.get('gift_boards_tik360_fetch')(s), summary);
  await page.waitForSelector('.modal .pt-gifts-apply');
  assert.equal(await page.textContent('.modal-header h3'), 'Classement cadeau depuis TIK360');
  assert.deepEqual(await page.$$eval('.pt-gifts-lines li', (n) => n.map((x) => x.textContent)), [
    'Cadeaux avec des donateurs : 3',
    'Viewers : 12',
    'Lignes (un viewer pour un cadeau) : 40',
    `Les plus envoyés : Rose (×1.200), ${XSS} (×7)`.replace(
      '1.200',
      await page.evaluate(() => (1200).toLocaleString('fr-FR')),
    ),
  ]);
  assert.match(await page.textContent('.pt-gifts-hint'), / La récupération précédente est remplacée\.$/u);
  await page.click('.pt-gifts-apply');
  await until(page, () => document.querySelector('.pt-gifts-error').textContent === 'Enregistrement…');
  await page.evaluate(() => window.__mock.failing.get('gift_boards_tik360_apply')('disque plein'));
  await until(page, () => document.querySelector('.pt-gifts-error').textContent === 'disque plein');
  assert.notEqual(await page.$('.modal .pt-gifts-apply'), null);
  await page.evaluate(() => window.__mock.answer('gift_boards_tik360_apply', null));
  await page.click('.pt-gifts-apply');
  await toastShown(page, 'Classement cadeau : 40 lignes récupérées depuis TIK360 (3 cadeaux).');
  assert.deepEqual(await calls(page, 'gift_boards_tik360_apply'), [
    { fingerprint: summary.fingerprint },
    { fingerprint: summary.fingerprint },
  ]);
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  assert.deepEqual(await o.check(), []);
});
