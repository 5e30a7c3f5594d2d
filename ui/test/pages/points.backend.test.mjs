// The ranking page against the real back end (the test bridge) on the fake live: gifts and likes
// fill the points and taps boards and a gift board's tally, a removal is undone, and after a
// restart every board is intact, the gifts of the last seconds included.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startBackend, until, closeLinksPrompt } from './backend.mjs';
import { withHarness, menuChoose } from './kit-page.mjs';
import { tempFolder } from '../temp-folders.mjs';

let h;
withHarness((started) => (h = started));

const XSS = '<img src=x onerror="window.__xss=1">';

async function connect(b) {
  const connected = b.nextEvent('zeza_status', (p) => p && p.state === 'connected');
  await b.invoke('connect_tiktok', { username: 'streamer' });
  await connected;
}

async function openRanking(b) {
  const o = await h.open('/index.html', { shell: (page) => b.attach(page) });
  // The links prompt comes seconds after the start: on a loaded machine, before the first click.
  await closeLinksPrompt(o.page);
  await o.page.click('.nav-item[data-page="points"]');
  await o.page.waitForSelector('.points-page');
  return o;
}

// The board's event stream on the overlay server: `next(text)` waits for a "board" event holding it.
async function openBoardStream(b, key) {
  const { overlay_port: port, overlay_key: code } = b.info;
  const abort = new AbortController();
  const response = await fetch(`http://127.0.0.1:${port}/k/${code}/o/w/classement-cadeau-${key}/events`, {
    signal: abort.signal,
  });
  assert.equal(response.status, 200);
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  let buffer = '';
  return {
    async next(text) {
      for (;;) {
        const events = buffer.split('\n\n');
        buffer = events.pop();
        for (const event of events) {
          if (event.startsWith('event: board') && event.includes(text)) return event;
        }
        const { value, done } = await reader.read();
        if (done) throw new Error('the board stream ended');
        buffer += decoder.decode(value, { stream: true });
      }
    },
    close: () => abort.abort(),
  };
}

const rowsText = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll('.pt-row')].map(
      (r) => `${r.querySelector('.pt-nick').textContent}=${r.querySelector('.pt-value').textContent.trim()}`,
    ),
  );

