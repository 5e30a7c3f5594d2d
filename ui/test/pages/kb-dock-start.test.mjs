// The keyboard settings page on an application that has no keyboard document yet (a first start),
// in headless Chromium against the real overlay server (the keyboard page server of tests/fakes,
// started without a document): the first page proposes the default profiles once and the
// application keeps them; a page opened later shows them and sends nothing; after the
// application went away and came back, a page reloads itself only when it is another run.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { until } from './kit-page.mjs';
import { usePageServer } from './page-server.mjs';

const repoDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const SERVER =
  process.env.TROVALEN_KB_PAGE_SERVER || join(repoDir, 'build', 'ci', 'tests', 'fakes', 'trovalen_kb_page_server');

const server = usePageServer(SERVER, ['--heartbeat-ms', '400', '--empty']);

async function openDock(prepare = null) {
  const sent = [];
  const counts = { sockets: 0 };
  const o = await server.open('/o/kb/dock', {
    prepare: async (page) => {
      page.on('websocket', (socket) => {
        counts.sockets += 1;
        socket.on('framesent', (f) => sent.push(JSON.parse(String(f.payload))));
      });
      if (prepare) await prepare(page);
    },
  });
  await until(
    o.page,
    () => document.body.dataset.profile !== undefined && document.querySelector('[data-field="name"]').value !== '',
  );
  return { ...o, sent, counts };
}

const PROPOSED = ['valorant', 'call-of-duty', 'fortnite', 'apex', 'fps', 'perso'];

test('the first page proposes the default profiles once; the application keeps them for the next', async () => {
  const first = await openDock();
  assert.deepEqual(await first.page.$$eval('#profil option', (os) => os.map((o) => o.value)), PROPOSED);
  assert.equal(await first.page.$eval('#profil', (s) => s.value), 'fps');
  // Sent once, and the application's echo (the next revision) is not sent back.
  await until(first.page, () => Number(document.body.dataset.rev) >= 2);
  const docs = first.sent.filter((op) => op.op === 'doc');
  assert.equal(docs.length, 1);
  assert.deepEqual([docs[0].doc.active, docs[0].doc.profiles.map((p) => p.id)], ['fps', PROPOSED]);

  const second = await openDock();
  assert.deepEqual(await second.page.$$eval('#profil option', (os) => os.map((o) => o.value)), PROPOSED);
  assert.equal(await second.page.evaluate(() => document.body.dataset.rev), '2');
  assert.deepEqual(
    second.sent.filter((op) => op.op === 'doc'),
    [],
    'the stored document is not proposed again',
  );
  for (const o of [first, second]) {
    assert.deepEqual(await o.check(), []);
    await o.close();
  }
});

test('after the application went away, a page reloads itself when it came back as another run', async () => {
  const same = await openDock();
  // The other page's ping answers another run once the first answer went by.
  let pings = 0;
  const restarted = await openDock((page) => {
    return page.route('**/o/ping', async (route) => {
      pings += 1;
      const answer = await route.fetch();
      const body = await answer.json();
      return route.fulfill({ response: answer, json: pings > 1 ? { ...body, boot: `${body.boot}-2` } : body });
    });
  });
  for (const o of [same, restarted]) {
    await until(o.page, () => document.body.dataset.link === 'open');
    await o.page.evaluate(() => {
      window.__before = true;
    });
  }
  assert.equal(pings, 1);
  const reloaded = restarted.page.waitForEvent('load', { timeout: 15000 });
  await server.send('drop');
  // Both pages lose their link and open it again; only the one that sees another run reloads.
  await reloaded;
  await until(
    restarted.page,
    () => window.__before === undefined && document.body.dataset.link === 'open',
    undefined,
    15000,
  );
  const deadline = Date.now() + 15000;
  while (same.counts.sockets < 2 && Date.now() < deadline) await same.page.waitForTimeout(25);
  assert.equal(same.counts.sockets, 2, 'the page opens its link again');
  await until(same.page, () => document.body.dataset.link === 'open', undefined, 15000);
  assert.equal(await same.page.evaluate(() => window.__before), true, 'the same run: no reload');
  assert.ok(pings >= 2);
  for (const o of [same, restarted]) {
    assert.deepEqual(await o.check(), []);
    await o.close();
  }
});
