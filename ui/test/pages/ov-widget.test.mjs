// The instance page in headless Chromium, served by the real overlay server (the scripted page
// server of tests/fakes, built by the ci preset) over an engine whose snapshots the test writes:
// the design and style reach the page through checked values only, texts stay text, and the kind's
// renderer draws (a kind without one draws nothing).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { until } from './kit-page.mjs';
import { usePageServer } from './page-server.mjs';

const repoDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const SERVER =
  process.env.TROVALEN_WIDGET_PAGE_SERVER ||
  join(repoDir, 'build', 'ci', 'tests', 'fakes', 'trovalen_widget_page_server');
const HOSTILE = '<img src=x onerror="window.__owned=1">';

const server = usePageServer(SERVER);
const send = server.send;
const openPage = (path) => server.open(path, { width: 800, height: 600 });

// Puts an instance of `kind` whose snapshot holds `fields` after the envelope's kind and id.
const put = (id, kind, fields) => send(`put ${id} ${kind} ${JSON.stringify({ kind, id, ...fields })}`);

// A small alerts renderer made of the page kit, as every kind's renderer is: a card holding a
// fitted nick.
async function registerAlerts(page) {
  await page.evaluate(async () => {
    const { registerRenderer } = await import('/o/assets/render.js');
    const { el, h, setText } = await import('/o/assets/dom.js');
    registerRenderer('alerts', (root, snapshot, context) => {
      if (!context.state.nick) {
        context.state.nick = h('div', { class: 'nick', 'data-fit': 'line', ...el('nick') });
        root.replaceChildren(
          h('div', { class: 'card', ...el('card') }, context.state.nick, h('span', { ...el('value') }, 'x', 3)),
        );
      }
      setText(context.state.nick, snapshot.nick);
    });
  });
}

const look = (page) =>
  page.evaluate(() => {
    const body = document.body;
    const vars = {};
    for (let i = 0; i < body.style.length; i++) vars[body.style[i]] = body.style.getPropertyValue(body.style[i]);
    const sheet = document.getElementById('ov-elements');
    return {
      classes: [...body.classList].filter((c) => /^(s-|d\d)/.test(c)),
      vars,
      rules: sheet ? [...sheet.sheet.cssRules].map((r) => r.cssText) : [],
    };
  });

