// The gift picker and the overlay link repair banner in headless Chromium, under the production
// policy, fed by the mock shell's answers to the gift catalogue and overlay link commands.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withHarness, until, toastSeen } from './kit-page.mjs';
import { SPOTS, clicks, countClicks, pressAcross, spotOf } from './games-spots.mjs';
import { pauseClockSoon, resumeClock } from './page-clock.mjs';

let h;
withHarness((started) => (h = started));

const XSS = '<img src=x onerror="window.__xss=1">';
const PNG =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
const GIFTS = [
  { id: 5655, name: 'Rose', diamonds: 1, source: 'zeza', image: PNG },
  { id: 1, name: ' rose ', diamonds: 1, source: 'fallback' },
  { id: 8503, name: 'Cœur de fête', diamonds: 10, source: 'zeza' },
  { id: 9072, name: 'Univers', diamonds: 34999, source: 'cache', image: 'data:image/svg+xml;base64,PHN2Zz4=' },
  { id: 77, name: XSS, diamonds: 150, source: 'zeza' },
  { id: 78, name: '', diamonds: 5, source: 'zeza' },
  { id: 79, name: 'Gratuit', diamonds: 0, source: 'zeza' },
];

async function openKit(options = {}) {
  const o = await h.open('/kit/kit.html', options);
  await until(o.page, () => window.kitReady === true);
  return o;
}

// Mounts a picker in a 500-pixel column, fed by get_gifts; picks and refreshes are recorded.
async function mountPicker(page, extra = {}) {
  await page.evaluate(async (extra) => {
    const main = document.getElementById('main');
    const holder = document.createElement('div');
    holder.style.width = '500px';
    main.appendChild(holder);
    window.picks = [];
    window.escapes = 0;
    document.addEventListener('keydown', (e) => {
      if (e.key === 'Escape') window.escapes++;
    });
    const gifts = await window.kit.commands.getGifts();
    const picker = window.kit.createGiftPicker({
      gifts,
      selected: extra.selected ?? null,
      onPick: (g) => window.picks.push(g.id),
      onRefresh: extra.refresh
        ? async () => {
            await window.kit.commands.refreshGifts();
            picker.setGifts(await window.kit.commands.getGifts());
          }
        : undefined,
      used: extra.used ? new Map(extra.used) : null,
      emptyText: 'Aucun cadeau pour l’instant.',
    });
    holder.appendChild(picker.el);
    window.picker = picker;
  }, extra);
}

const tileIds = (page) =>
  page.$$eval('.gift-grid[role=listbox] .gift-tile:not([hidden])', (n) => n.map((t) => Number(t.dataset.id)));

