// The overlay pages' look: the style and element overrides turned into CSS values with every value
// checked again, the fitting maths, and the registry the pages share with the interface.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { animScale, elementRules, hexColor, isDark, styleCss } from '../../overlay-pages/shared/style-model.js';
import { DESIGNS as LOOKS } from '../runtime/overlay-looks.js';
import {
  DESIGNS,
  DESIGN_CARDS,
  DESIGN_SECONDARY,
  ELEMENT_IDS,
  FONTS,
  FONT_GROUPS,
  FONT_TABLE,
  KIND_ELEMENTS,
  STYLE_CLASSES,
  STYLE_VARS,
  TYPE_PROPS,
  ELEMENT_TYPES,
} from '../../overlay-pages/shared/ov-styles.js';
import { fitScale, refitScale } from '../../overlay-pages/shared/fit-model.js';

const pagesDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'overlay-pages');

import { forEngine } from '../../overlay-pages/shared/elements.js';
test('a style gives exactly the properties and classes its valid fields ask for', () => {
  const cases = [
    // [style, design, vars, classes]
    [{}, 1, {}, []],
    [null, 1, {}, []],
    [[{ scale: 150 }], 1, {}, []],
    [{ scale: 120, title_size: 400 }, 1, { '--ov-scale': '1.2', '--ov-title': '2.5', '--ov-title-num': '0.4' }, []],
    [{ number_size: 150 }, 1, { '--ov-num': '1.5', '--ov-gift-num': '1.5', '--ov-title-num': '1.5' }, []],
    [
      { gift_size: 300, number_size: 90 },
      1,
      { '--ov-gift': '2.5', '--ov-num': '0.9', '--ov-gift-num': '0.36', '--ov-title-num': '0.9' },
      [],
    ],
    [{ card_opacity: 50 }, 1, { '--ov-card': 'rgba(8, 8, 8, 0.5)' }, ['s-card']],
    [{ card: '#FF0000' }, 4, { '--ov-card': 'rgba(255, 0, 0, 0.6)' }, ['s-card']],
    [{ background: 'card' }, 4, { '--ov-card': 'rgba(0, 0, 0, 0.6)' }, ['s-card']],
    [{ background: 'card' }, 1, {}, []],
    [{ card_opacity: 40 }, 999, { '--ov-card': 'rgba(8, 8, 8, 0.4)' }, ['s-card']],
    [
      { bg_mode: 'pattern' },
      1,
      {
        '--ov-bg':
          'radial-gradient(circle, rgba(232, 199, 102, 0.66) 0 2px, transparent 2.5px) 0 0 / 14px 14px, rgba(8, 8, 8, 0.66)',
      },
      ['s-bgimg'],
    ],
    [
      { bg_mode: 'gradient', bg_angle: 90, bg_color2: '#00ff00', card_opacity: 100 },
      1,
      { '--ov-card': 'rgba(8, 8, 8, 1)', '--ov-bg': 'linear-gradient(90deg, rgba(8, 8, 8, 1), rgba(0, 255, 0, 1))' },
      ['s-card', 's-bgimg'],
    ],
    [{ bg_mode: 'gradient', background: 'none' }, 1, {}, ['s-bg-none']],
    [
      { bg_mode: 'pattern', bg_pattern: 'stripes', secondary: '#0000ff' },
      4,
      {
        '--ov-secondary': '#0000ff',
        '--ov-bg':
          'repeating-linear-gradient(135deg, rgba(0, 0, 255, 0.6) 0 6px, transparent 6px 14px), rgba(0, 0, 0, 0.6)',
      },
      ['s-secondary', 's-bgimg'],
    ],
    [{ border_color: '#123456' }, 1, { '--ov-border-w': '3px', '--ov-border-c': '#123456' }, ['s-border']],
    [
      { border_width: 5 },
      1,
      { '--ov-border-w': '5px', '--ov-border-c': 'var(--t-acc, var(--ov-accent, #f5d77a))' },
      ['s-border'],
    ],
    [{ shadow: false }, 1, {}, ['s-sh-none']],
    [{ shadow: true, shadow_mode: 'glow', shadow_color: '#ABCDEF' }, 1, { '--ov-shadow-c': '#abcdef' }, ['s-sh-glow']],
    [
      { accent: '#101010', text: '#ffffff' },
      1,
      { '--ov-accent': '#101010', '--ov-text': '#ffffff' },
      ['s-accent', 's-accent-dark', 's-text'],
    ],
    [{ outline_width: 9 }, 1, { '--ov-outline-c': '#000000', '--ov-outline-w': '6px' }, ['s-outline']],
    [
      { font_title: 'orbitron', font_text: 'Inter' },
      1,
      { '--ov-font-title': '"Orbitron", "Inter", sans-serif, "Noto Color Emoji"' },
      ['s-ftitle'],
    ],
    [
      { density: 'ultra', align: 'right', avatar_shape: 'square', uppercase: true, letter_spacing: -2.6 },
      1,
      { '--ov-ls': '-2px' },
      ['s-dens-ultra', 's-align-right', 's-av-square', 's-upper', 's-ls'],
    ],
    [{ anim_in: 'pop', anim_out: 'zoom', anim_speed: 150 }, 1, { '--ov-anim-k': '0.667' }, ['s-in-pop', 's-out-zoom']],
    [{ radius: 12.4 }, 1, { '--ov-radius': '12px' }, ['s-radius']],
  ];
  for (const [style, design, vars, classes] of cases) {
    const out = styleCss(style, design);
    assert.deepEqual(out.vars, vars, JSON.stringify(style));
    assert.deepEqual(out.classes, classes, JSON.stringify(style));
  }
  // On a page that draws a design of the kit, the card, its gradient and the border start from
  // that design's colours; a malformed palette counts as none.
  const kit = { accent: '#00ff00', text: '#ffffff', secondary: '#0000ff', card: '#102030', opacity: 90 };
  const onKit = [
    [{ card_opacity: 50 }, { '--ov-card': 'rgba(16, 32, 48, 0.5)' }],
    [
      { bg_mode: 'gradient', bg_angle: 0 },
      { '--ov-bg': 'linear-gradient(0deg, rgba(16, 32, 48, 0.9), rgba(0, 0, 255, 0.9))' },
    ],
    [{ border_width: 4 }, { '--ov-border-w': '4px', '--ov-border-c': 'var(--ov-accent, #00ff00)' }],
  ];
  for (const [style, vars] of onKit) assert.deepEqual(styleCss(style, 1, kit).vars, vars, JSON.stringify(style));
  assert.deepEqual(styleCss({ card_opacity: 50 }, 1, { ...kit, card: 'red' }).vars, {
    '--ov-card': 'rgba(8, 8, 8, 0.5)',
  });
});

