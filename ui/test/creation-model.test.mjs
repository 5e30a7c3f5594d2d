// The creations' shared drawing model, as the editor and the overlay page both use it: grid
// layout, WIN layout and themes, page models, ring frames against the back end's table, gradients,
// seeded numbers, colour fields and font families.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import {
  buildPageModel,
  buildWinTheme,
  colourField,
  colourOr,
  fontFamilyValue,
  gradientCss,
  gradientOps,
  gridCells,
  gridLayout,
  idSource,
  newElement,
  normaliseGradient,
  RING_FRAMES,
  ringAnimates,
  seededRandom,
  WIN_THEMES,
  winGifts,
  winLayout,
} from '../../overlay-pages/shared/creation-model.js';

const round1 = (v) => Math.round(v * 1000) / 1000;

test('grid layout: columns, the cell side, gaps and a centred short last row', () => {
  const cases = [
    // W, H, n, per_row, tile -> side, first cell, last cell
    { box: [1600, 320, 6, 6, 220], side: 197, first: [59.714, 61.5], last: [1343.286, 61.5] },
    { box: [1000, 1000, 7, 3, 220], side: 220, first: [85, 85], last: [390, 695] },
    { box: [1000, 1000, 2, 6, 220], side: 220, first: [186.667, 390], last: [593.333, 390] },
    { box: [1000, 400, 3, 0, 100], side: 95, first: [452.5, 28.75], last: [452.5, 276.25] },
    { box: [500, 500, 4, 2, 0], side: 1, first: [166, 166], last: [333, 333] },
  ];
  for (const { box, side, first, last } of cases) {
    const layout = gridLayout(...box);
    assert.equal(layout.side, side, `${box}`);
    assert.equal(layout.cells.length, box[2]);
    assert.deepEqual([round1(layout.cells[0].x), round1(layout.cells[0].y)], first, `${box} first`);
    const end = layout.cells[layout.cells.length - 1];
    assert.deepEqual([round1(end.x), round1(end.y)], last, `${box} last`);
  }
  assert.deepEqual(gridLayout(800, 300, 0, 6, 220).cells, []);
  assert.equal(gridLayout(1000, 1000, 7, 3, 200).scale, 1);
  assert.equal(gridLayout(1600, 320, 6, 6, 394).scale, 0.5);
});

test('grid cells: hidden rows left out, overrides first, checked colours only', () => {
  const grid = {
    kind: {
      cases: {
        r2: { hidden: true },
        r3: { text: 'Perso', gift_id: 9, image: 'f-0123456789abcdef.png', fill: '#FF0000', border: 'red' },
        r4: { hidden: false, image: 'b-0123456789ab.webp' },
      },
    },
  };
  const rows = [
    { rule: 'r1', name: 'Rose', text: '', gift_id: 5655, custom: '' },
    { rule: 'r2', name: 'Lion', gift_id: 1 },
    { rule: 'r3', name: 'Like', text: 'Un like', gift_id: null },
    { rule: 'r4', name: 'Suivre', hidden: true },
  ];
  const cells = gridCells(grid, rows, '0a1b2c3d');
  assert.deepEqual(
    cells.map((c) => [c.rule, c.text, c.gift_id, c.picture, c.fill, c.border]),
    [
      ['r1', 'Rose', 5655, '', null, null],
      ['r3', 'Perso', 9, '/o/creation-image/0a1b2c3d/f-0123456789abcdef.png', '#ff0000', null],
      ['r4', 'Suivre', undefined, '/o/bib/b-0123456789ab.webp', null, null],
    ],
  );
});

