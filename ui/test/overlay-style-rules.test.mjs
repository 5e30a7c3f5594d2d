// The designer's style rules, under node: the style and element normalisers, what applies to a
// kind, saved-style names, the current-template comparison and the design catalogue's keys.
import { test } from 'node:test';
import assert from 'node:assert/strict';

globalThis.window ??= globalThis;
const s = await import('../components/overlay-editor/style/style-rules.js');
const { designRow } = await import('../../overlay-pages/shared/design-kit.js');

test('the style normaliser rounds, clamps, drops the design values and reads the older shadow', () => {
  const cases = [
    [
      { scale: 100, nick_size: 250, bg_mode: 'solid', shadow: true },
      { nick_size: 250, shadow_mode: 'soft' },
    ],
    [
      { border_width: 15, letter_spacing: -5, anim_speed: 100, card_opacity: 100 },
      { card_opacity: 100, border_width: 12, letter_spacing: -2 },
    ],
    [{ scale: 99.6, title_size: 10, radius: Infinity, bg_angle: '90' }, { title_size: 50 }],
    [
      { accent: '#FF0000', text: 'red', card: '#ff00001', font_title: 'orbitron', font_text: 'comic sans' },
      { font_title: 'orbitron', accent: '#ff0000' },
    ],
    [
      { density: 'ultra', background: 'nothing', anim_in: 'zoom', anim_out: 'spin', uppercase: false, align: 'center' },
      { density: 'ultra', anim_in: 'zoom', align: 'center' },
    ],
    [
      { uppercase: true, shadow: false, shadow_mode: 'glow' },
      { shadow_mode: 'glow', uppercase: true },
    ],
    [{ shadow: false }, { shadow_mode: 'none' }],
    [{ elements: { nick: { size: 100 }, nope: { x: 3 } } }, {}],
    [null, {}],
  ];
  for (const [style, want] of cases) assert.deepEqual(s.normaliseStyle(style), want, JSON.stringify(style));
});

test('the element normaliser keeps the type’s properties, in order, in range', () => {
  const over = { size: 100, x: 12.6, weight: 640, bg_opacity: 50 };
  assert.deepEqual(s.normaliseElements({ nick: over, card: over }), { nick: { x: 13, weight: 600 }, card: { x: 13 } });
  assert.deepEqual(
    s.normaliseElements({ card: { bg: '#ABCDEF', bg_opacity: 140, radius: 60, visible: true, outline_width: 20 } }),
    { card: { outline_width: 12, bg: '#abcdef', bg_opacity: 100, radius: 48 } },
  );
  assert.deepEqual(
    Object.keys(
      s.normaliseElements({ title: { opacity: 50, visible: false, color: '#000000', weight: 850, italic: true } })
        .title,
    ),
    ['visible', 'opacity', 'color', 'weight', 'italic'],
  );
  assert.equal(s.normaliseElements({ title: { weight: 850 } }).title.weight, 900);
  assert.equal(s.normaliseElements({ title: { weight: 849 } }).title.weight, 800);
  assert.deepEqual(s.normaliseElements({ fill: { x: 5, color: '#112233' }, pointer: { size: 200, visible: false } }), {
    fill: { color: '#112233' },
    pointer: { visible: false },
  });
  assert.deepEqual(s.withElementProp({ nick: { x: 5 } }, 'nick', 'x', null), {});
  assert.deepEqual(s.withElementProp({}, 'nick', 'color', '#FFFFFF'), { nick: { color: '#ffffff' } });
});

