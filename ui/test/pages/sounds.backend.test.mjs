// The sound components and the settings page's output list against the real back end (the test
// bridge, whose audio output is SDL's "disk" driver writing every sample to a file): the sound
// picker lists, imports, previews, renames, deletes and adds a MyInstants result; the settings
// page lists the outputs, saves the choice and plays the tone.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { startBackend, until, closeLinksPrompt } from './backend.mjs';
import { startKitHarness } from './kit.mjs';

let h;
let kit;
before(async () => ({ h, kit } = await startKitHarness()));
after(() => h.stop());

// The audio output so far, in bytes, and whether the samples written after `from` hold a sound.
function outputSize(b) {
  return existsSync(b.info.audio_file) ? statSync(b.info.audio_file).size : 0;
}
function soundSince(b, from) {
  if (!existsSync(b.info.audio_file)) return false;
  const bytes = readFileSync(b.info.audio_file).subarray(from);
  const samples = new Float32Array(bytes.buffer, bytes.byteOffset, Math.floor(bytes.length / 4));
  let loud = 0;
  for (const v of samples) if (Math.abs(v) > 0.01) loud++;
  return loud > 1000;
}
async function eventually(check, limit = 20000) {
  const end = Date.now() + limit;
  while (!check()) {
    if (Date.now() > end) throw new Error(`not reached in ${limit} ms: ${check}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

const toastText = (page, level) =>
  page.evaluate(
    (l) => Array.from(document.querySelectorAll(`.toast.${l} .toast-message`)).map((n) => n.textContent),
    level,
  );

test('the settings page lists the outputs, saves the chosen one and plays the tone on it', async () => {
  const b = await startBackend();
  const o = await h.open('/index.html', { shell: (page) => b.attach(page) });
  const { page } = o;
  try {
    await closeLinksPrompt(page);
    await page.click('#sidebar [data-page="parametres"]');
    await until(page, () => document.querySelectorAll('#set-audio-out option').length === 2);
    const options = await page.$$eval('#set-audio-out option', (n) => n.map((o) => [o.value, o.textContent]));
    const devices = await b.invoke('sounds_output_devices');
    assert.equal(devices.length, 1);
    assert.deepEqual(options, [
      ['', 'Sortie par défaut du système'],
      [devices[0].id, devices[0].name],
    ]);
    assert.equal(await page.inputValue('#set-audio-out'), '');

    await page.selectOption('#set-audio-out', devices[0].id);
    await until(page, () => document.querySelector('.toast.success'));
    assert.deepEqual(await toastText(page, 'success'), [`Sortie audio : ${devices[0].name}.`]);
    const stored = JSON.parse(readFileSync(join(b.info.data_dir, 'settings.json'), 'utf8'));
    assert.equal(stored.sound_output_device, devices[0].id);

    const from = outputSize(b);
    await page.click('.card button[title="Joue un court bip sur cette sortie"]');
    await eventually(() => soundSince(b, from));
    assert.ok(b.calls.some((c) => c.name === 'sounds_output_test'));
    assert.deepEqual(await toastText(page, 'error'), []);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
    await b.stop();
  }
});

test('the sound picker imports, previews, renames, deletes and adds a MyInstants result through the real back end', async () => {
  const b = await startBackend();
  const o = await h.open(kit, { shell: (page) => b.attach(page) });
  const { page } = o;
  const row = (name) => `.snd-row:not(.mi-row):has-text("${name}")`;
  try {
    await until(page, () => window.__kit);
    await page.evaluate(() => window.__kit.pick(null));
    await page.waitForSelector('.modal .snd-list');
    assert.equal(await page.textContent('.modal h3'), 'Choisir un son');
    assert.match(await page.textContent('.snd-empty'), /Tapez un mot pour trouver des sons sur MyInstants\./);

    // "Choisir" with an empty library keeps the dialog open.
    await page.click('.modal-footer .btn-primary');
    assert.equal(await page.textContent('.trig-error'), "Importez d'abord un son.");

    // A file that is no sound is refused with the back end's sentence; an MP3 is imported.
    b.answerDialog(b.info.files['notes.txt']);
    await page.click('.snd-toolbar .btn-secondary');
    await until(page, () => document.querySelector('.toast.error'));
    assert.deepEqual(await toastText(page, 'error'), ['Choisissez un fichier son mp3, ogg ou wav.']);
    b.answerDialog(b.info.files['Alerte.mp3']);
    await page.click('.snd-toolbar .btn-secondary');
    await page.waitForSelector(row('Alerte'));
    assert.deepEqual(b.dialogs[1].options.filters, [
      { name: 'Son (mp3, ogg, wav)', extensions: ['mp3', 'ogg', 'wav'] },
    ]);
    // The list may show the new sound (its change event) before the import's own answer: wait for
    // the toast rather than assume which comes first.
    await until(page, () =>
      [...document.querySelectorAll('.toast.success')].some((t) => t.textContent.includes('Son « Alerte » importé.')),
    );
    assert.ok((await toastText(page, 'success')).includes('Son « Alerte » importé.'));
    assert.equal(await page.getAttribute(`${row('Alerte')} .snd-pick`, 'aria-pressed'), 'true');
    assert.match(await page.textContent(`${row('Alerte')} .snd-dur`), /^0:01\.[56]$/);
    assert.equal(await page.textContent('.snd-count'), '1 / 1');

    // Listening plays the whole sound on the PC's output; the back end's end event ends it.
    const from = outputSize(b);
    const ended = b.nextEvent('sound_preview_ended');
    await page.click(`${row('Alerte')} .ov-icon-btn[title="Écouter"]`);
    await page.waitForSelector(`${row('Alerte')} .ov-icon-btn[title="Arrêter"]`);
    const call = b.calls.find((c) => c.name === 'sounds_preview');
    assert.equal(call.args.sound.volume, 80);
    assert.equal(call.args.sound.start_ms, 0);
    assert.equal(call.args.sound.end_ms, null);
    await ended;
    await eventually(() => soundSince(b, from));
    await page.waitForSelector(`${row('Alerte')} .ov-icon-btn[title="Écouter"]`);

    // Renaming goes through the text prompt.
    await page.click(`${row('Alerte')} .ov-icon-btn[title="Renommer"]`);
    const prompt = page.locator('.modal-overlay').last();
    await prompt.locator('.modal-body input').fill('  Alarme  ');
    await prompt.locator('.modal-footer .btn-primary').click();
    await page.waitForSelector(row('Alarme'));

    // A MyInstants search lists the site's sounds, their titles as text; "Choisir" adds one to the
    // library and closes the picker with it.
    await page.fill('.snd-search', '  ding  dong ');
    await page.waitForSelector('.mi-row');
    assert.deepEqual(await page.$$eval('.mi-title', (n) => n.map((x) => x.textContent)), [
      'Ding Dong',
      'Tada <img src=x onerror=window.__xss=1>',
    ]);
    assert.deepEqual(
      b.calls.filter((c) => c.name === 'myinstants_search').map((c) => c.args),
      [{ query: 'ding dong', page: 1 }],
    );
    assert.equal(
      await page.evaluate(() => String(window.__xss) + document.querySelectorAll('img[src=x]').length),
      'undefined0',
    );
    // A result is listened to in the window, from the address the back end fetched from the site.
    await page.click('.mi-row:has-text("Ding Dong") .ov-icon-btn');
    await page.waitForSelector('.mi-row:has-text("Ding Dong") .ov-icon-btn[title="Arrêter"]');
    await page.waitForSelector('.mi-row:has-text("Ding Dong") .ov-icon-btn[title="Écouter"]');
    assert.deepEqual(
      b.calls.filter((c) => c.name === 'myinstants_preview').map((c) => c.args),
      [{ path: '/media/sounds/ding-dong.mp3' }],
    );
    assert.equal(await page.textContent('.snd-more button'), ' Plus de résultats');
    await page.click('.snd-more button');
    await until(page, () => !document.querySelector('.snd-more'));
    assert.equal(await page.$$eval('.mi-row', (n) => n.length), 2);
    await page.click('.mi-row:has-text("Ding Dong") .mi-add');
    await until(page, () => window.__picked !== undefined);
    const picked = await page.evaluate(() => window.__picked);
    assert.equal(picked.name, 'Ding Dong');
    assert.match(picked.file, /^s-[0-9a-f]{16}\.mp3$/);
    await until(page, () =>
      [...document.querySelectorAll('.toast.success')].some((t) =>
        t.textContent.includes('Son « Ding Dong » ajouté à la bibliothèque.'),
      ),
    );
    assert.ok((await toastText(page, 'success')).includes('Son « Ding Dong » ajouté à la bibliothèque.'));

    // Deleting from a new picker: the prompt, then the line leaves the list.
    await page.evaluate(() => window.__kit.pick(null));
    await page.waitForSelector(row('Alarme'));
    await page.click(`${row('Alarme')} .snd-del`);
    const confirm = page.locator('.modal-overlay').last();
    await confirm.locator('.btn-danger').waitFor();
    assert.equal(await confirm.locator('h3').textContent(), 'Supprimer le son');
    assert.equal(
      await confirm.locator('.modal-body').textContent(),
      '« Alarme » sera supprimé de ce PC. Cette action est définitive.',
    );
    await confirm.locator('.btn-danger').click();
    await until(
      page,
      () => !Array.from(document.querySelectorAll('.snd-name')).some((n) => n.textContent === 'Alarme'),
    );
    await until(page, () =>
      [...document.querySelectorAll('.toast.success')].some((t) => t.textContent.includes('Son « Alarme » supprimé.')),
    );
    assert.ok((await toastText(page, 'success')).includes('Son « Alarme » supprimé.'));
    assert.deepEqual(
      (await b.invoke('sounds_list')).map((s) => s.name),
      ['Ding Dong'],
    );
    await page.keyboard.press('Escape');
    await until(page, () => window.__picked === null);
    assert.deepEqual(
      (await toastText(page, 'error')).filter((t) => t !== 'Choisissez un fichier son mp3, ogg ou wav.'),
      [],
    );
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
    await b.stop();
  }
});
