// The dock page in headless Chromium against the real back end (the test bridge): opened by the
// link the broadcast software is given, fed by the fake live. Any console error, page error,
// failed answer or policy violation fails it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBackend, until } from './backend.mjs';
import { launchBrowser } from './tabs.mjs';
import { runClockFor } from './page-clock.mjs';

// The bridge never reaches the platform: every gift picture is answered 404 and the page drops
// it. Those answers, and only those, are not faults of the page.
const GIFT_PICTURE = /\/o\/gift\/\d+$/;
const HOSTILE = '<img src=x onerror="window.__xss=1">';

let backend;
let browser;
let context;
let base;

before(async () => {
  backend = await startBackend();
  const { overlay_port: port, overlay_key: key } = backend.info;
  base = `http://127.0.0.1:${port}/k/${key}`;
  browser = await launchBrowser();
  context = await browser.newContext({ viewport: { width: 420, height: 760 } });
  await context.addInitScript(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) =>
      window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`),
    );
    // What the first frame drew in its own task: the rows and whether the list was at its end
    // (an observer's callback runs before any later task of the page).
    new MutationObserver((records, observer) => {
      if (!document.body || !document.body.dataset.epoch) return;
      observer.disconnect();
      const list = document.querySelector('.dock-rows:not(.gone)');
      window.__firstFrame = {
        rows: list.querySelectorAll('.dock-row').length,
        atEnd: list.scrollTop + list.clientHeight >= list.scrollHeight - 4,
      };
    }).observe(document, { subtree: true, attributes: true, attributeFilter: ['data-epoch'] });
  });
  const connected = backend.nextEvent('zeza_status', (s) => s.state === 'connected');
  await backend.invoke('connect_tiktok', { username: 'streamer' });
  await connected;
});

after(async () => {
  if (browser) await browser.close();
  if (backend) {
    await backend.invoke('disconnect_tiktok').catch(() => {});
    await backend.stop();
  }
});

async function openDock(query = '') {
  const page = await context.newPage();
  const problems = [];
  page.on('console', (m) => {
    if (m.type() !== 'error') return;
    if (/^Failed to load resource/.test(m.text()) && GIFT_PICTURE.test(m.location().url || '')) return;
    problems.push(`console: ${m.text()}`);
  });
  page.on('pageerror', (e) => problems.push(`page: ${e.message}`));
  page.on('response', (r) => {
    const path = new URL(r.url()).pathname;
    if (r.status() >= 400 && !(r.status() === 404 && GIFT_PICTURE.test(path)))
      problems.push(`answer ${r.status()}: ${path.replace(/[0-9a-f]{40}/, 'KEY')}`);
  });
  await page.goto(`${base}/o/dock${query}`);
  await until(page, () => Number(document.body.dataset.epoch) > 0, undefined, 10000);
  const check = async () =>
    problems.concat((await page.evaluate(() => window.__violations)).map((v) => `policy: ${v}`));
  return { page, check };
}

// In the page (whose policy forbids evaluating strings): the rows' parts as one line each, and
// whether each wanted line ends one of them.
const rowTexts = () =>
  [...document.querySelectorAll('.dock-row')].map((r) =>
    [...r.querySelectorAll('*')]
      .filter((c) => !c.children.length && c.textContent)
      .map((c) => c.textContent)
      .join(' '),
  );
const rowsEndWith = (wanted) => {
  const rows = [...document.querySelectorAll('.dock-row')].map((r) =>
    [...r.querySelectorAll('*')]
      .filter((c) => !c.children.length && c.textContent)
      .map((c) => c.textContent)
      .join(' '),
  );
  return wanted.every((w) => rows.some((r) => r.endsWith(w)));
};

test('the dock follows the live: rows, counters, board, banners and a viewer card, texts as text', async () => {
  const { page, check } = await openDock();
  try {
    await backend.live({ type: 'gift', nick: 'Léa', user: 501, gift: 'Rose', gift_id: 5655, count: 3, diamonds: 1 });
    await backend.live({ type: 'like', nick: 'Léa', user: 501, count: 40 });
    await backend.live({ type: 'chat', nick: 'Noé', user: 502, text: 'Salut le live' });
    await backend.live({ type: 'follow', nick: 'Zoé', user: 503 });
    await backend.live({ type: 'share', nick: 'Zoé', user: 503 });
    await backend.live({ type: 'chat', nick: HOSTILE, user: 504, text: HOSTILE });
    await backend.live({ type: 'join', nick: 'Fanny', user: 505, team: 12 });

    const wanted = [
      'Léa Rose x3 💎 3',
      "Léa 40 j'aime",
      'Noé Salut le live',
      "Zoé s'est abonné(e)",
      'Zoé a partagé le live',
      `${HOSTILE} ${HOSTILE}`,
    ];
    await until(page, rowsEndWith, wanted, 15000).catch(async (e) => {
      throw new Error(`${e.message}\n${JSON.stringify(await page.evaluate(rowTexts))}`);
    });
    // The counters and the arrival banner follow.
    await until(
      page,
      () =>
        document.querySelector('.tile-follows .tile-value').textContent === '1' &&
        document.querySelector('.dock-banner.n-arrival') !== null,
      undefined,
      10000,
    );
    const tiles = await page.evaluate(() =>
      ['diamonds', 'gifts', 'likes', 'follows'].map(
        (id) => document.querySelector(`.tile-${id} .tile-value`).textContent,
      ),
    );
    assert.deepEqual(tiles, ['3', '3', '40', '1']);
    assert.match(await page.textContent('.dock-banner.n-arrival'), /Fanny.*Fan 12.*vient d'arriver/);
    // The live is connected: the header says so.
    await until(page, () => document.querySelector('.dock-status')?.textContent === 'En direct', undefined, 10000);

    // The hostile nick and line stayed text.
    assert.equal(await page.evaluate(() => window.__xss), undefined);
    assert.equal(
      await page.evaluate(() => document.querySelectorAll('.dock-row img:not(.av):not(.gift-pic)').length),
      0,
    );

    // The tabs: gifts only, then the board of donors and likers.
    await page.click('.dock-tab[data-tab="cadeaux"]');
    assert.deepEqual(
      await page.evaluate(() =>
        [...document.querySelectorAll('.dock-row')]
          .filter((r) => r.offsetParent !== null)
          .map((r) => r.className.split(' ')[1]),
      ),
      ['t-gift'],
    );
    await page.click('.dock-tab[data-tab="classement"]');
    const board = await page.evaluate(() =>
      ['donors', 'likers'].map((c) =>
        [...document.querySelectorAll(`.board-list.${c} .board-line`)].map((l) => l.textContent.replace(/\s+/g, ' ')),
      ),
    );
    assert.deepEqual(board, [['1LLéa3 diamants'], ["1LLéa40 j'aime"]]);

    // A click on a name opens the viewer's card from the server.
    await page.click('.board-list.donors .nick[data-u]');
    await page.waitForSelector('.dock-card .card-lines', { timeout: 10000 });
    const card = await page.evaluate(() =>
      Object.fromEntries(
        [...document.querySelectorAll('.dock-card dt')].map((dt) => [
          dt.textContent,
          dt.nextElementSibling.textContent,
        ]),
      ),
    );
    assert.equal(await page.textContent('.dock-card .card-who .nick'), 'Léa');
    assert.deepEqual([card.Diamants, card.Cadeaux, card.Likes, card['Rang donateur']], ['3', '3', '40', 'n° 1']);
    await page.click('.dock-card [data-close]');
    assert.equal(await page.isHidden('.dock-card'), true);
    assert.deepEqual(await check(), []);
  } finally {
    await page.close();
  }
});

// The board moves with every gift and like of a busy live: a name pressed on the board (or on a
// row the live writes again) and released after the push is still the same element, and its click
// opens that viewer's card.
test('a name pressed across a push of the board opens its viewer card', async () => {
  const { page, check } = await openDock();
  try {
    await backend.live({ type: 'gift', nick: 'Maëlle', user: 801, gift: 'Rose', count: 2, diamonds: 1 });
    await page.click('.dock-tab[data-tab="classement"]');
    const line = '.board-list.donors .board-line:has(.nick[data-u])';
    await until(
      page,
      () => /Maëlle/.test(document.querySelector('.board-list.donors')?.textContent || ''),
      undefined,
      15000,
    );
    for (const [n, pushed] of [
      [4, true],
      [4, false],
    ]) {
      const nick = page.locator(`${line} .nick`).filter({ hasText: 'Maëlle' });
      await page.evaluate(() => {
        window.__nick = [...document.querySelectorAll('.board-list.donors .nick')].find(
          (x) => x.textContent === 'Maëlle',
        );
      });
      const box = await nick.boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.down();
      if (pushed) {
        // Another viewer above her and more of hers: her line moves and its texts change.
        await backend.live({ type: 'gift', nick: 'Hugo', user: 802, gift: 'Lion', count: 1, diamonds: n * 10 });
        await backend.live({ type: 'gift', nick: 'Maëlle', user: 801, gift: 'Rose', count: 1, diamonds: n });
        await until(
          page,
          () => {
            const lines = [...document.querySelectorAll('.board-list.donors .board-line')].map((l) => l.textContent);
            const her = lines.findIndex((l) => /Maëlle/.test(l));
            return her > lines.findIndex((l) => /Hugo/.test(l)) && /6 diamants/.test(lines[her]);
          },
          undefined,
          15000,
        );
      }
      await page.mouse.up();
      await page.waitForSelector('.dock-card .card-lines', { timeout: 10000 });
      assert.equal(await page.textContent('.dock-card .card-who .nick'), 'Maëlle');
      assert.equal(await page.evaluate(() => window.__nick.isConnected), true, 'the name was made again');
      await page.click('.dock-card [data-close]');
    }
    assert.deepEqual(await check(), []);
  } finally {
    await page.close();
  }
});

// A viewer's likes add up in one row, written again at each like: its name, pressed before a like
// and released after it, is still the element pressed, and its click opens that viewer's card.
test('a row written again by a push keeps its name: pressed across the push, it opens the viewer card', async () => {
  const { page, check } = await openDock();
  try {
    await backend.live({ type: 'like', nick: 'Timéo', user: 901, count: 10 });
    await until(
      page,
      () =>
        [...document.querySelectorAll('.dock-row.t-likes')].some(
          (r) => /Timéo/.test(r.textContent) && r.querySelector('.what').textContent === "10 j'aime",
        ),
      undefined,
      15000,
    );
    await page.evaluate(() => {
      const r = [...document.querySelectorAll('.dock-row.t-likes')].find((x) => /Timéo/.test(x.textContent));
      window.__row = r;
      window.__nick = r.querySelector('.nick[data-u]');
    });
    const box = await page.evaluate(() => {
      const b = window.__nick.getBoundingClientRect();
      return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
    });
    await page.mouse.move(box.x, box.y);
    await page.mouse.down();
    await backend.live({ type: 'like', nick: 'Timéo', user: 901, count: 5 });
    await until(page, () => window.__row.querySelector('.what').textContent === "15 j'aime", undefined, 15000);
    await page.mouse.up();
    await page.waitForSelector('.dock-card .card-lines', { timeout: 10000 });
    assert.equal(await page.textContent('.dock-card .card-who .nick'), 'Timéo');
    assert.deepEqual(
      await page.evaluate(() => [window.__row.isConnected, window.__nick.isConnected, window.__nick.textContent]),
      [true, true, 'Timéo'],
    );
    await page.click('.dock-card [data-close]');
    assert.deepEqual(await check(), []);
  } finally {
    await page.close();
  }
});

// Offline the application has no picture for a gift it never cached, and a streak draws that gift
// row after row: the page asks once and remembers that it is missing.
test('a gift picture that does not answer is asked once, not once per gift', async () => {
  const { page, check } = await openDock();
  // Counted by the page itself (its resource timings), in step with what it drew: the browser's
  // request events reach the test on another channel, later on a loaded machine.
  const asked = () =>
    page.evaluate(
      () => performance.getEntriesByType('resource').filter((e) => new URL(e.name).pathname === '/o/gift/7934').length,
    );
  try {
    await backend.live({ type: 'gift', nick: 'Inès', user: 701, gift: 'Tonnerre', gift_id: 7934, count: 1 });
    // The first row's picture was asked, failed and left its row.
    await until(
      page,
      () => {
        const rows = [...document.querySelectorAll('.dock-row.t-gift')].filter((r) =>
          r.textContent.includes('Tonnerre'),
        );
        const asked = performance
          .getEntriesByType('resource')
          .filter((e) => new URL(e.name).pathname === '/o/gift/7934').length;
        return rows.length === 1 && rows[0].querySelector('.gift-pic') === null && asked === 1;
      },
      undefined,
      15000,
    );
    await backend.live({
      type: 'gift',
      nick: 'Inès',
      user: 701,
      gift: 'Tonnerre',
      gift_id: 7934,
      count: 1,
      repeat: 12,
    });
    await until(
      page,
      () =>
        [...document.querySelectorAll('.dock-row.t-gift')].filter((r) => r.textContent.includes('Tonnerre')).length ===
        13,
      undefined,
      15000,
    );
    assert.equal(
      await page.evaluate(() => document.querySelectorAll('.dock-row .gift-pic[src="/o/gift/7934"]').length),
      0,
    );
    assert.equal(await asked(), 1);
    assert.deepEqual(await check(), []);
  } finally {
    await page.close();
  }
});

// A preview inside the application (the Dock page's preview and its designs' thumbnails, six at
// once) draws the live's time with its stream's frames and does not tick: each tick of each frame
// had the application's engine draw its whole window again, most of a core without a GPU. The
// broadcasting software's dock ticks.
test("the live's clock ticks in the broadcasting software's dock, not in a preview inside the application", async () => {
  for (const [query, ticks] of [
    ['', true],
    ['?apercu=1', false],
  ]) {
    const page = await context.newPage();
    try {
      await page.clock.install();
      await page.goto(`${base}/o/dock${query}`);
      await until(
        page,
        () => Number(document.body.dataset.epoch) > 0 && document.querySelector('.dock-time').textContent !== '',
        undefined,
        10000,
      );
      const before = await page.textContent('.dock-time');
      await runClockFor(page, 3000);
      const after = await page.textContent('.dock-time');
      assert.equal(after !== before, ticks, `${query || 'dock'}: ${before} then ${after}`);
    } finally {
      await page.close();
    }
  }
});

// The dock data keeps 300 rows a list; frames bring what changed, so a page that never dropped a
// row would hold every line of a long live.
test('after a flood the page holds at most 900 rows, the newest', async () => {
  const { page, check } = await openDock();
  try {
    for (let k = 1; k <= 4; k++) {
      await backend.live({ type: 'chat', nick: 'Flot', user: 600, text: `vague ${k}`, repeat: 300 });
      // The whole wave before the next: the dock data would drop the rows of a wave that the next
      // one pushes out before a frame carries them.
      await until(
        page,
        (k) =>
          [...document.querySelectorAll('.dock-row .what')].filter((w) => w.textContent === `vague ${k}`).length ===
          300,
        k,
        15000,
      );
    }
    await until(page, () => document.querySelector('.dock-rows[data-building]') === null);
    const rows = await page.evaluate(() =>
      [...document.querySelectorAll('.dock-row')].map((r) => r.querySelector('.what').textContent),
    );
    const counts = {};
    for (const r of rows) counts[r] = (counts[r] || 0) + 1;
    assert.equal(rows.length, 900, JSON.stringify(counts));
    assert.deepEqual([rows[0], rows.at(-1)], ['vague 2', 'vague 4']);
    assert.deepEqual(await check(), []);

    // A page opened now gets in its first frame every row the dock data holds (its last 300 chat
    // lines and the earlier rows): the newest show at once, the list at its end, the older ones
    // come in above them until the whole list is there, in order.
    const second = await openDock();
    try {
      const first = await second.page.evaluate(() => window.__firstFrame);
      assert.ok(first.rows > 0 && first.rows < 300, `${first.rows} rows at once`);
      assert.equal(first.atEnd, true);
      await until(second.page, () => document.querySelector('.dock-rows[data-building]') === null);
      const all = await second.page.evaluate(() => {
        const lists = document.querySelectorAll('.dock-rows');
        const list = lists[lists.length - 1];
        const ids = [...list.querySelectorAll('.dock-row')].map((r) => Number(r.dataset.id));
        return {
          lists: lists.length,
          ids,
          last: list.lastElementChild.querySelector('.what').textContent,
          atEnd: list.scrollTop + list.clientHeight >= list.scrollHeight - 4,
        };
      });
      assert.equal(all.lists, 1);
      assert.ok(all.ids.length >= 300, `${all.ids.length} rows`);
      assert.equal(all.ids.filter((id, i) => all.ids.indexOf(id) !== i).length, 0, 'a row twice');
      assert.ok(
        all.ids.every((id, i) => i === 0 || id > all.ids[i - 1]),
        'rows out of order',
      );
      assert.equal(all.last, 'vague 4');
      assert.equal(all.atEnd, true, 'the list left its end while the older rows came in');
      assert.deepEqual(await second.check(), []);
    } finally {
      await second.page.close();
    }
  } finally {
    await page.close();
  }
});

// Each open dock page follows its own profile as soon as the profiles change: the OBS docks the
// applied one, the floating dock's page its own (else the OBS one), a pinned page the one it names.
test('open dock pages follow the applied, floating and pinned profiles at once', async () => {
  const [, studio] = await backend.invoke('dock_profile_save', { profile: { name: 'Studio à moi', design: 'studio' } });
  const [, focus] = await backend.invoke('dock_profile_save', {
    profile: { name: 'Focus', design: 'focus', look: { accent: '#4f9dff' } },
  });
  const pages = {};
  try {
    for (const [key, query] of [
      ['obs', ''],
      ['float', '?flottant=1'],
      ['pinned', `?profil=${focus}`],
    ])
      pages[key] = await openDock(query);
    // What a page draws: its profile's id, design and main colour.
    const drawn = () => {
      const dock = document.getElementById('dock');
      return `${document.body.dataset.profile || '-'} ${dock.dataset.design || '-'} ${dock.style.getPropertyValue('--accent') || '-'}`;
    };
    const drawnIs = (want) => {
      const dock = document.getElementById('dock');
      return (
        `${document.body.dataset.profile || '-'} ${dock.dataset.design || '-'} ${dock.style.getPropertyValue('--accent') || '-'}` ===
        want
      );
    };
    const follows = async (wanted) => {
      for (const [key, { page }] of Object.entries(pages)) {
        await until(page, drawnIs, wanted[key], 10000).catch(async () =>
          assert.equal(await page.evaluate(drawn), wanted[key], key),
        );
      }
    };
    await follows({ obs: '- - -', float: '- - -', pinned: `${focus} focus #4f9dff` });
    await backend.invoke('dock_profile_apply', { id: studio });
    await follows({
      obs: `${studio} studio #e5b94d`,
      float: `${studio} studio #e5b94d`,
      pinned: `${focus} focus #4f9dff`,
    });
    // The studio design shows the gifts and the chat together, without tabs.
    assert.equal(
      await pages.obs.page.evaluate(
        () =>
          document.getElementById('dock').classList.contains('split') && document.querySelector('.dock-tabs').hidden,
      ),
      true,
    );
    await backend.invoke('dock_profile_set_float', { id: focus });
    await follows({
      obs: `${studio} studio #e5b94d`,
      float: `${focus} focus #4f9dff`,
      pinned: `${focus} focus #4f9dff`,
    });
    // A save of a profile no selection names still reaches the page pinned to it.
    await backend.invoke('dock_profile_set_float', { id: null });
    await backend.invoke('dock_profile_save', {
      profile: { id: focus, name: 'Focus', design: 'focus', look: { accent: '#ff4d5e' } },
    });
    await follows({
      obs: `${studio} studio #e5b94d`,
      float: `${studio} studio #e5b94d`,
      pinned: `${focus} focus #ff4d5e`,
    });
    for (const { check } of Object.values(pages)) assert.deepEqual(await check(), []);
  } finally {
    for (const { page } of Object.values(pages)) await page.close();
  }
});
