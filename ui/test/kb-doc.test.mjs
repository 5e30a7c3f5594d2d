// The keyboard pages' cleaning of the keyboard document: bounds, steps, defaults, texts, program
// names, unique ids, the older single-profile form and the default document.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cleanDocument, cleanProfile, defaultDocument } from '../../overlay-pages/kb/kb-doc.js';

// Reads `path` ("look.keySize") from the cleaned profile of `raw`.
function memberOf(raw, path) {
  return path.split('.').reduce((v, k) => v[k], cleanProfile(raw));
}
// Builds a raw profile holding `value` at `path`.
function profileWith(path, value) {
  const raw = {};
  const keys = path.split('.');
  let at = raw;
  for (const key of keys.slice(0, -1)) at = at[key] = {};
  at[keys[keys.length - 1]] = value;
  return raw;
}

test('numbers are rounded to their step, then clamped; a wrong value takes the default', () => {
  // [member, given, cleaned]; `undefined` leaves the member out.
  const cases = [
    ['percent', undefined, 20],
    ['percent', 'trente', 10],
    ['percent', null, 10],
    ['percent', 12, 10],
    ['percent', 13, 15],
    ['percent', 3, 10],
    ['percent', 101, 100],
    ['dx', 0.3, 0.25],
    ['dx', 30, 22.5],
    ['dx', -30, -22.5],
    ['dy', -7, -6.25],
    ['dy', '1', 0],
    ['smart.returnMs', 549, 500],
    ['smart.returnMs', 550, 600],
    ['smart.returnMs', 40000, 30000],
    ['smart.returnMs', undefined, 2500],
    ['look.keySize', 23.4, 24],
    ['look.keySize', 121, 120],
    ['look.keySize', undefined, 56],
    ['look.scale', 10, 25],
    ['look.scale', 301, 300],
    ['look.gap', -1, 0],
    ['look.font', 49, 50],
    ['look.font', 201, 200],
    ['look.opacity', 5, 10],
    ['look.opacity', 100.4, 100],
    ['look.brightness', 39, 40],
    ['look.brightness', 161, 160],
    ['look.contrast', 49, 50],
    ['look.shadow', 250, 200],
    ['look.outline', true, 100],
    ['look.glow', 199.6, 200],
    ['look.rotate', 0.3, 0.5],
    ['look.rotate', 0.2, 0],
    ['look.rotate', -11, -10],
    ['look.margin', undefined, 16],
    ['look.margin', 201, 200],
    ['anim.speed', 24, 25],
    ['anim.speed', 301, 300],
    ['anim.intensity', -5, 0],
    ['anim.depth', 201, 200],
    ['anim.brightness', '50', 100],
    ['anim.releaseMs', 19, 20],
    ['anim.releaseMs', 1001, 1000],
    ['anim.releaseMs', undefined, 140],
    ['mouse.size', 39, 40],
    ['mouse.size', 201, 200],
    ['mouse.x', -2500, -2000],
    ['mouse.y', 2000.4, 2000],
    ['mouse.gap', undefined, 18],
    ['mouse.gap', 250, 200],
    ['look.designOpts.neon.fx', 150, 100],
    ['look.designOpts.ice.fx', 33.4, 33],
  ];
  for (const [path, given, cleaned] of cases) {
    const raw = given === undefined ? {} : profileWith(path, given);
    assert.equal(memberOf(raw, path), cleaned, `${path} ${JSON.stringify(given)}`);
  }
});

