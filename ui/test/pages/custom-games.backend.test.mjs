// A personal game made from its pages against the real back end (the test bridge), with a web
// hook to a local HTTP fake and server commands to a local Source RCON fake, both on 127.0.0.1:
// the game is created, its connection saved and tested, both actions saved and tested; after a
// restart on the same folders the game, its actions and its stored secret are still there, and
// the password never reaches a data file.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer as createHttpServer } from 'node:http';
import { createServer as createTcpServer } from 'node:net';
import { existsSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { startBackend, until } from './backend.mjs';
import { withHarness } from './kit-page.mjs';
import { tempFolder } from '../temp-folders.mjs';

const PASSWORD = 'mot-de-passe-9f3c';

let h;
withHarness((started) => (h = started));

// A web-hook receiver: records method, path and body of each request.
async function httpFake() {
  const requests = [];
  const server = createHttpServer((req, res) => {
    let body = '';
    req.on('data', (d) => (body += d));
    req.on('end', () => {
      requests.push({ method: req.method, url: req.url, body });
      res.writeHead(204);
      res.end();
    });
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { requests, port: server.address().port, close: () => new Promise((r) => server.close(r)) };
}

// A Source RCON server: packets are size, id, type (little-endian 32-bit), body, two zero bytes.
// Type 3 logs in (answered with type 2 and the id, or -1 for a wrong password); type 2 runs a
// command (answered with type 0, "ok " and the command).
async function rconFake(password) {
  const commands = [];
  const sockets = new Set();
  const packet = (id, type, body) => {
    const text = Buffer.from(body, 'utf8');
    const out = Buffer.alloc(14 + text.length);
    out.writeInt32LE(10 + text.length, 0);
    out.writeInt32LE(id, 4);
    out.writeInt32LE(type, 8);
    text.copy(out, 12);
    return out;
  };
  const server = createTcpServer((socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
    let data = Buffer.alloc(0);
    let authed = false;
    socket.on('data', (chunk) => {
      data = Buffer.concat([data, chunk]);
      while (data.length >= 4 && data.length >= 4 + data.readInt32LE(0)) {
        const size = data.readInt32LE(0);
        const id = data.readInt32LE(4);
        const type = data.readInt32LE(8);
        const body = data.subarray(12, 4 + size - 2).toString('utf8');
        data = data.subarray(4 + size);
        if (type === 3) {
          authed = body === password;
          socket.write(packet(authed ? id : -1, 2, ''));
        } else if (type === 2 && authed) {
          commands.push(body);
          socket.write(packet(id, 0, `ok ${body}`));
        }
      }
    });
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return {
    commands,
    port: server.address().port,
    close: () => {
      for (const s of sockets) s.destroy();
      return new Promise((r) => server.close(r));
    },
  };
}

function filesUnder(dir) {
  const out = [];
  for (const name of readdirSync(dir)) {
    const full = join(dir, name);
    if (statSync(full).isDirectory()) out.push(...filesUnder(full));
    else out.push(full);
  }
  return out;
}

async function newAction(page, name, type, fill) {
  await page.click('.cg-new-action');
  await page.waitForSelector('#cga-name');
  await page.fill('#cga-name', name);
  await page.click(`.cga-type[data-type="${type}"]`);
  await fill();
  await page.click('.modal-footer .btn-primary');
  await until(
    page,
    (n) =>
      [...document.querySelectorAll('.cg-action-name')].some((x) => x.textContent === n) &&
      !document.querySelector('.modal'),
    name,
  );
}

async function mountSheet(page, id) {
  await page.evaluate((id) => {
    window.kit.mountCustomGameSheet(document.getElementById('main'), { gameId: id, back: () => {}, go: () => {} });
  }, id);
  await page.waitForSelector('.cg-head h1');
}

test('a personal game is created, connected and tested from its pages against the real back end, and survives a restart', async () => {
  const folder = tempFolder('trovalen-custom-games-');
  const env = { TROVALEN_UI_BRIDGE_FOLDER: folder };
  const b = await startBackend({ env });
  const hook = await httpFake();
  const rcon = await rconFake(PASSWORD);
  const o = await h.open('/kit/kit.html', { shell: (page) => b.attach(page) });
  const { page } = o;
  let firstRunning = true;
  try {
    // The kit page runs no frame, so no blocked-links prompt comes to cover it.
    await until(page, () => window.kitReady === true);
    // The name dialog opens from a button of the page, as the streamer opens it.
    await page.evaluate(() => {
      window.kit.installContextMenus();
      const opener = window.kit.dom.el('button', { type: 'button', id: 'opener' }, 'Nouveau jeu');
      opener.addEventListener('click', () => window.kit.customDialogs.nameDialog().then((g) => (window.created = g)));
      document.getElementById('main').append(opener);
    });
    await page.click('#opener');
    await page.fill('#cg-name', ' Mon jeu ');
    await page.press('#cg-name', 'Enter');
    const created = await until(page, () => window.created);
    assert.equal(created.name, 'Mon jeu');
    assert.equal(created.exe, null);
    await mountSheet(page, created.id);
    assert.equal(await page.textContent('.conn-pill'), ' Non configuré');

    // The connection, with its password; then the test command reaches the fake.
    await page.fill('#conn-host', '127.0.0.1');
    await page.fill('#conn-port', String(rcon.port));
    await page.fill('#conn-secret', PASSWORD);
    await page.click('.conn-save');
    await until(page, () => !document.querySelector('.conn-saved').hidden);
    assert.equal(await page.inputValue('#conn-secret'), '');
    await page.click('.conn-test');
    await until(page, () => document.querySelector('.conn-answer').textContent === 'ok status');
    assert.equal(await page.textContent('.conn-pill'), ' Connecté');
    assert.deepEqual(rcon.commands, ['status']);

    await newAction(page, 'Appel', 'webhook', async () => {
      await page.fill('#cga-url', `http://127.0.0.1:${hook.port}/hook?u={nickname}`);
      await page.fill('#cga-body', '{"qui": "{pseudo}", "n": {quantite}}');
    });
    await newAction(page, 'Serveur', 'rcon', () => page.fill('#cga-commands', 'say merci {pseudo}'));
    assert.equal(await page.textContent('.cg-sub'), 'Jeu personnalisé · 2 actions');

    const testRow = (name) =>
      page.evaluate(
        (n) =>
          window.__layoutShifts.act(() =>
            [...document.querySelectorAll('.cg-action')]
              .find((r) => r.querySelector('.cg-action-name').textContent === n)
              .querySelector('.cg-test')
              .click(),
          ),
        name,
      );
    await testRow('Appel');
    const toastOf = (name) =>
      until(
        page,
        (n) =>
          [...document.querySelectorAll('.toast-message')]
            .map((t) => t.textContent)
            .find((t) => t.startsWith(`${n} : `)),
        name,
      );
    assert.equal(await toastOf('Appel'), 'Appel : Appliqué');
    assert.equal(hook.requests.length, 1);
    assert.equal(hook.requests[0].method, 'POST');
    assert.match(hook.requests[0].url, /^\/hook\?u=/);
    assert.doesNotThrow(() => JSON.parse(hook.requests[0].body));
    await testRow('Serveur');
    assert.match(await toastOf('Serveur'), /^Serveur : Appliqué/);
    assert.equal(rcon.commands.length, 2);
    assert.match(rcon.commands[1], /^say merci \S+$/);

    // What the back end answers holds no password.
    const games = await b.invoke('custom_games_list');
    assert.equal(JSON.stringify(games).includes(PASSWORD), false);
    assert.deepEqual(await o.check(), []);
    firstRunning = false;
    await o.close();
    await b.stop();

    // Started again on the same folders: both actions, the secret stored, no password in a data file.
    const again = await startBackend({ env });
    const o2 = await h.open('/kit/kit.html', { shell: (p) => again.attach(p) });
    try {
      await until(o2.page, () => window.kitReady === true);
      await mountSheet(o2.page, created.id);
      assert.equal(await o2.page.textContent('.cg-sub'), 'Jeu personnalisé · 2 actions');
      assert.equal(await o2.page.isVisible('.conn-saved'), true);
      assert.equal((await o2.page.textContent('.conn-saved')).trim(), 'Enregistré');
      assert.equal(await o2.page.getAttribute('#conn-secret', 'placeholder'), '•••••••• (enregistré)');
      await o2.page.click('.conn-test');
      await until(o2.page, () => document.querySelector('.conn-answer').textContent === 'ok status');
      const dataFiles = ['Roaming', 'Local']
        .filter((d) => existsSync(join(folder, d)))
        .flatMap((d) => filesUnder(join(folder, d)));
      assert.ok(
        dataFiles.some((f) => readFileSync(f, 'utf8').includes('"Appel"')),
        'the game is stored',
      );
      for (const file of dataFiles) assert.equal(readFileSync(file).includes(PASSWORD), false, file);
    } finally {
      await o2.close();
      await again.stop();
    }
  } catch (e) {
    if (process.env.BRIDGE_DEBUG) console.log(JSON.stringify(b.calls));
    throw e;
  } finally {
    if (firstRunning) {
      await o.close();
      await b.stop();
    }
    await hook.close();
    await rcon.close();
    rmSync(folder, { recursive: true, force: true });
  }
});

// The sheet said that a game without a program sends its keys to the active window; since keys go
// only to the game's own program in front, such a game never gets any. The sheet and the key
// test's countdown say so, and the back end's answer to the test confirms it.
test('no program fault: a personal game without a program says its keys are never sent, as the back end answers', async () => {
  const b = await startBackend();
  const o = await h.open('/kit/kit.html', { shell: (page) => b.attach(page) });
  const { page } = o;
  try {
    const { id } = await b.invoke('custom_game_create', { name: 'Mon jeu' });
    const key = { id: 'sauter', name: 'Sauter', kind: { type: 'key', binding: 'Space', hold_ms: 0 } };
    await b.invoke('custom_game_update', { game: { id, name: 'Mon jeu', actions: [key] } });
    await until(page, () => window.kitReady === true);
    await page.evaluate(() => window.kit.installContextMenus());
    await mountSheet(page, id);
    assert.equal(
      await page.textContent('.cg-exe'),
      'Aucun exécutable : les touches ne sont jamais envoyées (indiquez-le avec « Renommer »)',
    );
    assert.match(await page.textContent('.cg-know'), /Sans exécutable indiqué, aucune touche n'est envoyée\./);
    await page.click('.cg-action[data-id="sauter"] .cg-test');
    await page.waitForSelector('.countdown-layer');
    assert.equal(
      await page.textContent('.countdown-box .hint'),
      "Aucun exécutable n'est indiqué pour ce jeu : la touche ne sera pas envoyée.",
    );
    const answer = await until(page, () =>
      [...document.querySelectorAll('.toast-message')].map((t) => t.textContent).find((t) => t.startsWith('Sauter : ')),
    );
    assert.match(answer, /aucun programme indiqué pour Mon jeu : touche non envoyée$/);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
    await b.stop();
  }
});
