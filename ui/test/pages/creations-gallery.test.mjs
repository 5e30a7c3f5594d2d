// The shared overlays' gallery and the image library of the creations page in headless Chromium
// with a mock shell: cards whose titles and authors are shown as text, "Voir plus" and the
// filters, "Utiliser" with the copy's links and its author's scene, whose import lists every host
// of its web hooks (this PC's included) and every action before anything is imported, the report
// dialog, the library's cards and filters, its picker in the editor, and the share dialog.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withHarness, until } from './kit-page.mjs';
import { reach } from './reach.mjs';

let h;
withHarness((started) => (h = started));

const XSS = '<img src=x onerror="window.__xss=1">';
// A 1 × 1 WebP picture, as a catalogue gives a game's card picture.
const WEBP = 'data:image/webp;base64,UklGRhoAAABXRUJQVlA4TA0AAAAvAAAAEAcQERGIiP4HAA==';
const status = () => ({ base_url: `${h.base}/`, link_base_url: 'http://localtest.me:9/k/abc', error: null });
const share = (id, extra = {}) => ({
  id,
  title: `Overlay ${id}`,
  games: ['minecraft'],
  author: 'lea',
  updated: 0,
  format: 'paysage',
  scene: '',
  ...extra,
});
const calls = (page, name) =>
  page.evaluate((n) => window.__mock.calls.filter((c) => c.name === n).map((c) => c.args), name);
const texts = (page, sel) => page.$$eval(sel, (n) => n.map((x) => x.textContent));
// The dialog on top (a confirmation opens over the dialog that asked for it).
const topDialog = (page) => page.locator('.modal').last();
const toastShown = (page, text, limit) =>
  until(
    page,
    (t) => [...document.querySelectorAll('.toast .toast-message')].some((n) => n.textContent === t),
    text,
    limit,
  );

async function openGallery(answers = {}) {
  const o = await h.open('/index.html', {
    answers: {
      creations_list: [],
      overlay_check_links: status(),
      get_catalogs: [{ game: 'minecraft', label: 'Minecraft' }],
      overlay_view_reports: [],
      share_me: { moderator: false, id: 'abc123' },
      shares_list: {
        items: [
          share('s1', {
            title: XSS,
            author: XSS,
            scene: 'abcd-efgh',
            games: ['minecraft', 'evenements-tiktok', 'autre'],
          }),
          share('s2', { games: ['tous'], format: 'portrait' }),
        ],
        more: true,
      },
      get_presets: {
        version: 1,
        active: 'p2',
        presets: [
          { id: 'p1', name: 'Scène 1', game: 'minecraft', rules: [] },
          { id: 'p2', name: 'Scène 2', game: 'minecraft', rules: [] },
        ],
      },
      ...answers,
    },
  });
  await o.page.click('.nav-item[data-page="creations"]');
  await o.page.click('.crt-tab[data-tab="partages"]');
  await o.page.waitForSelector('.shr-card');
  return o;
}