test('the effective style keeps what applies to the kind', () => {
  const raw = {
    nick_size: 200,
    bar_size: 150,
    background: 'none',
    bg_mode: 'gradient',
    bg_angle: 45,
    shadow_mode: 'soft',
    shadow_color: '#000000',
    anim_out: 'fade',
    elements: { nick: { x: 4 }, bar: { x: 2 } },
  };
  assert.deepEqual(s.effectiveStyle('goal_bar', raw), {
    bar_size: 150,
    background: 'none',
    shadow_mode: 'soft',
    elements: { bar: { x: 2 } },
  });
  assert.deepEqual(s.effectiveStyle('alerts', { ...raw, background: 'card', shadow_mode: 'glow' }), {
    nick_size: 200,
    background: 'card',
    bg_mode: 'gradient',
    bg_angle: 45,
    shadow_mode: 'glow',
    shadow_color: '#000000',
    anim_out: 'fade',
    elements: { nick: { x: 4 } },
  });
  assert.deepEqual(s.effectiveStyle('valorant', { elements: { card: { x: 3 } } }), {});
  // Setting an effective style keeps the raw keys that do not apply (never the elements).
  assert.deepEqual(
    s.mergeEffective(
      'goal_bar',
      { nick_size: 200, accent: '#111111', elements: { nick: { x: 1 } } },
      { accent: '#222222' },
    ),
    { nick_size: 200, accent: '#222222' },
  );
  assert.equal(s.setCount('goal_bar', ['nick_size', 'bar_size', 'scale'], { nick_size: 200, bar_size: 120 }), 1);
  assert.equal(s.countText(1), '1 réglage');
  assert.equal(s.countText(3), '3 réglages');
});

test('saved-style names: cleaned, 40 code points, the same whatever the case and doubled spaces', () => {
  assert.equal(s.cleanStyleName('  Mon   style\u0007 néon  '), 'Mon style néon');
  assert.equal(s.cleanStyleName('a\u200bb\u200dc'), 'abc');
  assert.equal(s.cleanStyleName('👨\u200d👩'), '👨\u200d👩');
  assert.equal(s.cleanStyleName(`${'é'.repeat(39)} x`), 'é'.repeat(39));
  assert.equal(s.sameStyleName('Mon  Style', 'mon style'), true);
  const styles = Array.from({ length: 50 }, (_, i) => ({ id: `s${i}`, name: `Style ${i}` }));
  assert.deepEqual(s.checkNewStyleName('Nouveau', styles), { error: '50 styles au maximum.' });
  assert.equal(s.checkNewStyleName('style  3', styles).existing.id, 's3');
  assert.deepEqual(s.checkNewStyleName(' \u200b ', []), { error: 'Nom requis.' });
  assert.deepEqual(s.checkRenamedStyle('STYLE 4', styles, 's3'), { error: 'Un style porte déjà ce nom.' });
  assert.deepEqual(s.checkRenamedStyle('Style 3', styles, 's3'), { name: 'Style 3' });
  assert.equal(s.savedStyleLabel({ name: 'A', design: 90 }), 'A · 78 · Papier blanc');
});

test('the current template: same design and the same normalised style, keys in any order', () => {
  const t = { design: 6, style: { font_text: 'poppins', accent: '#00E5FF', scale: 100 } };
  assert.equal(s.isCurrentTemplate(t, 'alerts', 6, { accent: '#00e5ff', font_text: 'poppins' }), true);
  assert.equal(s.isCurrentTemplate(t, 'alerts', 7, { accent: '#00e5ff', font_text: 'poppins' }), false);
  assert.equal(s.isCurrentTemplate(t, 'alerts', 6, { accent: '#00e5ff' }), false);
});

test('catalogue keys: category letter and slot, finish by slot', () => {
  const cases = [
    [82, 'B22', '3d', 'comics'],
    [9, 'P09', 'relief', 'premium'],
    [1, 'P01', 'graphique', 'premium'],
    [300, 'R30', '3d', 'retro'],
    [151, 'E01', 'graphique', 'epure'],
  ];
  for (const [n, key, finish, cat] of cases) {
    const row = designRow('catalogue', n);
    assert.deepEqual([row.key, row.finish, row.cat], [key, finish, cat], String(n));
  }
  assert.equal(designRow('catalogue', 301), null);
});