test('hostile and malformed style values are dropped, never passed on', () => {
  const hostile = {
    scale: '120',
    title_size: Infinity,
    nick_size: NaN,
    gift_size: null,
    accent: 'red; background:url(x)',
    text: '#fff',
    secondary: ' #ffffff',
    card: '#ffffff80',
    outline_color: 'expression(alert(1))',
    font_title: 'x"; } body { color: red',
    font_text: 'constructor',
    density: 'toString',
    background: 'url(javascript:1)',
    bg_mode: 'gradient}',
    align: { toString: 1 },
    avatar_shape: ['round'],
    uppercase: 'true',
    letter_spacing: '5',
    anim_in: '__proto__',
    anim_speed: '1e9',
    shadow_mode: 'soft; x',
    shadow_color: '#12345g',
    border_color: '#1234567',
    radius: true,
    elements: { nick: { color: 'red' } },
  };
  assert.deepEqual(styleCss(hostile, 1), { vars: {}, classes: [] });
  assert.deepEqual(elementRules(hostile.elements, 'alerts'), []);
  assert.equal(animScale(hostile), 1);
  for (const style of [{}, null, 'x']) assert.equal(animScale(style), 1);
  assert.equal(animScale({ anim_speed: 400 }), 0.5);
  assert.equal(animScale({ anim_speed: 80 }), 1.25);
  assert.equal(hexColor('#A0b1C2'), '#a0b1c2');
  for (const bad of ['#abc', 'a0b1c2', '#a0b1c2 ', 12, null]) assert.equal(hexColor(bad), undefined);
  assert.equal(isDark('#000000'), true);
  assert.equal(isDark('#ffffff'), false);
  assert.equal(isDark('#767676'), false); // luminance 0.181
  assert.equal(isDark('#757575'), true); // luminance 0.178
});