test('choices, flags and colours keep a known value and fall back to their default', () => {
  const cases = [
    ['layout', 'qwerty-uk', 'qwerty-uk'],
    ['layout', 'QWERTY', 'azerty'],
    ['mode', 'etendu', 'etendu'],
    ['mode', 'large', 'compact'],
    ['design', 'ice', 'ice'],
    ['design', 'pink', 'royal'],
    ['anchor', 'KeyG', 'KeyG'],
    ['anchor', 'MouseLeft', 'KeyW'],
    ['anchor', 'keyg', 'KeyW'],
    ['smart.behavior', 'notify', 'notify'],
    ['smart.behavior', 'later', 'temp'],
    ['custom.kind', 'keys', 'keys'],
    ['custom.kind', 'rect', 'zone'],
    ['custom.hideUnused', false, false],
    ['custom.hideUnused', 0, true],
    ['look.rest', '#ABCDEF', '#abcdef'],
    ['look.press', 'red', ''],
    ['look.ink', '#abc', ''],
    ['look.align', 'end', 'end'],
    ['look.align', 'left', 'center'],
    ['look.mobile', 'yes', false],
    ['look.perf', true, true],
    ['look.designOpts.glass.deco', 'x', false],
    ['look.designOpts.neon.deco', false, false],
    ['anim.enabled', false, false],
    ['anim.enabled', null, true],
    ['anim.type', 'pop', 'pop'],
    ['anim.type', 'spin', 'design'],
    ['anim.hold', 'pulse', 'pulse'],
    ['anim.hold', 'blink', 'steady'],
    ['anim.release', 'fade', 'fade'],
    ['anim.release', 'slow', 'smooth'],
    ['anim.combo', 1, true],
    ['mouse.show', false, false],
    ['mouse.style', 'holo', 'holo'],
    ['mouse.style', 'retro', 'theme'],
    ['mouse.position', 'custom', 'custom'],
    ['mouse.position', 'middle', 'right'],
    ['mouse.pressFx', false, false],
  ];
  for (const [path, given, cleaned] of cases) {
    assert.equal(memberOf(profileWith(path, given), path), cleaned, `${path} ${JSON.stringify(given)}`);
  }
});

test('texts, program names, key lists and the custom zone are filtered', () => {
  const cases = [
    ['name', '  <b>Jeu\u0007 </b>  ', 'bJeu /b'],
    ['name', 'É'.repeat(45), 'É'.repeat(40)],
    ['name', '<>', 'Profil'],
    ['name', 12, 'Profil'],
    ['game', undefined, ''],
    ['game', '\tApex\n', 'Apex'],
    ['exe', 'C:\\Games\\Riot/Valorant.EXE ', 'Valorant.EXE'],
    ['exe', 'jeu!.exe', ''],
    ['exe', '.exe', ''],
    ['exe', 'x'.repeat(81) + '.exe', ''],
    ['exe', 'xterm', 'xterm'],
    ['allowed', ['KeyW', 'keyw', 'Nope', 'KeyW', 'MouseLeft', 3], ['KeyW', 'MouseLeft']],
    ['excluded', 'KeyW', []],
    ['custom.keys', ['Space', 'Space', 'Moon'], ['Space']],
    ['custom.rect', { x0: 10, x1: 2.1, y0: 'a', y1: 9 }, { x0: 2, y0: 2.25, x1: 10, y1: 6.25 }],
    ['custom.rect', { x0: -1 }, { x0: 0, y0: 2.25, x1: 5.5, y1: 5.25 }],
  ];
  for (const [path, given, cleaned] of cases) {
    const raw = given === undefined ? {} : profileWith(path, given);
    assert.deepEqual(memberOf(raw, path), cleaned, `${path} ${JSON.stringify(given)}`);
  }
  const bare = cleanProfile({});
  assert.deepEqual(bare.custom, {
    kind: 'zone',
    rect: { x0: 0, y0: 1.25, x1: 7.25, y1: 6.25 },
    keys: ['KeyW', 'KeyA', 'KeyS', 'KeyD', 'KeyR', 'KeyF', 'KeyG', 'Space', 'ShiftLeft'],
    hideUnused: true,
  });
  assert.deepEqual(Object.keys(bare.look.designOpts), [
    'tactical',
    'neon',
    'mecha',
    'glass',
    'cyber',
    'graffiti',
    'inferno',
    'ice',
    'comic',
    'royal',
  ]);
});