test('cards show strangers\' texts as text; "Voir plus" appends; the filters ask again from the first page', async () => {
  const o = await openGallery();
  const { page } = o;
  try {
    assert.deepEqual(await texts(page, '.shr-title'), [XSS, 'Overlay s2']);
    assert.deepEqual(await texts(page, '.shr-author'), [` @${XSS}`, ' @lea']);
    assert.deepEqual(await texts(page, '.shr-games'), [' Minecraft, Événements TikTok, autre', ' Tous les jeux']);
    assert.deepEqual(await texts(page, '.shr-has-scene'), [' Scène fournie']);
    assert.equal(await page.textContent('.shr-me'), 'Identifiant de modération de cet ordinateur : abc123');
    assert.equal(await page.evaluate(() => window.__xss), undefined);
    assert.equal(await page.$$eval('.shr-card img', (n) => n.length), 0);

    await page.evaluate(() =>
      window.__mock.answer('shares_list', {
        items: [
          { id: 's2', title: 'Encore s2' },
          { id: 's3', title: 'Troisième', games: [] },
        ],
        more: false,
      }),
    );
    await page.click('.shr-more');
    await until(page, () => document.querySelectorAll('.shr-card').length === 3);
    assert.deepEqual(await texts(page, '.shr-title'), [XSS, 'Overlay s2', 'Troisième']);
    assert.equal(await page.$('.shr-more'), null);
    assert.deepEqual((await calls(page, 'shares_list')).at(-1), { jeu: '', q: '', page: 1 });

    await page.selectOption('.shr-game', 'minecraft');
    await until(page, () => document.querySelectorAll('.shr-card').length === 2);
    assert.deepEqual((await calls(page, 'shares_list')).at(-1), { jeu: 'minecraft', q: '', page: 0 });
    await page.evaluate(() => window.__mock.answer('shares_list', { items: [], more: false }));
    await page.fill('.shr-search', '  chat ');
    await page.waitForSelector('.shr-empty');
    assert.deepEqual((await calls(page, 'shares_list')).at(-1), { jeu: 'minecraft', q: 'chat', page: 0 });
    await page.evaluate(() =>
      window.__mock.answer('shares_list', { error: 'Serveur des overlays partagés injoignable.' }),
    );
    await page.selectOption('.shr-game', '');
    await until(
      page,
      () => (document.querySelector('.shr-error p') || {}).textContent === 'Serveur des overlays partagés injoignable.',
    );
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// The search fields of the shared gallery and of the image library, typed into while the page's
// pushed changes (the overlay server's status, the creations list) draw the page again: the field
// keeps its focus, its text and its caret, and the search then asks for the whole text.
const SEARCHES = [
  { tab: 'partages', field: '.shr-search', list: 'shares_list', answers: {} },
  {
    tab: 'bibliotheque',
    field: '.lib-search',
    list: 'library_list',
    answers: { library_list: { items: [], games: [] } },
  },
];
for (const { tab, field, list, answers } of SEARCHES) {
  test(`${field}: typing goes on while the page's changes are pushed`, async () => {
    const o = await openGallery(answers);
    const { page } = o;
    try {
      await page.click(`.crt-tab[data-tab="${tab}"]`);
      await page.click(field);
      await page.keyboard.type('ch');
      await page.evaluate((s) => window.__mock.emit('overlay_status', s), status());
      await page.keyboard.type('a');
      await page.evaluate(() => window.__mock.emitByTheStreamer('creations_changed', []));
      const seen = await page.evaluate((s) => {
        const n = document.querySelector(s);
        return { focused: document.activeElement === n, value: n.value, caret: n.selectionStart };
      }, field);
      assert.deepEqual(seen, { focused: true, value: 'cha', caret: 3 });
      await page.keyboard.type('t');
      await until(page, (n) => window.__mock.calls.filter((c) => c.name === n).at(-1).args.q === 'chat', list);
      assert.deepEqual(await o.check(), []);
    } finally {
      await o.close();
    }
  });
}

test('"Utiliser": the copy with the active scene, its links, and its scene imported once every host and action is agreed', async () => {
  const o = await openGallery({ share_adopt: { key: '0000abcd', name: XSS } });
  const { page } = o;
  try {
    await page.click('.shr-card[data-id="s1"] .shr-use');
    await page.waitForSelector('.modal .shr-scene');
    assert.deepEqual((await calls(page, 'share_adopt'))[0], { id: 's1', scene: 'p2' });
    assert.equal(await page.textContent('.modal-header h3'), `Utiliser « ${XSS} »`);
    const links = await page.$$eval('.modal .links-dialog input', (n) => n.map((x) => x.value));
    assert.ok(links.includes('http://localtest.me:9/k/abc/o/w/creation-0000abcd'), links.join(' '));
    assert.ok((await texts(page, '.modal .hint')).some((t) => t.includes(`sous le nom « ${XSS} »`)));
    assert.equal(await page.inputValue('.modal .shr-code'), 'ABCD-EFGH');

    // The import: the hosts first (this PC's named as such), then the actions.
    await page.evaluate(() =>
      window.__mock.answer('scene_import_code', {
        error: 'CONFIRMER_WEBHOOKS:["hooks.example.com","127.0.0.1:8080","localhost"]',
      }),
    );
    await page.click('.modal .shr-import');
    await until(page, () => document.querySelectorAll('.modal').length === 2);
    const asked = await topDialog(page).locator('.modal-body p').allTextContents();
    assert.deepEqual(asked.slice(1, 4), [
      '• hooks.example.com',
      '• 127.0.0.1:8080 (sur ce PC)',
      '• localhost (sur ce PC)',
    ]);
    await page.evaluate(() =>
      window.__mock.answer('scene_import_code', { error: 'CONFIRMER_ACTIONS:["Touche F5","RCON : say <b>salut</b>"]' }),
    );
    await topDialog(page).locator('.modal-footer .btn-danger').click();
    await until(page, () =>
      [...document.querySelectorAll('.modal .modal-body p')].some((n) => n.textContent === '• RCON : say <b>salut</b>'),
    );
    await page.evaluate(() => window.__mock.answer('scene_import_code', { name: 'Scène de Léa', notes: ['Une note'] }));
    await topDialog(page).locator('.modal-footer .btn-danger').click();
    await toastShown(page, 'Scène « Scène de Léa » ajoutée dans Scènes : active-la pour ton live.');
    await toastShown(page, 'Une note');
    const sent = await calls(page, 'scene_import_code');
    assert.deepEqual(sent, [
      { code: 'abcd-efgh', acceptedHosts: [], acceptedActions: [] },
      { code: 'abcd-efgh', acceptedHosts: ['hooks.example.com', '127.0.0.1:8080', 'localhost'], acceptedActions: [] },
      {
        code: 'abcd-efgh',
        acceptedHosts: ['hooks.example.com', '127.0.0.1:8080', 'localhost'],
        acceptedActions: ['Touche F5', 'RCON : say <b>salut</b>'],
      },
    ]);
    assert.equal(await page.textContent('.modal .shr-import'), ' Scène importée');
    assert.equal(await page.isDisabled('.modal .shr-import'), true);
    assert.equal(await page.evaluate(() => window.__xss), undefined);

    // "Modifier" opens the editor on the copy.
    await page.evaluate(() =>
      window.__mock.answer('creations_list', [
        {
          key: '0000abcd',
          name: 'Copie',
          format: 'paysage',
          elements: [],
          updated_ms: 1,
          win_of: '',
          tile_of: '',
          game: '',
        },
      ]),
    );
    await page.click('.modal .modal-footer .btn-primary');
    await page.waitForSelector('.crt-editor');
    await until(page, () => document.querySelector('.crt-title').textContent === 'Copie');
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('a refused import says nothing is imported; a share without scene says so', async () => {
  const o = await openGallery({ share_adopt: { key: '0000abcd', name: 'Copie' } });
  const { page } = o;
  try {
    await page.evaluate(() =>
      window.__mock.answer('scene_import_code', { error: 'CONFIRMER_WEBHOOKS:["hooks.example.com"]' }),
    );
    await page.click('.shr-card[data-id="s1"] .shr-use');
    await page.click('.modal .shr-import');
    await until(page, () => document.querySelectorAll('.modal').length === 2);
    await topDialog(page).locator('.modal-footer .btn-ghost').click();
    await until(page, () => document.querySelectorAll('.modal').length === 1);
    assert.equal(await page.isDisabled('.modal .shr-import'), false);
    assert.equal((await calls(page, 'scene_import_code')).length, 1);
    await page.click('.modal .modal-footer .btn-ghost');
    await until(page, () => !document.querySelector('.modal'));

    await page.click('.shr-card[data-id="s2"] .shr-use');
    await page.waitForSelector('.modal');
    assert.ok(
      (await texts(page, '.modal .hint')).includes(
        "Son auteur n'a pas fourni de scène : ses grilles montrent celle que tu as activée.",
      ),
    );
    assert.equal(await page.$('.modal .shr-scene'), null);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('a report hides the card; a refused report stays in its dialog', async () => {
  const o = await openGallery({ share_report: { error: 'Signalement refusé.' } });
  const { page } = o;
  try {
    await page.click('.shr-card[data-id="s2"] .shr-report');
    await page.waitForSelector('.modal .shr-motif');
    assert.equal(await page.textContent('.modal-header h3'), 'Signaler « Overlay s2 »');
    await page.fill('.modal .shr-motif', '  Image choquante  ');
    await page.click('.modal .modal-footer .btn-danger');
    await until(page, () => (document.querySelector('.modal .form-error') || {}).textContent === 'Signalement refusé.');
    await page.evaluate(() => window.__mock.answer('share_report', null));
    await page.click('.modal .modal-footer .btn-danger');
    await toastShown(page, "Merci, l'overlay est masqué en attendant la modération");
    await until(page, () => document.querySelectorAll('.shr-card').length === 1);
    assert.deepEqual((await calls(page, 'share_report')).at(-1), { id: 's2', motif: 'Image choquante' });
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

const PNG =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';
const LIBRARY = {
  items: [
    { id: 'i1', file: 'b-0123456789ab.png', name: XSS, game: 'minecraft', width: 300, height: 150 },
    { id: 'i2', file: 'b-00000000000c.webp', name: 'Cœur', game: 'timer', width: 100, height: 100 },
  ],
  games: [
    { game: 'timer', n: 1 },
    { game: 'minecraft', n: 4 },
  ],
};

test('the image library: names as text, games with their counts, inline thumbnails only; the filters', async () => {
  const o = await h.open('/index.html', {
    answers: {
      creations_list: [],
      overlay_check_links: status(),
      get_catalogs: [{ game: 'minecraft', label: 'Minecraft' }],
      overlay_view_reports: [],
      library_list: LIBRARY,
      library_image: PNG,
    },
  });
  const { page } = o;
  try {
    await page.click('.nav-item[data-page="creations"]');
    await page.click('.crt-tab[data-tab="bibliotheque"]');
    await page.waitForSelector('.lib-card');
    assert.deepEqual(await texts(page, '.lib-name'), [XSS, 'Cœur']);
    assert.deepEqual(await texts(page, '.lib-meta'), ['Minecraft · 300 × 150', 'Timer · 100 × 100']);
    assert.deepEqual(await texts(page, '.lib-game option'), ['Tous les jeux', 'Minecraft (4)', 'Timer (1)']);
    // Not a moderator: no tools.
    assert.equal(await page.$$eval('.lib-tools > *, .lib-card-tools', (n) => n.length), 0);
    await until(page, () => document.querySelectorAll('.lib-thumb img').length === 2);
    assert.equal(await page.evaluate(() => window.__xss), undefined);
    // One request per picture.
    assert.equal((await calls(page, 'library_image')).length, 2);
    await page.selectOption('.lib-game', 'timer');
    await until(page, () => document.querySelector('.lib-game').value === 'timer');
    assert.deepEqual((await calls(page, 'library_list')).at(-1), { jeu: 'timer', q: '' });
    await page.fill('.lib-search', ' cœur ');
    await until(page, () => window.__mock.calls.filter((c) => c.name === 'library_list').at(-1).args.q === 'cœur');
    assert.equal(await page.inputValue('.lib-game'), 'timer', 'the chosen game stays');
    // A picture that is not an inline image is not shown.
    await page.evaluate(() => window.__mock.answer('library_image', 'javascript:alert(1)'));
    await page.evaluate(() =>
      window.__mock.answer('library_list', {
        items: [{ id: 'i3', file: 'b-00000000000d.png', name: 'Autre', game: 'timer', width: 1, height: 1 }],
        games: [],
      }),
    );
    await page.selectOption('.lib-game', '');
    await until(page, () => !!document.querySelector('.lib-thumb .fa-eye-slash'));
    assert.equal(await page.$$eval('.lib-thumb img', (n) => n.length), 0);
    await page.evaluate(() =>
      window.__mock.answer('library_list', { error: 'Serveur de la bibliothèque injoignable.' }),
    );
    await page.fill('.lib-search', 'x');
    await until(
      page,
      () => (document.querySelector('.lib-error p') || {}).textContent === 'Serveur de la bibliothèque injoignable.',
    );
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

// The image library of a moderator, opened on the "Bibliothèque d'images" tab.
async function openLibrary(answers = {}) {
  const o = await h.open('/index.html', {
    answers: {
      creations_list: [],
      overlay_check_links: status(),
      get_catalogs: [{ game: 'minecraft', label: 'Minecraft' }],
      overlay_view_reports: [],
      share_me: { moderator: true, id: 'm1' },
      library_list: LIBRARY,
      library_image: PNG,
      library_edit: null,
      library_delete: null,
      library_add: null,
      ...answers,
    },
  });
  await o.page.click('.nav-item[data-page="creations"]');
  await o.page.click('.crt-tab[data-tab="bibliotheque"]');
  await o.page.waitForSelector('.lib-card .lib-card-tools');
  return o;
}
const libraryLists = (page) => page.evaluate(() => window.__mock.calls.filter((c) => c.name === 'library_list').length);

test('library moderators: rename or move an image, delete one, and a selection deleted one by one up to the first failure', async () => {
  const o = await openLibrary();
  const { page } = o;
  try {
    assert.deepEqual(await texts(page, '.lib-tools button'), [' Sélectionner', ' Ajouter des images']);
    // Edit: the name and the game; a refusal stays in the dialog.
    await page.click('.lib-card[data-id="i2"] .lib-edit');
    await page.waitForSelector('.modal .lib-edit-name');
    assert.equal(await page.textContent('.modal-header h3'), 'Modifier « Cœur »');
    assert.equal(await page.inputValue('.modal .lib-edit-game'), 'timer');
    await page.fill('.modal .lib-edit-name', '  Cœur rouge ');
    await page.selectOption('.modal .lib-edit-game', 'minecraft');
    await page.evaluate(() => window.__mock.answer('library_edit', { error: 'Nom déjà pris.' }));
    const before = await libraryLists(page);
    await page.click('.modal-footer .btn-primary');
    await until(page, () => document.querySelector('.modal .form-error').textContent === 'Nom déjà pris.');
    await page.evaluate(() => window.__mock.answer('library_edit', null));
    await page.click('.modal-footer .btn-primary');
    await until(page, () => !document.querySelector('.modal'));
    assert.deepEqual((await calls(page, 'library_edit')).at(-1), { id: 'i2', name: 'Cœur rouge', game: 'minecraft' });
    await until(page, (n) => window.__mock.calls.filter((c) => c.name === 'library_list').length > n, before);
    // A game no catalogue knows is offered under its id.
    await page.evaluate(() =>
      window.__mock.answer('library_list', {
        items: [
          { id: 'i1', file: 'b-0123456789ab.png', name: 'Un', game: 'minecraft', width: 1, height: 1 },
          { id: 'i2', file: 'b-00000000000c.webp', name: 'Deux', game: 'jeu-perdu', width: 1, height: 1 },
          { id: 'i3', file: 'b-00000000000d.png', name: 'Trois', game: 'timer', width: 1, height: 1 },
        ],
        games: [],
      }),
    );
    await page.selectOption('.lib-game', '');
    await page.waitForSelector('.lib-card[data-id="i3"]');
    await page.click('.lib-card[data-id="i2"] .lib-edit');
    await page.waitForSelector('.modal .lib-edit-game');
    assert.equal(await page.inputValue('.modal .lib-edit-game'), 'jeu-perdu');
    assert.deepEqual(await texts(page, '.modal .lib-edit-game option'), ['Minecraft', 'Timer', 'jeu-perdu']);
    await page.click('.modal-footer .btn-ghost');

    // Delete one, after its confirmation.
    await page.click('.lib-card[data-id="i1"] .lib-delete');
    await page.waitForSelector('.modal');
    assert.equal(await page.textContent('.modal-header h3'), "Supprimer l'image");
    assert.equal(
      await page.textContent('.modal-body'),
      "« Un » sera retirée de la bibliothèque ; les overlays qui l'utilisent ne l'afficheront plus.",
    );
    await page.click('.modal-footer .btn-danger');
    await toastShown(page, 'Image supprimée');
    assert.deepEqual(await calls(page, 'library_delete'), [{ id: 'i1' }]);

    // Selection mode: a click toggles a card; "Tout sélectionner"; three deleted, the second refused.
    await page.click('.lib-tools .lib-select');
    await page.waitForSelector('.lib-grid.lib-selecting');
    assert.equal(await page.isDisabled('.lib-tools .lib-delete-many'), true);
    await page.click('.lib-card[data-id="i3"] .lib-edit');
    assert.equal(await page.$('.modal'), null, 'a tool in selection mode only selects');
    assert.equal(await page.getAttribute('.lib-card[data-id="i3"]', 'aria-pressed'), 'true');
    assert.equal(await page.textContent('.lib-tools .lib-delete-many'), ' Supprimer (1)');
    await page.click('.lib-tools .lib-all');
    assert.equal(await page.textContent('.lib-tools .lib-delete-many'), ' Supprimer (3)');
    assert.equal(await page.textContent('.lib-tools .lib-all'), ' Tout désélectionner');
    assert.equal(await page.$$eval('.lib-card.lib-selected', (n) => n.length), 3);
    await page.evaluate(() => window.__mock.answer('library_delete', { hold: true }));
    await page.click('.lib-tools .lib-delete-many');
    await page.waitForSelector('.modal');
    assert.equal(await page.textContent('.modal-header h3'), 'Supprimer 3 images');
    await page.click('.modal-footer .btn-danger');
    const held = (n) =>
      until(page, (k) => window.__mock.calls.filter((c) => c.name === 'library_delete').length === k, n);
    await held(2);
    await page.evaluate(() => window.__mock.pending.get('library_delete')(null));
    await held(3);
    await page.evaluate(() => window.__mock.failing.get('library_delete')('Suppression refusée.'));
    await toastShown(page, '1 image supprimée');
    await toastShown(page, 'Suppression refusée.');
    assert.deepEqual((await calls(page, 'library_delete')).slice(1), [{ id: 'i1' }, { id: 'i2' }]);
    // What is left stays selected, in selection mode.
    await until(
      page,
      () => (document.querySelector('.lib-tools .lib-delete-many') || {}).textContent === ' Supprimer (2)',
    );
    assert.ok(await page.$('.lib-grid.lib-selecting'));
    await page.click('.lib-tools .lib-select');
    assert.equal(await page.$('.lib-grid.lib-selecting'), null);
    assert.equal(await page.$$eval('.lib-card[aria-pressed]', (n) => n.length), 0);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('"Ajouter des images": one picture in its dialog, sixty chosen as fifty rows prepared and sent one by one', async () => {
  const o = await openLibrary({ 'dialog:open': ['/home/lea/Images/mon_super_logo.png'] });
  const { page } = o;
  // A picture of 300 × 150 as the back end reads it.
  const picture = () =>
    page.evaluate(() => {
      const c = document.createElement('canvas');
      c.width = 300;
      c.height = 150;
      const g = c.getContext('2d');
      g.fillStyle = '#3366ff';
      g.fillRect(0, 0, 300, 150);
      return c.toDataURL('image/png');
    });
  try {
    await page.evaluate((p) => window.__mock.answer('library_read_file', p), await picture());
    // The library shows Timer: the image starts on that game.
    await page.selectOption('.lib-game', 'timer');
    await until(page, () => window.__mock.calls.filter((c) => c.name === 'library_list').at(-1).args.jeu === 'timer');
    await page.click('.lib-tools .lib-add');
    await page.waitForSelector('.modal .lib-add-name');
    assert.equal(await page.textContent('.modal-header h3'), 'Ajouter à la bibliothèque');
    assert.deepEqual(await page.evaluate(() => window.__mock.dialogs[0]), {
      multiple: true,
      directory: false,
      filters: [{ name: 'Image', extensions: ['png', 'jpg', 'jpeg', 'webp', 'gif'] }],
    });
    assert.deepEqual(await calls(page, 'library_read_file'), [{ path: '/home/lea/Images/mon_super_logo.png' }]);
    assert.equal(await page.inputValue('.modal .lib-add-name'), 'mon super logo');
    assert.equal(await page.inputValue('.modal .lib-add-game'), 'timer');
    assert.match(
      await page.textContent('.modal .hint'),
      /^300 × 150 px · \d+ Ko \(WebP\)\. Tous les streamers pourront l'utiliser sur leurs overlays\.$/,
    );
    await page.evaluate(() =>
      window.__mock.answer('library_add', { error: 'Serveur de la bibliothèque injoignable.' }),
    );
    await page.click('.modal-footer .btn-primary');
    await until(
      page,
      () => document.querySelector('.modal .lib-add-error').textContent === 'Serveur de la bibliothèque injoignable.',
    );
    await page.evaluate(() => window.__mock.answer('library_add', null));
    const before = await libraryLists(page);
    await page.click('.modal-footer .btn-primary');
    await toastShown(page, 'Image ajoutée à la bibliothèque');
    const sent = (await calls(page, 'library_add')).at(-1);
    assert.deepEqual([sent.name, sent.game], ['mon super logo', 'timer']);
    assert.match(sent.image, /^[A-Za-z0-9_-]+$/, 'URL-safe Base64');
    // What was sent is the picture: a PNG of 300 × 150.
    const size = await page.evaluate(async (b64) => {
      const img = new Image();
      img.src = `data:image/png;base64,${b64.replace(/-/g, '+').replace(/_/g, '/')}`;
      await img.decode();
      return [img.naturalWidth, img.naturalHeight];
    }, sent.image);
    assert.deepEqual(size, [300, 150]);
    await until(page, (n) => window.__mock.calls.filter((c) => c.name === 'library_list').length > n, before);

    // Sixty chosen: fifty rows, prepared one after the other; the second cannot be read.
    await page.evaluate(() => {
      window.__mock.answer(
        'dialog:open',
        Array.from({ length: 60 }, (_, i) => `/tmp/image_${i + 1}.png`),
      );
      window.__mock.answer('library_read_file', { hold: true });
    });
    const reads = await page.evaluate(() => window.__mock.calls.filter((c) => c.name === 'library_read_file').length);
    await page.click('.lib-tools .lib-add');
    await page.waitForSelector('.modal .lib-batch-row');
    assert.equal(await page.textContent('.modal-header h3'), 'Ajouter 50 images à la bibliothèque');
    assert.equal(await page.$$eval('.modal .lib-batch-row', (n) => n.length), 50);
    const readsAt = (n) =>
      until(page, (k) => window.__mock.calls.filter((c) => c.name === 'library_read_file').length === k, n);
    await readsAt(reads + 1);
    assert.equal(await page.textContent('.modal .lib-batch-progress'), 'Préparation des images… 1 / 50');
    await page.evaluate((p) => window.__mock.pending.get('library_read_file')(p), await picture());
    await readsAt(reads + 2);
    await page.evaluate(
      async (p) => {
        window.__mock.answer('library_read_file', p);
        window.__mock.failing.get('library_read_file')('Fichier introuvable.');
      },
      await picture(),
    );
    // Forty-eight pictures read and prepared one after the other: long on a loaded machine.
    await until(
      page,
      () => /prêtes/.test(document.querySelector('.modal .lib-batch-progress').textContent),
      undefined,
      60000,
    );
    assert.equal(
      await page.textContent('.modal .lib-batch-progress'),
      "49 images prêtes à ajouter. 1 image n'a pas pu être préparée. Seules les 50 premières images choisies sont prises.",
    );
    assert.equal(
      await page.textContent('.modal .lib-batch-row:nth-child(2) .lib-batch-status'),
      'Fichier introuvable.',
    );
    assert.equal(await page.isDisabled('.modal .lib-batch-row:nth-child(2) .lib-add-name'), true);
    assert.equal(await page.inputValue('.modal .lib-batch-row:nth-child(3) .lib-add-name'), 'image 3');
    // Every send refused: the dialog stays with the counts; then all go.
    await page.evaluate(() => window.__mock.answer('library_add', { error: 'Refusé.' }));
    const adds = (await calls(page, 'library_add')).length;
    await page.click('.modal-footer .btn-primary');
    await until(
      page,
      () => document.querySelector('.modal .lib-batch-progress').textContent === '0 image ajoutée.',
      undefined,
      60000,
    );
    assert.equal(
      await page.textContent('.modal .lib-add-error'),
      "49 images n'ont pas pu être ajoutées : corrige son nom et clique à nouveau sur « Tout ajouter ».",
    );
    assert.equal((await calls(page, 'library_add')).length, adds + 49, 'one at a time, each once');
    await page.evaluate(() => window.__mock.answer('library_add', null));
    await page.click('.modal-footer .btn-primary');
    await toastShown(page, '49 images ajoutées à la bibliothèque', 60000);
    assert.equal(await page.$('.modal'), null);
    const names = (await calls(page, 'library_add')).slice(adds + 49).map((a) => a.name);
    assert.equal(names.length, 49);
    assert.deepEqual(names.slice(0, 2), ['image 1', 'image 3']);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('"+ Bibliothèque" in the editor places the chosen picture fitted to its proportions', async () => {
  const creation = {
    key: '0000c0de',
    name: 'Page',
    format: 'paysage',
    elements: [],
    updated_ms: 1,
    win_of: '',
    tile_of: '',
    game: '',
  };
  const o = await h.open('/index.html', {
    answers: {
      creations_list: [creation],
      overlay_check_links: status(),
      get_catalogs: [],
      overlay_view_reports: [],
      library_list: LIBRARY,
      library_image: PNG,
    },
  });
  const { page } = o;
  try {
    await page.click('.nav-item[data-page="creations"]');
    await page.click('.crt-card .crt-open');
    await page.waitForSelector('.crt-editor .crt-preview');
    await page.click('button[title^="Ajouter une image de la bibliothèque"]');
    await page.waitForSelector('.modal .lib-card');
    assert.equal(await page.textContent('.modal-header h3'), 'Ajouter une image de la bibliothèque');
    await page.click('.modal .lib-card[title="Cœur"]');
    await until(page, () => !document.querySelector('.modal'));
    const preview = await reach(page, '/o/w/creation-0000c0de?apercu=1');
    const deadline = Date.now() + 10000;
    let added = null;
    while (!added) {
      const d = (await preview.evaluate(() => window.__drafts || [])).at(-1);
      if (d && d.creation.elements.length === 1) added = d.creation.elements[0];
      else if (Date.now() > deadline) throw new Error('no picture added');
      else await new Promise((r) => setTimeout(r, 25));
    }
    assert.deepEqual(
      [added.kind.type, added.kind.file, added.x, added.y, added.w, added.h],
      ['image', 'b-00000000000c.webp', 760, 340, 400, 400],
    );
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('the share dialog: the checks before anything is sent, the scene code, the pictures named too big encoded again, stopping', async () => {
  const creation = {
    key: '0000abcd',
    name: 'Ma page',
    format: 'paysage',
    elements: [],
    updated_ms: 1,
    win_of: '',
    tile_of: '',
    game: '',
  };
  const o = await h.open('/index.html', {
    answers: {
      creations_list: [creation],
      overlay_check_links: status(),
      get_catalogs: [
        { game: 'minecraft', label: 'Minecraft', art: WEBP },
        { game: 'custom-abc', label: 'PEMBLOR Course Zeza', art: 'data:image/png;base64,AAAA' },
      ],
      overlay_view_reports: [],
      shares_mine: [],
      get_presets: {
        version: 1,
        active: 'p2',
        presets: [
          { id: 'p1', name: 'Perso', game: 'custom-abc', rules: [] },
          { id: 'p2', name: XSS, game: 'minecraft', rules: [] },
        ],
      },
      custom_games_list: [{ id: 'custom-abc', name: 'Course', actions: [{ kind: { type: 'webhook' } }], rcon: null }],
      scene_share_code: { code: '2345ABCD' },
      share_oversized: ['f-00000000000000aa.png', 'f-00000000000000bb.gif'],
      share_publish: { id: 'sh1', title: 'Mon titre', games: ['minecraft'], status: 'ok' },
    },
  });
  const { page } = o;
  try {
    // The picture the back end reads: a small PNG (its size stays under 2 MiB at once).
    await page.evaluate(() => {
      const c = document.createElement('canvas');
      c.width = 40;
      c.height = 20;
      c.getContext('2d').fillRect(0, 0, 10, 10);
      window.__mock.answer('creations_image_data', c.toDataURL('image/png'));
    });
    await page.click('.nav-item[data-page="creations"]');
    await page.click('.crt-card button[title="Partager"]');
    await page.waitForSelector('.modal .gpl');
    assert.equal(await page.textContent('.modal-header h3'), 'Partager cet overlay');
    assert.equal(await page.isChecked('.modal .shr-on'), false);
    assert.equal(await page.isDisabled('.modal .shr-title-field'), true);
    assert.equal(await page.inputValue('.modal .shr-title-field'), 'Ma page');
    assert.deepEqual(await texts(page, '.modal .gpl-label'), [
      'Tous les jeux',
      'Événements TikTok',
      'Minecraft',
      'Course',
    ]);
    // A game's card picture when its catalogue gives an inline WebP one, else the icon.
    assert.equal(await page.getAttribute('.modal .gpl-card[data-game="minecraft"] img.gpl-pic', 'src'), WEBP);
    assert.equal(await page.$('.modal .gpl-card[data-game="custom-abc"] img'), null);
    assert.ok(await page.$('.modal .gpl-card[data-game="custom-abc"] .fa-gamepad'));
    // The active scene is chosen first; its name is text.
    assert.equal(await page.inputValue('.modal .shr-scene-field'), 'p2');
    assert.ok((await texts(page, '.modal .shr-scene-field option')).includes(`${XSS} (scène active)`));
    // Not ticked and not shared: the dialog just closes.
    await page.click('.modal-footer .btn-primary');
    await until(page, () => !document.querySelector('.modal'));
    assert.equal((await calls(page, 'share_publish')).length, 0);

    await page.click('.crt-card button[title="Partager"]');
    await page.check('.modal .shr-on');
    await page.fill('.modal .shr-title-field', 'ab');
    await page.click('.modal-footer .btn-primary');
    await until(page, () => document.querySelector('.modal .shr-error-line').textContent !== '');
    assert.equal(await page.textContent('.modal .shr-error-line'), "Donne un titre à l'overlay (3 à 60 caractères).");
    await page.fill('.modal .shr-title-field', '  Mon titre ');
    await page.click('.modal-footer .btn-primary');
    await until(
      page,
      () =>
        document.querySelector('.modal .shr-error-line').textContent ===
        'Choisis pour quels jeux il a été fait (ou « Tous les jeux »).',
    );
    // Games: two, then "Tous les jeux" leaves only it; then Minecraft alone again.
    await page.check('.modal .gpl-card[data-game="minecraft"] input');
    await page.check('.modal .gpl-card[data-game="evenements-tiktok"] input');
    assert.equal(await page.textContent('.modal .gpl-count'), '2 jeux choisis');
    await page.check('.modal .gpl-card[data-game="tous"] input');
    assert.equal(await page.textContent('.modal .gpl-count'), 'Tous les jeux');
    assert.equal(await page.isChecked('.modal .gpl-card[data-game="minecraft"] input'), false);
    await page.check('.modal .gpl-card[data-game="minecraft"] input');
    assert.equal(await page.textContent('.modal .gpl-count'), '1 jeu choisi');
    await page.fill('.modal .gpl-search', 'zzz');
    assert.equal(await page.isVisible('.modal .gpl-none'), true);
    await page.fill('.modal .gpl-search', '');
    await page.fill('.modal .shr-author-field', ' @lea ');
    // The custom game's scene asks first; refusing keeps the dialog open with nothing sent.
    await page.selectOption('.modal .shr-scene-field', 'p1');
    await page.click('.modal-footer .btn-primary');
    await until(page, () => document.querySelectorAll('.modal').length === 2);
    assert.equal(await topDialog(page).locator('.modal-header h3').textContent(), 'Fournir la scène');
    await topDialog(page).locator('.modal-footer .btn-ghost').click();
    await until(page, () => document.querySelectorAll('.modal').length === 1);
    assert.equal((await calls(page, 'scene_share_code')).length, 0);
    await page.click('.modal-footer .btn-primary');
    await until(page, () => document.querySelectorAll('.modal').length === 2);
    await topDialog(page).locator('.modal-footer button:has-text("Fournir quand même")').click();
    await toastShown(page, 'Overlay partagé');
    assert.deepEqual((await calls(page, 'scene_share_code'))[0], { id: 'p1', creation: null });
    const sent = (await calls(page, 'share_publish'))[0];
    assert.deepEqual(
      { ...sent, smaller: Object.keys(sent.smaller) },
      {
        key: '0000abcd',
        title: 'Mon titre',
        games: ['minecraft'],
        author: 'lea',
        scene: '2345ABCD',
        smaller: ['f-00000000000000aa.png'],
      },
    );
    assert.match(sent.smaller['f-00000000000000aa.png'], /^iVBOR/);
    // Shared now: the card says so, and the dialog offers to stop.
    await page.waitForSelector('.crt-card button.crt-shared[title="Partage (modifier ou arrêter)"]');
    await page.click('.crt-card button.crt-shared');
    await page.waitForSelector('.modal .shr-on');
    assert.equal(await page.isChecked('.modal .shr-on'), true);
    await page.uncheck('.modal .shr-on');
    await page.click('.modal-footer .btn-primary');
    await toastShown(page, 'Overlay retiré du partage');
    assert.deepEqual((await calls(page, 'share_unshare'))[0], { id: 'sh1' });
    await page.waitForSelector('.crt-card button[title="Partager"]:not(.crt-shared)');
    assert.equal(await page.evaluate(() => window.__xss), undefined);
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('"Publier pour tous" on a moderation copy: saved first, then published for everyone, and the editor closes', async () => {
  const creation = {
    key: '0000abcd',
    name: 'Copie',
    format: 'paysage',
    elements: [],
    updated_ms: 1,
    win_of: '',
    tile_of: '',
    game: '',
  };
  const o = await h.open('/index.html', {
    answers: {
      creations_list: [creation],
      overlay_check_links: status(),
      get_catalogs: [{ game: 'minecraft', label: 'Minecraft' }],
      overlay_view_reports: [],
      share_moderating: { '0000abcd': { id: 's9', title: 'Partagé', games: ['minecraft'] } },
      share_oversized: [],
      creations_save: { ...creation, updated_ms: 2 },
      share_mod_save: { error: 'Serveur des overlays partagés injoignable.' },
    },
  });
  const { page } = o;
  try {
    await page.click('.nav-item[data-page="creations"]');
    await page.click('.crt-card .crt-open');
    await page.waitForSelector('.crt-editor .crt-publish');
    assert.equal(
      await page.getAttribute('.crt-publish', 'title'),
      'La version partagée change pour tous ceux qui utilisent son lien',
    );
    await page.click('button[title^="Ajouter un texte"]');
    await page.click('.crt-publish');
    await page.waitForSelector('.modal .shr-title-field');
    assert.equal((await calls(page, 'creations_save')).length, 1, 'saved before the dialog');
    assert.equal(await page.textContent('.modal-header h3'), 'Publier la modification pour tous');
    assert.equal(await page.inputValue('.modal .shr-title-field'), 'Partagé');
    assert.equal(await page.textContent('.modal .gpl-count'), '1 jeu choisi');
    // A failure stays in the dialog; the editor stays open.
    await page.click('.modal-footer .btn-primary');
    await until(
      page,
      () =>
        document.querySelector('.modal .shr-error-line').textContent === 'Serveur des overlays partagés injoignable.',
    );
    await page.evaluate(() => window.__mock.answer('share_mod_save', true));
    await page.click('.modal-footer .btn-primary');
    await toastShown(page, 'Modification publiée pour tous');
    await page.waitForSelector('.crt-card');
    assert.equal(await page.$('.crt-editor'), null);
    assert.deepEqual((await calls(page, 'share_mod_save')).at(-1), {
      key: '0000abcd',
      title: 'Partagé',
      games: ['minecraft'],
      smaller: null,
    });
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('moderators: the moderation view with reasons as text, a decision after its confirmation, "Modifier" opens a copy', async () => {
  const o = await openGallery({
    share_me: { moderator: true, id: 'm1' },
    share_mod_list: [
      {
        ...share('s1', { title: XSS, status: 'signale', reports: 2, edits: 1 }),
        motifs: [
          { motif: XSS, at: 1 },
          { motif: '  ', at: 2 },
          { motif: 'Spam', at: 3 },
        ],
        last_edit: { by: 'modo', at: 0 },
      },
    ],
    share_mod_preview: null,
    share_mod_decide: null,
    share_mod_undo: null,
    share_mod_import: { key: '0000abcd' },
  });
  const { page } = o;
  try {
    await page.waitForSelector('.shr-views:not([hidden]) [data-view="moderation"]');
    await page.click('.shr-views [data-view="moderation"]');
    await page.waitForSelector('.shr-mod .shr-card');
    assert.deepEqual((await calls(page, 'share_mod_list'))[0], { statut: 'signale' });
    assert.equal(await page.textContent('.shr-mod .shr-title'), XSS);
    assert.equal(await page.textContent('.shr-mod .shr-badge'), 'Signalé');
    assert.deepEqual(await texts(page, '.shr-mod .shr-motif-line'), [`« ${XSS} »`, '« Spam »']);
    assert.ok((await texts(page, '.shr-mod .shr-line')).includes(' 2 signalements'));
    await until(page, () => !document.querySelector('.shr-mod .shr-mod-preview'));
    assert.equal(await page.evaluate(() => window.__xss), undefined);
    // "Supprimer" asks first; saying no sends nothing.
    await page.click('.shr-mod button:has-text("Supprimer")');
    await page.waitForSelector('.modal');
    assert.equal(await page.textContent('.modal-header h3'), 'Supprimer de la galerie');
    await page.click('.modal-footer .btn-ghost');
    await until(page, () => !document.querySelector('.modal'));
    assert.equal((await calls(page, 'share_mod_decide')).length, 0);
    await page.click('.shr-mod button:has-text("Masquer")');
    await toastShown(page, 'Décision enregistrée');
    assert.deepEqual((await calls(page, 'share_mod_decide'))[0], { id: 's1', action: 'masquer' });
    await until(page, () => window.__mock.calls.filter((c) => c.name === 'share_mod_list').length >= 2);
    await page.waitForSelector('.shr-mod .shr-card');
    // "Annuler la modif" asks first, then puts the version before the last edit back.
    await page.click('.shr-mod button:has-text("Annuler la modif")');
    await page.waitForSelector('.modal');
    assert.equal(await page.textContent('.modal-header h3'), 'Annuler la dernière modification');
    assert.equal(
      await page.textContent('.modal-body'),
      `« ${XSS} » revient à sa version d'avant la dernière modification.`,
    );
    await page.click('.modal-footer .btn-primary');
    await toastShown(page, 'Modification annulée');
    assert.deepEqual(await calls(page, 'share_mod_undo'), [{ id: 's1' }]);
    await until(page, () => window.__mock.calls.filter((c) => c.name === 'share_mod_list').length >= 3);
    await page.waitForSelector('.shr-mod .shr-card');
    // A refused decision shows its message and reads nothing again.
    await page.evaluate(() => window.__mock.answer('share_mod_decide', { error: 'Décision refusée.' }));
    const read = (await calls(page, 'share_mod_list')).length;
    await page.click('.shr-mod button:has-text("Remettre")');
    await toastShown(page, 'Décision refusée.');
    assert.equal((await calls(page, 'share_mod_list')).length, read);
    // Another chip reads that list.
    await page.click('.shr-mod .shr-chip[data-statut="supprime"]');
    await until(
      page,
      () => window.__mock.calls.filter((c) => c.name === 'share_mod_list').at(-1).args.statut === 'supprime',
    );
    await page.waitForSelector('.shr-mod .shr-card');
    // The copy is new to the list: the list is read again before the editor opens on it, so that
    // it is among the creations once the editor closes.
    await page.evaluate(() =>
      window.__mock.answer('creations_list', [
        {
          key: '0000abcd',
          name: 'Copie modo',
          format: 'paysage',
          elements: [],
          updated_ms: 1,
          win_of: '',
          tile_of: '',
          game: '',
        },
      ]),
    );
    const lists = (await calls(page, 'creations_list')).length;
    await page.click('.shr-mod button:has-text("Modifier")');
    assert.deepEqual((await calls(page, 'share_mod_import'))[0], { id: 's1' });
    await page.waitForSelector('.crt-editor');
    await until(page, () => document.querySelector('.crt-title').textContent === 'Copie modo');
    assert.ok((await calls(page, 'creations_list')).length > lists);
    await page.click('.crt-editor button[title="Fermer l\'éditeur"]');
    await until(page, () =>
      [...document.querySelectorAll('.crt-card')].some((c) => c.textContent.includes('Copie modo')),
    );
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});
