// The media picker with the mock shell: the library listed and searched by folded name, a choice
// held to the library (none, or nothing imported yet), a double click that picks at once, and the
// import, renaming and deletion of a media from the dialog.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { until } from './backend.mjs';
import { startKitHarness } from './kit.mjs';
import { SPOTS, countClicks, pressAcross } from './overlay-cards.mjs';

let h;
let kit;
before(async () => ({ h, kit } = await startKitHarness()));
after(() => h.stop());

const PHOTO = { file: 'm-0123456789abcdef.png', name: 'Photo été', kind: 'image', size: 2048 };
const CLIP = { file: 'm-fedcba9876543210.mp4', name: 'Clip <b>1</b>', kind: 'video', size: 4096, duration_ms: 65000 };

async function openPicker(list, answers = {}) {
  const o = await h.open(kit, { answers: { media_list: list, ...answers } });
  await until(o.page, () => window.__kit);
  await o.page.evaluate(() => window.__kit.pickMedia(null));
  await o.page.waitForSelector('.med-list');
  if (list.length) await o.page.waitForSelector('.med-row');
  return o;
}

const rows = (page) =>
  page.$$eval('.med-row', (nodes) =>
    nodes.map((n) => [
      n.dataset.file,
      n.querySelector('.med-name').textContent,
      n.querySelector('.med-desc').textContent,
      n.querySelector('.med-pick').getAttribute('aria-pressed'),
    ]),
  );
const choose = (page) => page.click('.modal-footer .btn-primary');
const errorText = (page) => page.$eval('.ove-error', (n) => (n.hidden ? null : n.textContent));