test('WIN layout in both formats', () => {
  const landscape = winLayout('paysage');
  const gains = landscape.sides[0];
  assert.deepEqual(gains.panel, { x: 24, y: 170, w: 420, h: 886 });
  assert.deepEqual(gains.rows[0].gift, { x: 44, y: 243, w: 176, h: 176 });
  assert.deepEqual(gains.rows[0].value, { x: 230, y: 243, w: 194, h: 176 });
  assert.deepEqual(gains.title, { x: 24, y: 40, w: 420, h: 110 });
  assert.deepEqual(gains.mark, { x: 204, y: 150, w: 60, h: 14 });
  assert.equal(landscape.sides[1].panel.x, 1920 - 420 - 24);
  assert.equal(landscape.valueSize, 46);
  const portrait = winLayout('portrait');
  assert.deepEqual(portrait.sides[0].panel, { x: 24, y: 220, w: 340, h: 1676 });
  assert.equal(portrait.sides[0].rows[0].gift.w, 143);
  assert.equal(portrait.sides[0].rows[1].gift.y - portrait.sides[0].rows[0].gift.y, 545);
  assert.equal(portrait.valueSize, 40);
});

test('each WIN theme builds 18 elements with its losses side changed', () => {
  for (const theme of WIN_THEMES) {
    for (const format of ['paysage', 'portrait']) {
      const els = buildWinTheme(theme.id, format, [42, 0, -1, 2.5, 'x']);
      assert.equal(els.length, 18, theme.id);
      assert.equal(new Set(els.map((e) => e.id)).size, 18, `${theme.id} ids`);
      assert.deepEqual(
        els.slice(0, 2).map((e) => [e.kind.type, e.name, e.kind.frame]),
        [
          ['case', `${theme.panel.name} gains`, theme.panel.frame],
          ['case', `${theme.panel.name} pertes`, theme.panel.frame],
        ],
      );
      assert.equal(els[1].style.border, theme.panelLosses.border || theme.panel.border);
      const gifts = els.filter((e) => e.kind.type === 'gift').map((e) => e.kind.gift_id);
      assert.deepEqual(gifts, [42, 5269, 5487, 6064, 5827, 5879], 'invalid ids take the defaults');
      const titles = els.filter((e) => e.name.startsWith('Titre '));
      assert.deepEqual(
        titles.map((t) => [t.kind.text, t.style.color]),
        [
          ['GAGNE', theme.title.color],
          ['PERDS', theme.titleLosses.color || theme.title.color],
        ],
      );
      const values = els.filter((e) => e.name.startsWith('Valeur '));
      assert.deepEqual(
        values.map((v) => v.kind.text),
        ['+75 WIN', '+50 WIN', '+25 WIN', '\u221250 WIN', '\u221225 WIN', '\u221210 WIN'],
      );
      assert.equal(values[5].style.color, theme.valueLosses.color || theme.value.color);
      assert.equal(values[0].style.font_size, format === 'portrait' ? 40 : 46);
      const marks = els.filter((e) => e.kind.type === 'deco');
      assert.deepEqual(
        marks.map((m) => [m.kind.shape, m.style.border, m.style.border_px]),
        theme.marks.map((c) => [theme.mark, c, theme.mark === 'ligne' ? 6 : 0]),
      );
    }
  }
  assert.deepEqual(buildWinTheme('autre', 'paysage'), []);
});

test('WIN gifts: pictured and priced gifts, cheapest first, defaults for the rest', () => {
  const gifts = [
    { id: 3, image: 'a', diamonds: 10 },
    { id: 2, image: 'a', diamonds: 10 },
    { id: 1, image: '', diamonds: 1 },
    { id: 4, image: 'a', diamonds: 0 },
    { id: 5, image: 'a', diamonds: 1 },
  ];
  assert.deepEqual(winGifts(gifts), [5, 2, 3, 6064, 5827, 5879]);
  assert.deepEqual(winGifts(null), [5655, 5269, 5487, 6064, 5827, 5879]);
});

