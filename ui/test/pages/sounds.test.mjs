// The sound components with the mock shell: the player's order of events with the back end, late
// search answers, and the deletion prompt of a sound in use.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { until } from './backend.mjs';
import { startKitHarness } from './kit.mjs';

let h;
let kit;
before(async () => ({ h, kit } = await startKitHarness()));
after(() => h.stop());

const BIP = { file: 's-0123456789abcdef.mp3', name: 'Bip', duration_ms: 1200, size: 10 };

async function openKit(answers) {
  const o = await h.open(kit, { answers: { sounds_list: [BIP], ...answers } });
  await until(o.page, () => window.__kit);
  await o.page.evaluate(() => window.__kit.startSoundLibrary());
  // The library store has loaded and listens to the back end's events.
  await until(o.page, () => window.__kit.library().length === 1);
  await new Promise((r) => setTimeout(r, 200));
  return o;
}

test('a PC preview whose end arrives before its id finishes at once; a window preview stops the PC one first', async () => {
  const o = await openKit({ sounds_preview: { hold: true }, myinstants_preview: { hold: true } });
  const { page } = o;
  await page.evaluate((s) => {
    window.__kit.player.playSound(
      'picker:' + s.file,
      { file: s.file, start_ms: 0, end_ms: null, volume: 80 },
      s.duration_ms,
    );
  }, BIP);
  await until(page, () => window.__mock.pending.has('sounds_preview'));
  assert.equal(await page.evaluate(() => window.__kit.player.playing), `picker:${BIP.file}`);
  await page.evaluate(() => {
    window.__mock.emit('sound_preview_ended', 5);
    window.__mock.pending.get('sounds_preview')(5);
  });
  await until(page, () => window.__kit.player.playing === null);
  assert.ok(!(await page.evaluate(() => window.__mock.names())).includes('sounds_preview_stop'));

  // A PC preview that plays, then a window preview: the PC one is stopped before the address is asked.
  await page.evaluate((s) => {
    window.__mock.pending.clear();
    window.__kit.player.playSound(
      'picker:' + s.file,
      { file: s.file, start_ms: 0, end_ms: null, volume: 80 },
      s.duration_ms,
    );
  }, BIP);
  await until(page, () => window.__mock.pending.has('sounds_preview'));
  await page.evaluate(() => window.__mock.pending.get('sounds_preview')(6));
  await until(page, () => window.__mock.calls.filter((c) => c.name === 'sounds_preview').length === 2);
  await page.evaluate(() => {
    window.__kit.player.playUrl('mi:/media/sounds/x.mp3', () =>
      window.__kit.commands.myinstantsPreview({ path: '/media/sounds/x.mp3' }),
    );
  });
  await until(page, () => window.__mock.pending.has('myinstants_preview'));
  const names = await page.evaluate(() => window.__mock.names());
  assert.deepEqual(names.slice(names.lastIndexOf('sounds_preview')), [
    'sounds_preview',
    'sounds_preview_stop',
    'myinstants_preview',
  ]);
  assert.equal(await page.evaluate(() => window.__kit.player.playing), 'mi:/media/sounds/x.mp3');
  // An address that cannot be played ends the preview with its sentence.
  await page.evaluate(() => {
    window.__failure = window.__kit.player
      .playUrl('mi:/media/sounds/y.mp3', () => Promise.resolve('data:audio/mpeg;base64,AAAA'))
      .catch((e) => e);
  });
  assert.equal(await page.evaluate(() => window.__failure), "Lecture impossible : ce son n'est pas lisible.");
  assert.equal(await page.evaluate(() => window.__kit.player.playing), null);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('a MyInstants answer that arrives after the text changed is ignored', async () => {
  const o = await openKit({ myinstants_search: { hold: true } });
  const { page } = o;
  await page.evaluate(() => window.__kit.pick(null));
  await page.fill('.snd-search', 'abc');
  await until(page, () => window.__mock.pending.has('myinstants_search'));
  await page.evaluate(() => {
    window.__late = window.__mock.pending.get('myinstants_search');
    window.__mock.pending.clear();
    window.__mock.answer('myinstants_search', [{ title: 'Nouveau', mp3_url_path: '/media/sounds/nouveau.mp3' }]);
  });
  await page.fill('.snd-search', 'abcd');
  await page.waitForSelector('.mi-row');
  await page.evaluate(() => window.__late([{ title: 'Ancien', mp3_url_path: '/media/sounds/ancien.mp3' }]));
  await new Promise((r) => setTimeout(r, 300));
  assert.deepEqual(await page.$$eval('.mi-title', (n) => n.map((x) => x.textContent)), ['Nouveau']);
  assert.deepEqual(await page.$$eval('.snd-section', (n) => n.map((x) => x.textContent)), [
    'Ma bibliothèque 0',
    'MyInstants 1 son',
  ]);
  // The library line matches the search only by its folded name.
  assert.equal(await page.$$eval('.snd-row:not(.mi-row)', (n) => n.length), 0);
  await page.fill('.snd-search', 'BÎP');
  await page.waitForSelector('.snd-row:not(.mi-row)');
  assert.equal(await page.textContent('.snd-count'), '1 / 1');
  await o.close();
});

test('deleting a sound in use lists its users, and a refusal of the back end removes nothing', async () => {
  const users = [
    { kind: 'trigger', scene_id: 'a', scene: 'Scène <b>1</b>', rule_id: 'r', rule: 'Rose' },
    { kind: 'overlay', overlay_id: 'o', overlay: '', alert: 'Follow' },
  ];
  const o = await openKit({ sounds_users: users, sounds_delete: { deleted: false, users } });
  const { page } = o;
  await page.evaluate((s) => {
    window.__deleted = window.__kit.deleteSound(s);
  }, BIP);
  const prompt = page.locator('.modal-overlay').last();
  await prompt.locator('.snd-users').waitFor();
  assert.deepEqual(await prompt.locator('.modal-body > *').allTextContents(), [
    '« Bip » est utilisé par :',
    'Scène « Scène <b>1</b> » · déclencheur « Rose »Overlay « sans nom » · alerte « Follow »',
    "Ces déclencheurs et alertes n'auront plus de son. Le fichier est supprimé de ce PC.",
  ]);
  await prompt.locator('.btn-danger').click();
  assert.equal(await page.evaluate(() => window.__deleted), false);
  assert.deepEqual((await page.evaluate(() => window.__mock.calls.find((c) => c.name === 'sounds_delete'))).args, {
    file: BIP.file,
    force: true,
  });
  assert.equal(await page.textContent('.toast.warning .toast-message'), "Le son n'a pas été supprimé.");
  await o.close();
});

// Half a second of silence as a WAV data address (8 kHz, 16-bit mono).
function wavAddress(ms) {
  const samples = (8000 * ms) / 1000;
  const b = Buffer.alloc(44 + samples * 2);
  b.write('RIFF', 0);
  b.writeUInt32LE(36 + samples * 2, 4);
  b.write('WAVEfmt ', 8);
  b.writeUInt32LE(16, 16);
  b.writeUInt16LE(1, 20);
  b.writeUInt16LE(1, 22);
  b.writeUInt32LE(8000, 24);
  b.writeUInt32LE(16000, 28);
  b.writeUInt16LE(2, 32);
  b.writeUInt16LE(16, 34);
  b.write('data', 36);
  b.writeUInt32LE(samples * 2, 40);
  return 'data:audio/wav;base64,' + b.toString('base64');
}

test('the duration probe reads a library sound in the window once, and gives null when it cannot', async () => {
  const o = await openKit({ sounds_data_url: wavAddress(500) });
  const { page } = o;
  assert.equal(await page.evaluate((f) => window.__kit.probeDuration(f), BIP.file), 500);
  assert.equal(await page.evaluate((f) => window.__kit.probeDuration(f), BIP.file), 500);
  assert.equal(await page.evaluate(() => window.__mock.names().filter((n) => n === 'sounds_data_url').length), 1);
  await page.evaluate(() => window.__mock.answer('sounds_data_url', { error: 'Son introuvable.' }));
  assert.equal(await page.evaluate(() => window.__kit.probeDuration('s-ffffffffffffffff.mp3')), null);
  await o.close();
});