test('the library is listed and searched by folded name; a choice must be one of its media', async () => {
  const o = await openPicker([PHOTO, CLIP]);
  const { page } = o;
  assert.deepEqual(await rows(page), [
    [PHOTO.file, 'Photo été', 'Image · 2 Ko', 'false'],
    [CLIP.file, 'Clip <b>1</b>', 'Vidéo · 4 Ko · 1:05', 'false'],
  ]);
  assert.equal(await page.textContent('.med-count'), '2 / 2');
  // Cases: the search text, the files shown, the count.
  for (const [text, files, count] of [
    ['  ETE ', [PHOTO.file], '1 / 2'],
    ['clip <b>', [CLIP.file], '1 / 2'],
    ['rien', [], '0 / 2'],
    ['', [PHOTO.file, CLIP.file], '2 / 2'],
  ]) {
    await page.fill('.med-toolbar input[type="search"]', text);
    assert.deepEqual(
      (await rows(page)).map((r) => r[0]),
      files,
      text,
    );
    assert.equal(await page.textContent('.med-count'), count, text);
    if (!files.length)
      assert.equal(await page.textContent('.med-empty'), 'Aucun média ne correspond à cette recherche.');
  }
  // Nothing chosen: the dialog stays, with its sentence, until a media is chosen.
  await choose(page);
  assert.equal(await errorText(page), 'Choisissez un média dans la liste.');
  await page.click(`.med-row[data-file="${CLIP.file}"] .med-pick`);
  assert.equal(await errorText(page), null);
  assert.deepEqual(
    (await rows(page)).map((r) => r[3]),
    ['false', 'true'],
  );
  await choose(page);
  await until(page, () => window.__pickedMedia !== undefined);
  assert.deepEqual(await page.evaluate(() => window.__pickedMedia), CLIP);
  assert.equal(await page.$$eval('.modal-overlay', (n) => n.length), 0);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('an empty library asks for an import; a double click picks at once; Annuler picks nothing', async () => {
  const empty = await openPicker([]);
  assert.match(await empty.page.textContent('.med-empty'), /^Aucun média pour l'instant\.Cliquez sur « Importer… »/);
  assert.equal(await empty.page.textContent('.med-count'), '');
  await choose(empty.page);
  assert.equal(await errorText(empty.page), "Importez d'abord un média.");
  await empty.page.click('.modal-footer .btn-ghost');
  await until(empty.page, () => window.__pickedMedia !== undefined);
  assert.equal(await empty.page.evaluate(() => window.__pickedMedia), null);
  await empty.close();

  const o = await openPicker([PHOTO, CLIP]);
  await o.page.dblclick(`.med-row[data-file="${PHOTO.file}"] .med-pick`);
  await until(o.page, () => window.__pickedMedia !== undefined);
  assert.deepEqual(await o.page.evaluate(() => window.__pickedMedia), PHOTO);
  await o.close();
});

test('an imported media is chosen; renaming and deleting go through the back end, a deleted choice is dropped', async () => {
  const made = { file: 'm-00000000000000aa.webm', name: 'Nouveau', kind: 'video', size: 100 };
  const users = [{ overlay_id: 'o1', overlay: 'Mes <i>effets</i>' }];
  const o = await openPicker([PHOTO], {
    'dialog:open': '/tmp/nouveau.webm',
    media_import: made,
    media_users: users,
    media_delete: { deleted: true },
  });
  const { page } = o;
  await page.fill('.med-toolbar input[type="search"]', 'photo');
  await page.evaluate((list) => window.__mock.answer('media_list', list), [PHOTO, made]);
  await page.click('.med-toolbar .btn-secondary');
  await page.waitForSelector(`.med-row[data-file="${made.file}"] .med-pick[aria-pressed="true"]`);
  assert.equal(await page.inputValue('.med-toolbar input[type="search"]'), '');
  assert.deepEqual((await page.evaluate(() => window.__mock.calls.find((c) => c.name === 'media_import'))).args, {
    path: '/tmp/nouveau.webm',
  });
  assert.deepEqual(await page.evaluate(() => window.__mock.dialogs.map((d) => d.filters)), [
    [{ name: 'Image ou vidéo', extensions: ['png', 'jpg', 'jpeg', 'webp', 'gif', 'mp4', 'webm'] }],
  ]);
  await page.waitForSelector('.toast.success');
  assert.deepEqual(await page.$$eval('.toast.success .toast-message', (n) => n.map((x) => x.textContent)), [
    'Média « Nouveau » importé.',
  ]);

  // Renaming: the prompt over the picker, then the back end and a reload.
  const overPicker = () => until(page, () => document.querySelectorAll('.modal-overlay').length === 2);
  await page.click(`.med-row[data-file="${PHOTO.file}"] [aria-label="Renommer ${PHOTO.name}"]`);
  await overPicker();
  const prompt = page.locator('.modal-overlay').last();
  await prompt.locator('input').fill('Plage');
  const lists = await page.evaluate(() => window.__mock.names().filter((n) => n === 'media_list').length);
  await prompt.locator('.btn-primary').click();
  await until(page, (n) => window.__mock.names().filter((x) => x === 'media_list').length > n, lists);
  assert.deepEqual((await page.evaluate(() => window.__mock.calls.find((c) => c.name === 'media_rename'))).args, {
    file: PHOTO.file,
    name: 'Plage',
  });

  // Deleting the chosen media: its users listed as text, then the choice is gone.
  await page.evaluate((list) => window.__mock.answer('media_list', list), [PHOTO]);
  await page.click(`.med-row[data-file="${made.file}"] [aria-label="Supprimer ${made.name}"]`);
  await overPicker();
  const confirm = page.locator('.modal-overlay').last();
  assert.deepEqual(await confirm.locator('.modal-body > *').allTextContents(), [
    '« Nouveau » est affiché par :',
    'Overlay « Mes <i>effets</i> »',
    "Ces overlays n'auront plus de média. Le fichier est supprimé de ce PC.",
  ]);
  assert.equal(
    await page.evaluate(() => document.activeElement.textContent),
    'Annuler',
    'the question opens on Annuler',
  );
  await confirm.locator('.btn-danger').click();
  await until(page, () => document.querySelectorAll('.med-row').length === 1);
  // The keys after the deletion ask nothing more.
  await page.keyboard.press('Enter');
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => document.querySelectorAll('.modal').length), 1, 'no other question');
  assert.equal(await page.evaluate(() => window.__mock.calls.filter((c) => c.name === 'media_delete').length), 1);
  assert.deepEqual((await page.evaluate(() => window.__mock.calls.find((c) => c.name === 'media_delete'))).args, {
    file: made.file,
    force: true,
  });
  await choose(page);
  assert.equal(await errorText(page), 'Choisissez un média dans la liste.');
  assert.deepEqual(await o.check(), []);
  await o.close();
});

// A media's row pressed on a part of its pick button while the library changes (its own name
// pushed), or not: the release clicks once and chooses it, as the library has it now. A media
// deleted elsewhere while its row's button has the focus: the keyboard goes to the list, where
// Enter and Space rename, delete and choose nothing, and Tab goes on at the next row.
test('a media’s row clicks once across a pushed change and gives its keyboard to the list when deleted elsewhere', async () => {
  const GIF = { file: 'm-00000000000000bb.gif', name: 'Danse', kind: 'image', size: 512 };
  const o = await openPicker([PHOTO, CLIP, GIF]);
  const { page } = o;
  const PICK = `.med-row[data-file="${CLIP.file}"] .med-pick`;
  const renamed = { ...CLIP, name: 'Clip du jour' };
  // The library changed elsewhere by the streamer (renamed, deleted or imported in another window).
  const store = (list) =>
    page.evaluate((l) => {
      window.__mock.answers.media_list = l;
      return window.__mock.emitByTheStreamer('media_changed', l);
    }, list);
  await countClicks(page, [PICK]);
  for (const where of SPOTS) {
    for (const pushing of [false, true]) {
      const what = `pressed on its ${where}, ${pushing ? 'its name pushed' : 'nothing'} before the release`;
      await page.click(`.med-row[data-file="${PHOTO.file}"] .med-pick`);
      await pressAcross(
        page,
        PICK,
        where,
        pushing &&
          (async () => {
            await store([PHOTO, renamed, GIF]);
            await until(page, (s) => document.querySelector(`${s} .med-name`).textContent === 'Clip du jour', PICK);
          }),
      );
      await until(page, (s) => document.querySelector(s).getAttribute('aria-pressed') === 'true', PICK);
      assert.equal(await page.evaluate((s) => window.__clicks[s], PICK), 1, what);
      if (pushing) {
        await store([PHOTO, CLIP, GIF]);
        await until(page, ([s, n]) => document.querySelector(`${s} .med-name`).textContent === n, [PICK, CLIP.name]);
      }
    }
  }
  // Deleted elsewhere, or the whole library replaced, while one of its buttons has the focus.
  const NEW = { file: 'm-00000000000000cc.png', name: 'Autre', kind: 'image', size: 64 };
  const LEAVES = [
    ['deleted elsewhere', [PHOTO, GIF], GIF.file],
    ['the whole library replaced', [NEW], NEW.file],
  ];
  for (const button of ['.med-pick', `[aria-label="Renommer ${CLIP.name}"]`, `[aria-label="Supprimer ${CLIP.name}"]`]) {
    for (const [how, list, next] of LEAVES) {
      const what = `${button}, ${how}`;
      await store([PHOTO, CLIP, GIF]);
      await until(page, () => document.querySelectorAll('.med-row').length === 3);
      await page.click(`.med-row[data-file="${PHOTO.file}"] .med-pick`);
      await page.focus(`.med-row[data-file="${CLIP.file}"] ${button}`);
      await store(list);
      await until(page, (n) => document.querySelectorAll('.med-row').length === n, list.length);
      assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Médias', what);
      await page.keyboard.press('Enter');
      await page.keyboard.press(' ');
      assert.equal(await page.evaluate(() => document.querySelectorAll('.modal').length), 1, `${what}: no question`);
      assert.equal(
        await page.evaluate(() =>
          window.__mock.calls.some((c) => c.name === 'media_rename' || c.name === 'media_delete'),
        ),
        false,
        `${what}: nothing renamed or deleted`,
      );
      assert.deepEqual(
        (await rows(page)).map((r) => r[3]),
        list.map((m) => String(m.file === PHOTO.file)),
        `${what}: the choice kept`,
      );
      await page.keyboard.press('Tab');
      assert.equal(
        await page.evaluate(() => document.activeElement.closest('.med-row')?.dataset.file),
        next,
        `${what}: Tab goes on at the next row`,
      );
    }
  }
  await store([PHOTO, GIF]);
  await until(page, () => document.querySelectorAll('.med-row').length === 2);
  await page.click(`.med-row[data-file="${PHOTO.file}"] .med-pick`);
  // (Looked at before the dialog closes: it gives the focus back to where it was opened from, the
  // page's body here.)
  assert.deepEqual(await o.check(), []);
  await choose(page);
  await until(page, () => window.__pickedMedia !== undefined);
  assert.deepEqual(await page.evaluate(() => window.__pickedMedia), PHOTO);
  await o.close();
});