test('the three page models in each format', () => {
  const cases = [
    ['grille', 'paysage', ['text', 'grid']],
    ['grille', 'portrait', ['text', 'grid']],
    ['bandeau', 'paysage', ['case', 'text', 'deco', 'deco']],
    ['bandeau', 'portrait', ['case', 'text', 'deco', 'deco']],
    ['neon', 'paysage', ['case', 'text']],
    ['neon', 'portrait', ['case', 'text']],
    ['autre', 'paysage', []],
  ];
  for (const [id, format, types] of cases) {
    const els = buildPageModel(id, format, 'scene-1');
    assert.deepEqual(
      els.map((e) => e.kind.type),
      types,
      `${id} ${format}`,
    );
    assert.equal(new Set(els.map((e) => e.id)).size, els.length);
  }
  const [title, grid] = buildPageModel('grille', 'paysage', '');
  assert.deepEqual([title.x, title.y, title.w, title.h], [192, 560, 1536, 110]);
  assert.equal(title.style.font_size, 72);
  assert.equal(grid.kind.scene, '');
  assert.deepEqual([grid.x, grid.y, grid.w, grid.h, grid.kind.per_row], [160, 700, 1600, 320, 6]);
  const band = buildPageModel('bandeau', 'portrait');
  assert.deepEqual([band[0].x, band[0].w, band[2].x, band[3].x], [60, 960, -10, 1030]);
  assert.equal(band[1].name, 'Titre MON ZEZA');
  const neon = buildPageModel('neon', 'portrait');
  assert.deepEqual([neon[0].w, neon[0].h, neon[1].y, neon[1].style.shadow], [1048, 1888, 1730, true]);
});

test('new elements take the editor defaults of their kind', () => {
  const text = newElement('text', 'paysage', { id: 'aaaaaaaa' });
  assert.deepEqual(
    [text.x, text.y, text.w, text.h, text.style.font_size, text.style.bold],
    [560, 480, 800, 120, 72, true],
  );
  const box = newElement('case', 'portrait');
  assert.deepEqual(
    [box.style.fill_alpha, box.style.border_px, box.style.font, box.kind.look.shape],
    [70, 4, 'Inter', 'arrondi'],
  );
  const designed = newElement('case', 'paysage', { look: { kind: 'design', style: 'x' } });
  assert.equal(designed.style.font, '');
  const grid = newElement('grid', 'portrait');
  assert.deepEqual(
    [grid.x, grid.y, grid.w, grid.h, grid.kind.per_row, grid.style.font_size],
    [60, 1080, 960, 720, 4, 32],
  );
  const win = newElement('win', 'portrait');
  assert.deepEqual([win.x, win.y, win.w, win.h], [0, 0, 1080, 1920]);
  assert.equal(newElement('video', 'paysage'), null);
  let draws = 0;
  const next = idSource(['00000000'], () => (draws++ === 0 ? 0 : 0.5));
  assert.equal(next(), '80000000', 'a taken id is drawn again');
});

test('the 75 ring frames are exactly the back end’s frame names', () => {
  const source = readFileSync(new URL('../../src/creation_kit/records.cpp', import.meta.url), 'utf8');
  const table = /kCaseFrameNames = \{([^}]*)\}/.exec(source)[1];
  const names = [...table.matchAll(/"([a-z_]+)"/g)].map((m) => m[1]);
  assert.equal(names.length, 75);
  assert.deepEqual(RING_FRAMES.map((f) => f.id).sort(), names.slice().sort());
  assert.equal(RING_FRAMES.length, 75);
  const cases = [
    ['neon', 'arrondi', true],
    ['neon', 'hexagone', false],
    ['scifi', 'cercle', true],
    ['scifi', 'arrondi', false],
    ['bd', 'cercle', false],
    ['inconnu', 'cercle', false],
  ];
  for (const [id, shape, moves] of cases) assert.equal(ringAnimates(id, shape), moves, `${id} ${shape}`);
});