test('the fake live fills the boards, a removal comes back, and a restart keeps everything', async () => {
  const home = tempFolder('trovalen-points-e2e-');
  try {
    let b = await startBackend({ env: { TROVALEN_UI_BRIDGE_FOLDER: home } });
    let o;
    try {
      const added = await b.invoke('gift_boards_add', { giftId: 5655, giftName: 'Rose' });
      assert.equal(added.boards[0].command, '!rose');
      await connect(b);
      const stream = await openBoardStream(b, added.boards[0].key);
      assert.match(await stream.next('"visible":false'), /"rows":\[\]/);
      await b.live({ type: 'gift', user: 101, nick: 'Léa', gift: 'Rose', count: 2, diamonds: 5 });
      assert.match(await stream.next('"count":2'), /"nick":"Léa"/);
      // A viewer's command shows the board on its overlay.
      await b.live({ type: 'chat', user: 103, nick: 'Max', text: '!ROSE stp' });
      await stream.next('"visible":true');
      stream.close();
      await b.live({ type: 'like', user: 102, nick: XSS, count: 15 });
      o = await openRanking(b);
      const { page } = o;
      await until(page, () => document.querySelectorAll('.pt-row').length === 1, undefined, 15000);
      assert.deepEqual(await rowsText(page), ['Léa=10']);
      await page.click('.pt-tab[data-tab="taps"]');
      await until(page, () => document.querySelectorAll('.pt-row').length === 1, undefined, 15000);
      assert.deepEqual(await rowsText(page), [`${XSS}=15`]);
      assert.deepEqual(await b.invoke('gift_boards_gifts_seen'), [[5655, 2]]);

      // Removed from both boards for every period, then put back from the toast.
      await page.click('.pt-tab[data-tab="points"]');
      await until(page, () => document.querySelectorAll('.pt-row').length === 1);
      await menuChoose(page, '.pt-row', 'Supprimer ce viewer');
      await page.check('input[name="pt-scope"][value="all"]');
      await page.click('.modal .btn-danger');
      await page.waitForSelector('.toast.success .toast-action');
      await until(page, () => document.querySelectorAll('.pt-row').length === 0);
      await page.click('.toast.success .toast-action');
      await until(page, () => document.querySelectorAll('.pt-row').length === 1);
      assert.deepEqual(await rowsText(page), ['Léa=10']);

      // A gift at the last moment: the exit writes it.
      await b.live({ type: 'gift', user: 101, nick: 'Léa', gift: 'Rose', count: 1, diamonds: 5 });
      await until(
        page,
        () => document.querySelector('.pt-row .pt-value')?.textContent.trim() === '15',
        undefined,
        15000,
      );
      assert.equal(await page.evaluate(() => window.__xss), undefined);
      assert.deepEqual(await o.check(), []);
    } finally {
      await o?.close();
      await b.stop();
    }

    b = await startBackend({ env: { TROVALEN_UI_BRIDGE_FOLDER: home } });
    try {
      const toujours = await b.invoke('classement_board', { board: 'points', periode: 'toujours' });
      assert.deepEqual(
        toujours.map((r) => [r.viewer.nick, r.value]),
        [['Léa', 15]],
      );
      const taps = await b.invoke('classement_board', { board: 'taps', periode: 'jour' });
      assert.deepEqual(
        taps.map((r) => [r.viewer.nick, r.value]),
        [[XSS, 15]],
      );
      assert.deepEqual(await b.invoke('gift_boards_gifts_seen'), [[5655, 3]]);
      assert.equal((await b.invoke('gift_boards_get')).boards.length, 1);
    } finally {
      await b.stop();
    }
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});

// The page said "1 pièce = 1 point" whatever points.json held; and it never said that a simulated
// live, which the boards leave out, does not count.
test('the ranking page shows the scale of points.json, and a simulated gift counts on no board', async () => {
  const home = tempFolder('trovalen-points-scale-');
  const data = join(home, 'Roaming', 'com.trovalen.zeza');
  mkdirSync(data, { recursive: true });
  writeFileSync(join(data, 'points.json'), JSON.stringify({ version: 2, diamond: 2, chat: 1 }));
  const b = await startBackend({ env: { TROVALEN_UI_BRIDGE_FOLDER: home } });
  let o;
  try {
    await b.invoke('gift_boards_add', { giftId: 5655, giftName: 'Rose' });
    const simulated = b.nextEvent('zeza_event', (p) => p?.kind?.type === 'gift');
    await b.invoke('simulate_zeza', {
      giftId: 5655,
      giftName: 'Rose',
      diamonds: 1,
      countEach: 3,
      events: 1,
      streakable: false,
    });
    await simulated;
    await connect(b);
    await b.live({ type: 'gift', user: 101, nick: 'Léa', gift: 'Rose', count: 1, diamonds: 5 });
    o = await openRanking(b);
    const { page } = o;
    await until(page, () => document.querySelectorAll('.pt-row').length === 1, undefined, 15000);
    assert.deepEqual(await rowsText(page), ['Léa=10'], 'the real gift by the scale, the simulated one nowhere');
    assert.deepEqual(await b.invoke('gift_boards_gifts_seen'), [[5655, 1]]);
    await until(page, () => document.querySelector('.points-page .subtitle').textContent.includes('2 points'));
    assert.equal(
      await page.textContent('.points-page .subtitle'),
      "1 pièce = 2 points · un message = 1 point (au plus un toutes les 10 s) — gardés d'un live à l'autre",
    );
    assert.equal(await page.isVisible('.pt-simulations'), true);
    assert.match(await page.textContent('.pt-simulations'), /^ Les simulations ne comptent pas : /);
    await page.click('.pt-tab[data-tab="gifts"]');
    await until(page, () => document.querySelector('.pt-simulations').textContent.includes('cadeaux'));
    assert.deepEqual(await o.check(), []);
  } finally {
    await o?.close();
    await b.stop();
    rmSync(home, { recursive: true, force: true });
  }
});

test('the gift boards tab imports the gift history of TIK360 over its widget socket', async () => {
  const home = tempFolder('trovalen-tik360-history-');
  const b = await startBackend({ env: { TROVALEN_UI_BRIDGE_FOLDER: home, TROVALEN_UI_BRIDGE_TIK360_HISTORY: '1' } });
  let o;
  try {
    o = await openRanking(b);
    const { page } = o;
    await page.click('.pt-tab[data-tab="gifts"]');
    await page.click('.gb-history');
    await page.click('.modal .btn-primary:text("Importer")');
    await page.waitForSelector('.gb-history-report', { timeout: 60000 });
    const lines = await page.$$eval('.gb-history-report p', (n) => n.map((p) => p.textContent));
    assert.deepEqual(lines, [
      '2 jours (du 10/01/2025 au 02/02/2025)',
      '4 cadeaux envoyés par 2 viewers',
      '20 pièces',
      'Contrôle : les 2 lignes du classement « depuis toujours » de TIK360 sont retrouvées sans écart.',
    ]);
    await page.click('.modal .btn-primary');
    await until(
      page,
      () => document.querySelector('.gb-history')?.matches(':disabled, [aria-disabled="true"]') === false,
    );
    // The imported days count on the boards.
    assert.deepEqual(await b.invoke('gift_boards_gifts_seen'), [[42, 4]]);
    assert.equal(await page.evaluate(() => window.__xss), undefined);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o?.close();
    await b.stop();
    rmSync(home, { recursive: true, force: true });
  }
});

// The line count was saved half typed, and the focus went, when the tab was drawn again from a
// change made elsewhere; a board's command typed in at once after leaving the line count (whose
// save answers in a few milliseconds, drawing the tab again) kept neither its focus nor its text.
test('the gift boards’ fields keep what is typed while a save answers or a change comes from elsewhere', async () => {
  const b = await startBackend();
  let o;
  try {
    const added = await b.invoke('gift_boards_add', { giftId: 5655, giftName: 'Rose' });
    const top = added.settings.top;
    o = await openRanking(b);
    const { page } = o;
    await page.click('.pt-tab[data-tab="gifts"]');
    await page.waitForSelector('.gb-command');
    await b.answered();
    const lines = 'input[aria-label="Nombre de lignes"]';
    await page.click(lines);
    await page.keyboard.press('Control+A');
    await page.keyboard.type('1');
    // Another window changes the order: the tab shows it, the field keeps what it holds.
    const stored = await b.invoke('gift_boards_get');
    await b.invoke('gift_boards_set_settings', { settings: { ...stored.settings, sort: 'pieces' } });
    await until(
      page,
      () => document.querySelector('[aria-label="Classer par"] [aria-pressed="true"]').textContent === ' Pièces',
    );
    assert.deepEqual(
      await page.evaluate(() => [document.activeElement.getAttribute('aria-label'), document.activeElement.value]),
      ['Nombre de lignes', '1'],
    );
    assert.equal((await b.invoke('gift_boards_get')).settings.top, top, 'nothing half-typed saved');
    await page.keyboard.type('5');
    // Leaving it for the command saves 15 lines; the answer draws the tab while the command is typed.
    await page.click('.gb-command');
    await page.keyboard.press('End');
    await page.keyboard.type('s');
    await until(page, () => document.querySelector('.gb-chip').textContent === 'Top 15');
    await page.keyboard.type('e');
    assert.deepEqual(
      await page.evaluate(() => [
        document.activeElement.classList.contains('gb-command'),
        document.activeElement.value,
      ]),
      [true, '!rosese'],
    );
    assert.equal((await b.invoke('gift_boards_get')).boards[0].command, '!rose');
    // Enter saves the command, the keyboard staying in its field.
    await page.keyboard.press('Enter');
    for (let i = 0; i < 100 && (await b.invoke('gift_boards_get')).boards[0].command !== '!rosese'; i++)
      await new Promise((r) => setTimeout(r, 50));
    const saved = await b.invoke('gift_boards_get');
    assert.deepEqual([saved.settings.top, saved.settings.sort, saved.boards[0].command], [15, 'pieces', '!rosese']);
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('gb-command')), true);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o?.close();
    await b.stop();
  }
});