test('profile ids are valid and unique, the list bounded, active existing, apps distinct', () => {
  const long = 'a'.repeat(40);
  const doc = cleanDocument({
    version: 1,
    active: 'nowhere',
    profiles: [
      { id: 'x' },
      { id: 'x-2' },
      { id: 'x' },
      { id: 'Bad' },
      'not a profile',
      {},
      { id: long },
      { id: long },
      { id: long },
      { id: 'profil-4' },
    ],
    capture: {
      enabled: true,
      paused: 'yes',
      apps: ['a.exe', 'A.exe', 'a.exe', 3, 'bad!', ...Array.from({ length: 30 }, (_, i) => `g${i}.exe`)],
    },
    extra: 1,
  });
  assert.deepEqual(
    doc.profiles.map((p) => p.id),
    ['x', 'x-2', 'x-3', 'profil-4', 'profil-5', long, `${'a'.repeat(36)}-2`, `${'a'.repeat(36)}-3`, 'profil-4-2'],
  );
  assert.equal(doc.active, 'x');
  assert.deepEqual(Object.keys(doc), ['version', 'active', 'capture', 'profiles']);
  assert.equal(doc.capture.enabled, true);
  assert.equal(doc.capture.paused, false);
  assert.equal(doc.capture.autoProfile, false);
  assert.equal(doc.capture.apps.length, 24);
  assert.deepEqual(doc.capture.apps.slice(0, 3), ['a.exe', 'A.exe', 'g0.exe']);

  const many = cleanDocument({
    version: 1,
    active: 'p41',
    profiles: Array.from({ length: 45 }, (_, i) => ({ id: `p${i + 1}` })),
  });
  assert.equal(many.profiles.length, 40);
  assert.equal(many.active, 'p1', 'a dropped profile is not active');
  assert.equal(cleanDocument({ version: 3, active: 'p2', profiles: [{ id: 'p1' }, { id: 'p2' }] }).active, 'p2');
  assert.equal(cleanDocument({ version: 7, profiles: [{ id: 'p' }] }).version, 1);
});

test('the default document, the proposed profiles and the older single-profile form', () => {
  const fallback = defaultDocument();
  assert.equal(fallback.active, 'fps');
  assert.deepEqual(fallback.capture, { enabled: false, paused: false, autoProfile: false, apps: [] });
  assert.deepEqual(
    fallback.profiles.map((p) => [p.id, p.name, p.game, p.exe, p.mode, p.design, p.percent, p.allowed.length]),
    [
      ['valorant', 'Valorant', 'Valorant', 'VALORANT-Win64-Shipping.exe', 'smart', 'neon', 25, 28],
      ['call-of-duty', 'Call of Duty', 'Call of Duty', 'cod.exe', 'smart', 'tactical', 30, 28],
      ['fortnite', 'Fortnite', 'Fortnite', 'FortniteClient-Win64-Shipping.exe', 'smart', 'comic', 35, 34],
      ['apex', 'Apex Legends', 'Apex Legends', 'r5apex_dx12.exe', 'smart', 'inferno', 30, 28],
      ['fps', 'FPS générique', '', '', 'smart', 'royal', 30, 26],
      ['perso', 'Personnalisé', '', '', 'compact', 'royal', 50, 0],
    ],
  );
  // Whatever is not a document, or holds no profile, gives the proposed profiles.
  for (const raw of [null, 3, 'doc', [], {}, { version: 1, profiles: [] }, { version: 1, profiles: [1, null] }]) {
    const doc = cleanDocument(raw);
    assert.deepEqual(doc.profiles, fallback.profiles, JSON.stringify(raw));
  }
  // An older document carried one profile at its root.
  const cases = [
    [{ layout: 'qwerty', design: 'neon', percent: 40, capture: { enabled: true } }, true],
    [{ version: 0, percent: 40 }, true],
    [{ version: '1', design: 'ice' }, true],
    [{ version: 1, design: 'ice' }, false],
    [{ version: 0, name: 'x' }, false],
  ];
  for (const [raw, older] of cases) {
    const doc = cleanDocument(raw);
    if (older) {
      assert.equal(doc.profiles.length, 1, JSON.stringify(raw));
      assert.deepEqual([doc.active, doc.profiles[0].id, doc.profiles[0].name], ['perso', 'perso', 'Mon profil']);
      assert.equal(doc.profiles[0].design, raw.design || 'royal');
      assert.equal(doc.capture.enabled, raw.capture?.enabled === true);
    } else {
      assert.deepEqual(doc.profiles, fallback.profiles, JSON.stringify(raw));
    }
    assert.equal(doc.version, 1);
  }
});

test('a cleaned document is cleaned again to itself', () => {
  const raw = {
    version: 1,
    active: 'b',
    profiles: [
      { id: 'b', name: ' B ', percent: 33, look: { rotate: 3.3, rest: '#FFAA00' }, mouse: { x: 12.6 } },
      { id: 'b' },
      { name: 'c' },
    ],
    capture: { apps: ['jeu.exe'] },
  };
  const once = cleanDocument(raw);
  assert.deepEqual(cleanDocument(JSON.parse(JSON.stringify(once))), once);
});