test('gradients: normalised, their CSS, and the editor operations', () => {
  const cases = [
    [
      { colors: ['#FF0000', 'nope', '#00ff00'], angle: 400.4 },
      { kind: 'degrade', colors: ['#ff0000', '#00ff00'], angle: 359 },
    ],
    [{ colors: ['#123456'] }, { kind: 'degrade', colors: ['#123456', '#8a3dff'], angle: 135 }],
    [
      { colors: ['#000000', '#111111', '#222222'], stops: [10, 5, 120.6], radial: true, angle: 'x' },
      { kind: 'degrade', colors: ['#000000', '#111111', '#222222'], angle: 135, stops: [10, 10, 100], radial: true },
    ],
    [
      { colors: ['#000000', '#111111'], stops: [1] },
      { kind: 'degrade', colors: ['#000000', '#111111'], angle: 135 },
    ],
    [null, { kind: 'degrade', colors: ['#2f6bff', '#8a3dff'], angle: 135 }],
  ];
  for (const [given, normal] of cases) assert.deepEqual(normaliseGradient(given), normal, JSON.stringify(given));
  assert.equal(
    gradientCss({ colors: ['#ff0000', '#00ff00', '#0000ff'], angle: 90 }),
    'linear-gradient(90deg, #ff0000 0%, #00ff00 50%, #0000ff 100%)',
  );
  assert.equal(
    gradientCss({ colors: ['#ff0000', 'red;background:url(x)'], radial: true }),
    'radial-gradient(ellipse closest-side, #ff0000 0%, #8a3dff 100%)',
  );
  const g = { colors: ['#000000', '#ffffff'], angle: 90, stops: [0, 80] };
  assert.deepEqual(gradientOps.add(g).colors, ['#000000', '#808080', '#ffffff']);
  assert.deepEqual(gradientOps.add(g).stops, [0, 40, 80]);
  assert.deepEqual(gradientOps.reverse(g), {
    kind: 'degrade',
    colors: ['#ffffff', '#000000'],
    angle: 90,
    stops: [20, 100],
  });
  assert.deepEqual(gradientOps.setStop({ colors: ['#000000', '#111111', '#222222'] }, 1, 90).stops, [0, 90, 100]);
  assert.deepEqual(
    gradientOps.setStop({ colors: ['#000000', '#111111', '#222222'], stops: [0, 20, 40] }, 1, 90).stops,
    [0, 40, 40],
  );
  assert.deepEqual(gradientOps.remove(g, 0).colors, ['#000000', '#ffffff'], 'two colours at least');
  assert.deepEqual(gradientOps.move(g, 0, 1).colors, ['#ffffff', '#000000']);
  assert.deepEqual(gradientOps.reset({ ...g, radial: true }), {
    kind: 'degrade',
    colors: ['#2f6bff', '#8a3dff'],
    angle: 135,
    radial: true,
  });
});

test('seeded random numbers of the frame outlines', () => {
  const cases = [
    [7, [0.994, 0.23448, 0.13168]],
    [21, [0.56603, 0.28738, 0.85518]],
    [3, [0.77553, 0.6748, 0.09838]],
    [0, [0.70369, 0.34689, 0.35461]],
  ];
  for (const [seed, values] of cases) {
    const next = seededRandom(seed);
    assert.deepEqual([next(), next(), next()], values, `seed ${seed}`);
  }
});

test('colour fields and stored colours', () => {
  const cases = [
    ['#abc', '#aabbcc'],
    ['abc', '#aabbcc'],
    ['#ABCDEF', '#abcdef'],
    [' #a1b2c3 ', '#a1b2c3'],
    ['#abcd', null],
    ['#ggg', null],
    ['', null],
    [null, null],
  ];
  for (const [text, colour] of cases) assert.equal(colourField(text), colour, `${text}`);
  assert.equal(colourOr('#F5C542', '#000000'), '#f5c542');
  assert.equal(colourOr('red;x:y', '#000000'), '#000000');
  assert.equal(colourOr('#abc', '#000000'), '#000000', 'a stored colour has six digits');
});

test('a font name is one quoted family whatever it holds', () => {
  assert.equal(fontFamilyValue('Cinzel Decorative'), '"Cinzel Decorative", Inter, sans-serif');
  assert.equal(fontFamilyValue('a";color:red;b\\'), '"a\\";color:red;b\\\\", Inter, sans-serif');
  assert.equal(fontFamilyValue(''), 'Inter, sans-serif');
  assert.equal(fontFamilyValue(42), 'Inter, sans-serif');
});