// A board deleted in another window while its « Commande » is typed in: the card goes, and neither
// its removal nor the keys that follow save anything (no board to update, no error shown).
test('a board deleted elsewhere while its command is typed in saves nothing as its card goes', async () => {
  const b = await startBackend();
  let o;
  try {
    await b.invoke('gift_boards_add', { giftId: 5655, giftName: 'Rose' });
    const { boards } = await b.invoke('gift_boards_add', { giftId: 5827, giftName: 'Galaxie' });
    const [rose, galaxie] = boards;
    o = await openRanking(b);
    const { page } = o;
    await page.click('.pt-tab[data-tab="gifts"]');
    await until(page, () => document.querySelectorAll('.gb-card').length === 2);
    await b.answered();
    const command = `.gb-card[data-key="${rose.key}"] .gb-command`;
    await page.click(command);
    await page.keyboard.press('End');
    await page.keyboard.type('s');
    await b.invoke('gift_boards_delete', { key: rose.key });
    await until(page, (s) => !document.querySelector(s), command);
    // The keyboard is on the list of boards: what is typed next, Enter and Tab store nothing.
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Classements cadeau');
    await page.keyboard.type('XY');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Tab');
    await b.answered();
    const stored = await b.invoke('gift_boards_get');
    assert.deepEqual(
      stored.boards.map((x) => [x.key, x.command]),
      [[galaxie.key, galaxie.command]],
    );
    assert.deepEqual(await page.evaluate(() => window.__toastsSeen), []);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o?.close();
    await b.stop();
  }
});

