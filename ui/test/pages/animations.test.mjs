// The Gift animations page in headless Chromium under the production policy, with a mock shell:
// the settings as the controls show and store them (clamped limit, switches, the silent sound),
// the progress, cache and queue lines, the rendering report, the gift grid with names as text,
// a switch that sets the gifts sharing its animation, the preview dialog, the cache clearing,
// the list reloads that gift list updates cause, and the controls outside the application.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { withHarness, until, answeredAll, layoutPlaces, pageShown, toastsSeen } from './kit-page.mjs';
import { pressSpot as spotOf } from './press-spot.mjs';

let h;
withHarness((started) => (h = started));

const XSS = '<img src=x onerror="window.__xss=1">';
const LAYOUT_FAULTS = readFileSync(new URL('./layout-faults.js', import.meta.url), 'utf8');
const SETTINGS = {
  enabled: true,
  min_coins: 0,
  sound: true,
  volume: 80,
  queue_limit: 0,
  caption: false,
  silent_sound: null,
  silent_volume: 80,
  screen: null,
  predownload: false,
};
const GIFTS = [
  {
    id: 1,
    name: XSS,
    diamonds: 29999,
    image: null,
    effect_id: 7,
    enabled: true,
    downloaded: false,
    audio: true,
    same: [2, 3],
  },
  {
    id: 2,
    name: 'Lion bis',
    diamonds: 1,
    image: null,
    effect_id: 7,
    enabled: false,
    downloaded: false,
    audio: true,
    same: [1, 3],
  },
  {
    id: 3,
    name: 'Lion ter',
    diamonds: 5,
    image: null,
    effect_id: 7,
    enabled: false,
    downloaded: false,
    audio: true,
    same: [1, 2],
  },
  {
    id: 4,
    name: 'Rose',
    diamonds: 1,
    image: null,
    effect_id: 9,
    enabled: true,
    downloaded: true,
    audio: false,
    same: [],
  },
];
const LIST = { settings: SETTINGS, gifts: GIFTS, unknown: 0, message: null };
const STATUS = {
  addr: '127.0.0.1',
  port: 1,
  base_url: 'http://127.0.0.1:1/k/abc',
  link_base_url: 'http://localtest.me:1/k/abc',
  link_blocked: false,
  link_repair: false,
};

// What the page reads by itself, every few seconds while it is shown.
const POLLED = ['gift_fx_queue_status', 'gift_fx_cache_info'];

const LIMIT_SWITCH = '.fx-page [aria-label="Limiter la file d\'attente"]';

const calls = (page, name) =>
  page.evaluate((n) => window.__mock.calls.filter((c) => c.name === n).map((c) => c.args), name);
const toastTexts = (page) =>
  page.evaluate(() => Array.from(document.querySelectorAll('.toast .toast-message')).map((n) => n.textContent));
// Switches are checkboxes drawn as toggles: flipped as a click on them would.
const flip = (page, selector, on) =>
  page.evaluate(
    ([s, v]) => {
      window.__layoutShifts?.acting?.();
      const input = document.querySelector(s);
      input.checked = v;
      input.dispatchEvent(new Event('change', { bubbles: true }));
    },
    [selector, on],
  );
// A number field typed into and left: an entry that is no number reads as empty, as in the
// browser.
const type = (page, selector, typed) =>
  page.evaluate(
    ([s, v]) => {
      window.__layoutShifts?.acting?.();
      const input = document.querySelector(s);
      input.focus();
      input.value = v;
      input.dispatchEvent(new Event('change', { bubbles: true }));
      input.blur();
    },
    [selector, typed],
  );
const text = (page, selector) => page.evaluate((s) => document.querySelector(s)?.textContent ?? null, selector);

async function openPage(answers = {}, options = {}) {
  const o = await h.open('/index.html', {
    answers: {
      gift_fx_list: LIST,
      overlay_check_links: STATUS,
      screens_list: [],
      sounds_list: [],
      gift_fx_cache_info: { count: 3, bytes: 12582912 },
      gift_fx_queue_status: { pending: 2, dropped: 1, pages: 1 },
      ...answers,
    },
    ...options,
  });
  await o.page.click('.nav-item[data-page="animations"]');
  await until(o.page, () => document.querySelectorAll('.fx-tile').length > 0 || document.querySelector('.fx-empty p'));
  // On a loaded machine the page may still be settling in (its settings not yet usable): the
  // switches are flipped only once the one page shown takes them.
  await until(
    o.page,
    () =>
      document.querySelectorAll('.fx-page').length === 1 &&
      !document.querySelector('.fx-page [aria-label="Pseudo et cadeau"]').disabled,
  );
  return o;
}