test('element overrides become the rules of the kind’s own elements, each field only where its type takes it', () => {
  const elements = {
    seg_label: { color: '#ff0000' }, // no chat element
    card: { opacity: 50, bg: '#FF0000', bg_opacity: 30, radius: 60, shadow: 'glow' },
    nick: { visible: false, color: '#00ff00' },
    text: {
      x: 10,
      y: 0,
      rotate: 25,
      weight: 749,
      italic: true,
      uppercase: false,
      font: 'bangers',
      outline_color: '#111111',
    },
    avatar: { size: 1000, shadow: 'offset', shadow_color: '#222222', opacity: 40 },
    badge: { color: '#333333', shadow: 'none' },
    row: { width: 5, outline_width: 4 },
  };
  assert.deepEqual(elementRules(elements, 'chat'), [
    {
      id: 'card',
      decls: [
        ['background', 'rgba(255, 0, 0, 0.3)'],
        ['border-radius', '48px'],
        ['box-shadow', '0 0 18px var(--t-acc, var(--ov-accent, #f5d77a))'],
        ['--ov-glow-pulse', 'none'],
      ],
      inline: false,
    },
    {
      id: 'row',
      decls: [
        ['width', '20%'],
        ['max-width', 'none'],
        ['border', '4px solid var(--t-acc, var(--ov-accent, #f5d77a))'],
      ],
      inline: false,
    },
    {
      id: 'avatar',
      decls: [
        ['zoom', '5'],
        ['--el-k', '5'],
        ['box-shadow', '6px 6px 0 #222222'],
        ['--ov-glow-pulse', 'none'],
        ['opacity', '0.4'],
      ],
      inline: false,
    },
    {
      id: 'badge',
      decls: [
        ['fill', '#333333'],
        ['color', '#333333'],
        ['filter', 'none'],
        ['text-shadow', 'none'],
      ],
      inline: false,
    },
    { id: 'nick', decls: [['display', 'none']], inline: false },
    {
      id: 'text',
      decls: [
        ['translate', '10px 0px'],
        ['rotate', '20deg'],
        ['font-family', '"Bangers", "Inter", sans-serif, "Noto Color Emoji"'],
        ['font-synthesis', 'none'],
        ['font-weight', '700'],
        ['font-style', 'italic'],
        ['text-transform', 'none'],
        ['-webkit-text-stroke', '2px #111111'],
        ['paint-order', 'stroke fill'],
      ],
      inline: true,
    },
  ]);
  // A bar takes no size; a fill only its colour and radius; a mark its colour as fill and background.
  assert.deepEqual(elementRules({ bar: { size: 200, bg: '#000000' }, fill: { color: '#abcdef', x: 40 } }, 'goal_bar'), [
    { id: 'bar', decls: [['background', 'rgba(0, 0, 0, 1)']], inline: false },
    { id: 'fill', decls: [['background', '#abcdef']], inline: false },
  ]);
  assert.deepEqual(
    elementRules({ pointer: { color: '#010203' }, seg_label: { color: '#040506', weight: 850 } }, 'wheel'),
    [
      {
        id: 'seg_label',
        decls: [
          ['fill', '#040506'],
          ['color', '#040506'],
          ['-webkit-text-fill-color', '#040506'],
          ['font-weight', '900'],
        ],
        inline: false,
      },
      {
        id: 'pointer',
        decls: [
          ['fill', '#010203'],
          ['background', '#010203'],
        ],
        inline: false,
      },
    ],
  );
  for (const [elements, kind] of [
    [[], 'chat'],
    [{ nick: { color: '#000000' } }, 'valorant'],
    [{ nick: { color: '#000000' } }, '__proto__'],
    [{ nick: [] }, 'chat'],
    [{ nick: {} }, 'chat'],
  ]) {
    assert.deepEqual(elementRules(elements, kind), [], JSON.stringify([elements, kind]));
  }
});

test('fitting shrinks a text to its room, floored to a hundredth and never under the minimum', () => {
  const cases = [
    // [natural, room, factor]
    [{ w: 100, h: 20 }, { w: 200, h: 0 }, 1],
    [{ w: 300, h: 20 }, { w: 200, h: 0 }, 0.66],
    [{ w: 300, h: 90 }, { w: 200, h: 30 }, 0.5],
    [{ w: 300, h: 45 }, { w: 250, h: 30 }, 0.66],
    [{ w: 300, h: 20 }, { w: 0, h: 0 }, 1],
    [{ w: NaN, h: 20 }, { w: 10, h: 10 }, 0.5],
  ];
  for (const [natural, room, k] of cases) assert.equal(fitScale(natural, room), k, JSON.stringify([natural, room]));
  assert.equal(refitScale(0.8, { w: 205, h: 0 }, { w: 200, h: 0 }), 0.77);
  assert.equal(refitScale(0.8, { w: 400, h: 0 }, { w: 200, h: 0 }), 0.5);
  assert.equal(refitScale(0.8, { w: 190, h: 0 }, { w: 200, h: 0 }), 0.8);
});