// A first day picked after the last is stored the right way round by the program: the field shows
// the stored day, and Enter there stores nothing else; the card says the period as stored.
test('a first day picked after the last shows the days as stored, and Enter does not store the one picked', async () => {
  const b = await startBackend();
  let o;
  try {
    const added = await b.invoke('gift_boards_add', { giftId: 5655, giftName: 'Rose' });
    await b.invoke('gift_boards_set_settings', {
      settings: { ...added.settings, periode: 'perso', from: '2027-04-01', to: '2027-04-20' },
    });
    o = await openRanking(b);
    const { page } = o;
    await page.click('.pt-tab[data-tab="gifts"]');
    const from = 'input[aria-label="Premier jour"]';
    const to = 'input[aria-label="Dernier jour"]';
    await until(page, (s) => document.querySelector(s)?.value === '2027-04-20', to);
    await b.answered();
    await page.focus(from);
    await page.evaluate(() => (document.activeElement.__picked = true));
    // Picked from the calendar: a change without a key.
    await page.fill(from, '2027-05-01');
    await until(page, (s) => document.querySelector(s).value === '2027-05-01', to);
    const seen = await page.evaluate((s) => {
      const n = document.querySelector(s);
      return [document.activeElement === n, n.__picked === true, n.value];
    }, from);
    assert.deepEqual(seen, [true, true, '2027-04-20']);
    await page.keyboard.press('Enter');
    await page.click('.gb-list-head h2');
    await b.answered();
    const { settings } = await b.invoke('gift_boards_get');
    assert.deepEqual([settings.from, settings.to], ['2027-04-20', '2027-05-01']);
    assert.equal(await page.textContent('.gb-chip:nth-child(3)'), 'Du 20/04/2027 au 01/05/2027');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o?.close();
    await b.stop();
  }
});