test('the picker shows one tile per gift in order, names as text, and filters by search, range and tab', async () => {
  const o = await openKit({ answers: { get_gifts: GIFTS }, clock: true });
  const { page } = o;
  await mountPicker(page, { used: [[8503, 'Scène « Boss »']] });
  assert.deepEqual(await tileIds(page), [79, 5655, 78, 8503, 77, 9072]);
  assert.equal(await page.textContent('.gift-status'), '6 cadeaux');
  assert.equal(await page.textContent('.gift-tile[data-id="78"] .gift-tile-name'), '#78');
  assert.equal(await page.textContent('.gift-tile[data-id="77"] .gift-tile-name'), XSS);
  assert.equal(
    await page.getAttribute('.gift-tile[data-id="8503"]', 'title'),
    'Cœur de fête · 10 diamants · ID 8503 · déjà utilisé (Scène « Boss »)',
  );
  assert.equal(await page.isVisible('.gift-tile[data-id="8503"] .gift-tile-used'), true);
  assert.equal(await page.textContent('.gift-tile[data-id="9072"] .gift-tile-coins'), ' 34\u202f999');
  // Only the PNG is drawn; the SVG value is not one of the allowed pictures.
  await until(page, () => !!document.querySelector('.gift-tile[data-id="5655"] img'));
  assert.equal(await page.$$eval('.gift-tile[data-id="9072"] img', (n) => n.length), 0);
  assert.equal(await page.$$eval('.gift-tile[data-id="9072"] .fa-gift', (n) => n.length), 1);

  // Tabs: only those with a gift present; "Tous" is active.
  assert.deepEqual(await page.$$eval('.gift-tab:not([hidden])', (n) => n.map((b) => b.textContent)), [
    'Tous',
    'ZEZA Fest',
    'Gaming',
  ]);
  assert.equal(await page.getAttribute('.gift-tab.active', 'data-tab'), '');
  await page.click('.gift-tab[data-tab="fest"]');
  assert.deepEqual(await tileIds(page), [8503]);
  assert.equal(await page.getAttribute('.gift-tab[data-tab="fest"]', 'aria-selected'), 'true');
  assert.equal(await page.textContent('.gift-status'), '1 / 6 cadeaux');
  await page.click('.gift-tab[data-tab=""]');

  // The search waits for the typing to stop (the page's clock stands still while the test looks),
  // then ignores accents and the ligature.
  await pauseClockSoon(page);
  await page.fill('.gift-bar input', 'COEUR de fete');
  assert.equal((await tileIds(page)).length, 6);
  await resumeClock(page);
  await until(page, () => document.querySelectorAll('.gift-grid[role=listbox] .gift-tile:not([hidden])').length === 1);
  await page.fill('.gift-bar input', '9072');
  await page.press('.gift-bar input', 'ArrowDown');
  assert.deepEqual(await tileIds(page), [9072]);
  assert.equal(await page.evaluate(() => document.activeElement.dataset.id), '9072');
  await page.fill('.gift-bar input', 'introuvable');
  await page.press('.gift-bar input', 'ArrowDown');
  assert.equal(await page.textContent('.gift-empty'), 'Aucun cadeau ne correspond à la recherche ou au filtre.');
  assert.equal(await page.isVisible('.gift-empty'), true);
  // Escape empties the field at once and goes no further; a second Escape does.
  await page.press('.gift-bar input', 'Escape');
  assert.equal(await page.inputValue('.gift-bar input'), '');
  assert.equal((await tileIds(page)).length, 6);
  assert.equal(await page.evaluate(() => window.escapes), 0);
  await page.press('.gift-bar input', 'Escape');
  assert.equal(await page.evaluate(() => window.escapes), 1);

  await page.click('.gift-range[data-range="100-999"]');
  assert.deepEqual(await tileIds(page), [77]);
  assert.equal(await page.getAttribute('.gift-range[data-range="100-999"]', 'aria-pressed'), 'true');
  await page.click('.gift-range[data-range="1000+"]');
  assert.deepEqual(await tileIds(page), [9072]);
  await page.click('.gift-range[data-range=""]');

  assert.equal(await page.$$eval('img[src="x"]', (n) => n.length), 0);
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('picking by click and keyboard, tiles kept across new lists, and the refresh button', async () => {
  const o = await openKit({ answers: { get_gifts: GIFTS } });
  const { page } = o;
  await mountPicker(page, { selected: 8503, refresh: true });
  // The selected tile is the one in the tab order.
  assert.deepEqual(await page.$$eval('.gift-tile[tabindex="0"]', (n) => n.map((t) => t.dataset.id)), ['8503']);
  assert.equal(await page.getAttribute('.gift-tile[data-id="8503"]', 'aria-selected'), 'true');
  await page.click('.gift-tile[data-id="5655"]');
  assert.deepEqual(await page.evaluate(() => window.picks), [5655]);
  assert.equal(await page.$$eval('.gift-tile.selected', (n) => n.map((t) => t.dataset.id).join()), '5655');

  // Six tiles, four to a row in 500 pixels.
  await page.focus('.gift-tile[data-id="79"]');
  const keys = [
    ['ArrowRight', '5655'],
    ['ArrowDown', '9072'],
    ['ArrowDown', '9072'],
    ['ArrowUp', '5655'],
    ['ArrowLeft', '79'],
    ['ArrowLeft', '79'],
    ['End', '9072'],
    ['Home', '79'],
  ];
  for (const [key, id] of keys) {
    await page.keyboard.press(key);
    assert.equal(await page.evaluate(() => document.activeElement.dataset.id), id, key);
  }
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('Enter');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press(' ');
  assert.deepEqual(await page.evaluate(() => window.picks), [5655, 78, 8503]);

  // A new list reuses the tiles of the gifts that remain, and keeps the focus on its gift.
  await page.evaluate(() =>
    document.querySelectorAll('.gift-tile').forEach((t) => {
      t.__mark = t.dataset.id;
    }),
  );
  await page.evaluate(
    (gifts) => window.__mock.answer('get_gifts', gifts),
    [...GIFTS.filter((g) => g.id !== 79), { id: 3, name: 'Abeille', diamonds: 1, source: 'zeza' }],
  );
  await page.click('.gift-bar .btn-secondary');
  await until(page, () => document.querySelector('.gift-tile[data-id="3"]') !== null);
  assert.deepEqual(await page.evaluate(() => window.__mock.names().filter((n) => n.includes('gift'))), [
    'get_gifts',
    'refresh_gifts',
    'get_gifts',
  ]);
  assert.deepEqual(await tileIds(page), [3, 5655, 78, 8503, 77, 9072]);
  assert.deepEqual(await page.$$eval('.gift-tile', (n) => n.map((t) => t.__mark ?? null)), [
    null,
    '5655',
    '78',
    '8503',
    '77',
    '9072',
  ]);
  assert.equal(await page.$$eval('.gift-tile[data-id="79"]', (n) => n.length), 0);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('the built-in catalogue is flagged, an empty list says so, and far tiles wait to show their picture', async () => {
  const many = Array.from({ length: 120 }, (_, i) => ({
    id: 1000 + i,
    name: `Cadeau ${i}`,
    diamonds: i + 1,
    source: 'fallback',
    image: PNG,
  }));
  const o = await openKit({ answers: { get_gifts: many } });
  const { page } = o;
  await mountPicker(page);
  assert.equal(await page.textContent('.gift-status'), '120 cadeaux · catalogue intégré : ID et valeurs approximatifs');
  assert.equal(await page.textContent('.gift-tile[data-id="1000"] .gift-tile-approx'), 'approx.');
  assert.match(
    await page.getAttribute('.gift-tile[data-id="1000"]', 'title'),
    / · approximatif \(catalogue intégré\)$/,
  );
  // The tab bar is hidden: no event gift is present.
  assert.equal(await page.isVisible('.gift-tabs'), false);
  await until(page, () => !!document.querySelector('.gift-tile[data-id="1000"] img'));
  assert.equal(await page.$$eval('.gift-tile[data-id="1119"] img', (n) => n.length), 0);
  await page.evaluate(() => window.picker.setSelected(1119));
  await page.evaluate(() => window.picker.reveal());
  await until(page, () => !!document.querySelector('.gift-tile[data-id="1119"] img'));

  await page.evaluate(() => window.picker.setGifts([]));
  assert.equal(await page.isVisible('.gift-grid[role=listbox]'), false);
  assert.equal(await page.textContent('.gift-empty'), 'Aucun cadeau pour l’instant.');
  assert.equal(await page.textContent('.gift-status'), '');
  await page.evaluate(() => window.picker.destroy());
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('the gaming campaign tab shows during its window only', async () => {
  const gifts = [
    { id: 8503, name: 'Fête', diamonds: 1, source: 'zeza' },
    { id: 500, name: 'Manette', diamonds: 10, source: 'zeza' },
    { id: 501, name: 'Équipement de star', diamonds: 1400, source: 'zeza' },
    { id: 502, name: 'Manette', diamonds: 20, source: 'zeza' },
  ];
  for (const [now, shown] of [
    [Date.UTC(2026, 10, 25, 12, 0), true],
    [Date.UTC(2026, 10, 30, 23, 0), false],
  ]) {
    const o = await openKit({ answers: { get_gifts: gifts }, now });
    const { page } = o;
    await mountPicker(page);
    const tabs = await page.$$eval('.gift-tab:not([hidden])', (n) => n.map((b) => b.textContent));
    assert.deepEqual(tabs, shown ? ['Tous', 'ZEZA Fest', 'Arène de gaming'] : ['Tous', 'ZEZA Fest']);
    if (shown) {
      await page.click('.gift-tab[data-tab="arene"]');
      assert.deepEqual(await tileIds(page), [500, 501]);
    }
    assert.deepEqual(await o.check(), []);
    await o.close();
  }
});

// A banner put on its page (under the page's heading) as the page is drawn, with `status`.
function drawBanner(page, status) {
  return page.evaluate(async (s) => {
    // (Left first, in a task of its own: a focused part taken out of the page would be a focus lost.)
    document.activeElement.blur();
    await new Promise((r) => setTimeout(r, 0));
    document.querySelectorAll('#main > *').forEach((n) => n.remove());
    const banner = window.kit.linkRepairBanner();
    document.getElementById('main').append(window.kit.dom.el('h2', null, 'Overlays'), banner.el);
    window.banner = banner;
    banner.update(s);
  }, status);
}

test('the link repair banner shows blocked links and repairs them once at a time', async () => {
  const o = await openKit({ answers: { overlay_fix_links: { hold: true } } });
  const { page } = o;
  await drawBanner(page, { link_blocked: true, error: 'Serveur arrêté' });
  assert.equal(await page.isVisible('.link-fix'), false);
  // Once its page is seen, a banner without its place does not push the page down: the links
  // blocked later show at the page's next drawing.
  await page.evaluate(() => window.banner.update({ link_blocked: true, link_repair: true, error: null }));
  assert.equal(await page.isVisible('.link-fix'), false);
  await drawBanner(page, { link_blocked: true, link_repair: true, error: null });
  assert.equal(await page.isVisible('.link-fix'), true);
  assert.equal(await page.getAttribute('.link-fix', 'role'), 'status');
  assert.match(await page.textContent('.link-fix-text'), /^Le réseau de ce PC bloque les liens locaux/);
  assert.match(await page.textContent('.link-fix .hint'), /puis les liens repassent en localtest\.me\.$/);
  await page.click('.link-fix button');
  assert.equal(await page.isDisabled('.link-fix button'), true);
  await page.evaluate(() =>
    window.__layoutShifts.act(() => window.kit.linkRepairBanner().el.querySelector('button').click()),
  );
  await until(page, () => window.__mock.pending.has('overlay_fix_links'));
  await page.evaluate(() =>
    window.__mock.pending.get('overlay_fix_links')({ ok: true, status: { link_blocked: false, error: null } }),
  );
  await toastSeen(page, 'success', 'Liens réparés : copie à nouveau le lien dans TikTok ZEZA Studio.');
  assert.equal(await page.evaluate(() => window.__mock.names().filter((n) => n === 'overlay_fix_links').length), 1);
  assert.equal(await page.isVisible('.link-fix'), false);
  assert.equal(await page.isDisabled('.link-fix button'), false);
  // The banner went with the keyboard: it is on the page's heading, not on its body.
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Overlays');

  for (const [answer, level, text] of [
    [{ ok: false, status: null }, 'warning', "Réparation annulée : Windows n'a pas eu ton accord."],
    [
      { ok: true, status: { link_blocked: true, error: null } },
      'warning',
      "La ligne est ajoutée, mais le nom local ne répond toujours pas : redémarre le PC puis rouvre l'app.",
    ],
    [
      { error: "La correction du fichier hosts n'est pas disponible sur ce système." },
      'error',
      "La correction du fichier hosts n'est pas disponible sur ce système.",
    ],
  ]) {
    await page.evaluate(() => document.querySelectorAll('.toast').forEach((t) => t.remove()));
    await page.evaluate((a) => window.__mock.answer('overlay_fix_links', a), answer);
    await drawBanner(page, { link_blocked: true, link_repair: true });
    await page.click('.link-fix button');
    await page.waitForSelector(`.toast.${level}`);
    assert.equal(await page.textContent(`.toast.${level} .toast-message`), text);
  }
  assert.deepEqual(await o.check(), []);
  await o.close();

  const outside = await openKit({ inApp: false });
  await outside.page.evaluate(() => {
    const banner = window.kit.linkRepairBanner();
    // On its page, under the page's heading.
    document.getElementById('main').append(window.kit.dom.el('h2', null, 'Overlays'), banner.el);
    banner.update({ link_blocked: true, link_repair: true });
  });
  assert.equal(await outside.page.isDisabled('.link-fix button'), true);
  assert.deepEqual(await outside.check(), []);
  await outside.close();
});

test('extra tiles show only without a range or tab, and call their own pick', async () => {
  const o = await openKit({ answers: { get_gifts: GIFTS } });
  const { page } = o;
  await page.evaluate(async () => {
    window.extraPicks = [];
    const picker = window.kit.createGiftPicker({
      gifts: await window.kit.commands.getGifts(),
      onPick: () => {},
      extras: [
        {
          name: 'Abonnement',
          image: '/img/logo.webp',
          title: 'Quand un spectateur s’abonne',
          onPick: (x) => window.extraPicks.push(x.name),
        },
        {
          name: 'Partage',
          image: '/img/logo.webp',
          title: 'Quand un spectateur partage',
          onPick: (x) => window.extraPicks.push(x.name),
        },
      ],
    });
    document.getElementById('main').appendChild(picker.el);
  });
  const extras = () => page.$$eval('.gift-extras .gift-tile-extra:not([hidden])', (n) => n.map((t) => t.textContent));
  assert.deepEqual(await extras(), ['Abonnement', 'Partage']);
  await page.click('.gift-tile-extra[title="Quand un spectateur partage"]');
  assert.deepEqual(await page.evaluate(() => window.extraPicks), ['Partage']);
  await page.fill('.gift-bar input', 'abonne');
  await page.press('.gift-bar input', 'ArrowDown');
  assert.deepEqual(await extras(), ['Abonnement']);
  await page.fill('.gift-bar input', 'rose');
  await page.press('.gift-bar input', 'ArrowDown');
  assert.equal(await page.isVisible('.gift-extras'), false);
  await page.fill('.gift-bar input', '');
  await page.click('.gift-range[data-range="1"]');
  assert.deepEqual(await extras(), []);
  await page.click('.gift-range[data-range=""]');
  await page.click('.gift-tab[data-tab="gaming"]');
  assert.deepEqual(await extras(), []);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

// A tile pressed on its icon, its name or its padding, with a new list of the gifts set between the
// press and the release (the gift renamed and moved by a new gift before it) or none: the engine
// sends one click to the same tile, which picks the gift as the latest list has it.
test('a tile pressed on its icon, its name or its padding picks once, with the latest gift, across a new list or none', async () => {
  const o = await openKit({ answers: { get_gifts: GIFTS } });
  const { page } = o;
  await page.evaluate(async () => {
    const holder = window.kit.dom.el('div', { style: 'width: 500px' });
    document.getElementById('main').appendChild(holder);
    window.picked = [];
    window.picker = window.kit.createGiftPicker({
      gifts: await window.kit.commands.getGifts(),
      onPick: (g) => window.picked.push([g.id, g.name]),
    });
    holder.appendChild(window.picker.el);
  });
  let n = 0;
  for (const where of SPOTS) {
    for (const pushed of [false, true]) {
      n += 1;
      const what = `pressed on its ${where}, ${pushed ? 'a new list before its release' : 'no new list'}`;
      const name = `Cœur ${n}`;
      // (The list given again as the streamer's « Mettre à jour les cadeaux » brings it.)
      const push = async () => {
        await page.evaluate(
          ([gifts, name, n]) =>
            window.__layoutShifts.act(() =>
              window.picker.setGifts([
                { id: 1000 + n, name: `Nouveau ${n}`, diamonds: 10, source: 'zeza' },
                ...gifts.map((g) => (g.id === 8503 ? { ...g, name } : g)),
              ]),
            ),
          [GIFTS, name, n],
        );
        await until(
          page,
          (t) => document.querySelector('.gift-tile[data-id="8503"] .gift-tile-name').textContent === t,
          name,
        );
      };
      if (!pushed) await push();
      const selector = '.gift-tile[data-id="8503"]';
      const at = await spotOf(page, selector, where);
      await page.evaluate((s) => (document.querySelector(s).__kept = true), selector);
      await countClicks(page, '.gift-tile');
      await pressAcross(page, at, pushed ? push : null);
      assert.deepEqual(await clicks(page), ['8503'], what);
      assert.deepEqual(await page.evaluate(() => window.picked.splice(0)), [[8503, name]], what);
    }
  }
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('inside a dialog, Escape first empties the search, then closes the dialog', async () => {
  const o = await openKit({ answers: { get_gifts: GIFTS } });
  const { page } = o;
  // The dialog opens from a button of the page, as the streamer opens it, which takes the focus back.
  await page.evaluate(async () => {
    const gifts = await window.kit.commands.getGifts();
    const opener = window.kit.dom.el('button', { type: 'button', id: 'opener' }, 'Choisir');
    opener.addEventListener('click', () => {
      const picker = window.kit.createGiftPicker({ gifts, onPick: () => {} });
      window.dialogResult = 'open';
      window.kit
        .modal({ title: 'Choisir un cadeau', body: picker.el, buttons: [{ label: 'Annuler', value: 'cancel' }] })
        .then((v) => {
          window.dialogResult = v;
          picker.destroy();
        });
    });
    document.getElementById('main').append(opener);
  });
  await page.click('#opener');
  await page.fill('.modal .gift-bar input', 'rose');
  await page.press('.modal .gift-bar input', 'Escape');
  assert.equal(await page.inputValue('.modal .gift-bar input'), '');
  assert.equal(await page.isVisible('.modal'), true);
  await page.press('.modal .gift-bar input', 'Escape');
  await until(page, () => window.dialogResult === null && !document.querySelector('.modal'));
  assert.equal(await page.evaluate(() => document.activeElement.id), 'opener');
  assert.deepEqual(await o.check(), []);
  await o.close();
});
