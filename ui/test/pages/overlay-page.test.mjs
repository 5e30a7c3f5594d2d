// The overlay page in headless Chromium with the mock shell: a hundred overlays as cards with
// their filters and the live-preview limit, the keyboard card, links and sizes, creation with and
// without a template, deletion with the scene warning, the timer's controls and the legacy boards.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  answeredAll,
  layoutPlaces,
  pageShown,
  withHarness,
  until,
  menuChoose,
  textIs,
  toastSeen,
} from './kit-page.mjs';
import { SPOTS, cardMenu, countClicks, pressAcross } from './overlay-cards.mjs';

let h;
withHarness((started) => (h = started));

const KEY = 'c'.repeat(40);
const BASE = `http://127.0.0.1:9/k/${KEY}`;
const STATUS = {
  addr: '127.0.0.1',
  port: 9,
  base_url: BASE,
  link_base_url: `http://localtest.me:9/k/${KEY}`,
  link_blocked: false,
  link_repair: false,
  error: null,
};
const KINDS = [
  'alerts',
  'chat',
  'events',
  'viewers',
  'score',
  'tap_card',
  'id_card',
  'leaderboard',
  'word_board',
  'goal_bar',
  'jar',
  'cannon',
  'hearts',
  'media',
  'wheel',
  'loup_louve',
  'slots',
  'battle',
  'race',
  'throne',
  'auction',
  'timer',
  'action_feed',
  'valorant',
  'win',
];
const XSS = '<img src=x onerror="window.__xss=1">';
const instance = (i, kind, fields = {}) => ({
  id: `o${i}`,
  kind,
  name: `${kind} ${i}`,
  design: (i % 78) + 1,
  style: {},
  settings: {},
  created_ms: 1,
  ...fields,
});
// A hundred overlays, four of each kind (the four WIN overlays are not listed).
const HUNDRED = Array.from({ length: 100 }, (_, i) =>
  instance(i, KINDS[i % KINDS.length], i === 3 ? { name: XSS } : {}),
);

async function openPage(answers = {}, { width = 1400, height = 1000, before = null } = {}) {
  const o = await h.open('/index.html', {
    width,
    height,
    // The server's status, as the program gives it read at once and after the links' check alike
    // (the page is drawn from the first status it has, which the window reads at its start).
    answers: { get_overlay_status: STATUS, overlay_check_links: STATUS, overlays_list: HUNDRED, ...answers },
  });
  // The overlay server's pages stand in blank: only their addresses matter here.
  await o.page.route('http://127.0.0.1:9/**', (route) =>
    route.fulfill({ contentType: 'text/html', body: '<!doctype html><title>x</title>' }),
  );
  if (before) await before(o.page);
  await o.page.click('.nav-item[data-page="overlay"]');
  await o.page.waitForSelector('.ov-page');
  return o;
}

const calls = (page, name) =>
  page.evaluate((name) => window.__mock.calls.filter((c) => c.name === name).map((c) => c.args), name);
const cardIds = (page) => page.$$eval('.ov-grid > .ov-card', (n) => n.map((c) => c.dataset.id));
// The preview mode of each card that has a frame: 'live' or 'still'.
const frameModes = (page) =>
  page.$$eval('.ov-grid > .ov-card:not(.ov-kb-card)', (n) =>
    n.flatMap((c) => {
      const f = c.querySelector('.ov-preview iframe');
      return f ? [[c.dataset.id, f.src.includes('fige=1') ? 'still' : 'live']] : [];
    }),
  );

test('a hundred overlays: cards as text, chips, filters, the keyboard card and at most four live previews', async () => {
  const o = await openPage({}, { width: 1600, height: 1400 });
  const { page } = o;
  await until(page, () => document.querySelectorAll('.ov-grid > .ov-card').length === 97);
  assert.equal(await page.textContent('.ov-chip[data-cat="tous"]'), 'Tous · 96');
  assert.equal((await cardIds(page))[0], 'clavier-zeza');
  assert.equal(await page.textContent('.ov-card[data-id="o3"] .ov-card-name'), XSS);
  assert.equal(
    await page.$eval('.ov-card[data-id="o0"] .ov-link-field', (f) => f.value),
    `http://localtest.me:9/k/${KEY}/o/w/o0`,
  );
  assert.equal(await page.$eval('.ov-card[data-id="o0"] .ov-design-chip', (f) => f.textContent), 'Or lumineux');
  assert.equal(
    await page.textContent('.ov-card[data-id="o0"] .ov-size'),
    ' Taille conseillée : 500 × 460 (OBS et ZEZA Studio)',
  );
  assert.equal(await page.$eval('.ov-kb-card .ov-link-field', (f) => f.value), `http://localtest.me:9/k/${KEY}/o/kb`);

  // The first visible cards play, the next visible ones are frozen, the others have no frame.
  await until(page, () => document.querySelectorAll('.ov-grid > .ov-card:not(.ov-kb-card) iframe').length > 4);
  let modes = await frameModes(page);
  assert.ok(modes.length >= 6, JSON.stringify(modes));
  assert.deepEqual(
    modes.slice(0, 4).map((m) => m[1]),
    ['live', 'live', 'live', 'live'],
  );
  assert.ok(modes.slice(4).every((m) => m[1] === 'still'));
  assert.ok(modes.length < 40, `${modes.length} frames for a hundred cards`);
  // A frozen card's still button gives it life; the oldest live card is frozen. The card is one in
  // sight: a frozen card in the margin below the window would make the hover scroll the grid, and
  // the scroll moves the live previews before the click.
  const sixth = await page.evaluate(
    (ids) =>
      ids.find((id) => {
        const view = document.querySelector('.main-content').getBoundingClientRect();
        const r = document.querySelector(`.ov-card[data-id="${id}"] .ov-preview-wrap`).getBoundingClientRect();
        return r.top >= view.top && r.bottom <= view.bottom;
      }),
    modes.slice(4).map((m) => m[0]),
  );
  assert.ok(sixth, `a frozen card in sight: ${JSON.stringify(modes)}`);
  await page.hover(`.ov-card[data-id="${sixth}"] .ov-preview-wrap`);
  await page.click(`.ov-card[data-id="${sixth}"] .ov-still`);
  await until(
    page,
    (id) => document.querySelector(`.ov-card[data-id="${id}"] iframe`).src.endsWith('?apercu=1'),
    sixth,
  );
  modes = await frameModes(page);
  assert.equal(modes.filter((m) => m[1] === 'live').length, 4);
  assert.equal(modes[0][1], 'still');

  // A category, then a search within it.
  await page.click('.ov-chip[data-cat="jeux"]');
  let ids = await cardIds(page);
  assert.equal(ids.includes('clavier-zeza'), false);
  assert.equal(ids.length, 4 * 7);
  await page.fill('.ov-search', 'chrono');
  assert.equal(await page.textContent('.ov-empty h3'), 'Aucun overlay ne correspond à cette recherche.');
  await page.click('.ov-chip[data-cat="tous"]');
  await page.fill('.ov-search', 'clavier');
  assert.deepEqual(await cardIds(page), ['clavier-zeza']);
  await page.fill('.ov-search', 'trovalen live');
  assert.deepEqual(await cardIds(page), ['clavier-zeza']);
  await page.fill('.ov-search', 'roue');
  ids = await cardIds(page);
  assert.deepEqual(ids, ['o14', 'o39', 'o64', 'o89']);
  assert.deepEqual(await o.check(), []);
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  await o.close();
});

