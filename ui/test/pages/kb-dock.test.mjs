// The keyboard settings page in headless Chromium against the real overlay server (the keyboard
// page server of tests/fakes): it edits the stored document, ignores its own echo, follows the
// documents of other pages, stays silent without the link code, and shows its key tests on an
// open keyboard overlay while its switch is on.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { until } from './kit-page.mjs';
import { pressAcross, pressSpot } from './press-spot.mjs';
import { usePageServer } from './page-server.mjs';

const repoDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const SERVER =
  process.env.TROVALEN_KB_PAGE_SERVER || join(repoDir, 'build', 'ci', 'tests', 'fakes', 'trovalen_kb_page_server');

const server = usePageServer(SERVER, ['--heartbeat-ms', '400']);

// Opens the settings page; `sent` gathers the operations its socket sends, `sockets` counts the
// sockets it opens; `prepare(page)` runs before it loads.
async function openDock({ linked = true, prepare: more = null } = {}) {
  const sent = [];
  const counts = { sockets: 0 };
  const prepare = async (page) => {
    page.on('websocket', (socket) => {
      counts.sockets += 1;
      socket.on('framesent', (f) => sent.push(JSON.parse(String(f.payload))));
    });
    if (more) await more(page);
  };
  const o = await server.open('/o/kb/dock', { prepare, linked });
  await until(
    o.page,
    () => document.body.dataset.profile !== undefined && document.querySelector('[data-field="name"]').value !== '',
  );
  return { ...o, sent, counts };
}

const value = (page, field) => page.$eval(`[data-field="${field}"]`, (input) => input.value);
const received = (o, event) =>
  o.frames
    .map((f) => JSON.parse(f))
    .filter((f) => f.event === event)
    .map((f) => JSON.parse(f.data));

