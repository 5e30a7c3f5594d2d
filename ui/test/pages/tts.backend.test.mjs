// Speech against the real back end (the test bridge: the online voice on a local stand-in of its
// service, the local voices of espeak-ng, SDL's "disk" driver writing every sample to a file):
// chat of the fake live is read aloud, a failing online voice is replaced by a local one with one
// warning, and a viewer's own local voice reads their messages.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, statSync } from 'node:fs';
import { startBackend } from './backend.mjs';

function outputSize(b) {
  return existsSync(b.info.audio_file) ? statSync(b.info.audio_file).size : 0;
}
// Whether the samples written after `from` hold a sound (the disk driver writes 32-bit floats).
function soundSince(b, from) {
  if (!existsSync(b.info.audio_file)) return false;
  const bytes = readFileSync(b.info.audio_file).subarray(from);
  const samples = new Float32Array(bytes.buffer, bytes.byteOffset, Math.floor(bytes.length / 4));
  let loud = 0;
  for (const v of samples) if (Math.abs(v) > 0.01) loud++;
  return loud > 1000;
}
async function eventually(check, limit = 30000) {
  const end = Date.now() + limit;
  while (!check()) {
    if (Date.now() > end) throw new Error(`not reached in ${limit} ms: ${check}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

test('chat of the live is read by the online voice and by local voices, a failing online voice by a local one', async () => {
  const b = await startBackend();
  try {
    const voices = await b.invoke('tts_voices', { refresh: false });
    const local = voices.find((v) => v.engine === 'windows' && v.lang === 'fr-FR');
    assert.ok(local, 'espeak-ng lists a French voice');
    const config = await b.invoke('tts_get_config');
    const saved = await b.invoke('tts_set_config', {
      config: { ...config, enabled: true, allow: [{ user: 'viewer-zoe', voice: local.id }] },
    });
    assert.equal(saved.enabled, true);
    assert.deepEqual(saved.allow, [{ user: 'viewer-zoe', voice: local.id }]);

    const connected = b.nextEvent('zeza_status', (s) => s.state === 'connected');
    await b.invoke('connect_tiktok', { username: 'streamer' });
    await connected;

    const idle = () => b.events.filter((e) => e.name === 'tts_status').at(-1)?.payload;
    const spoken = (count) => b.events.filter((e) => e.name === 'tts_status' && e.payload.speaking).length >= count;

    // The online voice.
    let from = outputSize(b);
    await b.live({ type: 'chat', nick: 'Léa', text: 'Bonjour tout le monde', user: 'viewer-lea' });
    await eventually(() => spoken(1) && soundSince(b, from));
    await eventually(() => idle()?.speaking === false && idle()?.pending === 0);

    // A viewer with a local voice of their own, then the online voice failing: two messages in a
    // row, both read by local voices, one warning.
    from = outputSize(b);
    await b.live({ type: 'chat', nick: 'Zoé', text: 'Salut à tous', user: 'viewer-zoe' });
    await b.live({ type: 'chat', nick: 'Léa', text: 'le service est en panne', user: 'viewer-lea' });
    await eventually(() => b.events.some((e) => e.name === 'tts_warning'));
    await eventually(() => idle()?.speaking === false && idle()?.pending === 0 && spoken(3));
    assert.ok(soundSince(b, from));
    assert.deepEqual(
      b.events.filter((e) => e.name === 'tts_warning').map((e) => e.payload),
      [{ message: 'La voix google ne répond pas : une voix Linux lit les messages.' }],
    );

    // A command and a message from the streamer's test: not read / read without the switch.
    const statuses = b.events.filter((e) => e.name === 'tts_status').length;
    await b.live({ type: 'chat', nick: 'Léa', text: '!roll', user: 'viewer-lea' });
    await b.invoke('tts_status');
    assert.equal(b.events.filter((e) => e.name === 'tts_status').length, statuses, 'a command takes no place');
  } finally {
    await b.stop();
  }
});