// « Aperçu figé — cliquer pour animer » goes once pressed: the keyboard stays on its card's preview,
// never on the page's body.
test('a frozen preview’s button pressed (click, Enter, Space) leaves the keyboard on its card’s preview', async () => {
  const o = await openPage({}, { width: 1600, height: 1400 });
  const { page } = o;
  // A frozen card whose preview is in sight (see the test above).
  const frozenInSight = () =>
    page.evaluate(() =>
      [...document.querySelectorAll('.ov-grid > .ov-card:not(.ov-kb-card)')]
        .filter((c) => {
          const f = c.querySelector('.ov-preview iframe');
          const still = c.querySelector('.ov-still');
          if (!f || !f.src.includes('fige=1') || still.hidden) return false;
          const view = document.querySelector('.main-content').getBoundingClientRect();
          const r = c.querySelector('.ov-preview-wrap').getBoundingClientRect();
          return r.top >= view.top && r.bottom <= view.bottom;
        })
        .map((c) => c.dataset.id)
        .at(-1),
    );
  try {
    await until(page, () => document.querySelectorAll('.ov-grid > .ov-card:not(.ov-kb-card) iframe').length > 4);
    for (const how of ['click', 'Enter', 'Space']) {
      const id = await frozenInSight();
      assert.ok(id, `${how}: a frozen card in sight`);
      const still = `.ov-card[data-id="${id}"] .ov-still`;
      if (how === 'click') {
        await page.hover(`.ov-card[data-id="${id}"] .ov-preview-wrap`);
        await page.click(still);
      } else {
        await page.focus(still);
        await page.keyboard.press(how);
      }
      await until(page, (i) => document.querySelector(`.ov-card[data-id="${i}"] iframe`).src.endsWith('?apercu=1'), id);
      assert.deepEqual(
        await page.evaluate(() => [
          document.activeElement.className,
          document.activeElement.closest('.ov-card')?.dataset.id,
          document.activeElement.getAttribute('aria-label'),
        ]),
        ['ov-preview-wrap', id, `Aperçu ${await page.textContent(`.ov-card[data-id="${id}"] .ov-card-name`)}`],
        `${how}: the keyboard on the card's preview`,
      );
    }
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('only WIN overlays: the empty state; no server: no previews, no links', async () => {
  const o = await openPage({
    overlays_list: [instance(1, 'win')],
    overlay_check_links: { ...STATUS, base_url: '', link_base_url: '', error: 'Port 17910 occupé.' },
  });
  const { page } = o;
  await until(page, () => document.querySelector('.ov-chip[data-cat="tous"]').textContent === 'Tous · 0');
  await page.click('.ov-chip[data-cat="jeux"]');
  await page.waitForSelector('.ov-empty:not([hidden])');
  assert.equal(await page.textContent('.ov-empty h3'), "Aucun overlay pour l'instant.");
  assert.equal(await page.textContent('.ov-server-error'), ' Port 17910 occupé.');
  await page.click('.ov-chip[data-cat="tous"]');
  assert.equal(await page.$eval('.ov-kb-card .ov-link-field', (f) => f.value), '');
  assert.equal(await page.$$eval('iframe', (n) => n.length), 0);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

// The server stops serving while the page is open (another program took its port), its status
// still carrying the addresses: the links, their copy and the previews go, and the page says why,
// over the page (its line above the toolbar would push the page down under the streamer's pointer:
// it comes with the page's next drawing); once it serves again they come back.
test('a server that stops serving takes the links and previews away until it serves again', async () => {
  const o = await openPage({ overlays_list: [instance(1, 'chat')] });
  const { page } = o;
  const shows = () =>
    page.evaluate(() => ({
      link: document.querySelector('.ov-card[data-id="o1"] .ov-link-field').value,
      copy: !document.querySelector('.ov-card[data-id="o1"] .ov-copy').disabled,
      keyboard: document.querySelector('.ov-kb-card .ov-link-field').value,
      frames: document.querySelectorAll('iframe').length > 0,
      error: document.querySelector('.ov-server-error').hidden
        ? null
        : document.querySelector('.ov-server-error').textContent,
    }));
  try {
    await until(
      page,
      () =>
        (document.querySelector('.ov-card[data-id="o1"] .ov-link-field')?.value ?? '') !== '' &&
        document.querySelectorAll('iframe').length > 0,
    );
    // (Once the page is seen: a status that comes before is drawn as the page's first drawing.)
    await pageShown(page);
    const serving = await shows();
    assert.equal(serving.link, `http://localtest.me:9/k/${KEY}/o/w/o1`);
    assert.equal(serving.copy, true);
    assert.equal(serving.error, null);
    assert.equal(serving.frames, true, 'the previews show');
    const held = "Port 9 occupé — fermez l'autre application qui l'utilise.";
    await page.evaluate((s) => window.__mock.emit('overlay_status', s), { ...STATUS, error: held });
    await toastSeen(page, 'warning', held);
    assert.deepEqual(await shows(), {
      link: '',
      copy: false,
      keyboard: '',
      frames: false,
      error: null,
    });
    // Stopped for good, the system forbidding the port: its reason, and what to do about it.
    const refused = "Serveur d'overlays 127.0.0.1:9 arrêté : Linux interdit ce port à Trovalen ZEZA";
    await page.evaluate((s) => window.__mock.emit('overlay_status', s), {
      ...STATUS,
      error: refused,
      stop_cause: 'port_refused',
    });
    // The server's words name it: the page says them without a label of its own.
    const advised = ` ${refused}. Relancer sur ce port n'y change rien : lance Trovalen ZEZA avec un autre port (variable d'environnement TROVALEN_OVERLAY_PORT, par exemple 17911), puis recopie tes liens d'overlay.`;
    await toastSeen(page, 'warning', advised.trim());
    assert.deepEqual(await shows(), { link: '', copy: false, keyboard: '', frames: false, error: null });
    // The keyboard's settings: not « réessaie dans un instant », which changes nothing then.
    await page.click('.ov-kb-card button:has-text("Réglages")');
    await toastSeen(page, 'info', advised.trim());
    // The page drawn again (the streamer comes back to it): the line says it above the toolbar.
    await page.evaluate(
      (s) => {
        window.__mock.answer('get_overlay_status', s);
        window.__mock.answer('overlay_check_links', s);
      },
      { ...STATUS, error: refused, stop_cause: 'port_refused' },
    );
    await page.click('.nav-item[data-page="accueil"]');
    await page.click('.nav-item[data-page="overlay"]');
    await until(page, (w) => document.querySelector('.ov-server-error:not([hidden])')?.textContent === w, advised);
    await page.evaluate((s) => window.__mock.emit('overlay_status', s), STATUS);
    // Serving again, the line says so in its place: nothing below it moves.
    await until(page, () =>
      document.querySelector('.ov-server-error').textContent.includes("Le serveur d'overlays sert à nouveau"),
    );
    await until(page, () => (document.querySelector('.ov-card[data-id="o1"] .ov-link-field')?.value ?? '') !== '');
    const back = await shows();
    assert.equal(back.link, serving.link);
    assert.equal(back.copy, true);
    assert.equal(back.keyboard, serving.keyboard);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// The line of a stopped server, placed as the page is drawn, says the server serving again in its
// place: it keeps the room of the longest of its words (the port refused, over two lines), so that
// nothing below it moves when the server comes back by itself.
test('the line of a stopped server keeps its room when the server serves again', async () => {
  const refused = "Serveur d'overlays 127.0.0.1:9 arrêté : Linux interdit ce port à Trovalen ZEZA";
  const stopped = { ...STATUS, error: refused, stop_cause: 'port_refused' };
  const o = await openPage(
    { overlays_list: [instance(1, 'chat')], get_overlay_status: stopped, overlay_check_links: stopped },
    // (The window knows the stopped server as the page is drawn: the line takes its place then.)
    { before: (page) => answeredAll(page) },
  );
  const { page } = o;
  const controls = '.ov-page button, .ov-page summary, .ov-page input';
  try {
    await until(page, () => !document.querySelector('.ov-server-error').hidden);
    await pageShown(page);
    await answeredAll(page);
    await page.evaluate(() => document.fonts.ready.then(() => null));
    const before = await layoutPlaces(page, controls);
    await page.evaluate((s) => window.__mock.emit('overlay_status', s), STATUS);
    await until(page, () =>
      document.querySelector('.ov-server-error').textContent.includes("Le serveur d'overlays sert à nouveau"),
    );
    await until(page, () => document.querySelector('.ov-card[data-id="o1"] .ov-link-field').value !== '');
    const after = await layoutPlaces(page, controls);
    // (As the check of the page moving by itself counts: a control 3 px away or more moved.)
    const moved = after.filter(([, left, top], i) => Math.hypot(left - before[i][1], top - before[i][2]) >= 3);
    assert.deepEqual(moved, [], JSON.stringify({ before, after }));
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// With a slow or silent name server, the status read at once named the first candidate host and
// « Copier le lien » copied it; the check then settled on 127.0.0.1 and the pasted link was dead.
// While the links' host is not chosen the cards show and copy no link (their previews play), and
// once the check has chosen it they show and copy the chosen host's.
test('no link is shown or copied before the links host is chosen', async () => {
  const PENDING = { ...STATUS, link_base_url: '', link_pending: true };
  const o = await openPage({
    overlays_list: [instance(1, 'chat')],
    get_overlay_status: PENDING,
    // Every check held (the notices' frame asks it too, on its own time).
    overlay_check_links: { hold: 'every' },
  });
  const { page } = o;
  const shows = () =>
    page.evaluate(() => {
      const field = document.querySelector('.ov-card[data-id="o1"] .ov-link-field');
      const keyboard = document.querySelector('.ov-kb-card .ov-link-field');
      return {
        link: field.value,
        said: field.placeholder,
        copy: !document.querySelector('.ov-card[data-id="o1"] .ov-copy').disabled,
        keyboard: keyboard.value,
        keyboardSaid: keyboard.placeholder,
        keyboardCopy: !document.querySelector('.ov-kb-card .ov-copy').disabled,
      };
    });
  try {
    await page.evaluate(() => {
      window.copied = [];
      Object.defineProperty(navigator.clipboard, 'writeText', {
        configurable: true,
        value: async (text) => window.copied.push(text),
      });
    });
    // The status read at once is drawn (the previews on the server's own address play), the check
    // still running.
    await until(
      page,
      () => window.__mock.answered.get_overlay_status >= 1 && window.__mock.pending.has('overlay_check_links'),
    );
    await until(page, () => document.querySelector('.ov-card[data-id="o1"] .ov-link-field')?.placeholder !== '');
    await until(page, () => document.querySelectorAll('.ov-card[data-id="o1"] iframe').length > 0);
    const WAIT = "Lien en préparation : l'app choisit son adresse (quelques secondes)…";
    assert.deepEqual(await shows(), {
      link: '',
      said: WAIT,
      copy: false,
      keyboard: '',
      keyboardSaid: WAIT,
      keyboardCopy: false,
    });
    // The card's context menu. The click scrolls the card into view first, and on a busy machine
    // that scroll's event may come once the menu is open, closing it (the event comes as the next
    // frame is drawn, the menu seen or not): the menu is asked again then.
    for (let tries = 1; ; tries++) {
      await page.click('.ov-card[data-id="o1"] .ov-card-name', { button: 'right' });
      const opened = await page.waitForSelector('.ctx-menu', { timeout: 3000 }).then(
        () => true,
        (e) => {
          if (tries === 3) throw e;
          return false;
        },
      );
      const kept =
        opened &&
        (await page.evaluate(
          () =>
            new Promise((r) =>
              requestAnimationFrame(() => requestAnimationFrame(() => r(!!document.querySelector('.ctx-menu')))),
            ),
        ));
      if (kept) break;
      assert.ok(tries < 3, 'the menu stays open once asked');
    }
    assert.equal(
      await page.$eval('.ctx-menu .ctx-item[data-id="copy"]', (b) => b.getAttribute('aria-disabled')),
      'true',
      'the menu copies nothing either',
    );
    await page.keyboard.press('Escape');
    await until(page, () => !document.querySelector('.ctx-menu'));
    // The check answers: the chosen host's links, copied as shown.
    // Later checks answer at once, as a check does once the host is chosen.
    await page.evaluate((s) => {
      window.__mock.answers.overlay_check_links = s;
      window.__mock.pending.get('overlay_check_links')(s);
    }, STATUS);
    await until(page, () => document.querySelector('.ov-card[data-id="o1"] .ov-link-field').value !== '');
    assert.deepEqual(await shows(), {
      link: `http://localtest.me:9/k/${KEY}/o/w/o1`,
      said: '',
      copy: true,
      keyboard: `http://localtest.me:9/k/${KEY}/o/kb`,
      keyboardSaid: '',
      keyboardCopy: true,
    });
    await page.click('.ov-card[data-id="o1"] .ov-copy');
    await toastSeen(page, 'success', 'Lien copié');
    assert.deepEqual(await page.evaluate(() => window.copied), [`http://localtest.me:9/k/${KEY}/o/w/o1`]);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('a page too tall for ZEZA Studio gives its two halves; the timer is controlled from its card', async () => {
  const board = instance(1, 'leaderboard', {
    name: 'Top',
    settings: { lignes: 10, metric: 'likes' },
    style: { scale: 200 },
  });
  const valorant = instance(2, 'valorant', { settings: { look: 6, scale_pct: 200 }, style: { scale: 200 } });
  const timer = instance(3, 'timer', { name: 'Subathon' });
  const o = await openPage({ overlays_list: [board, valorant, timer], overlays_game_statuses: { o3: 'running' } });
  const { page } = o;
  await page.waitForSelector('.ov-card[data-id="o3"]');
  assert.equal(
    await page.textContent('.ov-card[data-id="o1"] .ov-size'),
    ' OBS : 1000 × 1360 · ZEZA Studio : deux liens « haut » et « bas » de 1000 × 680',
  );
  assert.equal(
    await page.textContent('.ov-card[data-id="o2"] .ov-size'),
    ' OBS : 1520 × 2560 · trop haut pour ZEZA Studio (960 px au plus) : baisse sa « Taille » ou son nombre de lignes',
  );
  await page.click('.ov-card[data-id="o1"] .ov-copy');
  await page.waitForSelector('.links-dialog');
  assert.equal(await page.textContent('.modal-header h3'), 'Liens de « Top »');
  assert.equal(
    await page.$eval('.links-row input', (i) => i.value),
    `http://localtest.me:9/k/${KEY}/o/w/o1?moitie=haut`,
  );
  await page.click('.modal-footer .btn-primary');

  // The timer: running, its bar enabled; "Temps…" understood or refused.
  await until(page, () => document.querySelector('.ov-card[data-id="o3"] .ov-status-chip').textContent === 'En cours');
  assert.equal(await page.textContent('.ov-card[data-id="o3"] .ov-toggle'), ' Pause');
  await page.click('.ov-card[data-id="o3"] .ov-timer-bar button:nth-child(2)');
  await page.click('.ov-card[data-id="o3"] .ov-timer-bar button:nth-child(4)');
  await page.fill('.modal input', '1 h 30');
  await page.click('.modal-footer .btn-primary');
  await page.click('.ov-card[data-id="o3"] .ov-timer-bar button:nth-child(4)');
  await page.fill('.modal input', '5 jours');
  await page.click('.modal-footer .btn-primary');
  await toastSeen(page, 'error', 'Temps non compris : écrivez par ex. 90 s, 2:30, 1 h 30 ou -5 min.');
  await until(page, () => window.__mock.calls.filter((c) => c.name === 'overlays_game_control').length === 2);
  assert.deepEqual(
    (await calls(page, 'overlays_game_control')).map((a) => a.action),
    ['adjust:300000', 'adjust:5400000'],
  );
  // A status event moves the card on; the bar follows.
  await page.evaluate(() => window.__mock.emit('overlay_games', { o3: 'finished' }));
  await until(page, () => document.querySelector('.ov-card[data-id="o3"] .ov-status-chip').textContent === 'Terminé');
  assert.equal(
    await page.$eval('.ov-card[data-id="o3"] .ov-timer-bar button', (b) =>
      b.matches(':disabled, [aria-disabled="true"]'),
    ),
    true,
  );
  assert.equal(await page.textContent('.ov-card[data-id="o3"] .ov-toggle'), ' Relancer');
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('creating: a kind without template opens the editor; cancelling the template deletes the new overlay', async () => {
  const made = instance(7, 'leaderboard', { name: 'Classement' });
  const o = await openPage({
    overlays_list: [],
    overlay_templates_list: [],
    overlays_create: made,
    overlays_update: { ...made, settings: { vue: 'piece' } },
  });
  const { page } = o;
  // The tiles' previews need the overlay server's address, which the page's reads bring.
  await answeredAll(page);
  await page.click('.ov-toolbar .btn-primary');
  await page.waitForSelector('.ov-create-tile');
  assert.equal(await page.$$eval('.ov-create-tile', (n) => n.length), 31);
  assert.equal(
    await page.$eval('.ov-create-tile[data-id="lb-top_gift"] iframe', (f) => f.src),
    `${BASE}/o/w/demo-lb-top-gift?apercu=1&fige=1`,
  );
  // "Créer" without a choice keeps the dialog.
  await page.click('.modal-footer .btn-primary');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.id), 'alerts');
  await page.dblclick('.ov-create-tile[data-id="lb-coin-diamonds"]');
  await toastSeen(page, 'success', 'Overlay « Classement » créé.');
  assert.deepEqual(await calls(page, 'overlays_create'), [
    { kind: 'leaderboard', name: 'Top donateur animé', metric: 'diamonds' },
  ]);
  assert.deepEqual((await calls(page, 'overlays_update'))[0].instance.settings, { vue: 'piece' });
  // The editor opens on the new overlay; the creation dialog's frames are gone.
  await page.waitForSelector('.ove-editor');
  assert.equal(await page.textContent('.modal-header h3'), 'Réglages · Classement');
  assert.equal(await page.$$eval('.ov-create-tile', (n) => n.length), 0);
  await page.click('.modal-footer .btn-ghost');
  await until(page, () => !document.querySelector('.modal'));

  // With templates for the kind, cancelling their dialog deletes the overlay just made.
  await page.evaluate(() =>
    window.__mock.answer('overlay_templates_list', [
      {
        id: 'lb-or',
        name: 'Or',
        tag: 'Luxe',
        kinds: ['leaderboard'],
        design: 2,
        style: { accent: '#FFAA00', scale: 100 },
      },
      { id: 'al-neon', name: 'Néon', tag: 'Néon', kinds: ['alerts'], design: 6, style: {} },
    ]),
  );
  await page.click('.ov-toolbar .btn-primary');
  await page.dblclick('.ov-create-tile[data-id="lb-diamonds"]');
  await page.waitForSelector('.ov-template');
  assert.deepEqual(await page.$$eval('.ov-template', (n) => n.map((t) => t.dataset.id)), ['', 'lb-or']);
  assert.equal(await page.$eval('.modal-footer .btn-primary', (b) => b.disabled), true);
  await page.click('.modal-footer .btn-ghost');
  await until(page, () => window.__mock.calls.some((c) => c.name === 'overlays_delete'));
  assert.deepEqual(await calls(page, 'overlays_delete'), [{ id: 'o7' }]);

  // Choosing the template stores its design and its normalised style.
  await page.click('.ov-toolbar .btn-primary');
  await page.dblclick('.ov-create-tile[data-id="lb-diamonds"]');
  await page.waitForSelector('.ov-template[data-id="lb-or"]');
  await page.click('.ov-template[data-id="lb-or"]');
  assert.equal(await page.textContent('.modal-footer .btn-primary'), 'Utiliser ce modèle');
  assert.equal(
    await page.$eval('.ov-template[data-id="lb-or"] iframe', (f) => f.src),
    `${BASE}/o/w/m--lb-or--o7?apercu=1`,
  );
  await page.click('.modal-footer .btn-primary');
  await until(page, () =>
    [...document.querySelectorAll('.toast.success .toast-message')].some((t) =>
      t.textContent.includes('avec le modèle'),
    ),
  );
  await page.waitForSelector('.ove-editor');
  const updates = await calls(page, 'overlays_update');
  assert.deepEqual([updates.at(-1).instance.design, updates.at(-1).instance.style], [2, { accent: '#ffaa00' }]);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('deleting warns about the scenes that launch the overlay; the resets confirm first', async () => {
  const goal = instance(1, 'goal_bar', { name: 'Objectif' });
  const presets = {
    version: 1,
    active: null,
    presets: [
      {
        id: 's',
        name: 'Boss',
        game: 'mc',
        rules: [{ id: 'r', actions: [{ game: 'overlay', action_id: 'launch', params: { overlay_id: 'o1' } }] }],
      },
    ],
  };
  const o = await openPage({ overlays_list: [goal], get_presets: presets });
  const { page } = o;
  await page.waitForSelector('.ov-card[data-id="o1"]');
  await cardMenu(page, 'o1');
  assert.deepEqual(await page.$$eval('.ctx-menu .ctx-label', (n) => n.map((x) => x.textContent)), [
    'Modifier',
    'Dupliquer',
    'Exporter',
    'Remettre à zéro',
    'Supprimer',
  ]);
  await page.click('.ctx-menu .ctx-item.danger');
  await page.waitForSelector('.ov-scene-warning');
  assert.equal(
    await page.textContent('.ov-scene-warning'),
    "La scène « Boss » lance cet overlay : son action « Lancer l'overlay » ne fera plus rien (signalée dans la scène).",
  );
  const listsBefore = (await calls(page, 'overlays_list')).length;
  await page.click('.modal-footer .btn-danger');
  await until(page, () => window.__mock.calls.some((c) => c.name === 'overlays_delete'));
  await until(page, (n) => window.__mock.calls.filter((c) => c.name === 'overlays_list').length > n, listsBefore);
  await toastSeen(page, 'success', 'Overlay supprimé.');

  await menuChoose(page, '.ov-card[data-id="o1"] .ov-card-name', 'Remettre à zéro');
  await page.waitForSelector('.modal');
  assert.equal(await page.textContent('.modal-header h3'), 'Remettre la barre à zéro');
  await page.click('.modal-footer .btn-danger');
  await until(page, () => window.__mock.calls.some((c) => c.name === 'overlays_goal_reset'));
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('the legacy boards go to the back end once; the flag stays after a successful list', async () => {
  const o = await openPage(
    { overlays_list: [] },
    {
      before: (page) =>
        page.evaluate(() => {
          localStorage.setItem('trovalen.overlay.gifteur', JSON.stringify({ periode: 'jour', design: 3, lignes: 5 }));
          localStorage.setItem('trovalen.overlay.combo', 'pas du JSON');
        }),
    },
  );
  const { page } = o;
  await until(page, () => localStorage.getItem('trovalen.overlays.legacy-sent') === '1');
  assert.deepEqual((await calls(page, 'overlays_list'))[0], {
    legacy: [{ board: 'gifteur', periode: 'jour', design: 3, lignes: 5 }],
  });
  await page.click('.nav-item[data-page="accueil"]');
  await page.click('.nav-item[data-page="overlay"]');
  await until(page, () => window.__mock.calls.filter((c) => c.name === 'overlays_list').length === 2);
  assert.deepEqual((await calls(page, 'overlays_list'))[1], { legacy: null });
  assert.deepEqual(await o.check(), []);
  await o.close();
});

// The search half typed while the list is read, then while a new list and the games' states are
// pushed: the field keeps its focus and text, and the cards shown are those of the whole word.
// A change pushed for one overlay among a hundred: the other cards are the same elements, and the
// previews playing or frozen keep their frames, never taken out of the page (which reloads them).
test('a change pushed for one overlay touches only its card; the previews are not reloaded', async () => {
  const o = await openPage({}, { width: 1600, height: 1400 });
  const { page } = o;
  await until(page, () => document.querySelectorAll('.ov-grid > .ov-card:not(.ov-kb-card) iframe').length > 4);
  await page.evaluate(() => {
    window.__cards = [...document.querySelectorAll('.ov-grid > .ov-card')];
    window.__frames = [...document.querySelectorAll('.ov-grid iframe')].map((f) => [f, f.contentWindow]);
  });
  const renamed = HUNDRED.map((x) => (x.id === 'o5' ? { ...x, name: 'renommé' } : x));
  await page.evaluate((list) => window.__mock.emitByTheStreamer('overlays_changed', list), renamed);
  await textIs(page, '.ov-card[data-id="o5"] .ov-card-name', 'renommé');
  assert.deepEqual(
    await page.evaluate(() => {
      const now = [...document.querySelectorAll('.ov-grid > .ov-card')];
      return {
        cards: now.length === window.__cards.length && now.every((n, i) => n === window.__cards[i]),
        frames: window.__frames.every(([f, w]) => f.isConnected && f.contentWindow === w),
      };
    }),
    { cards: true, frames: true },
  );
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('the search being typed keeps its focus and text while the list answers and changes are pushed', async () => {
  const o = await openPage({ overlays_list: { hold: true } });
  const { page } = o;
  const search = '.ov-search';
  const state = () =>
    page.evaluate((s) => [document.activeElement === document.querySelector(s), document.activeElement.value], search);
  await page.click(search);
  await page.keyboard.type('tim');
  await page.evaluate((list) => window.__mock.pending.get('overlays_list')(list), HUNDRED);
  await until(page, () => document.querySelectorAll('.ov-grid > .ov-card').length === 4);
  assert.deepEqual(await state(), [true, 'tim']);
  assert.deepEqual(await cardIds(page), ['o21', 'o46', 'o71', 'o96']);

  const pushed = [...HUNDRED, instance(100, 'timer', { name: 'timer 400' })];
  await page.evaluate((list) => window.__mock.emitByTheStreamer('overlays_changed', list), pushed);
  await until(page, () => document.querySelectorAll('.ov-grid > .ov-card').length === 5);
  await page.evaluate(() => window.__mock.emit('overlay_games', { o46: 'running' }));
  await until(
    page,
    () => document.querySelector('.ov-card[data-id="o46"] .ov-status-chip').dataset.status === 'running',
  );
  assert.deepEqual(await state(), [true, 'tim']);
  // A selection made in it holds through a pushed change; the field is the same element.
  await page.evaluate(() => (document.activeElement.__typedIn = true));
  await page.keyboard.press('Shift+ArrowLeft');
  await page.evaluate((list) => window.__mock.emitByTheStreamer('overlays_changed', list), [...pushed]);
  await page.evaluate(() => window.__mock.emit('overlay_games', { o46: 'paused' }));
  await until(
    page,
    () => document.querySelector('.ov-card[data-id="o46"] .ov-status-chip').dataset.status === 'paused',
  );
  assert.deepEqual(
    await page.evaluate(() => {
      const a = document.activeElement;
      return [a.__typedIn === true, a.selectionStart, a.selectionEnd];
    }),
    [true, 2, 3],
  );
  await page.keyboard.press('End');

  await page.keyboard.type('er 4');
  await until(page, () => document.querySelectorAll('.ov-grid > .ov-card').length === 2);
  assert.deepEqual(await cardIds(page), ['o46', 'o100']);
  assert.deepEqual(await state(), [true, 'timer 4']);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

// A card's buttons and a chip pressed on each of their parts, with a change of their own card (or
// of the list) pushed between the press and the release, or none: the release clicks once, and
// the click acts on what the latest push says.
test('the cards’ buttons and the chips click once when released across a push, with the latest overlay', async () => {
  const board = instance(1, 'leaderboard', { name: 'Top', settings: { lignes: 10 }, style: { scale: 200 } });
  const timer = instance(3, 'timer', { name: 'Subathon' });
  const o = await openPage({ overlays_list: [board, timer], overlays_game_statuses: { o3: 'running' } });
  const { page } = o;
  const TOGGLE = '.ov-card[data-id="o3"] .ov-toggle';
  const COPY = '.ov-card[data-id="o1"] .ov-copy';
  const ALL = '.ov-chip[data-cat="tous"]';
  try {
    await textIs(page, TOGGLE, ' Pause');
    await countClicks(page, [TOGGLE, COPY, ALL]);
    const emit = (event, payload) => page.evaluate(([e, p]) => window.__mock.emit(e, p), [event, payload]);
    const CASES = [
      {
        button: TOGGLE,
        spots: SPOTS,
        // The timer paused elsewhere: the toggle's icon and text are written over between the press
        // and the release, and the click resumes it.
        push: async () => {
          await emit('overlay_games', { o3: 'paused' });
          await textIs(page, TOGGLE, ' Reprendre');
        },
        reset: async () => {
          await emit('overlay_games', { o3: 'running' });
          await textIs(page, TOGGLE, ' Pause');
        },
        // The command sent, once its answer came (the toggle stays off until then).
        check: async () => {
          await until(page, () => window.__mock.answered.overlays_game_control === 1);
          const sent = await calls(page, 'overlays_game_control');
          await page.evaluate(() => {
            window.__mock.calls = [];
            window.__mock.answered.overlays_game_control = 0;
          });
          return sent.map((a) => [a.id, a.action]);
        },
        want: (pushed) => [['o3', pushed ? 'start' : 'stop']],
      },
      {
        button: COPY,
        spots: SPOTS,
        // The board renamed elsewhere: its two links are given under the latest name.
        push: async () => {
          await emit('overlays_changed', [{ ...board, name: 'Top du jour' }, timer]);
          await textIs(page, '.ov-card[data-id="o1"] .ov-card-name', 'Top du jour');
        },
        reset: async () => {
          await emit('overlays_changed', [board, timer]);
          await textIs(page, '.ov-card[data-id="o1"] .ov-card-name', 'Top');
        },
        check: async () => {
          await page.waitForSelector('.links-dialog');
          const title = await page.textContent('.modal-header h3');
          await page.click('.modal-footer .btn-primary');
          await until(page, () => !document.querySelector('.modal'));
          return title;
        },
        want: (pushed) => (pushed ? 'Liens de « Top du jour »' : 'Liens de « Top »'),
      },
      {
        button: ALL,
        spots: ['text', 'padding'],
        // An overlay added elsewhere: the chip's count is written over, and the click still shows
        // every category.
        setup: async () => {
          await page.click('.ov-chip[data-cat="jeux"]');
          await until(page, () => document.querySelector('.ov-chip[data-cat="jeux"]').ariaPressed === 'true');
        },
        push: async () => {
          await emit('overlays_changed', [board, timer, instance(4, 'chat')]);
          await textIs(page, ALL, 'Tous · 3');
        },
        reset: async () => {
          await emit('overlays_changed', [board, timer]);
          await textIs(page, ALL, 'Tous · 2');
        },
        check: async () => {
          await until(page, (s) => document.querySelector(s).ariaPressed === 'true', ALL);
          return cardIds(page);
        },
        want: (pushed) => (pushed ? ['clavier-zeza', 'o1', 'o3', 'o4'] : ['clavier-zeza', 'o1', 'o3']),
      },
    ];
    for (const c of CASES) {
      for (const where of c.spots) {
        for (const pushed of [false, true]) {
          const what = `${c.button} pressed on its ${where}, ${pushed ? 'a push' : 'nothing'} before the release`;
          if (c.setup) await c.setup();
          await pressAcross(page, c.button, where, pushed && c.push);
          assert.deepEqual(await c.check(pushed), c.want(pushed), what);
          assert.equal(await page.evaluate((s) => window.__clicks[s], c.button), 1, `${what}: one click`);
          if (pushed) await c.reset();
        }
      }
    }
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// A card's button focused while renames are pushed keeps the focus (the same element) and acts
// with the latest overlay; a name or a time typed in a card's dialog while its overlay changes
// elsewhere is sent with what was pushed, and while it is deleted elsewhere, not at all.
test('a card’s focused button and its dialogs follow the overlay pushed meanwhile, and send nothing once it is deleted', async () => {
  const chat = instance(4, 'chat', { name: 'Chat' });
  const timer = instance(3, 'timer', { name: 'Subathon' });
  const o = await openPage({ overlays_list: [timer, chat], overlays_game_statuses: { o3: 'running' } });
  const { page } = o;
  // The back end's list changed elsewhere (by the streamer, another window): pushed, and what the
  // page reads from then on.
  const store = (list) =>
    page.evaluate((l) => {
      window.__mock.answers.overlays_list = l;
      return window.__mock.emitByTheStreamer('overlays_changed', l);
    }, list);
  const TEST = '.ov-card[data-id="o4"] .ov-test';
  try {
    await until(page, (s) => document.querySelector(s)?.disabled === false, TEST);
    await page.focus(TEST);
    await page.evaluate(() => (document.activeElement.__kept = true));
    for (const name of ['Chat du live', 'Chat 2']) {
      await store([timer, { ...chat, name }]);
      await textIs(page, '.ov-card[data-id="o4"] .ov-card-name', name);
    }
    assert.equal(
      await page.evaluate(
        (s) => document.activeElement === document.querySelector(s) && document.activeElement.__kept,
        TEST,
      ),
      true,
    );
    await page.keyboard.press('Enter');
    await until(page, () => window.__mock.calls.some((c) => c.name === 'overlays_simulate'));
    assert.deepEqual(await calls(page, 'overlays_simulate'), [{ id: 'o4', kind: null, silent: false }]);

    // Renamed from its menu (opened from the keyboard) while its settings are pushed: the name and
    // the settings pushed are stored together.
    const changed = { ...chat, name: 'Chat 3', settings: { lifetime_s: 30 } };
    await page.keyboard.press('Shift+F10');
    await page.click('.ctx-menu .ctx-item[data-id="rename"]');
    await page.waitForSelector('.modal input');
    await page.keyboard.type('Tchat');
    await store([timer, changed]);
    await textIs(page, '.ov-card[data-id="o4"] .ov-card-name', 'Chat 3');
    await page.keyboard.press('Enter');
    await until(page, () => window.__mock.calls.some((c) => c.name === 'overlays_update'));
    assert.deepEqual(
      (await calls(page, 'overlays_update')).map((a) => a.instance),
      [{ ...changed, name: 'Tchat' }],
    );

    // Deleted elsewhere while a new name, then a time, is typed: nothing is sent.
    const before = await page.evaluate(() => window.__mock.calls.length);
    await store([timer, { ...changed, name: 'Tchat' }]);
    await textIs(page, '.ov-card[data-id="o4"] .ov-card-name', 'Tchat');
    await page.focus('.ov-card[data-id="o4"] .ov-more');
    await page.keyboard.press('Shift+F10');
    await page.click('.ctx-menu .ctx-item[data-id="rename"]');
    await page.waitForSelector('.modal input');
    await page.keyboard.type('Autre nom');
    await store([timer]);
    await until(page, () => !document.querySelector('.ov-card[data-id="o4"]'));
    await page.keyboard.press('Enter');
    await toastSeen(page, 'warning', "L'overlay « Tchat » a été supprimé entre-temps.");
    await page.click('.ov-card[data-id="o3"] .ov-timer-bar button:nth-child(4)');
    await page.fill('.modal input', '2 min');
    await store([]);
    await until(page, () => !document.querySelector('.ov-card[data-id="o3"]'));
    await page.keyboard.press('Enter');
    await toastSeen(page, 'warning', "L'overlay « Subathon » a été supprimé entre-temps.");
    assert.deepEqual(
      await page.evaluate(
        (n) =>
          window.__mock.calls
            .slice(n)
            .map((c) => c.name)
            .filter((c) => c.startsWith('overlays_') && c !== 'overlays_list'),
        before,
      ),
      [],
    );
    // The dialogs give the focus back to the button they were opened from, which went with its
    // card: that loss is the dialog's, not a part drawn again.
    const problems = (await o.check()).filter((p) => !/the focused <input.form-control> was taken out/.test(p));
    assert.deepEqual(problems, []);
  } finally {
    await o.close();
  }
});

// The list the page reads again after an action may be answered after a change pushed meanwhile:
// what the page shows is the pushed list, the newer, not that answer (an overlay deleted
// elsewhere does not come back).
test('a list read before a pushed change and answered after it does not bring back what the change took', async () => {
  const chat = instance(4, 'chat', { name: 'Chat' });
  const timer = instance(3, 'timer', { name: 'Subathon' });
  const o = await openPage({
    overlays_list: [timer, chat],
    overlays_duplicate: { ...chat, id: 'o5', name: 'Chat (copie)' },
  });
  const { page } = o;
  try {
    await until(page, () => !!document.querySelector('.ov-card[data-id="o4"]'));
    await answeredAll(page);
    // The duplicate's read of the list is held, then answered with the list as it was before.
    await page.evaluate(() => (window.__mock.answers.overlays_list = { hold: true }));
    await page.focus('.ov-card[data-id="o4"] .ov-more');
    await page.keyboard.press('Shift+F10');
    await page.click('.ctx-menu .ctx-item[data-id="duplicate"]');
    await until(page, () => window.__mock.pending.has('overlays_list'));
    // (The overlay deleted elsewhere by the streamer, another window.)
    await page.evaluate((l) => window.__mock.emitByTheStreamer('overlays_changed', l), [timer]);
    await until(page, () => !document.querySelector('.ov-card[data-id="o4"]'));
    const answered = await page.evaluate(() => window.__mock.answered.overlays_list);
    await page.evaluate((l) => window.__mock.pending.get('overlays_list')(l), [timer, chat]);
    await until(page, (n) => window.__mock.answered.overlays_list === n + 1, answered);
    assert.deepEqual(await page.$$eval('.ov-card[data-id^="o"]', (n) => n.map((c) => c.dataset.id)), ['o3']);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// « Nouveau code » said it succeeded and nothing more while a file the back end could not change
// still held the old code: the back end's word on it now stays until the streamer closes it, and a
// refusal (a full disk) is shown as it came, with what stays in force.
test('a new code: what a file still holds of the old one stays until closed, a refusal is shown as it came', async () => {
  const WARNING =
    "La copie de secours /home/lea/overlay-key.json.bak n'a pu être ni remplacée ni supprimée : elle garde l'ancien code secret des liens d'overlay.";
  const REFUSED =
    "plus de place sur le disque : le code secret n'a pas changé, l'ancien code reste en vigueur et tes liens d'overlay restent valables.";
  const SUCCESS = "Nouveau code secret : recopie tes liens d'overlay dans TikTok ZEZA Studio et OBS.";
  const o = await openPage({ overlay_new_link_code: { ...STATUS, warning: WARNING } });
  const { page } = o;
  const renew = async () => {
    if (!(await page.evaluate(() => document.querySelector('.ov-help').open))) await page.click('.ov-help summary');
    await page.click('.ov-help button:has-text("Changer le code secret des liens")');
    await page.waitForSelector('.modal');
    await page.click('.modal-footer .btn-danger');
  };
  const shown = (kind) => page.$$eval(`.toast.${kind}:not(.hiding) .toast-message`, (n) => n.map((m) => m.textContent));
  try {
    await until(page, () => !!document.querySelector('.ov-help summary'));
    await renew();
    await toastSeen(page, 'success', SUCCESS);
    await toastSeen(page, 'warning', WARNING);
    // The success goes by itself; the warning stays after it.
    await until(page, () => !document.querySelector('.toast.success'), undefined, 15000);
    assert.deepEqual(await shown('warning'), [WARNING]);
    await page.click('.toast.warning .toast-close');
    await until(page, () => !document.querySelector('.toast.warning'));

    await page.evaluate((e) => (window.__mock.answers.overlay_new_link_code = { error: e }), REFUSED);
    await renew();
    await toastSeen(page, 'error', REFUSED);
    assert.equal(
      await page.evaluate(() => window.__mock.calls.filter((c) => c.name === 'overlay_new_link_code').length),
      2,
    );
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});
