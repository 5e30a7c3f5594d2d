// The Minecraft page against the real back end (the test bridge) and a local fake RCON server:
// the link and an action made on the page reach the server, and both are there after a restart.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:net';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startHarness } from './harness.mjs';
import { startBackend, until, closeLinksPrompt } from './backend.mjs';

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h.stop();
});

function packet(id, type, body) {
  const text = Buffer.from(body, 'utf8');
  const out = Buffer.alloc(14 + text.length);
  out.writeInt32LE(10 + text.length, 0);
  out.writeInt32LE(id, 4);
  out.writeInt32LE(type, 8);
  text.copy(out, 12);
  return out;
}

// A Source RCON server on 127.0.0.1 that takes `password` and records every command it runs.
async function startRcon(password) {
  const commands = [];
  const server = createServer((socket) => {
    let buffer = Buffer.alloc(0);
    socket.on('error', () => {});
    socket.on('data', (chunk) => {
      buffer = Buffer.concat([buffer, chunk]);
      while (buffer.length >= 4 && buffer.length >= 4 + buffer.readInt32LE(0)) {
        const size = buffer.readInt32LE(0);
        const id = buffer.readInt32LE(4);
        const type = buffer.readInt32LE(8);
        const body = buffer.subarray(12, 4 + size - 2).toString('utf8');
        buffer = buffer.subarray(4 + size);
        if (type === 3) {
          socket.write(packet(body === password ? id : -1, 2, ''));
        } else if (type === 2) {
          commands.push(body);
          socket.write(packet(id, 0, body === 'list' ? 'There are 0 of a max of 20 players online:' : `Gave 1 [Diamond] to ${body.split(' ')[1]}`));
        }
      }
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { port: server.address().port, commands, stop: () => new Promise((resolve) => server.close(resolve)) };
}

async function openMinecraft(b) {
  const o = await h.open('/index.html', { shell: (page) => b.attach(page) });
  await closeLinksPrompt(o.page);
  await o.page.click('.nav-item[data-page="minecraft"]');
  await o.page.waitForSelector('.mc-action', { timeout: 15000 });
  return o;
}

test('a link and an action made on the page reach the RCON server and survive a restart', async () => {
  const rcon = await startRcon('mot-de-passe');
  const home = mkdtempSync(join(tmpdir(), 'trovalen-ui-minecraft-'));
  let b = await startBackend({ env: { TROVALEN_UI_BRIDGE_DATA: home } });
  let o = await openMinecraft(b);
  try {
    let { page } = o;
    await page.fill('#mc-host', '127.0.0.1');
    await page.fill('#mc-port', String(rcon.port));
    await page.fill('#mc-player', 'Steve');
    await page.fill('#mc-secret', 'mot-de-passe');
    await page.click('text=Tester la connexion');
    await until(page, () => document.querySelector('.mc-pill-text').textContent === 'Connecté');
    assert.equal(await page.textContent('.mc-answer.ok'), 'There are 0 of a max of 20 players online:');
    assert.deepEqual(rcon.commands, ['list']);

    await page.click('.mc-actions-card .btn-primary');
    await page.waitForSelector('#mca-name');
    await page.fill('#mca-name', 'Diamant pour moi');
    await page.fill('#mca-commands', '/give {joueur} diamond 1');
    await page.click('.modal .btn-primary');
    await page.waitForSelector('.modal', { state: 'detached' });
    await page.waitForSelector('.mc-action[data-id="diamant-pour-moi"]');
    await page.click('.mc-action[data-id="diamant-pour-moi"] .mc-test-action');
    await until(page, () => [...document.querySelectorAll('.toast-message')].some((n) => n.textContent.startsWith('Diamant pour moi : ')));
    const deadline = Date.now() + 15000;
    while (!rcon.commands.includes('give Steve diamond 1') && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
    assert.deepEqual(rcon.commands, ['list', 'give Steve diamond 1']);
    assert.deepEqual(await o.check(), []);
    await o.close();
    await b.stop();
    // The password is kept with the credentials, in no file of the data folder.
    const data = join(home, 'Roaming', 'com.trovalen.zeza');
    const files = readdirSync(data, { recursive: true, withFileTypes: true }).filter((e) => e.isFile());
    assert.ok(files.some((e) => e.name === 'minecraft.json'));
    for (const e of files) assert.doesNotMatch(readFileSync(join(e.parentPath ?? e.path, e.name), 'latin1'), /mot-de-passe/, e.name);

    b = await startBackend({ env: { TROVALEN_UI_BRIDGE_DATA: home } });
    o = await openMinecraft(b);
    page = o.page;
    await page.waitForSelector('.mc-action[data-id="diamant-pour-moi"]');
    assert.equal(await page.textContent('.mc-action[data-id="diamant-pour-moi"] .mc-action-line'), '1 commande');
    await until(page, () => document.querySelector('#mc-player').value === 'Steve');
    assert.equal(await page.inputValue('#mc-port'), String(rcon.port));
    assert.equal(await page.isVisible('.mc-secret-badge'), true);
    assert.equal(await page.textContent('.mc-pill-text'), 'Configuré · non testé');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
    await b.stop();
    await rcon.stop();
    rmSync(home, { recursive: true, force: true });
  }
});