test('the registry holds the 78 designs, the 62 fonts and the elements of every kind, and the tokens sheet follows the palette', () => {
  assert.equal(DESIGNS.length, 78);
  assert.equal(LOOKS, DESIGNS, 'the interface reads the pages’ own registry');
  assert.deepEqual(
    [DESIGN_CARDS[0], DESIGN_CARDS[1], DESIGN_CARDS[7], DESIGN_CARDS[72]],
    [
      [8, 8, 8, 66],
      [15, 12, 6, 100],
      [255, 255, 255, 16],
      [255, 255, 255, 8],
    ],
  );
  assert.deepEqual(
    DESIGN_CARDS.flatMap((c, i) => (c[3] === 0 ? [i + 1] : [])),
    [4, 7, 18, 19],
  );
  assert.equal(DESIGN_SECONDARY[0], '#e8c766');
  assert.ok(
    DESIGNS.every((d, i) => d.n === i + 1 && [d.accent, d.text, d.secondary, d.card].every((c) => hexColor(c) === c)),
  );
  assert.equal(FONT_TABLE.length, 62);
  assert.equal(FONTS.inter, '"Inter", "Segoe UI", sans-serif, "Noto Color Emoji"');
  assert.equal(FONTS.cinzel_decorative, '"Cinzel Decorative", "Cinzel", Georgia, serif, "Noto Color Emoji"');
  assert.equal(FONTS.vt323, '"VT323", "Inter", monospace, "Noto Color Emoji"');
  assert.equal(FONTS.kalam, '"Kalam", Georgia, cursive, "Noto Color Emoji"');
  assert.equal(FONTS.gochi_hand, '"Gochi Hand", "Inter", cursive, "Noto Color Emoji"');
  assert.ok(FONT_TABLE.every((f) => FONT_GROUPS.includes(f.group)));
  assert.equal(ELEMENT_IDS.length, 47);
  for (const [kind, ids] of Object.entries(KIND_ELEMENTS))
    assert.ok(
      ids.every((id) => id in ELEMENT_TYPES),
      kind,
    );
  assert.ok(Object.values(ELEMENT_TYPES).every((type) => type in TYPE_PROPS));
  assert.equal(STYLE_VARS.length, 24);
  assert.equal(STYLE_CLASSES.length, 48);

  // Each design's tokens in the sheet are its palette row: a drift would show a design in the
  // colours of another.
  const sheet = readFileSync(join(pagesDir, 'shared', 'ov-tokens.css'), 'utf8');
  const rows = [...sheet.matchAll(/^body\.d(\d+) \{ (.*) \}$/gm)];
  assert.equal(rows.length, 78);
  for (const [, n, decls] of rows) {
    const d = DESIGNS[Number(n) - 1];
    const c = DESIGN_CARDS[d.n - 1];
    const acc = d.n > 5 ? `--t-acc: var(--ov-accent, ${d.accent}); ` : '';
    assert.equal(
      decls,
      `${acc}--t-text: ${d.text}; --t-sec: ${d.secondary}; --t-card: rgba(${c[0]}, ${c[1]}, ${c[2]}, ${c[3] / 100});`,
      `design ${n}`,
    );
  }
});

test('a move and a turn become one transform in an engine without individual transform properties', () => {
  const decls = elementRules({ nick: { x: 12, y: -3, rotate: 5, size: 150 } }, 'alerts')[0].decls;
  assert.deepEqual(forEngine(decls, true), decls);
  assert.deepEqual(forEngine(decls, false), [
    ['zoom', '1.5'],
    ['--el-k', '1.5'],
    ['transform', 'translate(12px, -3px) rotate(5deg)'],
  ]);
  assert.deepEqual(forEngine([['translate', '0px 4px']], false), [['transform', 'translate(0px, 4px)']]);
  assert.deepEqual(forEngine([['opacity', '0.5']], false), [['opacity', '0.5']]);
});
