// The scene board page in headless Chromium against the real back end (the test bridge): a
// scene's board opened as the broadcasting software opens it shows one card per rule, follows the
// board's edits and its card pictures, empties once the scene is deleted; after a restart the
// pictures of the kept board are still served while those of the deleted scene are pruned. A card
// text that is markup stays text. Each style draws its own look; a reloaded page draws each case
// where the case editor put it; a legend turns its cards or scrolls them. A scene exported to a file with
// its board and creation imports into another data folder with both. Any console error, page error, failed answer or policy violation
// fails the page.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startBackend, until } from './backend.mjs';
import { launchBrowser } from './tabs.mjs';
import { tempFolder } from '../temp-folders.mjs';

// The bridge never reaches the platform: gift pictures are answered 404 and the page hides them.
const GIFT_PICTURE = /\/o\/gift\/\d+$/;
const XSS = '<img src=x onerror="window.__xss=1">';
const OPTIONS = { cooldown_ms: 0, per_user_cooldown_ms: 0, count_mode: 'repeat' };
// A PNG of one transparent pixel.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==',
  'base64',
);

let browser;
after(async () => {
  if (browser) await browser.close();
});

async function pagesOf(backend) {
  const { overlay_port: port, overlay_key: key } = backend.info;
  browser ??= await launchBrowser();
  const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
  await context.addInitScript(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) =>
      window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`),
    );
  });
  const open = async (id, query = '') => {
    const page = await context.newPage();
    const problems = [];
    page.on('console', (m) => {
      if (m.type() !== 'error') return;
      // Every failed answer is caught below, by its address: the browser's own line about it is not.
      if (/^Failed to load resource: the server responded with a status of 404/.test(m.text())) return;
      problems.push(`console: ${m.text()}`);
    });
    page.on('pageerror', (e) => problems.push(`page: ${e.message}`));
    page.on('response', (r) => {
      const path = new URL(r.url()).pathname;
      if (r.status() >= 400 && !(r.status() === 404 && GIFT_PICTURE.test(path)))
        problems.push(`answer ${r.status()}: ${path.replace(/[0-9a-f]{40}/, 'KEY')}`);
    });
    await page.goto(`http://127.0.0.1:${port}/k/${key}/o/w/${id}${query}`);
    const check = async () =>
      problems.concat((await page.evaluate(() => window.__violations)).map((v) => `policy: ${v}`));
    return { page, check };
  };
  const fetchPath = (path) => fetch(`http://127.0.0.1:${port}/k/${key}${path}`);
  return { open, fetchPath, close: () => context.close() };
}

const rule = (id, trigger) => ({ id, name: id, enabled: true, trigger, actions: [], options: OPTIONS });

async function sceneWithBoard(b, name) {
  const scene = await b.invoke('create_preset', { game: 'minecraft', name });
  await b.invoke('save_preset_rules', {
    id: scene.id,
    rules: [
      rule('r-rose', { kind: 'gift_exact', gift_id: 5655, gift_name: 'Rose' }),
      rule('r-follow', { kind: 'follow' }),
    ],
  });
  const view = await b.invoke('scene_board', { id: scene.id });
  return { id: scene.id, key: view.settings.key, view };
}

function findFolder(root, name) {
  for (const entry of readdirSync(root, { withFileTypes: true })) {
    if (!entry.isDirectory()) continue;
    const path = join(root, entry.name);
    if (entry.name === name) return path;
    const inner = findFolder(path, name);
    if (inner) return inner;
  }
  return null;
}