test('the page puts the snapshot’s design and style on itself, drops hostile values and shows texts as text', async () => {
  const style = {
    accent: '#FF0000',
    card_opacity: 50,
    shadow: false,
    uppercase: true,
    anim_speed: 200,
    // Values that are not what the record allows: none of them may reach the page.
    text: 'red;background:url(x)',
    font_title: 'x"; } body { display: none',
    border_color: '#12345',
    letter_spacing: '4px',
    elements: {
      nick: { color: '#00FF00', size: 150, x: 8, font: 'bangers', shadow: 'glow; x' },
      card: { bg: '#0000ff', bg_opacity: 20, opacity: 10, radius: '9' },
      value: { color: 'blue' },
      seg_label: { color: '#ffffff' },
    },
  };
  await put('w1', 'alerts', { design: 6, style, nick: HOSTILE });
  const o = await openPage('/o/w/w1');
  const { page } = o;
  await until(page, () => document.body.classList.contains('s-accent'));
  // No renderer yet: nothing is drawn, but the look is there.
  assert.equal(await page.$eval('#root', (root) => root.childElementCount), 0);
  await registerAlerts(page);
  await until(page, () => document.querySelector('[data-el="nick"]') !== null);

  assert.deepEqual(await look(page), {
    classes: ['d6', 's-accent', 's-card', 's-sh-none', 's-upper'],
    vars: { '--ov-accent': '#ff0000', '--ov-card': 'rgba(9, 3, 24, 0.5)', '--ov-anim-k': '0.5' },
    rules: [
      '#root#root [data-el="card"] { background: rgba(0, 0, 255, 0.2) !important; }',
      '#root#root [data-el="nick"] { zoom: 1.5 !important; --el-k: 1.5 !important; translate: 8px !important; color: rgb(0, 255, 0) !important; -webkit-text-fill-color: rgb(0, 255, 0) !important; font-family: Bangers, Inter, sans-serif, "Noto Color Emoji" !important; font-synthesis: none !important; }',
      ':where(#root [data-el="nick"]) { display: inline-block; }',
      '#root#root .chat-msg [data-el="nick"] { display: inline-block !important; }',
      '#root#root .announce-text [data-el="nick"] { display: inline-block !important; }',
      '#root#root .game-result-text [data-el="nick"] { display: inline-block !important; }',
    ],
  });
  // The nick is text: no picture was made, no handler ran.
  assert.equal(await page.textContent('[data-el="nick"]'), HOSTILE);
  assert.equal(await page.$$eval('#root img', (images) => images.length), 0);
  assert.equal(await page.evaluate(() => window.__owned), undefined);
  // The style's classes and the element rules win over the design's own look.
  const drawn = await page.evaluate(() => ({
    card: getComputedStyle(document.querySelector('[data-el="card"]')).backgroundColor,
    nick: getComputedStyle(document.querySelector('[data-el="nick"]')).color,
    upper: getComputedStyle(document.querySelector('[data-el="nick"]')).textTransform,
    accent: getComputedStyle(document.body).getPropertyValue('--c-acc').trim(),
  }));
  assert.deepEqual(drawn, {
    card: 'rgba(0, 0, 255, 0.2)',
    nick: 'rgb(0, 255, 0)',
    upper: 'uppercase',
    accent: '#ff0000',
  });

  // A change of style shows at once; what the new style lacks is taken away.
  await put('w1', 'alerts', {
    design: 200,
    style: { radius: 10, elements: { value: { visible: false, color: '#000000' } } },
    nick: 'Lou',
  });
  await until(page, () => document.body.classList.contains('s-radius'));
  assert.deepEqual(await look(page), {
    classes: ['d1', 's-radius'],
    vars: { '--ov-radius': '10px' },
    rules: ['#root#root [data-el="value"] { display: none !important; }'],
  });
  assert.equal(await page.textContent('[data-el="nick"]'), 'Lou');
  assert.equal(await page.$eval('[data-el="value"]', (v) => getComputedStyle(v).display), 'none');
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('a long text shrinks to fit its box, and grows back when it fits again', async () => {
  await put('w3', 'alerts', { design: 1, style: {}, nick: 'Court' });
  const o = await openPage('/o/w/w3');
  const { page } = o;
  await page.addStyleTag({
    content: '.card { width: 200px; } .nick { font-size: 20px; white-space: nowrap; overflow: hidden; }',
  });
  await registerAlerts(page);
  await until(page, () => document.querySelector('[data-el="nick"]')?.textContent === 'Court');
  assert.equal(await page.$eval('.nick', (n) => getComputedStyle(n).fontSize), '20px');
  await put('w3', 'alerts', { design: 1, style: {}, nick: 'Un pseudo bien trop long' });
  await until(page, () => document.querySelector('.nick').textContent.startsWith('Un pseudo'));
  const fitted = await page.$eval('.nick', (n) => ({
    size: parseFloat(getComputedStyle(n).fontSize),
    over: n.scrollWidth - n.clientWidth,
  }));
  assert.ok(fitted.size < 20 && fitted.size >= 10, JSON.stringify(fitted));
  assert.ok(fitted.over <= 0, JSON.stringify(fitted));
  await put('w3', 'alerts', { design: 1, style: {}, nick: 'Court' });
  await until(page, () => document.querySelector('.nick').textContent === 'Court');
  assert.equal(await page.$eval('.nick', (n) => getComputedStyle(n).fontSize), '20px');
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('a kind without a renderer draws nothing, and a gone instance leaves the page empty', async () => {
  await put('w2', 'chat', { design: 3, style: { accent: '#00ff00' }, lines: [{ nick: HOSTILE, text: HOSTILE }] });
  const o = await openPage('/o/w/w2');
  const { page } = o;
  await until(page, () => document.body.classList.contains('s-accent'));
  assert.equal(await page.$eval('#root', (root) => root.childElementCount), 0);
  await registerAlerts(page);
  assert.equal(
    await page.$eval('#root', (root) => root.childElementCount),
    0,
    'the alerts renderer does not draw a chat',
  );

  await put('w4', 'alerts', { design: 1, style: {}, nick: 'Zoé' });
  const p = await openPage('/o/w/w4');
  await registerAlerts(p.page);
  await until(p.page, () => document.querySelector('[data-el="nick"]')?.textContent === 'Zoé');
  await send('gone w4');
  await until(p.page, () => document.getElementById('root').childElementCount === 0);
  assert.deepEqual(await o.check(), []);
  assert.deepEqual(await p.check(), []);
  await o.close();
  await p.close();
});

test('the fonts a style picks come with the page: only those load, and every family of the table can', async () => {
  await put('w5', 'alerts', { design: 1, style: { font_title: 'bangers', font_text: 'press_start_2p' }, nick: 'Zoé' });
  const o = await openPage('/o/w/w5');
  const { page } = o;
  await page.evaluate(async () => {
    const { registerRenderer } = await import('/o/assets/render.js');
    const { el, h, setText } = await import('/o/assets/dom.js');
    registerRenderer('alerts', (root, snapshot, context) => {
      if (!context.state.nick) {
        context.state.nick = h('div', { class: 'nick', ...el('nick') });
        // No card: the kinds' cards set a face of their own.
        root.replaceChildren(h('div', { class: 'ov-title', ...el('title') }, 'Merci'), context.state.nick);
      }
      setText(context.state.nick, snapshot.nick);
    });
  });
  await until(page, () => document.querySelector('[data-el="nick"]')?.textContent === 'Zoé');
  const unquote = (family) => family.replace(/^"|"$/g, '');
  const used = await page.evaluate(async () => {
    await document.fonts.ready;
    const families = (status) =>
      [
        ...new Set([...document.fonts].filter((f) => f.status === status).map((f) => f.family.replace(/^"|"$/g, ''))),
      ].sort();
    return {
      title: getComputedStyle(document.querySelector('.ov-title')).fontFamily.replace(/"/g, ''),
      nick: getComputedStyle(document.querySelector('.nick')).fontFamily.replace(/"/g, ''),
      bangers: document.fonts.check('16px "Bangers"'),
      pixel: document.fonts.check('16px "Press Start 2P"'),
      loaded: families('loaded'),
    };
  });
  assert.deepEqual(used, {
    title: 'Bangers, Inter, sans-serif, Noto Color Emoji',
    nick: 'Press Start 2P, Inter, monospace, Noto Color Emoji',
    bangers: true,
    pixel: true,
    // The page fetches the faces its texts use, not the whole table.
    loaded: ['Bangers', 'Press Start 2P'],
  });

  // Every family of the table has a Latin face of weight 400 that loads from the page's own origin.
  const all = await page.evaluate(async () => {
    const { FONT_TABLE } = await import('/o/assets/ov-styles.js');
    const faces = [...document.fonts];
    const failed = (
      await Promise.all(
        faces.map((f) =>
          f.load().then(
            () => null,
            () => `${f.family} ${f.weight} ${f.unicodeRange.slice(0, 12)}`,
          ),
        ),
      )
    ).filter(Boolean);
    return {
      failed,
      table: [...new Set(FONT_TABLE.map((f) => /^"([^"]+)"/.exec(f.stack)[1]))].sort(),
      regular: [
        ...new Set(faces.filter((f) => f.weight === '400' && f.unicodeRange.startsWith('U+0-FF')).map((f) => f.family)),
      ].sort(),
    };
  });
  assert.deepEqual(all.failed, []);
  assert.deepEqual(all.regular.map(unquote), all.table);
  assert.deepEqual(await o.check(), []);
  await o.close();
});

test('a half page shows its half of the whole page, framed at twice its height; only the top half has sound', async () => {
  const clip = {
    seq: 1,
    url: '/o/media/m-0123456789abcdef.webm',
    video: true,
    sound: true,
    position: 'center',
    size: 100,
    caption: [],
    user: null,
    duration_ms: 600000,
    remaining_ms: 600000,
  };
  await put('half-media', 'media', { design: 1, style: {}, current: clip, pending: 0 });
  const halves = {};
  for (const half of ['haut', 'bas']) {
    const o = await server.open(`/o/w/half-media?moitie=${half}`, {
      width: 400,
      height: 300,
      // The scripted server holds no media file: an empty answer stands in for it.
      prepare: (page) =>
        page.route(/\/o\/media\//, (route) => route.fulfill({ status: 200, contentType: 'video/webm', body: '' })),
    });
    try {
      await until(o.page, () => document.querySelector('iframe.ov-half-frame') !== null);
      const frame = await (await o.page.$('iframe.ov-half-frame')).contentFrame();
      await until(frame, () => document.querySelector('video.media-item') !== null);
      halves[half] = {
        box: await o.page.$eval('iframe', (f) => {
          const r = f.getBoundingClientRect();
          return [r.left, r.top, r.width, r.height];
        }),
        address: await frame.evaluate(() => location.search),
        inner: await frame.evaluate(() => [innerWidth, innerHeight]),
        muted: await frame.$eval('video.media-item', (v) => v.muted),
        // The half itself opens no stream of its own and draws nothing outside its frame.
        outer: await o.page.evaluate(() => document.body.children.length),
      };
      assert.deepEqual(await o.check(), []);
    } finally {
      await o.close();
    }
  }
  assert.deepEqual(halves, {
    haut: { box: [0, 0, 400, 600], address: '', inner: [400, 600], muted: false, outer: 1 },
    bas: { box: [0, -300, 400, 600], address: '?muet=1', inner: [400, 600], muted: true, outer: 1 },
  });
});