test('an edit goes out throttled and its echo does not undo what the user typed', async () => {
  const o = await openDock();
  const { page } = o;
  assert.equal(await value(page, 'name'), 'Jeu');
  assert.equal(await page.$eval('#profil', (s) => s.value), 'jeu');
  await until(page, () => document.body.dataset.capture === 'on');
  assert.match(await page.textContent('#status'), /Capture : active/);
  const revBefore = Number(await page.evaluate(() => document.body.dataset.rev));

  // Six edits in one go: the first leaves at once, the last one when the 60 ms have passed.
  await page.evaluate(() => {
    window.__layoutShifts?.acting?.();
    const input = document.querySelector('[data-field="name"]');
    for (const text of ['J', 'Je', 'Jeu', 'Jeu ', 'Jeu 2', 'Jeu 2 ']) {
      input.value = text;
      input.dispatchEvent(new Event('input'));
    }
  });
  const docsSent = () => o.sent.filter((op) => op.op === 'doc');
  const echoed = () => received(o, 'doc').some((d) => d.doc.profiles[0].name === 'Jeu 2');
  const deadline = Date.now() + 10000;
  while (!echoed() && Date.now() < deadline) await page.waitForTimeout(25);
  assert.ok(echoed(), 'the application sends the document back');
  assert.deepEqual(
    docsSent().map((op) => op.doc.profiles[0].name),
    ['J', 'Jeu 2'],
  );
  const from = docsSent()[0].from;
  assert.match(from, /^[a-z0-9]{1,10}$/);
  assert.ok(
    received(o, 'doc').every((d) => d.from === from || d.from === ''),
    'the echo names this page',
  );
  await until(page, (rev) => Number(document.body.dataset.rev) >= rev + 2, revBefore);
  assert.equal(await value(page, 'name'), 'Jeu 2 ', 'the echo leaves the field as typed');
  assert.equal(await page.$eval('#profil option', (option) => option.textContent), 'Jeu 2');
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('a document from another page replaces the view; the page without the link code never sends', async () => {
  const a = await openDock();
  const b = await openDock();
  const reader = await openDock({ linked: false });
  assert.equal(await reader.page.evaluate(() => document.body.dataset.readonly), '1');
  assert.ok(await reader.page.$eval('[data-field="name"]', (input) => input.disabled));
  assert.ok(await reader.page.$eval('#sim', (input) => input.disabled));

  await a.page.selectOption('[data-field="design"]', 'ice');
  await a.page.fill('[data-field="look.rest"]', '#A0B0C0');
  for (const other of [b, reader]) {
    await until(other.page, () => document.querySelector('[data-field="design"]').value === 'ice');
    await until(other.page, () => document.querySelector('[data-field="look.rest"]').value === '#a0b0c0');
  }
  // The second page adds a profile: the first shows it, chosen by nobody until used.
  await b.page.click('text=Ajouter un profil');
  await until(a.page, () => document.querySelectorAll('#profil option').length === 2);
  assert.deepEqual(await a.page.$$eval('#profil option', (os) => os.map((o) => [o.value, o.textContent])), [
    ['jeu', 'Jeu 2'],
    ['nouveau-profil', 'Nouveau profil'],
  ]);
  assert.equal(await a.page.$eval('#profil', (s) => s.value), 'jeu', 'the page keeps the profile it was editing');

  // The reader's key tests stay on its own preview.
  await reader.page.click('.pkey[data-code="KeyW"]');
  await until(reader.page, () => document.body.dataset.tests === 'KeyW');
  assert.equal(reader.counts.sockets, 0);
  assert.deepEqual(reader.sent, []);
  for (const o of [a, b, reader]) {
    assert.deepEqual(await o.check(), []);
    await o.close();
  }
});

test('the switch shows the test keys on an open overlay and takes them back', async () => {
  const overlay = await server.open('/o/kb');
  await overlay.page.waitForSelector('.key[data-code="KeyW"]');
  const dock = await openDock();
  const simulated = (code) => `.key[data-code="${code}"].simulated`;

  // Switch off: the test plays on the page's own preview only.
  await dock.page.click('.pkey[data-code="KeyW"]');
  await until(dock.page, () => document.body.dataset.tests === 'KeyW');
  assert.deepEqual(
    dock.sent.filter((op) => op.op === 'sim'),
    [],
  );

  await dock.page.check('#sim');
  await overlay.page.waitForSelector(simulated('KeyW'));
  await dock.page.click('.pkey[data-code="KeyA"]');
  await overlay.page.waitForSelector(simulated('KeyA'));
  await dock.page.uncheck('#sim');
  await overlay.page.waitForSelector('.key.simulated', { state: 'detached' });
  assert.deepEqual(
    dock.sent.filter((op) => op.op === 'sim').map((op) => op.d),
    [['KeyW'], ['KeyA', 'KeyW'], ['KeyA', 'KeyW'], []],
  );

  // A page that leaves while its test shows takes it away with it.
  await dock.page.check('#sim');
  await overlay.page.waitForSelector(simulated('KeyW'));
  await dock.close();
  await overlay.page.waitForSelector('.key.simulated', { state: 'detached' });
  assert.deepEqual(await overlay.check(), []);
  await overlay.close();
});

test('a changed look shows at once on an open overlay', async () => {
  const overlay = await server.open('/o/kb');
  await overlay.page.waitForSelector('.key[data-code="KeyW"]');
  const dock = await openDock();
  await dock.page.fill('[data-field="look.keySize"]', '80');
  await dock.page.fill('[data-field="look.press"]', '#102030');
  await dock.page.selectOption('[data-field="anim.type"]', 'pop');
  await dock.page.selectOption('[data-field="mouse.style"]', 'holo');
  await dock.page.uncheck('[data-field="mouse.wheel"]');
  const kb = overlay.page;
  await until(kb, () => {
    const root = document.getElementById('kb');
    return (
      root.style.getPropertyValue('--unit') === '80px' &&
      root.style.getPropertyValue('--press') === '#102030' &&
      root.classList.contains('anim-pop') &&
      root.classList.contains('mouse-holo') &&
      !document.querySelector('.key[data-code="WheelUp"]')
    );
  });
  assert.equal(await kb.$eval('.key[data-code="KeyW"]', (k) => k.getBoundingClientRect().width), 76);
  assert.ok(await kb.$('.key[data-code="MouseLeft"]'), 'the clicks stay');
  assert.deepEqual(await overlay.check(), []);
  assert.deepEqual(await dock.check(), []);
  await dock.close();
  await overlay.close();
});

test('a profile goes out as a file and comes back in as the active profile; a file that is no profile is refused', async () => {
  const o = await openDock();
  const { page } = o;
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#export')]);
  assert.equal(download.suggestedFilename(), `keyboard-live-${await page.$eval('#profil', (s) => s.value)}.json`);
  // Read through the browser's stream: the tests' shared browser keeps its files to itself.
  const chunks = [];
  for await (const chunk of await download.createReadStream()) chunks.push(chunk);
  const text = Buffer.concat(chunks).toString('utf8');
  const file = JSON.parse(text);
  assert.deepEqual([file.format, file.version], ['trovalen-keyboard-live', 1]);
  assert.match(text, /^\{\n {2}"format"/);
  await until(page, () =>
    /^Profil exporté dans « keyboard-live-.+\.json »/.test(document.querySelector('.message').textContent),
  );

  // The same profile under another name comes back as a new profile, the one in use.
  file.profile.name = 'Importé';
  await page.setInputFiles('#import-file', {
    name: 'profil.json',
    mimeType: 'application/json',
    buffer: Buffer.from(JSON.stringify(file)),
  });
  await until(page, () => document.querySelector('#profil').value === 'importe');
  assert.equal(await page.textContent('.message'), 'Profil importé : Importé.');
  assert.equal(await value(page, 'name'), 'Importé');
  const deadline = Date.now() + 10000;
  while (!o.sent.some((op) => op.op === 'doc' && op.doc.active === 'importe') && Date.now() < deadline)
    await page.waitForTimeout(25);
  const sent = o.sent.filter((op) => op.op === 'doc').at(-1);
  assert.equal(sent.doc.active, 'importe');
  assert.deepEqual(
    { ...sent.doc.profiles.find((p) => p.id === 'importe'), id: file.profile.id, name: file.profile.name },
    file.profile,
  );

  const before = o.sent.length;
  await page.setInputFiles('#import-file', {
    name: 'notes.json',
    mimeType: 'application/json',
    buffer: Buffer.from('pas du json'),
  });
  await until(page, () => document.querySelector('.message').textContent.includes('JSON illisible'));
  assert.equal(
    await page.textContent('.message'),
    "Ce fichier n'est pas un profil TROVALEN KEYBOARD ZEZA (JSON illisible).",
  );
  assert.equal(o.sent.length, before, 'nothing is sent for a refused file');
  assert.deepEqual(await o.check(), []);
  await o.close();
});

// A settings page whose socket goes through the test, which can hand the page a frame of its own
// in the application's form: a document stored by another page reaching this one at a chosen
// moment, while it is typed in. (Through the application, such a document may never reach it:
// the stream sends the last document only, and the page's own next edit may be taken first.)
async function openPassedDock() {
  const link = { toPage: null, sent: [], received: [] };
  const o = await openDock({
    prepare: (page) =>
      page.routeWebSocket(/\/o\/kb\/dock\/ws$/, (ws) => {
        const app = ws.connectToServer();
        link.toPage = ws;
        ws.onMessage((message) => {
          link.sent.push(JSON.parse(String(message)));
          app.send(message);
        });
        app.onMessage((message) => {
          link.received.push(JSON.parse(String(message)));
          ws.send(message);
        });
      }),
  });
  const docs = () => link.received.filter((f) => f.event === 'doc').map((f) => JSON.parse(f.data));
  const push = (doc) =>
    link.toPage.send(JSON.stringify({ event: 'doc', data: JSON.stringify({ doc, from: 'ailleurs' }) }));
  const sentDocs = () => link.sent.filter((op) => op.op === 'doc').map((op) => op.doc);
  return { ...o, docs, sentDocs, push };
}

// The member a field edits, in a document: the capture's, or the profile's being edited.
function member(doc, field, profileId) {
  if (field === 'apps') return doc.capture.apps;
  let at = doc.profiles.find((p) => p.id === profileId);
  for (const key of field.split('.')) at = at[key];
  return at;
}

test('a field typed in while another page’s document is drawn keeps its focus, text and caret; Enter or Tab stores it whole', async () => {
  // [field, typed before a first document comes, typed before a second, the key that leaves it,
  // what is stored]
  const ROWS = [
    ['name', 'Mon j', 'eu', 'Enter', 'Mon jeu'],
    ['exe', 'mon', 'jeu.exe', 'Tab', 'monjeu.exe'],
    ['look.rest', '#12', '3456', 'Enter', '#123456'],
    ['percent', '6', '5', 'Enter', 65],
    ['dx', '-2', '.5', 'Tab', -2.5],
    ['look.keySize', '7', '2', 'Tab', 72],
    ['apps', 'game.exe\nob', 's.exe', 'Tab', ['game.exe', 'obs.exe']],
  ];
  const a = await openPassedDock();
  const b = await openDock();
  const { page } = a;
  for (const [field, first, rest, leave, stored] of ROWS) {
    const selector = `[data-field="${field}"]`;
    const profileId = await page.evaluate(() => document.body.dataset.profile);
    // The document as it stood before the typing, each time with another design, which shows
    // that the page drew it.
    const stale = structuredClone(a.docs().at(-1).doc);
    const staleProfile = stale.profiles.find((p) => p.id === profileId);
    const drawnWhileTyping = async (typed) => {
      staleProfile.design = staleProfile.design === 'ice' ? 'comic' : 'ice';
      a.push(stale);
      await until(page, (d) => document.querySelector('[data-field="design"]').value === d, staleProfile.design);
      const seen = await page.$eval(selector, (input) => ({
        focused: document.activeElement === input,
        text: input.value,
        caret: input.type === 'number' ? null : input.selectionStart,
      }));
      assert.deepEqual(
        seen,
        { focused: true, text: typed, caret: seen.caret === null ? null : typed.length },
        `${field}: the field keeps what was typed in it`,
      );
    };
    await page.click(selector);
    await page.keyboard.press('Control+A');
    await page.keyboard.type(first);
    await drawnWhileTyping(first);
    await page.keyboard.type(rest);
    await drawnWhileTyping(first + rest);
    // The page holds the other page's value now: leaving the field sends what it shows.
    const sentBefore = a.sentDocs().length;
    await page.keyboard.press(leave);
    const sentWhole = () =>
      a
        .sentDocs()
        .slice(sentBefore)
        .some((doc) => JSON.stringify(member(doc, field, profileId)) === JSON.stringify(stored));
    const deadline = Date.now() + 10000;
    while (!sentWhole() && Date.now() < deadline) await page.waitForTimeout(25);
    assert.deepEqual(
      a
        .sentDocs()
        .slice(sentBefore)
        .map((doc) => member(doc, field, profileId))
        .at(-1),
      stored,
      `${field}: stored whole once left`,
    );
    await until(b.page, ([f, text]) => document.querySelector(`[data-field="${f}"]`).value === text, [
      field,
      Array.isArray(stored) ? stored.join('\n') : String(stored),
    ]);
    assert.equal(await page.$eval(selector, (input) => input.value), first + rest);
  }
  assert.deepEqual(await a.check(), []);
  assert.deepEqual(await b.check(), []);
  // Not handed on to the next test: its socket would still go through this one.
  await page.context().close();
  await b.close();
});

test('a name typed in while another page takes its profile away shows the profile that replaces it, and leaving it renames nothing', async () => {
  const a = await openPassedDock();
  const { page } = a;
  const profileId = await page.evaluate(() => document.body.dataset.profile);
  const both = structuredClone(a.docs().at(-1).doc);
  const edited = both.profiles.find((p) => p.id === profileId);
  both.profiles.push({ ...structuredClone(edited), id: 'autre', name: 'Autre' });
  a.push(both);
  await until(page, () => [...document.querySelectorAll('#profil option')].some((o) => o.value === 'autre'));

  await page.click('[data-field="name"]');
  await page.keyboard.press('Control+A');
  await page.keyboard.type('Sans suite');
  const without = { ...structuredClone(both), active: 'autre' };
  without.profiles = without.profiles.filter((p) => p.id !== profileId);
  a.push(without);
  await until(page, () => document.body.dataset.profile === 'autre');
  const sentBefore = a.sentDocs().length;
  assert.equal(await page.$eval('[data-field="name"]', (input) => input.value), 'Autre');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('End');
  await page.keyboard.type('!');
  // Tab sent nothing of what was typed; the next keystroke renames the profile shown, from its
  // own name (the document drawn may go out once more as it is: the typing's last send).
  const names = () =>
    a
      .sentDocs()
      .slice(sentBefore)
      .map((doc) => doc.profiles.find((p) => p.id === 'autre').name)
      .filter((name) => name !== 'Autre');
  const deadline = Date.now() + 10000;
  while (names().length === 0 && Date.now() < deadline) await page.waitForTimeout(25);
  assert.deepEqual(names(), ['Autre!']);
  assert.deepEqual(await a.check(), []);
  // Not handed on to the next test: its socket would still go through this one.
  await page.context().close();
});

// A key of the preview pressed on its label or its padding, with another page's document drawn
// between the press and the release (the board's keys written again) or none: one click, one test
// of that key. The profiles' list, focused while such a document is drawn, keeps the keyboard and
// its options.
test('a preview key pressed across another page’s document tests once; the profiles’ list keeps the keyboard', async () => {
  const a = await openPassedDock();
  const { page } = a;
  const tests = () => page.evaluate(() => document.body.dataset.tests);
  // Another page's document, another design each time, drawn.
  const pushOther = async () => {
    const doc = structuredClone(a.docs().at(-1).doc);
    const p = doc.profiles.find((x) => x.id === doc.active);
    const design = (await page.$eval('[data-field="design"]', (n) => n.value)) === 'ice' ? 'comic' : 'ice';
    p.design = design;
    a.push(doc);
    await until(page, (d) => document.getElementById('preview').classList.contains(`design-${d}`), design);
  };
  for (const where of ['text', 'padding']) {
    for (const push of [false, true]) {
      const what = `pressed on its ${where}${push ? ', a document drawn before the release' : ''}`;
      assert.equal(await tests(), '', what);
      const at = await pressSpot(page, '.pkey[data-code="KeyW"]', where, null);
      await pressAcross(page, at, push && pushOther);
      await until(page, () => document.body.dataset.tests !== '');
      assert.equal(await tests(), 'KeyW', what);
      // Untested again by a plain click.
      await page.click('.pkey[data-code="KeyW"]');
      await until(page, () => document.body.dataset.tests === '');
    }
  }

  await page.focus('#profil');
  await page.$$eval('#profil, #profil option', (n) => n.forEach((x) => (x.__kept = true)));
  await pushOther();
  assert.deepEqual(
    await page.$eval('#profil', (s) => [
      document.activeElement === s && s.__kept === true,
      [...s.options].every((x) => x.__kept === true),
    ]),
    [true, true],
  );
  assert.deepEqual(await a.check(), []);
  // Not handed on to the next test: its socket would still go through this one.
  await page.context().close();
});