test('the page draws its settings, lines and gifts, names only as text', async () => {
  const now = Date.now();
  const o = await openPage({
    gift_fx_progress: {
      total: 4,
      done: 1,
      failed: 1,
      done_bytes: 2400000,
      total_bytes: 9000000,
      estimated: true,
      running: true,
    },
  });
  const { page } = o;
  await until(page, () => document.querySelector('.fx-cache-text').textContent.includes('Mo'));
  assert.equal(await text(page, '.fx-cache-text'), '3 animations sur ton PC (12 Mo)');
  await until(page, () => document.querySelector('.fx-queue-text').textContent.includes('2'));
  assert.equal(await text(page, '.fx-queue-text'), "File d'attente : 2 en attente · 1 ignorée(s) (file pleine)");
  assert.equal(await page.getAttribute('.fx-queue-text', 'aria-busy'), 'true');
  // (An answer that comes once the page is seen is written in a card that waits for the next
  // drawing: see below.)
  await until(page, () => document.querySelector('.fx-progress-text').textContent !== '');
  assert.equal(await text(page, '.fx-progress-text'), 'Téléchargement des animations : 1 / 4 (2 / ≈\u00a09 Mo)');
  assert.equal(await page.evaluate(() => document.querySelector('.fx-bar-fill').style.width), '25%');
  assert.equal(await text(page, '.fx-failure span'), "1 animation n'a pas pu être téléchargée.");
  await page.evaluate(
    (at) =>
      window.__mock.emit('gift_fx_diag', {
        renderer: 'webgl-sw',
        at_ms: at,
        ua: 'Mozilla/5.0 obs-browser',
        fps: 60,
        dropped: 0,
      }),
    now - 5 * 60000,
  );
  await until(page, () => !document.querySelector('.fx-render').hidden);
  assert.match(
    await text(page, '.fx-render'),
    /^Dernier rendu dans OBS : WebGL sans carte graphique \(lent\) · 60 i\/s \(il y a 5 min\) Animation saccadée/,
  );
  assert.ok(await page.evaluate(() => document.querySelector('.fx-render').classList.contains('slow')));
  await until(page, () => document.querySelector('.fx-link').value !== '');
  assert.equal(await page.inputValue('.fx-link'), 'http://localtest.me:1/k/abc/o/w/animations-cadeaux');

  assert.equal(await text(page, '.fx-chip[data-filter="tous"]'), 'Tous · 4');
  assert.equal(await text(page, '.fx-chip[data-filter="actives"]'), 'Activés · 2');
  const tile = '.fx-tile[data-gift="1"]';
  assert.equal(await text(page, `${tile} .fx-name`), `🔊 ${XSS}`);
  assert.equal(await page.getAttribute(`${tile} .fx-audio`, 'title'), 'Animation avec son TikTok');
  assert.equal(await text(page, `${tile} .fx-badge`), 'À télécharger');
  assert.equal(await page.getAttribute(`${tile} .fx-play`, 'aria-label'), `Voir l'animation de ${XSS}`);
  assert.equal(await page.getAttribute(`${tile} .fx-play`, 'title'), "Télécharger puis voir l'animation");
  assert.equal(await text(page, '.fx-tile[data-gift="4"] .fx-badge'), 'Prête ✓');
  assert.equal(await text(page, '.fx-tile[data-gift="4"] .fx-name'), 'Rose');
  assert.ok(await page.evaluate(() => document.querySelector('.fx-tile[data-gift="2"]').classList.contains('off')));
  assert.equal(await page.evaluate(() => document.querySelectorAll('.fx-page img').length), 0);
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  assert.deepEqual(await page.evaluate(LAYOUT_FAULTS), []);

  // The search folds and matches the id too; the filter keeps the enabled gifts.
  await page.fill('.fx-search', ' LION B');
  assert.deepEqual(await page.$$eval('.fx-tile', (n) => n.map((t) => t.dataset.gift)), ['2']);
  await page.fill('.fx-search', 'zzz');
  assert.equal(await text(page, '.fx-empty p'), 'Aucun cadeau ne correspond.');
  await page.fill('.fx-search', '');
  await page.click('.fx-chip[data-filter="actives"]');
  assert.deepEqual(await page.$$eval('.fx-tile', (n) => n.map((t) => t.dataset.gift)), ['1', '4']);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

// The source's render report comes by itself, once the page is seen: its line comes into the room
// kept for it, and the settings below stay where they are.
test('a render report that comes once the page is seen moves nothing below its line', async () => {
  const o = await openPage();
  const { page } = o;
  const where = () =>
    page.$$eval('.fx-link-card input, .fx-link-card button', (n) =>
      n.map((e) => [e.getAttribute('aria-label') || e.textContent.trim(), e.getBoundingClientRect().top]),
    );
  try {
    await pageShown(page);
    await answeredAll(page);
    const before = await where();
    await page.evaluate(
      (at) =>
        window.__mock.emit('gift_fx_diag', { renderer: 'webgl-sw', at_ms: at, ua: 'Mozilla/5.0', fps: 60, dropped: 0 }),
      Date.now(),
    );
    await until(page, () => !document.querySelector('.fx-render').hidden);
    const after = await where();
    // (As the check of the page moving by itself counts: a control 3 px away or more moved.)
    const moved = after.filter(([, top], i) => Math.abs(top - before[i][1]) >= 3);
    assert.deepEqual(moved, [], JSON.stringify({ before, after }));
  } finally {
    await o.close();
  }
});

// Downloads that start, fail or end by themselves once the page is seen: the downloads' card gives
// or takes its room only at the page's next drawing, and the cache's and link's cards stay where
// they are.
test('downloads that start, fail or end by themselves move nothing; their card comes at the next drawing', async () => {
  const IDLE = { total: 0, done: 0, failed: 0, done_bytes: 0, total_bytes: 0, estimated: false, running: false };
  const RUNNING = { ...IDLE, total: 4, done: 1, done_bytes: 2000000, total_bytes: 9000000, running: true };
  const o = await openPage({ gift_fx_progress: IDLE });
  const { page } = o;
  const card = () =>
    page.evaluate(() => {
      const n = document.querySelector('.fx-progress');
      return [n.hidden, n.classList.contains('unsaid'), n.querySelector('.fx-progress-text').textContent];
    });
  const below = '.fx-cache button, .fx-link-card input, .fx-link-card button';
  const progress = (p) => page.evaluate((x) => window.__mock.emit('gift_fx_progress', x), p);
  const said = (words) => until(page, (w) => document.querySelector('.fx-progress-text').textContent === w, words);
  const runningText = 'Téléchargement des animations : 1 / 4 (2 / 9 Mo)';
  try {
    await pageShown(page);
    await answeredAll(page);
    assert.deepEqual(await card(), [true, true, '']);
    let places = await layoutPlaces(page, below);
    await progress(RUNNING);
    await said(runningText);
    assert.deepEqual(await card(), [true, false, runningText], 'a download started: the card waits');
    assert.deepEqual(await layoutPlaces(page, below), places, 'a download started: nothing moves');

    // Drawn again, the page has the card in its place from its first drawing.
    await page.evaluate((p) => (window.__mock.answers.gift_fx_progress = p), RUNNING);
    await page.click('.nav-item[data-page="accueil"]');
    await page.click('.nav-item[data-page="animations"]');
    await until(page, () => document.querySelectorAll('.fx-page').length === 1);
    await pageShown(page);
    await answeredAll(page);
    await said(runningText);
    assert.deepEqual(await card(), [false, false, runningText]);
    places = await layoutPlaces(page, below);
    await progress({ ...RUNNING, failed: 1 });
    await until(page, () => !document.querySelector('.fx-failure').hidden);
    assert.equal(await text(page, '.fx-failure span'), "1 animation n'a pas pu être téléchargée.");
    assert.deepEqual(await layoutPlaces(page, below), places, 'a failure told');
    await progress(IDLE);
    await said('');
    assert.deepEqual(await card(), [false, true, ''], 'the downloads ended: the card keeps its room');
    assert.deepEqual(await layoutPlaces(page, below), places, 'the downloads ended: nothing moves');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// A download the streamer asks (an animation's preview, the downloads switched on) brings the
// downloads' card at once, at their own doing.
test('a download the streamer asks brings the downloads’ card at once', async () => {
  const IDLE = { total: 0, done: 0, failed: 0, done_bytes: 0, total_bytes: 0, estimated: false, running: false };
  const o = await openPage({ gift_fx_progress: IDLE, gift_fx_preview: { hold: true } });
  const { page } = o;
  const hidden = () => page.evaluate(() => document.querySelector('.fx-progress').hidden);
  try {
    await pageShown(page);
    await answeredAll(page);
    assert.equal(await hidden(), true);
    await page.click('.fx-tile[data-gift="1"] .fx-play');
    await until(page, () => window.__mock.pending.has('gift_fx_preview'));
    await page.evaluate((p) => window.__mock.emit('gift_fx_progress', p), { ...IDLE, total: 1, done: 1 });
    await until(page, () => !document.querySelector('.fx-progress').hidden);
    assert.equal(await text(page, '.fx-progress-text'), 'Toutes les animations sont prêtes (1) ✓');
    await page.evaluate(() => window.__mock.pending.get('gift_fx_preview')(null));
    await answeredAll(page);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
  const p = await openPage({ gift_fx_progress: IDLE });
  try {
    await pageShown(p.page);
    await answeredAll(p.page);
    await flip(p.page, '.fx-cache input[type="checkbox"]', true);
    assert.equal(await p.page.evaluate(() => document.querySelector('.fx-progress').hidden), false);
    await answeredAll(p.page);
    assert.deepEqual(await p.check(), []);
  } finally {
    await p.close();
  }
});

test('cards without padding: every card holds its content away from its edges', async () => {
  const o = await openPage();
  const { page } = o;
  const cramped = await page.evaluate(() => {
    const out = [];
    for (const card of document.querySelectorAll('.fx-card')) {
      if (card.getClientRects().length === 0) continue;
      const box = card.getBoundingClientRect();
      for (const child of card.children) {
        if (child.getClientRects().length === 0) continue;
        const r = child.getBoundingClientRect();
        const gaps = [r.left - box.left, box.right - r.right, r.top - box.top].map(Math.round);
        if (Math.min(...gaps) < 12) out.push(`${card.className} > ${child.className || child.tagName}: ${gaps}`);
      }
    }
    return out;
  });
  assert.deepEqual(cramped, []);
  assert.ok(await page.evaluate(() => document.querySelectorAll('.fx-card').length >= 3));
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('number fields are clamped before they are stored; the limit switch stores 0 and disables the field', async () => {
  const o = await openPage();
  const { page } = o;
  const stored = async () => (await calls(page, 'gift_fx_set_settings')).map((a) => a.settings);
  assert.equal(await page.isDisabled('[aria-label="Limite de la file d\'attente"]'), true);
  await flip(page, LIMIT_SWITCH, true);
  await until(page, () => window.__mock.names().filter((n) => n === 'gift_fx_set_settings').length === 1);
  assert.equal((await stored())[0].queue_limit, 50);
  const limit = '[aria-label="Limite de la file d\'attente"]';
  const cases = [
    ['0', 1],
    ['600', 500],
    ['abc', 50],
    ['12.7', 12],
  ];
  for (const [typed, value] of cases) {
    const before = (await stored()).length;
    await type(page, limit, typed);
    await until(page, (n) => window.__mock.names().filter((x) => x === 'gift_fx_set_settings').length > n, before);
    const last = (await stored()).at(-1);
    assert.equal(last.queue_limit, value, typed);
    assert.equal(await page.inputValue(limit), String(value));
    assert.deepEqual(Object.keys(last).sort(), Object.keys(SETTINGS).sort(), 'the whole record goes');
  }
  const before = (await stored()).length;
  await flip(page, LIMIT_SWITCH, false);
  await until(page, (n) => window.__mock.names().filter((x) => x === 'gift_fx_set_settings').length > n, before);
  assert.equal((await stored()).at(-1).queue_limit, 0);
  assert.equal(await page.isDisabled(limit), true);
  assert.equal(await page.inputValue(limit), '12', 'the field keeps its own value');

  // The field shows the clamped value at once; the record goes out after the answer to the one
  // before it.
  const lastSent = (key, want) =>
    until(
      page,
      ([k, w]) => window.__mock.calls.filter((c) => c.name === 'gift_fx_set_settings').at(-1).args.settings[k] === w,
      [key, want],
    );
  await type(page, '[aria-label="Pièces minimum"]', '2500000');
  await until(page, () => document.querySelector('[aria-label="Pièces minimum"]').value === '1000000');
  await lastSent('min_coins', 1000000);
  await type(page, '[aria-label="Pièces minimum"]', '-3');
  await until(page, () => document.querySelector('[aria-label="Pièces minimum"]').value === '0');
  await lastSent('min_coins', 0);

  // Switching the sound off disables its volume; the feature off shows its banner.
  await flip(page, '.fx-page [aria-label="Son TikTok des animations"]', false);
  assert.equal(await page.isDisabled('.fx-page [aria-label="Volume"]'), true);
  await flip(page, '.fx-page [aria-label="Animations cadeaux activées"]', false);
  assert.equal(await text(page, '.fx-state'), 'Désactivé');
  assert.match(await text(page, '.fx-banners'), /Les animations sont désactivées/);
  await lastSent('enabled', false);
  assert.equal((await stored()).at(-1).sound, false);
  await o.close();
});

// The number fields typed into while another setting's save answers (the controls are drawn from
// the answer), with the caret inside the number, with the number selected, or reached by Tab
// (which selects it, so that the next digits replace it): each stays the same element with its
// focus, text, caret and selection, nothing is stored half typed, and Enter or Tab then stores the
// whole number in the record as the answer left it.
const NUMBER_FIELDS = [
  { label: 'Pièces minimum', key: 'min_coins', leave: 'Enter' },
  { label: "Limite de la file d'attente", key: 'queue_limit', leave: 'Tab' },
];
const HOW = [
  { how: 'caret inside', reach: 'click', typed: '12', keys: ['ArrowLeft'], more: '3', stored: 132 },
  { how: 'number selected', reach: 'click', typed: '12', keys: ['Control+A'], more: '45', stored: 45 },
  { how: 'reached by Tab', reach: 'tab', typed: '', keys: [], more: '78', stored: 78 },
];
for (const { label, key, leave } of NUMBER_FIELDS) {
  for (const { how, reach, typed, keys, more, stored } of HOW) {
    test(`« ${label} », ${how}, survives another setting's answer; ${leave} stores the whole number`, async () => {
      const o = await openPage({
        gift_fx_list: { ...LIST, settings: { ...SETTINGS, queue_limit: 50 } },
        gift_fx_set_settings: { hold: true },
      });
      const { page } = o;
      const field = `.fx-page [aria-label="${label}"]`;
      const saves = () => calls(page, 'gift_fx_set_settings');
      await flip(page, '.fx-page [aria-label="Pseudo et cadeau"]', true);
      await until(page, () => window.__mock.pending.has('gift_fx_set_settings'));
      await page.click(field);
      if (reach === 'tab') {
        await page.keyboard.press('Shift+Tab');
        await page.keyboard.press('Tab');
      } else {
        await page.keyboard.press('Control+A');
        await page.keyboard.type(typed);
      }
      for (const k of keys) await page.keyboard.press(k);
      const before = await page.$eval(field, (n) => {
        n.__tagged = true;
        return n.value;
      });
      await page.evaluate(
        (s) => {
          window.__mock.pending.get('gift_fx_set_settings')(s);
          window.__mock.pending.delete('gift_fx_set_settings');
        },
        { ...SETTINGS, queue_limit: 50, min_coins: 5, caption: true, volume: 60 },
      );
      await until(page, () => window.__mock.answered.gift_fx_set_settings === 1);
      await until(page, () => document.querySelector('.fx-page [aria-label="Volume"]').value === '60');
      const seen = await page.$eval(field, (n) => ({
        same: document.activeElement === n && n.__tagged === true,
        value: n.value,
      }));
      // A field only reached shows the stored value of the answer.
      assert.deepEqual(seen, { same: true, value: reach === 'tab' ? String(key === 'min_coins' ? 5 : 50) : typed });
      assert.equal((await saves()).length, 1, 'nothing half typed is stored');
      await page.keyboard.type(more);
      await page.keyboard.press(leave);
      await until(page, () => window.__mock.calls.filter((c) => c.name === 'gift_fx_set_settings').length === 2);
      const sent = (await saves())[1].settings;
      assert.deepEqual(
        { [key]: sent[key], caption: sent.caption, volume: sent.volume },
        { [key]: stored, caption: true, volume: 60 },
      );
      assert.deepEqual(await o.check(), []);
      await o.close();
    });
  }
}

test('a later answer from an older change does not undo a newer one', async () => {
  const o = await openPage({ gift_fx_set_settings: { hold: true } });
  const { page } = o;
  await flip(page, '.fx-page [aria-label="Pseudo et cadeau"]', true);
  await until(page, () => window.__mock.pending.has('gift_fx_set_settings'));
  await flip(page, '.fx-page [aria-label="Son TikTok des animations"]', false);
  // The first answer is the record as it was when it went out.
  await page.evaluate((s) => window.__mock.pending.get('gift_fx_set_settings')({ ...s, caption: true }), SETTINGS);
  await until(page, () => window.__mock.calls.filter((c) => c.name === 'gift_fx_set_settings').length === 2);
  assert.equal(await page.isChecked('.fx-page [aria-label="Son TikTok des animations"]'), false);
  assert.equal(await page.isChecked('.fx-page [aria-label="Pseudo et cadeau"]'), true);
  const sent = await calls(page, 'gift_fx_set_settings');
  assert.equal(sent[1].settings.sound, false);
  assert.equal(sent[1].settings.caption, true);
  await o.close();
});

test('a gift that shares its animation with two others is set with three calls; a failure reloads the list', async () => {
  const o = await openPage();
  const { page } = o;
  await page.click('.fx-chip[data-filter="actives"]');
  await flip(page, '.fx-tile[data-gift="1"] input[type="checkbox"]', false);
  await until(page, () => window.__mock.calls.filter((c) => c.name === 'gift_fx_set_gift').length === 3);
  assert.deepEqual(await calls(page, 'gift_fx_set_gift'), [
    { giftId: 1, on: false },
    { giftId: 2, on: false },
    { giftId: 3, on: false },
  ]);
  await until(page, () => document.querySelectorAll('.fx-tile').length === 1);
  assert.equal(await text(page, '.fx-chip[data-filter="actives"]'), 'Activés · 1');

  const lists = (await calls(page, 'gift_fx_list')).length;
  await page.evaluate(() => window.__mock.answer('gift_fx_set_gift', { error: 'Cadeau inconnu.' }));
  await page.click('.fx-chip[data-filter="tous"]');
  await flip(page, '.fx-tile[data-gift="4"] input[type="checkbox"]', false);
  await until(page, (n) => window.__mock.names().filter((x) => x === 'gift_fx_list').length > n, lists);
  assert.ok((await toastTexts(page)).includes('Cadeau inconnu.'));
  await o.close();
});

test('the silent sound: its library name, a removed one, none', async () => {
  const sounds = [{ file: 's-0123456789abcdef.mp3', name: XSS, duration_ms: 1000 }];
  const cases = [
    ['s-0123456789abcdef.mp3', XSS, false],
    ['s-fedcba9876543210.mp3', 'Son introuvable', false],
    [null, 'Aucun son', true],
  ];
  for (const [file, shown, noneHidden] of cases) {
    const o = await openPage({
      gift_fx_list: { ...LIST, settings: { ...SETTINGS, silent_sound: file } },
      sounds_list: sounds,
    });
    const { page } = o;
    await until(page, (s) => document.querySelector('.fx-sound-name').textContent === s, shown);
    assert.equal(
      await page.evaluate(() => document.querySelector('.fx-silent button[title="Aucun son"]').hidden),
      noneHidden,
    );
    assert.equal(await page.isDisabled('[aria-label="Volume du son des animations sans son"]'), !file);
    // The library's list comes on its own: until then the page cannot know it holds sounds.
    await until(page, () => document.querySelector('.fx-empty-library').hidden);
    if (file) {
      await page.click('.fx-silent button[title="Aucun son"]');
      await until(page, () => window.__mock.calls.some((c) => c.name === 'gift_fx_set_settings'));
      assert.equal((await calls(page, 'gift_fx_set_settings'))[0].settings.silent_sound, null);
    }
    await o.close();
  }
});

test('a preview plays in a dialog and marks every gift of that animation downloaded', async () => {
  const o = await openPage({ gift_fx_preview: { path: '/o/fx?apercu=1&effet=7', has_audio: false } });
  const { page } = o;
  await page.click('.fx-tile[data-gift="2"] .fx-play');
  await page.waitForSelector('.modal iframe.fx-preview-frame');
  assert.deepEqual(await calls(page, 'gift_fx_preview'), [{ effectId: 7 }]);
  assert.equal(await page.getAttribute('.modal iframe', 'src'), 'http://127.0.0.1:1/k/abc/o/fx?apercu=1&effet=7');
  assert.equal(await page.getAttribute('.modal iframe', 'title'), 'Animation de Lion bis');
  assert.equal(await text(page, '.modal h3'), 'Lion bis');
  assert.equal(await text(page, '.fx-preview-foot span'), 'Muet');
  assert.equal(await text(page, '.fx-preview-foot .hint'), '1\u00a0pièce · en boucle (fond transparent dans OBS).');
  for (const id of ['1', '2', '3'])
    assert.equal(await text(page, `.fx-tile[data-gift="${id}"] .fx-badge`), 'Prête ✓', id);
  assert.equal(await page.evaluate(() => document.querySelector('.fx-tile[data-gift="2"] .fx-audio')), null);
  assert.deepEqual(await page.evaluate(LAYOUT_FAULTS), []);
  await page.click('.modal-footer button');
  await until(page, () => !document.querySelector('.modal iframe'));

  // An answer that is not a preview address opens nothing.
  await page.evaluate(() =>
    window.__mock.answer('gift_fx_preview', { path: 'https://ailleurs.example/', has_audio: true }),
  );
  await page.click('.fx-tile[data-gift="4"] .fx-play');
  await until(page, () => window.__mock.calls.filter((c) => c.name === 'gift_fx_preview').length === 2);
  await until(
    page,
    () => !document.querySelector('.fx-tile[data-gift="4"] .fx-play').matches(':disabled, [aria-disabled="true"]'),
  );
  assert.equal(await page.evaluate(() => document.querySelector('.modal')), null);
  await o.close();

  const off = await openPage({ overlay_check_links: { ...STATUS, error: 'Serveur arrêté' } });
  await off.page.click('.fx-tile[data-gift="4"] .fx-play');
  await until(off.page, () => document.querySelector('.toast.error'));
  assert.deepEqual(await toastTexts(off.page), ["Serveur d'overlays indisponible : aperçu impossible."]);
  assert.equal(await off.page.getAttribute('.fx-link', 'placeholder'), 'Serveur arrêté');
  await off.close();

  // Regression: a preview asked before the server's first status came called a running server
  // unavailable; it waits for that status (here the links check's, the state read at once
  // unanswered).
  const late = await openPage({
    get_overlay_status: { hold: true },
    overlay_check_links: { hold: true },
    gift_fx_preview: { path: '/o/fx?apercu=1&effet=7', has_audio: false },
  });
  await late.page.click('.fx-tile[data-gift="2"] .fx-play');
  await late.page.evaluate((s) => window.__mock.pending.get('overlay_check_links')(s), STATUS);
  await late.page.waitForSelector('.modal iframe.fx-preview-frame');
  assert.equal(await late.page.getAttribute('.modal iframe', 'src'), 'http://127.0.0.1:1/k/abc/o/fx?apercu=1&effet=7');
  assert.deepEqual(await toastTexts(late.page), []);
  await late.close();

  // The page waited for the links check (seconds offline) to know the server's state: the state
  // read at once decides, the check unanswered. While another program holds the port the preview
  // says so and that the server comes back by itself, never that it is unavailable.
  const HELD = "Port 1 occupé — fermez l'autre application qui l'utilise.";
  for (const [what, status, toasts] of [
    ['serving', STATUS, []],
    [
      'port held',
      { ...STATUS, base_url: '', link_base_url: '', error: HELD, port_held: true },
      [`Aperçu indisponible : ${HELD} Il revient tout seul dès que le port se libère.`],
    ],
    [
      'stopped',
      { ...STATUS, base_url: '', link_base_url: '', error: 'Serveur arrêté', port_held: false },
      ["Serveur d'overlays indisponible : aperçu impossible."],
    ],
  ]) {
    const at = await openPage({
      get_overlay_status: status,
      overlay_check_links: { hold: true },
      gift_fx_preview: { path: '/o/fx?apercu=1&effet=7', has_audio: false },
    });
    await until(at.page, () => window.__mock.answered.get_overlay_status >= 1);
    await at.page.click('.fx-tile[data-gift="2"] .fx-play');
    if (toasts.length) await until(at.page, () => document.querySelector('.toast.error'));
    else await at.page.waitForSelector('.modal iframe.fx-preview-frame');
    assert.deepEqual(await toastTexts(at.page), toasts, what);
    assert.equal(await at.page.getAttribute('.fx-link', 'placeholder'), status.error ?? '', what);
    assert.ok(await at.page.evaluate(() => window.__mock.pending.has('overlay_check_links')), what);
    await at.close();
  }
});

test('the queue line keeps its room whatever it says: « Vider la file » and the limit stay where they are', async () => {
  const o = await openPage({ gift_fx_queue_status: { pending: 0, dropped: 0, pages: 1 } });
  const { page } = o;
  // Read once the page's entry (a slide of a few pixels) is over: what is compared is the page at rest.
  const places = () =>
    page.evaluate(async () => {
      const entering = document.getAnimations().filter((a) => a.effect.getComputedTiming().iterations !== Infinity);
      await Promise.all(entering.map((a) => a.finished.catch(() => null)));
      return [
        '.fx-queue-text + button',
        '[aria-label="Limite de la file d\'attente"]',
        '[aria-label="Pseudo et cadeau"]',
      ].map((s) => {
        const r = document.querySelector(s).closest('button, input, .toggle').getBoundingClientRect();
        return `${s} ${Math.round(r.left)},${Math.round(r.top)}`;
      });
    });
  await until(page, () => document.querySelector('.fx-queue-text').textContent === "File d'attente : 0 en attente");
  const before = await places();
  for (const [status, words] of [
    [{ pending: 1, dropped: 0 }, "File d'attente : 1 en attente"],
    [{ pending: 128, dropped: 37 }, "File d'attente : 128 en attente · 37 ignorée(s) (file pleine)"],
    [{ pending: 0, dropped: 0 }, "File d'attente : 0 en attente"],
  ]) {
    await page.evaluate((s) => (window.__mock.answers.gift_fx_queue_status = { ...s, pages: 1 }), status);
    await until(page, (w) => document.querySelector('.fx-queue-text').textContent === w, words);
    assert.equal(await page.getAttribute('.fx-queue-text', 'title'), words);
    assert.deepEqual(await places(), before, words);
  }
  await o.close();
});

test('clearing the cache asks first, then tells what was freed', async () => {
  const o = await openPage({ gift_fx_clear_cache: { count: 1, bytes: 1572864 } });
  const { page } = o;
  await until(page, () => !document.querySelector('.fx-cache-row button').matches(':disabled, [aria-disabled="true"]'));
  await page.click('.fx-cache-row button');
  await page.waitForSelector('.modal');
  assert.equal(await text(page, '.modal h3'), 'Vider le cache des animations');
  assert.equal(
    await text(page, '.modal-body p'),
    "Supprimer 3 animations (12 Mo) de ton PC ? Chacune se téléchargera à nouveau la première fois qu'elle servira.",
  );
  await page.click('.modal-footer .btn-danger');
  await until(page, () => document.querySelector('.toast.success'));
  assert.ok((await toastTexts(page)).includes('1 animation supprimée (1,5 Mo libérés).'));
  await page.click('.fx-queue-text + button');
  await until(page, () => window.__mock.names().includes('gift_fx_clear_queue'));
  await o.close();
});

test('assigning an animation to another gift on a screen, with the double animation warning', async () => {
  const none = await openPage();
  await none.page.click('.fx-tile[data-gift="4"] .fx-assign');
  await until(none.page, () => document.querySelector('.toast.warning'));
  assert.deepEqual(await toastTexts(none.page), ["Crée d'abord un écran dans l'onglet « Écrans »."]);
  await none.close();

  const screens = [
    { id: '0a1b2c3d', name: XSS, items: [] },
    { id: '0a1b2c3e', name: 'Jeu', items: [] },
  ];
  const known = [
    { id: 4, name: 'Rose', diamonds: 1, image: null, streakable: true },
    { id: 1, name: 'Lion', diamonds: 29999, image: null, streakable: false },
  ];
  const o = await openPage({
    screens_list: screens,
    get_gifts: known,
    gift_fx_list: { ...LIST, settings: { ...SETTINGS, screen: '0a1b2c3e' } },
    screens_add_effect: screens,
  });
  const { page } = o;
  await page.click('.fx-tile[data-gift="4"] .fx-assign');
  await page.waitForSelector('.modal .gift-tile');
  assert.equal(await text(page, '.modal h3'), "Assigner l'animation « Rose »");
  assert.equal(await text(page, '.fx-assign-line'), 'Déclenchée par : Rose (1\u00a0pièce)');
  await page.selectOption('.modal select[aria-label="Écran"]', '0a1b2c3e');
  await page.click('.modal .gift-tile[data-id="1"]');
  assert.equal(await text(page, '.fx-assign-line'), 'Déclenchée par : Lion (29\u202f999\u00a0pièces)');
  await page.click('.modal-footer .btn-primary');
  await until(page, () => window.__mock.names().includes('screens_add_effect'));
  assert.deepEqual(await calls(page, 'screens_add_effect'), [{ screen: '0a1b2c3e', effectId: 9, giftId: 1 }]);
  assert.deepEqual(await toastsSeen(page, null, 2), [
    'Animation « Rose » ajoutée à « Jeu » (onglet « Écrans »).',
    `${XSS} joue déjà son animation officielle sur cet écran (onglet « Animations cadeaux ») : les deux s'afficheront.`,
  ]);
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  await o.close();
});

test('gift list updates reload the list only when whole and from a refresh', async () => {
  const o = await openPage();
  const { page } = o;
  const count = () => page.evaluate(() => window.__mock.names().filter((n) => n === 'gift_fx_list').length);
  assert.equal(await count(), 1);
  await page.evaluate(() => window.__mock.emit('gifts_updated', { partial: true, reason: 'refresh' }));
  await page.evaluate(() => window.__mock.emit('gifts_updated', { partial: false, reason: 'live' }));
  await page.evaluate(() => window.__mock.emit('gifts_updated', { partial: false, reason: 'refresh' }));
  await until(page, () => window.__mock.names().filter((n) => n === 'gift_fx_list').length === 2);
  await answeredAll(page);
  // The list read again writes the gifts that changed into their tiles: every tile stays the same
  // element.
  await page.evaluate(() => {
    for (const n of document.querySelectorAll('.fx-tile')) n.__tagged = true;
    window.__mock.answers.gift_fx_list = {
      ...window.__mock.answers.gift_fx_list,
      gifts: window.__mock.answers.gift_fx_list.gifts.map((g) => (g.id === 4 ? { ...g, name: 'Rose rouge' } : g)),
    };
  });
  await page.evaluate(() => window.__mock.emit('gifts_updated', { partial: false, reason: 'refresh' }));
  await until(page, () => document.querySelector('.fx-tile[data-gift="4"] .fx-name')?.textContent === 'Rose rouge');
  assert.deepEqual(await page.$$eval('.fx-tile', (n) => n.map((t) => [t.dataset.gift, t.__tagged === true])), [
    ['1', true],
    ['2', true],
    ['3', true],
    ['4', true],
  ]);
  await page.evaluate(() => window.__mock.emit('gift_fx_downloaded', { effect_id: 9 }));
  assert.equal(await count(), 3);
  await page.evaluate(() =>
    window.__mock.emit('gift_fx_progress', {
      total: 2,
      done: 2,
      failed: 0,
      done_bytes: 1,
      total_bytes: 1,
      estimated: false,
      running: false,
    }),
  );
  await until(
    page,
    () => document.querySelector('.fx-progress-text').textContent === 'Toutes les animations sont prêtes (2) ✓',
  );
  assert.ok(await page.evaluate(() => document.querySelector('.fx-progress').classList.contains('complete')));
  await o.close();
});

test('outside the application the controls are disabled and the list is empty', async () => {
  const o = await h.open('/index.html', { inApp: false });
  const { page } = o;
  await page.click('.nav-item[data-page="animations"]');
  await until(page, () => document.querySelector('.fx-empty p'));
  assert.equal(
    await text(page, '.fx-empty p'),
    "Aucun cadeau avec une animation officielle n'est encore connu (la liste des cadeaux se met à jour au démarrage).",
  );
  for (const label of [
    'Animations cadeaux activées',
    'Son TikTok des animations',
    'Pièces minimum',
    'Écran des animations',
  ])
    assert.equal(await page.isDisabled(`.fx-page [aria-label="${label}"]`), true, label);
  assert.equal(await page.isDisabled('.fx-header button'), true);
  await o.close();
});

// The list read again after the gifts were updated, its gifts as `change` makes them from the
// last answer's; resolves once the page has it.
async function reloadWith(page, change) {
  const list = await page.evaluate(() => window.__mock.answers.gift_fx_list);
  const before = await page.evaluate(() => window.__mock.answered.gift_fx_list || 0);
  await page.evaluate((l) => (window.__mock.answers.gift_fx_list = l), { ...list, gifts: change(list.gifts) });
  await page.evaluate(() => window.__mock.emit('gifts_updated', { partial: false, reason: 'refresh' }));
  await until(page, (n) => window.__mock.answered.gift_fx_list > n, before);
}

// A tile's buttons pressed on their icon or their padding, the list read again between the press
// and the release (the gift renamed, its animation changed) or not: one click, which acts on the
// gift as the latest answer has it.
const TILE_BUTTONS = [
  {
    name: "« Voir l'animation »",
    button: '.fx-tile[data-gift="4"] .fx-play',
    done: async (page) => {
      await until(page, () => window.__mock.calls.some((c) => c.name === 'gift_fx_preview'));
      return page.evaluate(() =>
        window.__mock.calls.filter((c) => c.name === 'gift_fx_preview').map((c) => c.args.effectId),
      );
    },
    want: (pushed) => [pushed ? 10 : 9],
  },
  {
    name: '« Assigner à un autre cadeau… »',
    button: '.fx-tile[data-gift="4"] .fx-assign',
    done: async (page) => {
      await page.waitForSelector('.modal h3');
      return [await page.textContent('.modal h3')];
    },
    want: (pushed) => [`Assigner l'animation « ${pushed ? 'Rose rouge' : 'Rose'} »`],
  },
];
test('a tile’s button pressed on its icon or its padding clicks once across a reload of the list or none, with the latest gift', async () => {
  for (const c of TILE_BUTTONS) {
    for (const where of ['icon', 'padding']) {
      for (const pushed of [false, true]) {
        const what = `${c.name} pressed on the ${where}, ${pushed ? 'the list read again' : 'nothing'} before the release`;
        const o = await openPage({
          screens_list: [{ id: '0a1b2c3e', name: 'Jeu', items: [] }],
          get_gifts: [{ id: 4, name: 'Rose', diamonds: 1, image: null, streakable: true }],
          gift_fx_preview: { path: '/o/fx?apercu=1&effet=9', has_audio: false },
        });
        const { page } = o;
        try {
          await answeredAll(page);
          await page.locator(c.button).scrollIntoViewIfNeeded();
          const at = await spotOf(page, c.button, where);
          await page.evaluate((s) => {
            const button = document.querySelector(s);
            button.__tagged = true;
            window.__clicks = 0;
            document.addEventListener('click', (e) => button.contains(e.target) && window.__clicks++, true);
          }, c.button);
          await page.mouse.move(at.x, at.y);
          await page.mouse.down();
          if (pushed) {
            await reloadWith(page, (gifts) =>
              gifts.map((g) => (g.id === 4 ? { ...g, name: 'Rose rouge', effect_id: 10 } : g)),
            );
            await until(
              page,
              () => document.querySelector('.fx-tile[data-gift="4"] .fx-name').textContent === 'Rose rouge',
            );
          }
          await page.mouse.up();
          assert.deepEqual(await c.done(page), c.want(pushed), what);
          assert.equal(await page.evaluate(() => window.__clicks), 1, `${what}: one click`);
          assert.equal(await page.evaluate((s) => document.querySelector(s).__tagged, c.button), true, what);
          assert.deepEqual(await o.check(), [], what);
        } finally {
          await o.close();
        }
      }
    }
  }
});

// A tile's control that has the focus as the list is read again: kept when its gift stays (the
// same element, still focused); when its gift is gone, the keyboard goes to the list of tiles (never
// to another tile's button), from where Tab goes on at the next tile; nothing lost to the page's
// body.
test('a tile’s focused control keeps the focus through a reload, and a gift gone keeps its tile, unusable, until the page is drawn again', async () => {
  const o = await openPage();
  const { page } = o;
  try {
    await answeredAll(page);
    await page.focus('.fx-tile[data-gift="2"] .fx-assign');
    await page.evaluate(() => (document.activeElement.__tagged = true));
    await reloadWith(page, (gifts) =>
      gifts.map((g) => (g.id === 2 ? { ...g, name: 'Lion bis renommé', downloaded: true } : g)),
    );
    await until(page, () => document.querySelector('.fx-tile[data-gift="2"] .fx-badge').textContent === 'Prête ✓');
    assert.deepEqual(
      await page.evaluate(() => [document.activeElement.__tagged, document.activeElement.getAttribute('aria-label')]),
      [true, "Assigner l'animation de Lion bis renommé à un autre cadeau"],
    );
    // The list read again by itself no longer has the gift: its tile keeps its place while the page
    // is seen (the tiles after it would move under the pointer), marked gone, its button keeping
    // the keyboard, unusable; Tab goes on to the next gift's tile.
    await reloadWith(page, (gifts) => gifts.filter((g) => g.id !== 2));
    await until(page, () => document.querySelector('.fx-tile[data-gift="2"]')?.classList.contains('gone'));
    assert.deepEqual(
      await page.evaluate(() => [
        document.activeElement.__tagged,
        document.activeElement.getAttribute('aria-disabled'),
      ]),
      [true, 'true'],
    );
    const calls = await page.evaluate(() => window.__mock.calls.length);
    await page.keyboard.press('Enter');
    await answeredAll(page);
    assert.equal(await page.$$eval('.modal', (n) => n.length), 0, 'a gone gift is assigned nowhere');
    // (The page reads the queue and the cache by itself meanwhile.)
    assert.deepEqual(
      await page.evaluate(
        ([n, polled]) =>
          window.__mock.calls
            .slice(n)
            .map((c) => c.name)
            .filter((name) => !polled.includes(name)),
        [calls, POLLED],
      ),
      [],
      'the press sends nothing',
    );
    for (let i = 0; i < 3; i++) {
      if ((await page.evaluate(() => document.activeElement.closest('.fx-tile')?.dataset.gift)) !== '2') break;
      await page.keyboard.press('Tab');
    }
    assert.equal(await page.evaluate(() => document.activeElement.closest('.fx-tile')?.dataset.gift), '3');
    // Drawn again (the streamer comes back to the page), the gone gift's tile is no more.
    await page.click('.nav-item[data-page="accueil"]');
    await page.click('.nav-item[data-page="animations"]');
    await until(page, () => !!document.querySelector('.fx-tile[data-gift="3"]'));
    assert.equal(await page.$('.fx-tile[data-gift="2"]'), null);
    await new Promise((r) => setTimeout(r, 200));
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// The screen list focused as the screens are pushed (one renamed, one added): the same element,
// still focused, with the screen it shows, each option written in place.
test('the screen list keeps its focus and its choice as the screens are pushed', async () => {
  const screens = [
    { id: '0a1b2c3d', name: 'Jeu', items: [] },
    { id: '0a1b2c3e', name: 'Pause', items: [] },
  ];
  const o = await openPage({
    screens_list: screens,
    gift_fx_list: { ...LIST, settings: { ...SETTINGS, screen: '0a1b2c3e' } },
  });
  const { page } = o;
  try {
    const select = '.fx-page [aria-label="Écran des animations"]';
    await until(page, (s) => document.querySelector(s).value === '0a1b2c3e', select);
    await page.focus(select);
    await page.evaluate((s) => {
      for (const n of document.querySelectorAll(`${s}, ${s} option`)) n.__tagged = true;
    }, select);
    await page.evaluate(
      (list) => window.__mock.emitByTheStreamer('screens_changed', list),
      [{ ...screens[0], name: 'Jeu XSS <b>' }, screens[1], { id: '0a1b2c3f', name: 'Fin', items: [] }],
    );
    await until(page, (s) => document.querySelector(s).options.length === 4, select);
    assert.deepEqual(
      await page.$eval(select, (n) => ({
        focused: document.activeElement === n && n.__tagged === true,
        value: n.value,
        options: [...n.options].map((x) => [x.textContent, x.__tagged === true]),
      })),
      {
        focused: true,
        value: '0a1b2c3e',
        options: [
          ['Son propre lien (animations-cadeaux)', true],
          ['Jeu XSS <b>', true],
          ['Pause', true],
          ['Fin', false],
        ],
      },
    );
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});
