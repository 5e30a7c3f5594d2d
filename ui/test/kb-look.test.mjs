// The overlay's finer look from a profile: every value checked again before it reaches the style.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cleanProfile } from '../../overlay-pages/kb/kb-doc.js';
import { lookOf, mouseKeysShown } from '../../overlay-pages/kb/kb-look.js';

const varsOf = (profile) => Object.fromEntries(lookOf(profile).vars);

test('a cleaned profile gives its properties and classes', () => {
  const look = lookOf(
    cleanProfile({
      design: 'neon',
      look: { keySize: 60, scale: 150, gap: 50, press: '#A0B0C0', rotate: 2.5 },
      anim: { speed: 200, releaseMs: 300, type: 'glow' },
      mouse: { position: 'custom', x: 40 },
    }),
  );
  assert.equal(look.unit, 90);
  assert.equal(look.gapPx, 2);
  assert.equal(look.releaseMs, 150, 'a faster animation lets go sooner');
  const vars = Object.fromEntries(look.vars);
  assert.equal(vars['--unit'], '90px');
  assert.equal(vars['--press'], '#a0b0c0');
  assert.equal(vars['--rotate'], '2.5deg');
  assert.equal(vars['--mouse-x'], '40px');
  assert.equal(vars['--fx'], '0.7');
  assert.equal(vars['--rest'], undefined, 'no colour: the design keeps its own');
  for (const name of ['design-neon', 'anim-glow', 'mouse-at-custom', 'align-center', 'deco', 'mouse-fx'])
    assert.ok(look.classes.includes(name), name);
  assert.ok(lookOf(cleanProfile({ anim: { enabled: false, type: 'pop' } })).classes.includes('anim-none'));
});

test('values that slipped past the cleaning never reach the style', () => {
  const forged = cleanProfile({});
  forged.design = 'x" onload';
  forged.look = {
    ...forged.look,
    keySize: 1e9,
    rest: 'red;background:url(x)',
    ink: '#ABCDEF',
    brightness: NaN,
    align: 'left',
  };
  forged.anim = { ...forged.anim, hold: '}' };
  forged.mouse = { ...forged.mouse, style: 'holo) url(x', x: 'calc(1px)' };
  const look = lookOf(forged);
  const vars = varsOf(forged);
  assert.equal(vars['--unit'], '120px');
  assert.equal(vars['--rest'], undefined);
  assert.equal(vars['--ink'], undefined, 'colours are lower case once cleaned');
  assert.equal(vars['--filter'], 'brightness(100%) contrast(100%)');
  assert.equal(vars['--mouse-x'], '0px');
  for (const name of look.classes) assert.match(name, /^[a-z-]+$/, name);
  assert.ok(
    look.classes.includes('design-royal') &&
      look.classes.includes('hold-steady') &&
      look.classes.includes('mouse-theme'),
  );
});

test('the mouse shows the buttons its settings keep', () => {
  const all = ['MouseLeft', 'MouseMiddle', 'MouseRight', 'MouseX1', 'MouseX2', 'WheelUp', 'WheelDown'];
  const cases = [
    [{}, all],
    [{ wheel: false }, ['MouseLeft', 'MouseMiddle', 'MouseRight', 'MouseX1', 'MouseX2']],
    [{ side: false, clicks: false }, ['WheelUp', 'WheelDown']],
  ];
  for (const [mouse, shown] of cases)
    assert.deepEqual(mouseKeysShown(cleanProfile({ mouse }).mouse, all), shown, JSON.stringify(mouse));
});
