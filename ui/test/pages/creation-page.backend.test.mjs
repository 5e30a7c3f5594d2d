// The creation overlay page in headless Chromium against the real back end (the test bridge): a
// creation saved through the commands is drawn at "/o/w/creation-<key>" with its picture delivered
// by the stream, texts as text and a hostile font name kept one family; a simulated gift lights
// its gift element; the halves frame the whole page (the bottom one muted); a deleted creation
// empties the page; a grid ungrouped as the editor does it lights the case of the trigger that
// fired; a picture too large for the stream is drawn from its route beside one the stream carries.
// Any console error, page error, failed answer or policy violation fails it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { deflateSync } from 'node:zlib';
import { startBackend, until, watchProblems } from './backend.mjs';
import { launchBrowser } from './tabs.mjs';

// A one-pixel PNG.
const PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
const HOSTILE = '<img src=x onerror="window.__xss=1">';
const FONT = 'Ma"police;color:red';

let backend;
let browser;
let context;
before(async () => {
  backend = await startBackend();
  browser = await launchBrowser();
  context = await browser.newContext({ viewport: { width: 960, height: 540 } });
  await context.addInitScript(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) =>
      window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`),
    );
    // Every element that lit up, as it happened (a flash ends by itself).
    window.__lit = [];
    new MutationObserver((records) => {
      for (const r of records) {
        const n = r.target;
        if (n.classList && n.classList.contains('crt-hit')) window.__lit.push(n.dataset.el || n.dataset.rule || '');
      }
    }).observe(document, { attributes: true, attributeFilter: ['class'], subtree: true });
  });
});
after(async () => {
  await context?.close();
  await browser?.close();
  await backend?.stop();
});

async function open(path) {
  const { overlay_port: port, overlay_key: key } = backend.info;
  const page = await context.newPage();
  // The browser's own request for a tab icon is no request of the page.
  const problems = watchProblems(page, { answers: true });
  await page.goto(`http://127.0.0.1:${port}/k/${key}${path}`);
  const check = async () =>
    problems.concat((await page.evaluate(() => window.__violations)).map((v) => `policy: ${v}`));
  return { page, check };
}

async function makeCreation() {
  const made = await backend.invoke('creations_create', { name: 'Ma page', format: 'paysage' });
  const picture = await backend.invoke('creations_add_image_data', { key: made.key, png: PNG });
  const list = await backend.invoke('creations_list');
  const creation = list.find((c) => c.key === made.key);
  const style = { font: FONT, font_size: 64, color: '#FF0000', fill: 'red;x:y', fill_alpha: 50 };
  creation.elements = [
    { id: 'aaaaaaa1', kind: { type: 'image', file: picture, fit: 'remplir' }, x: 0, y: 0, w: 1920, h: 1080 },
    { id: 'aaaaaaa2', kind: { type: 'text', text: HOSTILE }, x: 100, y: 100, w: 800, h: 120, style },
    { id: 'aaaaaaa3', kind: { type: 'gift', gift_id: 5655, react: true }, x: 1000, y: 100, w: 200, h: 200 },
    {
      id: 'aaaaaaa4',
      kind: {
        type: 'case',
        look: { kind: 'forme', shape: 'cercle' },
        text: HOSTILE,
        frame: 'neon',
        background: { kind: 'degrade', colors: ['#ff0000', '#00ff00'], angle: 90 },
      },
      x: 1300,
      y: 100,
      w: 300,
      h: 300,
    },
    { id: 'aaaaaaa5', kind: { type: 'deco', shape: 'etoile' }, x: 100, y: 600, w: 200, h: 200 },
    { id: 'aaaaaaa6', kind: { type: 'gift', gift_id: 5655, react: true }, visible: false, x: 0, y: 0, w: 10, h: 10 },
  ];
  await backend.invoke('creations_save', { creation });
  return { key: made.key };
}

test('a saved creation is drawn with its delivered picture, texts as text and one font family; a gift lights it', async () => {
  const { key } = await makeCreation();
  const { page, check } = await open(`/o/w/creation-${key}`);
  try {
    await until(page, () => document.body.dataset.drawn === '1');
    assert.deepEqual(
      await page.evaluate(() => Array.from(document.querySelectorAll('.crt-el')).map((n) => [n.dataset.el, n.hidden])),
      [
        ['aaaaaaa1', false],
        ['aaaaaaa2', false],
        ['aaaaaaa3', false],
        ['aaaaaaa4', false],
        ['aaaaaaa5', false],
        ['aaaaaaa6', true],
      ],
    );
    // The picture arrives by the stream and replaces its address.
    await until(page, () => /^data:image\/png;base64,/.test(document.querySelector('[data-el="aaaaaaa1"] img').src));
    const text = await page.evaluate(() => {
      const node = document.querySelector('[data-el="aaaaaaa2"] .crt-text');
      const s = getComputedStyle(node);
      return {
        text: node.textContent,
        images: node.querySelectorAll('img').length,
        font: s.fontFamily,
        colour: s.color,
      };
    });
    assert.equal(text.text, HOSTILE);
    assert.equal(text.images, 0);
    assert.equal(text.colour, 'rgb(255, 0, 0)');
    assert.equal(text.font, '"Ma\\"police;color:red", Inter, sans-serif', 'one quoted family, then the fallbacks');
    assert.equal(
      await page.evaluate(() => document.querySelector('[data-el="aaaaaaa4"] .crt-case-text').textContent),
      HOSTILE,
    );
    assert.equal(await page.evaluate(() => window.__xss), undefined);
    assert.match(
      await page.evaluate(
        () => getComputedStyle(document.querySelector('[data-el="aaaaaaa4"] .crt-case')).backgroundImage,
      ),
      /linear-gradient\(90deg, rgb\(255, 0, 0\) 0%, rgb\(0, 255, 0\) 100%\)/,
    );
    // The simulated live ends before the test does: one runs at a time.
    const ended = backend.nextEvent('zeza_status', (st) => st.state === 'idle' && !st.simulating);
    await backend.invoke('simulate_zeza', { giftId: 5655, giftName: 'Rose', events: 1, gapMs: 0, streakable: false });
    await until(page, () => window.__lit.includes('aaaaaaa3'));
    assert.equal(await page.evaluate(() => window.__lit.includes('aaaaaaa6')), false, 'a hidden element never lights');
    await ended;
    await backend.invoke('creations_delete', { key });
    await until(page, () => document.body.dataset.drawn === undefined);
    assert.equal(await page.evaluate(() => document.getElementById('stage').childElementCount), 0);
    assert.deepEqual(await check(), []);
  } finally {
    await page.close();
  }
});

test('the halves frame the whole page, the bottom one muted', async () => {
  const { key } = await makeCreation();
  for (const [half, framed, muted] of [
    ['haut', `/o/w/creation-${key}`, undefined],
    ['bas', `/o/w/creation-${key}?muet=1`, '1'],
  ]) {
    const { page, check } = await open(`/o/w/creation-${key}?moitie=${half}`);
    try {
      const frame = await page.waitForSelector('iframe.ov-half-frame');
      assert.ok((await frame.getAttribute('src')).endsWith(framed), half);
      const inner = await frame.contentFrame();
      await inner.waitForFunction(() => document.body.dataset.drawn === '1');
      assert.equal(await inner.evaluate(() => document.body.dataset.muet), muted, half);
      assert.deepEqual(await check(), []);
    } finally {
      await page.close();
    }
  }
  await backend.invoke('creations_delete', { key });
});

test('every library frame and every ring frame is drawn at two sizes without a fault', async () => {
  const { LIBRARY_FRAMES } = await import('../../../overlay-pages/shared/creation-frames.js');
  const { RING_FRAMES } = await import('../../../overlay-pages/shared/creation-model.js');
  const sizes = [
    [120, 90],
    [480, 280],
  ];
  const caseOf = (id, i, [w, h], kind) => ({
    id: (0x10000000 + i).toString(16),
    kind: { type: 'case', look: { kind: 'forme', shape: 'arrondi' }, frame: 'aucun', text: '', ...kind },
    x: (i % 10) * 190,
    y: Math.floor(i / 10) * 40,
    w,
    h,
  });
  const pages = [
    LIBRARY_FRAMES.flatMap((f, i) => sizes.map((size, s) => caseOf(f.id, i * 2 + s, size, { lib: { frame: f.id } }))),
    RING_FRAMES.flatMap((f, i) =>
      sizes.map((size, s) => caseOf(f.id, i * 2 + s, size, { frame: f.id, animate: true })),
    ),
  ];
  for (const [index, elements] of pages.entries()) {
    const made = await backend.invoke('creations_create', { name: `Cadres ${index}`, format: 'paysage' });
    const creation = (await backend.invoke('creations_list')).find((c) => c.key === made.key);
    creation.elements = elements;
    await backend.invoke('creations_save', { creation });
    const { page, check } = await open(`/o/w/creation-${made.key}`);
    try {
      await until(page, () => document.body.dataset.drawn === '1');
      const drawn = await page.evaluate(() => ({
        cases: document.querySelectorAll('.crt-case').length,
        frames: Array.from(document.querySelectorAll('.ce-lf-svg')).map((n) => n.dataset.frame),
        rings: document.querySelectorAll('.ce-ring').length,
        // Each ring its own look: the outline's style, width and colour.
        looks: new Set(
          [...document.querySelectorAll('.ce-ring')].map((n) => {
            const s = getComputedStyle(n);
            return `${s.outlineStyle} ${s.outlineWidth} ${s.outlineColor}`;
          }),
        ).size,
        // Every frame's definitions are its own in a page of 240: each reference resolves.
        unresolved: [...document.querySelectorAll('.ce-lf-svg *')].flatMap((n) =>
          ['fill', 'stroke', 'filter', 'clip-path']
            .map((a) => /^url\(#(.+)\)$/.exec(n.getAttribute(a) || ''))
            .filter((m) => m && !document.getElementById(m[1]))
            .map((m) => m[1]),
        ),
        bare: [...document.querySelectorAll('.ce-lf-svg')]
          .filter((n) => !n.querySelector(':scope > :not(defs)'))
          .map((n) => n.dataset.frame),
      }));
      assert.deepEqual([drawn.unresolved, drawn.bare], [[], []]);
      assert.equal(drawn.cases, elements.length);
      if (index === 0) {
        assert.deepEqual(
          drawn.frames,
          LIBRARY_FRAMES.flatMap((f) => [f.id, f.id]),
        );
      } else {
        assert.equal(drawn.rings, (RING_FRAMES.length - 1) * 2, 'every frame but "aucun"');
        assert.ok(drawn.looks > 40, `${drawn.looks} looks`);
      }
      assert.deepEqual(await check(), []);
    } finally {
      await page.close();
    }
    await backend.invoke('creations_delete', { key: made.key });
  }
});

// A PNG of about `bytes` bytes, 1024 pixels wide: its rows stored without compression.
function pngOfSize(bytes) {
  const width = 1024;
  const height = Math.floor(bytes / (1 + width * 4));
  const raw = Buffer.alloc(height * (1 + width * 4));
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) raw.writeUInt32BE(((x * 7 + y * 13) << 8) | 0xff, y * (1 + width * 4) + 1 + x * 4);
  }
  const table = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (data) => {
    let c = 0xffffffff;
    for (const b of data) c = table[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, 'latin1');
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(Buffer.concat([head.subarray(4), data])));
    return Buffer.concat([head, data, sum]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8); // 8 bits, RGBA
  const png = Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw, { level: 0 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
  return { png, width, height };
}

test('a picture too large for the stream (5.6 MiB) is drawn from its route beside a 2.9 MiB one', async () => {
  const MiB = 1024 * 1024;
  const large = pngOfSize(5.6 * MiB);
  const small = pngOfSize(2.9 * MiB);
  assert.ok(large.png.length > 5.5 * MiB && large.png.length < 20 * MiB, `${large.png.length} bytes`);
  assert.ok(small.png.length > 2.8 * MiB && small.png.length < 4 * MiB, `${small.png.length} bytes`);
  const made = await backend.invoke('creations_create', { name: 'Grandes images', format: 'paysage' });
  const names = [];
  for (const { png } of [large, small]) {
    names.push(await backend.invoke('creations_add_image_data', { key: made.key, png: png.toString('base64') }));
  }
  const creation = (await backend.invoke('creations_list')).find((c) => c.key === made.key);
  creation.elements = names.map((file, i) => ({
    id: `ccccccc${i}`,
    kind: { type: 'image', file, fit: 'ajuster' },
    x: i * 960,
    y: 0,
    w: 960,
    h: 1080,
  }));
  await backend.invoke('creations_save', { creation });
  const { page, check } = await open(`/o/w/creation-${made.key}`);
  try {
    await until(page, () => document.body.dataset.drawn === '1');
    const drawn = () =>
      page.evaluate(() =>
        ['ccccccc0', 'ccccccc1'].map((id) => {
          const img = document.querySelector(`[data-el="${id}"] img`);
          return { src: img.src, hidden: img.hidden, w: img.complete ? img.naturalWidth : 0, h: img.naturalHeight };
        }),
      );
    await until(page, () =>
      Array.from(document.querySelectorAll('.crt-el img')).every((img) => img.complete && img.naturalWidth > 0),
    );
    const [big, carried] = await drawn();
    assert.deepEqual(
      [big.hidden, big.w, big.h, carried.hidden, carried.w, carried.h],
      [false, large.width, large.height, false, small.width, small.height],
    );
    // The large one from its route under the page's link code, the other from the stream's bytes.
    const { overlay_port: port, overlay_key: code } = backend.info;
    assert.equal(big.src, `http://127.0.0.1:${port}/k/${code}/o/creation-image/${made.key}/${names[0]}`);
    assert.match(carried.src, /^data:image\/png;base64,/);
    assert.deepEqual(await check(), []);
  } finally {
    await page.close();
    await backend.invoke('creations_delete', { key: made.key });
  }
});

test('a gift without a picture was an empty box in the preview: on air and in the preview it shows the boards’ gift glyph', async () => {
  const { TRIGGER_GLYPHS } = await import('../../../overlay-pages/shared/trigger-glyphs.js');
  const made = await backend.invoke('creations_create', { name: 'Cadeau sans image', format: 'paysage' });
  const creation = (await backend.invoke('creations_list')).find((c) => c.key === made.key);
  // The back end has no internet here: the catalogue holds no picture of the Rose.
  creation.elements = [
    { id: 'ddddddd1', kind: { type: 'gift', gift_id: 5655, react: true }, x: 100, y: 100, w: 400, h: 400 },
    {
      id: 'ddddddd2',
      kind: { type: 'case', gift_id: 5655, look: { kind: 'forme', shape: 'carre' }, text: 'Rose' },
      x: 800,
      y: 100,
      w: 400,
      h: 400,
    },
  ];
  await backend.invoke('creations_save', { creation });
  const { overlay_port: port, overlay_key: code } = backend.info;
  for (const query of ['', '?apercu=1']) {
    const page = await context.newPage();
    // The preview asks the gift's address, which has no picture to give.
    const problems = watchProblems(page, { answers: true, skip: /\/favicon\.ico$|\/o\/gift\/5655$/ });
    try {
      await page.goto(`http://127.0.0.1:${port}/k/${code}/o/w/creation-${made.key}${query}`);
      await until(page, () => document.body.dataset.drawn === '1');
      await until(page, () =>
        Array.from(document.querySelectorAll('.crt-glyph')).every((g) => getComputedStyle(g).opacity === '1'),
      );
      const seen = await page.evaluate(() =>
        ['ddddddd1', 'ddddddd2'].map((id) => {
          const slot = document.querySelector(`[data-el="${id}"] .crt-gift-slot`);
          const glyph = slot.querySelector('.crt-glyph');
          const img = slot.querySelector('img');
          const box = glyph.getBoundingClientRect();
          return {
            glyph: glyph.textContent,
            shown: getComputedStyle(glyph).display !== 'none' && box.width > 20 && box.height > 20,
            fills: Math.abs(box.width - slot.getBoundingClientRect().width) < 1,
            img: img.getClientRects().length > 0 && !img.hidden,
          };
        }),
      );
      for (const s of seen) {
        assert.deepEqual(s, { glyph: TRIGGER_GLYPHS.gift, shown: true, fills: true, img: false }, query || 'on air');
      }
      assert.deepEqual(problems, []);
    } finally {
      await page.close();
    }
  }
  await backend.invoke('creations_delete', { key: made.key });
});

// The editor's stand-in at the interface's origin: it frames the preview and a forger's page, keeps
// what the preview sends, and sends its own messages to the preview's origin.
const INTERFACE = 'http://trovalen.localhost';
const FORGER = 'http://forger.localhost';
function editorPage(previewUrl) {
  const origin = new URL(previewUrl).origin;
  return `<!doctype html><html><body style="margin:0">
<iframe id="preview" src="${previewUrl}" width="960" height="540" style="border:0"></iframe>
<iframe id="forger" src="${FORGER}/forge.html"></iframe>
<script>
window.__got = [];
window.__forger = false;
const preview = document.getElementById('preview');
addEventListener('message', (e) => {
  if (e.origin === ${JSON.stringify(FORGER)}) window.__forger = true;
  else if (e.source === preview.contentWindow) window.__got.push(e.data);
});
window.__send = (message) => preview.contentWindow.postMessage(message, ${JSON.stringify(origin)});
</script></body></html>`;
}
const FORGER_PAGE = `<script>
addEventListener('message', (e) => {
  if (e.data !== 'go') return;
  const target = parent.frames[0];
  const creation = { key: 'x', format: 'paysage', elements: [{ id: 'f0000001', kind: { type: 'text', text: 'FORGÉ' } }] };
  target.postMessage({ ns: 'trovalen-creation', v: 1, type: 'draft', creation }, '*');
  target.postMessage({ ns: 'trovalen-creation', v: 1, type: 'hit', targets: [{ el: 'aaaaaaa2' }] }, '*');
  parent.postMessage('sent', '*');
});
</script>`;

test('the editor’s preview shows its drafts and reaction tests, reports picture sizes, and ignores other windows', async () => {
  const { key } = await makeCreation();
  const { overlay_port: port, overlay_key: code } = backend.info;
  const previewUrl = `http://127.0.0.1:${port}/k/${code}/o/w/creation-${key}?apercu=1`;
  const page = await context.newPage();
  try {
    await page.route(`${INTERFACE}/**`, (route) =>
      route.fulfill({ contentType: 'text/html', body: editorPage(previewUrl) }),
    );
    await page.route(`${FORGER}/**`, (route) => route.fulfill({ contentType: 'text/html', body: FORGER_PAGE }));
    await page.goto(`${INTERFACE}/editor.html`);
    const frame = await (await page.waitForSelector('#preview')).contentFrame();
    await until(page, () => window.__got.some((m) => m.type === 'ready'));
    await until(frame, () => document.body.dataset.drawn === '1');
    // The stored creation's picture is loaded by its address and its size reported.
    await until(page, () => window.__got.some((m) => m.type === 'picture'));
    const picture = (await page.evaluate(() => window.__got)).find((m) => m.type === 'picture');
    assert.match(picture.file, /^f-[0-9a-f]{16}\.png$/);
    assert.deepEqual([picture.ns, picture.v, picture.w, picture.h], ['trovalen-creation', 1, 1, 1]);

    await page.evaluate(() => document.getElementById('forger').contentWindow.postMessage('go', '*'));
    await until(page, () => window.__forger);
    await frame.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    assert.equal(await frame.evaluate(() => document.body.textContent.includes('FORGÉ')), false);
    // The text element never reacts to the live: only the forger's test could light it.
    assert.equal(await frame.evaluate(() => window.__lit.includes('aaaaaaa2')), false, 'the forger lit nothing');

    const grid = {
      id: 'bbbbbbb1',
      kind: { type: 'grid', scene: 'scene-x', per_row: 6, tile: 220, show_gift: true, show_text: true, cases: {} },
      x: 160,
      y: 700,
      w: 1600,
      h: 320,
    };
    const draft = {
      key,
      format: 'portrait',
      elements: [{ id: 'bbbbbbb0', kind: { type: 'text', text: 'Brouillon' }, x: 0, y: 0, w: 500, h: 100 }, grid],
    };
    const rows = [
      { rule: 'r1', icon: 'gift', gift_id: null, name: 'Rose', text: 'Une rose' },
      { rule: 'r2', icon: 'follow', gift_id: null, name: 'Suivre', text: '', hidden: true },
    ];
    await page.evaluate(
      ([creation, grids]) => window.__send({ ns: 'trovalen-creation', v: 1, type: 'draft', creation, grids }),
      [draft, { 'scene-x': rows }],
    );
    await until(frame, () => document.body.textContent.includes('Brouillon'));
    assert.deepEqual(
      await frame.evaluate(() =>
        Array.from(document.querySelectorAll('.crt-cell')).map((c) => [c.dataset.rule, c.textContent]),
      ),
      [['r1', 'Une rose']],
    );
    assert.equal(await frame.evaluate(() => document.getElementById('stage').style.width), '1080px');
    await page.evaluate(() =>
      window.__send({
        ns: 'trovalen-creation',
        v: 1,
        type: 'hit',
        targets: [{ el: 'bbbbbbb1', rule: 'r1' }],
        going: false,
      }),
    );
    await until(frame, () => window.__lit.includes('r1'));
  } finally {
    await page.close();
  }
  await backend.invoke('creations_delete', { key });
});

test('a grid ungrouped as the editor does it: its cases are stored tied to their triggers and light up when one fires', async () => {
  const { replacedByCases, ungroupedGrid } = await import('../../pages/creations/grid-rules.js');
  const { idSource, newElement } = await import('../../../overlay-pages/shared/creation-model.js');
  const scene = await backend.invoke('create_preset', { game: 'minecraft', name: 'Tableau' });
  const options = { cooldown_ms: 0, per_user_cooldown_ms: 0, count_mode: 'repeat' };
  const rules = [
    { id: 'r-rose', name: 'Rose', enabled: true, trigger: { kind: 'gift_exact', gift_id: 5655, gift_name: 'Rose' } },
    { id: 'r-follow', name: 'Follow', enabled: true, trigger: { kind: 'follow' } },
  ].map((r) => ({ ...r, actions: [], options }));
  await backend.invoke('save_preset_rules', { id: scene.id, rules });
  const rows = await backend.invoke('creations_grid_cases', { scene: scene.id });
  assert.deepEqual(
    rows.map((r) => r.rule),
    ['r-rose', 'r-follow'],
  );
  const made = await backend.invoke('creations_create', { name: 'Grille', format: 'paysage' });
  const creation = (await backend.invoke('creations_list')).find((c) => c.key === made.key);
  // The cases show no gift: only their tie to the scene's trigger can light them.
  const grid = newElement('grid', 'paysage', { id: 'bbbbbbb1', scene: scene.id });
  grid.kind = { ...grid.kind, show_gift: false, react: true, cases: { 'r-follow': { text: '<b>Merci</b>' } } };
  const cases = ungroupedGrid(grid, rows, made.key, idSource([grid.id]), 'paysage');
  creation.elements = replacedByCases([grid], grid.id, cases);
  const saved = await backend.invoke('creations_save', { creation });
  assert.deepEqual(
    saved.elements.map((e) => [e.id, e.kind.type, e.kind.link, e.kind.gift_id, e.kind.text, e.w]),
    cases.map((e) => [e.id, 'case', e.kind.link, null, e.kind.text, e.w]),
  );
  assert.deepEqual(
    cases.map((e) => e.kind.text),
    ['Rose', '<b>Merci</b>'],
  );
  const { page, check } = await open(`/o/w/creation-${made.key}`);
  try {
    await until(page, () => document.body.dataset.drawn === '1');
    assert.equal(
      await page.evaluate((id) => document.querySelector(`[data-el="${id}"] .crt-case-text`).textContent, cases[1].id),
      '<b>Merci</b>',
    );
    const ended = backend.nextEvent('zeza_status', (st) => st.state === 'idle' && !st.simulating);
    await backend.invoke('simulate_zeza', { giftId: 5655, giftName: 'Rose', events: 1, gapMs: 0, streakable: false });
    await until(page, (id) => window.__lit.includes(id), cases[0].id);
    assert.equal(
      await page.evaluate((id) => window.__lit.includes(id), cases[1].id),
      false,
      'the follow case stays dark',
    );
    await ended;
    assert.deepEqual(await check(), []);
  } finally {
    await page.close();
    await backend.invoke('creations_delete', { key: made.key });
  }
});