test('a scene board page follows its edits and pictures, empties when deleted, and a restart prunes', async () => {
  const home = tempFolder('trovalen-board-e2e-');
  const png = join(home, 'photo.png');
  writeFileSync(png, PNG);
  let kept;
  let gone;
  try {
    let b = await startBackend({ env: { TROVALEN_UI_BRIDGE_FOLDER: home } });
    let pages;
    try {
      kept = await sceneWithBoard(b, 'Gardée');
      gone = await sceneWithBoard(b, 'Supprimée');
      assert.match(kept.key, /^[0-9a-f]{8}$/);
      pages = await pagesOf(b);
      const board = await pages.open(`scene-${kept.key}`);
      await until(board.page, () => document.querySelectorAll('.sb-card').length === 2, undefined, 15000);
      assert.deepEqual(await board.page.$$eval('.sb-card', (n) => n.map((c) => c.dataset.rule)), [
        'r-rose',
        'r-follow',
      ]);

      // An edit of the board reaches the open page; a text of markup stays text.
      await b.invoke('scene_board_save', {
        id: kept.id,
        settings: { ...kept.view.settings, items: { 'r-follow': { text: XSS, hidden: false } } },
      });
      await until(
        board.page,
        (x) => Array.from(document.querySelectorAll('.sb-text')).some((n) => n.textContent === x),
        XSS,
        15000,
      );
      assert.equal(await board.page.evaluate(() => window.__xss), undefined);

      // A card picture, copied from the PC and served to the page.
      const withPicture = await b.invoke('scene_board_set_image', { id: kept.id, rule: 'r-rose', path: png });
      const custom = withPicture.items.find((i) => i.rule === 'r-rose').custom;
      assert.match(custom, new RegExp(`^/o/scene-image/${kept.key}/f-[0-9a-f]{16}\\.png$`));
      await until(
        board.page,
        () => document.querySelector('.sb-card[data-rule="r-rose"] img.sb-custom'),
        undefined,
        15000,
      );
      await until(board.page, () => document.querySelector('img.sb-custom').complete, undefined, 15000);
      await b.invoke('scene_board_set_image', { id: gone.id, rule: 'r-rose', path: png });
      assert.equal((await pages.fetchPath(`/o/scene-image/${kept.key}/f-0000000000000000.png`)).status, 404);

      // Deleted: its open page empties.
      const other = await pages.open(`scene-${gone.key}`);
      await until(other.page, () => document.querySelectorAll('.sb-card').length === 2, undefined, 15000);
      // Its picture in place before the deletion takes it away (else its request may come after).
      await until(other.page, () => document.querySelector('img.sb-custom')?.complete, undefined, 15000);
      await b.invoke('delete_preset', { id: gone.id });
      await until(
        other.page,
        () => document.body.dataset.last === 'gone' && document.getElementById('board').childElementCount === 0,
        undefined,
        15000,
      );
      assert.deepEqual(await board.check(), []);
      assert.deepEqual(await other.check(), []);
    } finally {
      await pages?.close();
      await b.stop();
    }

    const images = findFolder(home, 'scene-images');
    assert.ok(images, 'the pictures are in the data folder');
    assert.ok(existsSync(join(images, gone.key)), 'until the next start');
    b = await startBackend({ env: { TROVALEN_UI_BRIDGE_FOLDER: home } });
    try {
      assert.equal(existsSync(join(images, gone.key)), false, 'the deleted scene pictures are pruned');
      assert.equal(readdirSync(join(images, kept.key)).length, 1);
      const view = await b.invoke('scene_board', { id: kept.id });
      const custom = view.items.find((i) => i.rule === 'r-rose').custom;
      pages = await pagesOf(b);
      assert.equal((await pages.fetchPath(custom)).status, 200);
      await pages.close();
    } finally {
      await b.stop();
    }
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});

test('a preview of a board without rules shows the example cards; a legend page follows its screen', async () => {
  const b = await startBackend();
  const pages = await pagesOf(b);
  try {
    const scene = await b.invoke('create_preset', { game: 'minecraft', name: 'Vide' });
    const { settings } = await b.invoke('scene_board', { id: scene.id });
    const preview = await pages.open(`scene-${settings.key}`, '?apercu=1');
    await until(
      preview.page,
      () => document.querySelectorAll('.sb-board.sample .sb-card').length === 4,
      undefined,
      15000,
    );
    assert.deepEqual(await preview.check(), []);

    const screen = (await b.invoke('screens_create', { name: 'Écran' })).at(-1);
    const legend = await pages.open(`legende-${screen.id}`, '?apercu=1');
    await until(
      legend.page,
      () => document.querySelectorAll('.sb-board.sample .sb-card').length === 4,
      undefined,
      15000,
    );
    await b.invoke('screen_legend_save', {
      id: screen.id,
      settings: { ...settings, title: 'Ma légende', show_title: true },
    });
    await until(legend.page, () => document.querySelector('.sb-title')?.textContent === 'Ma légende', undefined, 15000);
    await b.invoke('screens_delete', { id: screen.id });
    await until(legend.page, () => document.body.dataset.last === 'gone', undefined, 15000);
    assert.deepEqual(await legend.check(), []);
  } finally {
    await pages.close();
    await b.stop();
  }
});

test('a turning legend shows one card at a time and turns; a scrolling one passes its line in a loop', async () => {
  const b = await startBackend();
  const pages = await pagesOf(b);
  try {
    const scene = await b.invoke('create_preset', { game: 'minecraft', name: 'Base' });
    const { settings } = await b.invoke('scene_board', { id: scene.id });
    const screen = (await b.invoke('screens_create', { name: 'Écran' })).at(-1);
    const legend = await pages.open(`legende-${screen.id}`, '?apercu=1');
    await until(
      legend.page,
      () => document.querySelectorAll('.sb-board.sample .sb-card').length === 4,
      undefined,
      15000,
    );

    await b.invoke('screen_legend_save', {
      id: screen.id,
      settings: { ...settings, layout: 'ligne', per_row: 1, rotate: true, rotate_s: 2, scroll: false },
    });
    await until(legend.page, () => document.querySelector('.sb-board.rotate .sb-turning'), undefined, 15000);
    const shown = () =>
      legend.page.$$eval('.sb-turning > .sb-card', (cards) =>
        cards.filter((c) => getComputedStyle(c).visibility === 'visible').map((c) => c.dataset.rule),
      );
    const first = await shown();
    assert.equal(first.length, 1);
    // The next card, once its turn comes.
    await until(
      legend.page,
      (was) => {
        const now = document.querySelector('.sb-turning > .sb-card.current');
        return now && now.dataset.rule !== was;
      },
      first[0],
      15000,
    );
    assert.equal((await shown()).length, 1);

    await b.invoke('screen_legend_save', {
      id: screen.id,
      settings: { ...settings, layout: 'ligne', per_row: 1, rotate: false, scroll: true, scroll_speed: 300 },
    });
    await until(legend.page, () => document.querySelector('.sb-board.scroll .sb-track'), undefined, 15000);
    const track = await legend.page.$eval('.sb-track', (t) => ({
      cards: t.querySelectorAll('.sb-card').length,
      from: t.parentElement.clientWidth,
      width: t.getBoundingClientRect().width,
      duration: parseFloat(getComputedStyle(t).animationDuration),
      transform: getComputedStyle(t).transform,
    }));
    assert.equal(track.cards, 4);
    // From the right edge until it has left at the left one, at 300 pixels a second.
    assert.ok(Math.abs(track.duration - (track.from + track.width) / 300) < 0.01, JSON.stringify(track));
    // And it moves.
    await until(
      legend.page,
      (was) => getComputedStyle(document.querySelector('.sb-track')).transform !== was,
      track.transform,
      15000,
    );
    assert.deepEqual(await legend.check(), []);
  } finally {
    await pages.close();
    await b.stop();
  }
});

test('a scene board page draws its style, outlined ones with their outline, and an unknown one as the default', async () => {
  const b = await startBackend();
  let pages;
  try {
    const scene = await sceneWithBoard(b, 'Styles');
    pages = await pagesOf(b);
    const board = await pages.open(`scene-${scene.key}`);
    await until(board.page, () => document.querySelectorAll('.sb-card').length === 2, undefined, 15000);
    const looks = new Map();
    for (const [style, drawn, outlined] of [
      ['neon', 'neon', false],
      ['pancarte-bois', 'pancarte-bois', true],
      ['cartes-plates', 'cartes-plates', false],
      ['zzz-inconnu', 'cartes-arrondies', false],
    ]) {
      await b.invoke('scene_board_save', { id: scene.id, settings: { ...scene.view.settings, style } });
      await until(board.page, (c) => document.querySelector(`.sb-board.style-${c}`), drawn, 15000);
      assert.equal(await board.page.$eval('.sb-board', (n) => n.classList.contains('outlined')), outlined, style);
      looks.set(
        drawn,
        await board.page.$eval('.sb-card', (n) => {
          const s = getComputedStyle(n);
          return `${s.backgroundImage}|${s.backgroundColor}|${s.boxShadow}|${s.borderTopWidth}`;
        }),
      );
    }
    assert.equal(new Set(looks.values()).size, looks.size, 'each style draws its own look');
    assert.deepEqual(await board.check(), []);

    // The gallery the panel frames: every style of the catalogue (the 55 the panel lists), each drawn in its own style.
    const gallery = await pages.open(`scene-${scene.key}`, '?apercu=1&galerie=1');
    await until(gallery.page, () => document.querySelectorAll('.sb-gallery-tile').length === 55, undefined, 15000);
    const drawn = await gallery.page.$$eval('.sb-gallery-tile', (tiles) =>
      tiles.map((t) => [t.dataset.style, t.querySelector('.sb-board').classList.contains(`style-${t.dataset.style}`)]),
    );
    assert.ok(
      drawn.every(([, own]) => own),
      JSON.stringify(drawn.filter(([, own]) => !own)),
    );
    assert.ok(drawn.some(([style]) => style === 'ticket-forain'));
    // Not framed by the interface: a click tells no one, and nothing fails.
    await gallery.page.click('.sb-gallery-tile[data-style="ardoise"]');
    // A tile pressed on the board it shows and released after a push that draws its board again
    // is clicked once.
    await gallery.page.evaluate(() => {
      const tile = document.querySelector('.sb-gallery-tile[data-style="neon"]');
      window.__clicks = 0;
      window.__shown = tile.firstChild;
      tile.addEventListener('click', () => window.__clicks++);
    });
    await gallery.page.$eval('.sb-gallery-tile[data-style="neon"]', (n) => n.scrollIntoView({ block: 'center' }));
    const tile = await (await gallery.page.$('.sb-gallery-tile[data-style="neon"] .sb-card')).boundingBox();
    await gallery.page.mouse.move(tile.x + tile.width / 2, tile.y + tile.height / 2);
    await gallery.page.mouse.down();
    await b.invoke('scene_board_save', { id: scene.id, settings: { ...scene.view.settings, style: 'ardoise' } });
    await until(
      gallery.page,
      () => document.querySelector('.sb-gallery-tile[data-style="neon"]').firstChild !== window.__shown,
      undefined,
      15000,
    );
    await gallery.page.mouse.up();
    assert.equal(await gallery.page.evaluate(() => window.__clicks), 1);
    assert.deepEqual(await gallery.check(), []);
  } finally {
    await pages?.close();
    await b.stop();
  }
});

test("the case editor's page: that case alone, its gift and text dragged inside it; another key shows none", async () => {
  const b = await startBackend();
  let pages;
  try {
    const scene = await sceneWithBoard(b, 'Case');
    pages = await pagesOf(b);
    const one = await pages.open(`scene-${scene.key}`, '?apercu=1&case=r-follow');
    await until(one.page, () => document.querySelector('.sb-card.sb-case'), undefined, 15000);
    assert.deepEqual(await one.page.$$eval('.sb-card', (cards) => cards.map((c) => c.dataset.rule)), ['r-follow']);
    const text = await one.page.$('.sb-case .sb-text.sb-draggable');
    const box = await (await one.page.$('.sb-case')).boundingBox();
    const from = await text.boundingBox();
    await one.page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await one.page.mouse.down();
    await one.page.mouse.move(box.x + box.width / 4, box.y + box.height / 4);
    await one.page.mouse.up();
    assert.equal(await one.page.$eval('.sb-case .sb-text', (n) => n.style.left), '25%');
    // The arrow keys nudge it from there, Shift faster.
    await one.page.keyboard.press('ArrowRight');
    await one.page.keyboard.press('Shift+ArrowDown');
    assert.deepEqual(await one.page.$eval('.sb-case .sb-text', (n) => [n.style.left, n.style.top]), ['26%', '30%']);
    assert.ok(await one.page.$('.sb-case .sb-logo > .sb-draggable'));

    // The panel saves each place, and the case comes back drawn from the saved board: the text
    // keeps the keyboard through it, and the arrows go on from the saved place.
    await one.page.evaluate(() => {
      window.__boards = 0;
      document.addEventListener('overlay-event', (e) => {
        if (e.detail.name === 'board') window.__boards++;
      });
      window.__text = document.querySelector('.sb-case .sb-text');
    });
    const placed = (x, y) => {
      const items = { ...scene.view.settings.items };
      items['r-follow'] = { ...(items['r-follow'] || {}), text_x: x, text_y: y };
      return b.invoke('scene_board_save', { id: scene.id, settings: { ...scene.view.settings, items } });
    };
    await placed(60, 40);
    await until(
      one.page,
      () => document.querySelector('.sb-case .sb-text') !== window.__text && window.__boards > 0,
      undefined,
      15000,
    );
    assert.equal(await one.page.evaluate(() => document.activeElement.matches('.sb-case .sb-text')), true);
    await one.page.keyboard.press('ArrowRight');
    assert.deepEqual(await one.page.$eval('.sb-case .sb-text', (n) => [n.style.left, n.style.top]), ['61%', '40%']);

    // A board saved while the text is dragged: the drag goes on with the same text and ends where
    // it is dropped, and the case is drawn from that board after the drop.
    const dragged = await (await one.page.$('.sb-case .sb-text')).boundingBox();
    const now = await (await one.page.$('.sb-case')).boundingBox();
    await one.page.evaluate(() => {
      window.__text = document.querySelector('.sb-case .sb-text');
      window.__boards = 0;
    });
    await one.page.mouse.move(dragged.x + dragged.width / 2, dragged.y + dragged.height / 2);
    await one.page.mouse.down();
    await one.page.mouse.move(now.x + now.width / 4, now.y + now.height / 4);
    await placed(70, 70);
    await until(one.page, () => window.__boards > 0, undefined, 15000);
    assert.equal(await one.page.evaluate(() => document.querySelector('.sb-case .sb-text') === window.__text), true);
    await one.page.mouse.move(now.x + (now.width * 3) / 4, now.y + (now.height * 3) / 4);
    await one.page.mouse.up();
    assert.deepEqual(
      await one.page.$eval('.sb-case .sb-text', (n) => [n.style.left, n.style.top, n === window.__text]),
      ['75%', '75%', false],
    );
    assert.deepEqual(await one.check(), []);

    const none = await pages.open(`scene-${scene.key}`, '?apercu=1&case=r-autre');
    await until(none.page, () => document.querySelector('.sb-case-none'), undefined, 15000);
    assert.equal(await none.page.$('.sb-card'), null);
    assert.deepEqual(await none.check(), []);
  } finally {
    await pages?.close();
    await b.stop();
  }
});

test('a reloaded board page draws every case where the case editor put it, and the board look it was given', async () => {
  const home = tempFolder('trovalen-board-places-');
  const png = join(home, 'photo.png');
  writeFileSync(png, PNG);
  const b = await startBackend({ env: { TROVALEN_UI_BRIDGE_FOLDER: home } });
  let pages;
  try {
    const scene = await b.invoke('create_preset', { game: 'minecraft', name: 'Placée' });
    await b.invoke('save_preset_rules', {
      id: scene.id,
      rules: [
        rule('r-rose', { kind: 'gift_exact', gift_id: 5655, gift_name: 'Rose' }),
        rule('r-follow', { kind: 'follow' }),
        rule('r-share', { kind: 'share' }),
        rule('r-like', { kind: 'like_threshold', every_n: 50 }),
      ],
    });
    const { settings } = await b.invoke('scene_board', { id: scene.id });
    await b.invoke('scene_board_set_image', { id: scene.id, rule: 'r-share', path: png });
    const stored = (await b.invoke('scene_board', { id: scene.id })).settings;
    const look = {
      ...stored,
      layout: 'ligne',
      gift_pos: 'haut-gauche',
      image_fit: 'contain',
      badge_bg: true,
      font: 'lobster',
      text_outline: true,
      text_outline_px: 3,
      outline: true,
    };
    look.items = {
      ...stored.items,
      'r-rose': {
        text: 'Rose',
        hidden: false,
        gift_x: 20,
        gift_y: 30,
        gift_scale: 40,
        gift2: 'r-follow',
        gift2_x: 80,
        gift2_y: 70,
        gift2_scale: 25,
        text_x: 50,
        text_y: 90,
      },
      'r-share': {
        ...stored.items['r-share'],
        image_scale: 150,
        image_outline: true,
        image_outline_color: '#00ff00',
        image_outline_px: 6,
      },
      'r-like': { text: 'Likes', hidden: false, text_pos: 'dessus' },
    };
    await b.invoke('scene_board_save', { id: scene.id, settings: look });
    assert.equal(settings.key, look.key);

    // Opened afresh, as after a restart of the broadcasting software.
    pages = await pagesOf(b);
    const board = await pages.open(`scene-${look.key}`);
    await until(board.page, () => document.querySelectorAll('.sb-card').length === 3, undefined, 15000);
    await until(board.page, () => document.querySelector('img.sb-custom')?.complete, undefined, 15000);
    const boxes = await board.page.evaluate(() => {
      const box = (n) => {
        const r = n.getBoundingClientRect();
        return { x: r.left, y: r.top, w: r.width, h: r.height, cx: r.left + r.width / 2, cy: r.top + r.height / 2 };
      };
      const card = (rule) => document.querySelector(`.sb-card[data-rule="${rule}"]`);
      const of = (rule, part) => box(card(rule).querySelector(part));
      const custom = card('r-share').querySelector('.sb-custom');
      const text = getComputedStyle(card('r-like').querySelector('.sb-text'));
      return {
        rules: Array.from(document.querySelectorAll('.sb-card'), (n) => n.dataset.rule),
        rose: box(card('r-rose')),
        gift: of('r-rose', '.sb-logo > :first-child'),
        gift2: of('r-rose', '.sb-gift2'),
        text: of('r-rose', '.sb-text'),
        share: box(card('r-share')),
        custom: box(custom),
        fit: getComputedStyle(custom).objectFit,
        outline: [getComputedStyle(custom).outlineWidth, getComputedStyle(custom).outlineColor],
        logo: of('r-share', '.sb-logo'),
        like: { gift: of('r-like', '.sb-logo'), text: of('r-like', '.sb-text') },
        font: getComputedStyle(card('r-like')).fontFamily,
        stroke: text.webkitTextStrokeWidth,
        giftFilter: getComputedStyle(card('r-like').querySelector('.sb-logo > :first-child')).filter,
      };
    });
    // r-follow is the second gift of r-rose: its own case is not drawn.
    assert.deepEqual(boxes.rules, ['r-rose', 'r-share', 'r-like']);
    const near = (got, want, what) => assert.ok(Math.abs(got - want) <= 2, `${what}: ${got} for ${want}`);
    const pct = (part, card) => [((part.cx - card.x) / card.w) * 100, ((part.cy - card.y) / card.h) * 100];
    for (const [part, x, y, width, what] of [
      [boxes.gift, 20, 30, 40, 'gift'],
      [boxes.gift2, 80, 70, 25, 'second gift'],
      [boxes.text, 50, 90, null, 'text'],
    ]) {
      const [px, py] = pct(part, boxes.rose);
      near(px, x, `${what} x`);
      near(py, y, `${what} y`);
      if (width !== null) near((part.w / boxes.rose.w) * 100, width, `${what} width`);
    }
    // The case's own picture: its size, fit and outline; the gift a small logo in the corner asked.
    near((boxes.custom.w / boxes.share.w) * 100, 150, 'picture width');
    assert.equal(boxes.fit, 'contain');
    assert.deepEqual(boxes.outline, ['6px', 'rgb(0, 255, 0)']);
    assert.ok(boxes.logo.x - boxes.share.x < 12 && boxes.logo.y - boxes.share.y < 12, JSON.stringify(boxes));
    // The text above its gift; the board's font and outlines.
    assert.ok(boxes.like.text.y + boxes.like.text.h <= boxes.like.gift.y + 1, JSON.stringify(boxes.like));
    assert.match(boxes.font, /Lobster/);
    assert.equal(boxes.stroke, '3px');
    assert.match(boxes.giftFilter, /drop-shadow/);

    // The side columns keep to the edge margin and the width asked.
    await b.invoke('scene_board_save', {
      id: scene.id,
      settings: { ...look, layout: 'colonnes', edge_px: 40, col_w: 300 },
    });
    await until(board.page, () => document.querySelector('.sb-board.layout-colonnes'), undefined, 15000);
    assert.deepEqual(
      await board.page.$eval('.sb-board', (n) => [
        getComputedStyle(n).paddingLeft,
        getComputedStyle(n.querySelector('.sb-column')).width,
      ]),
      ['40px', '300px'],
    );
    assert.deepEqual(await board.check(), []);
  } finally {
    await pages?.close();
    await b.stop();
    rmSync(home, { recursive: true, force: true });
  }
});

test('a scene exported with its board and creation imports into another data folder with both', async () => {
  const file = join(tempFolder('trovalen-bundle-'), 'scene.json');
  let a = await startBackend();
  let key;
  try {
    const scene = await sceneWithBoard(a, 'Exportée');
    await a.invoke('scene_board_save', { id: scene.id, settings: { ...scene.view.settings, title: 'Mon tableau' } });
    const creation = await a.invoke('creations_create', { name: 'Mon design', format: 'portrait' });
    key = creation.key;
    await a.invoke('creations_add_win', { key, elements: [] });
    await a.chooseSaveFile(file);
    await assert.rejects(
      a.invoke('export_preset', { id: scene.id, path: file, creation: 'ffffffff' }),
      /Création introuvable\./,
    );
    await a.invoke('export_preset', { id: scene.id, path: file, creation: key });
  } finally {
    await a.stop();
  }
  const b = await startBackend();
  try {
    const imported = await b.invoke('import_preset', { path: file });
    assert.ok(
      imported.notes.includes("Création d'overlay « Mon design » ajoutée avec la scène (onglet Création d'overlay)."),
      JSON.stringify(imported.notes),
    );
    const view = await b.invoke('scene_board', { id: imported.id });
    assert.equal(view.settings.title, 'Mon tableau');
    const list = await b.invoke('creations_list');
    assert.equal(list.length, 2);
    const main = list.find((c) => !c.win_of);
    assert.equal(main.name, 'Mon design');
    assert.equal(main.format, 'portrait');
    assert.notEqual(main.key, key);
    assert.equal(list.find((c) => c.win_of).win_of, main.key);
  } finally {
    await b.stop();
    rmSync(join(file, '..'), { recursive: true, force: true });
  }
});
