// The offline voices against the real back end (the test bridge with its fake content server and
// a small manifest of its own): the speech page's card shows the packs downloading with their
// progress, waiting during a live on the fake webcast service until the streamer allows it, the
// download resumed after the program was killed in the middle of a file, a damaged file fetched
// again at the next start; then the fake live's chat is read by a Piper voice (the stand-in
// program) with its numbers in French words and at the pitch of the settings, out of SDL's disk
// driver.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startBackend, until, closeLinksPrompt } from './backend.mjs';
import { withHarness } from './kit-page.mjs';
import { tempFolder } from '../temp-folders.mjs';

let h;
withHarness((started) => (h = started));

const MODEL = join('piper-fr-mls', 'voices', 'fr_FR-mls-medium.onnx');

async function eventually(check, limit = 30000) {
  const end = Date.now() + limit;
  while (!check()) {
    if (Date.now() > end) throw new Error(`not reached in ${limit} ms: ${check}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}
const statuses = (b) => b.events.filter((e) => e.name === 'tts_voice_download').map((e) => e.payload);
const sizeOf = (path) => (existsSync(path) ? statSync(path).size : 0);

// How often the sound the disk driver wrote after `from` (32-bit floats) crosses zero upwards,
// per sample, from its first loud sample to its last: the same measure on two sounds gives the
// ratio of their pitches, whatever the output's rate and channels.
function crossingsPerSample(b, from) {
  const bytes = readFileSync(b.info.audio_file).subarray(from);
  const samples = new Float32Array(bytes.buffer, bytes.byteOffset, Math.floor(bytes.length / 4));
  let first = -1;
  let last = -1;
  for (let i = 0; i < samples.length; i++) {
    if (Math.abs(samples[i]) < 0.02) continue;
    if (first < 0) first = i;
    last = i;
  }
  let crossings = 0;
  for (let i = first + 1; i <= last; i++) if (samples[i - 1] < 0 && samples[i] >= 0) crossings++;
  const span = last - first;
  return { span, rate: span > 0 ? crossings / span : 0 };
}

test('the speech card downloads the packs with progress, waits during a live, resumes after a kill and refetches a damaged file', async () => {
  const folder = tempFolder('trovalen-voices-');
  const env = {
    TROVALEN_UI_BRIDGE_VOICES: '1',
    TROVALEN_UI_BRIDGE_FOLDER: folder,
    TROVALEN_UI_BRIDGE_VOICE_PACE_MS: '250',
  };
  try {
    // A first start, killed while the model arrives.
    let b = await startBackend({ env });
    const voices = b.info.voices_dir;
    const part = join(voices, `${MODEL}.part`);
    await eventually(() => sizeOf(part) >= 256 * 1024);
    const progress = statuses(b).filter((s) => s.state === 'downloading');
    assert.ok(progress.length >= 1);
    assert.ok(progress.at(-1).done_bytes < progress.at(-1).total_bytes);
    await b.kill();
    const kept = sizeOf(part);
    assert.ok(kept > 0);

    // The next start resumes the model where the part stopped (the part never shrinks), and the
    // page follows it.
    let smallest = kept;
    // One look per sample: the part is renamed once complete, and a second look could find it gone.
    const sampler = setInterval(() => {
      const seen = statSync(part, { throwIfNoEntry: false });
      if (seen) smallest = Math.min(smallest, seen.size);
    }, 10);
    // The content server holds the resumed request until the page has shown the download going:
    // at its pace the rest of the model could arrive before a page opened on a loaded machine.
    b = await startBackend({ env: { ...env, TROVALEN_UI_BRIDGE_VOICES_HELD: '1' } });
    const o = await h.open('/index.html', { shell: (page) => b.attach(page) });
    const { page } = o;
    try {
      await closeLinksPrompt(page);
      await page.click('.nav-item[data-page="tts"]');
      await page.waitForSelector('.tts-offline .tts-download-text');
      await eventually(() => statuses(b).some((s) => s.state === 'downloading'));
      await until(page, () =>
        document.querySelector('.tts-offline .tts-download-text').textContent.startsWith('Téléchargement des voix : '),
      );
      assert.ok(await page.$('.tts-offline .tts-progress-bar'));

      // The streamer goes live: the download pauses at the next piece, until allowed. (The live is
      // on before the held request goes on, or the rest of the model could arrive first.)
      const connected = b.nextEvent('zeza_status', (s) => s.state === 'connected');
      await b.invoke('connect_tiktok', { username: 'streamer' });
      await connected;
      await b.voices('release');
      await until(page, () =>
        document
          .querySelector('.tts-offline .tts-download-text')
          .textContent.startsWith('Téléchargement en pause pendant ton live'),
      );
      const paused = sizeOf(part);
      await new Promise((r) => setTimeout(r, 600));
      assert.equal(sizeOf(part), paused, 'nothing arrives while waiting');
      await page.click('.tts-download-line button');
      await page.waitForSelector('.modal h3');
      assert.equal(await page.textContent('.modal h3'), 'Télécharger les voix pendant le live ?');
      await page.click('.modal .btn-primary');
      await until(
        page,
        () =>
          document
            .querySelector('.tts-offline .tts-download-text')
            .textContent.startsWith('Voix téléchargées et vérifiées'),
        60000,
      );
      assert.ok(statuses(b).some((s) => s.state === 'downloading' && s.during_zeza));
      // The packs' list is read again once the download is over: its answer comes after the state.
      await until(page, () => {
        const states = [...document.querySelectorAll('.tts-pack .tts-pack-state')];
        return states.length === 2 && states.every((n) => n.textContent.startsWith('Téléchargées · '));
      });
      assert.equal(existsSync(part), false);
      assert.equal(smallest, kept, 'resumed, not started again');
      assert.deepEqual(await o.check(), []);
    } finally {
      clearInterval(sampler);
      await o.close();
      await b.stop();
    }

    // A byte of the model changed while the program was closed: found at the next start and
    // fetched again, the rest left alone.
    const model = join(voices, MODEL);
    const good = readFileSync(model);
    const damaged = Buffer.from(good);
    damaged[1000] ^= 0xff;
    writeFileSync(model, damaged);
    b = await startBackend({ env: { ...env, TROVALEN_UI_BRIDGE_VOICE_PACE_MS: '0' } });
    try {
      // The live connects again by itself (the account was kept): the streamer lets it download.
      await b.invoke('tts_voice_download_start', { duringZeza: true });
      await eventually(() => statuses(b).some((s) => s.state === 'ready'));
      assert.deepEqual(readFileSync(model), good);
      const checked = statuses(b).find((s) => s.state === 'checking' && s.missing_files === 1);
      assert.ok(checked, 'one file to fetch again');
    } finally {
      await b.stop();
    }
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});

test('chat of the fake live is read by a Piper voice, its numbers in French words, at the pitch of the settings', async () => {
  const b = await startBackend({ env: { TROVALEN_UI_BRIDGE_VOICES: '1' } });
  try {
    await eventually(() => statuses(b).some((s) => s.state === 'ready'));
    const voices = await b.invoke('tts_voices', { refresh: false });
    const piper = voices.find((v) => v.id === 'piper:fr_FR-mls-medium#25');
    assert.equal(piper.available, true);
    const config = await b.invoke('tts_get_config');
    await b.invoke('tts_set_config', {
      config: { ...config, enabled: true, read_name: false, default_voice: piper.id, pitch: 0 },
    });
    const connected = b.nextEvent('zeza_status', (s) => s.state === 'connected');
    await b.invoke('connect_tiktok', { username: 'streamer' });
    await connected;

    const idle = () => b.events.filter((e) => e.name === 'tts_status').at(-1)?.payload;
    const spoken = () => b.events.filter((e) => e.name === 'tts_status' && e.payload.speaking).length;
    const read = async (text) => {
      const before = spoken();
      const from = existsSync(b.info.audio_file) ? statSync(b.info.audio_file).size : 0;
      await b.live({ type: 'chat', nick: 'Léa', text, user: 'viewer-lea' });
      await eventually(() => spoken() > before && idle()?.speaking === false && idle()?.pending === 0);
      return crossingsPerSample(b, from);
    };
    const plain = await read("J'ai 21 ans et 3 € pour toi");
    const runs = readFileSync(b.info.piper_log, 'utf8')
      .trim()
      .split('\n')
      .map((l) => JSON.parse(l));
    assert.equal(runs.at(-1).input, "J'ai vingt et un ans et trois euros pour toi\n");
    assert.ok(runs.at(-1).args.includes('25'));
    assert.ok(plain.span > 10000, 'a sound came out');

    await b.invoke('tts_set_config', { config: { ...(await b.invoke('tts_get_config')), pitch: 50 } });
    const raised = await read('Encore un message');
    const ratio = raised.rate / plain.rate;
    assert.ok(ratio > 1.35 && ratio < 1.65, `the voice raised by half (ratio ${ratio})`);
    assert.equal(readdirSync(join(b.info.data_dir, 'tts-tmp')).length, 0, 'no sound file left behind');
  } finally {
    await b.stop();
  }
});

test('a build without voice packs says so once on the speech card, with no retry, and a start asked anyway fetches nothing', async () => {
  const b = await startBackend();
  try {
    const status = await b.invoke('tts_voice_download_status');
    assert.equal(status.state, 'not_in_build');
    assert.equal(status.error, null);
    const o = await h.open('/index.html', { shell: (page) => b.attach(page) });
    const { page } = o;
    try {
      await closeLinksPrompt(page);
      await page.click('.nav-item[data-page="tts"]');
      const sentence =
        "Les voix hors ligne ne font pas partie de cette version de l'app : une voix Linux lit à leur place.";
      await until(page, (t) => document.querySelector('.tts-offline .tts-download-text')?.textContent === t, sentence);
      const started = await b.invoke('tts_voice_download_start', { duringZeza: false });
      assert.equal(started.state, 'not_in_build');
      await eventually(() => statuses(b).length >= 1);
      const card = await page.evaluate(() => {
        const root = document.querySelector('.tts-offline');
        return {
          text: root.querySelector('.card-body').innerText.trim(),
          buttons: [...root.querySelectorAll('.card-body button')].filter((n) => !n.closest('[hidden]')).length,
        };
      });
      assert.deepEqual(card, { text: sentence, buttons: 0 });
      assert.ok(!existsSync(b.info.voices_dir) || readdirSync(b.info.voices_dir).length === 0, 'nothing fetched');
      assert.deepEqual(await o.check(), []);
    } finally {
      await o.close();
    }
  } finally {
    await b.stop();
  }
});
