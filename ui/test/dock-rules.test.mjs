// The Dock page's rules: the dock's address, the profiles file read, the footer's words, the
// export's file name and the zones' moves.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { designProfile } from '../../overlay-pages/shared/dock-profile.js';
import {
  dockLink,
  exportFileName,
  floatHint,
  footerStatus,
  movedOrder,
  previewSize,
  readProfilesFile,
  thumbnailLink,
} from '../pages/dock/dock-rules.js';

const KEY = 'ab'.repeat(20);

test('the dock link needs a local overlay address with its 40-digit code', () => {
  const cases = [
    [`http://127.0.0.1:4545/k/${KEY}`, `http://127.0.0.1:4545/k/${KEY}/o/dock`],
    [`http://localhost:4545/k/${KEY}///`, `http://localhost:4545/k/${KEY}/o/dock`],
    [`http://127.0.0.1:4545/k/${KEY.slice(1)}`, ''],
    [`http://127.0.0.1:4545/k/${KEY.toUpperCase()}`, ''],
    [`https://127.0.0.1:4545/k/${KEY}`, ''],
    [`http://192.168.1.2:4545/k/${KEY}`, ''],
    [`http://127.0.0.1/k/${KEY}`, ''],
    ['', ''],
    [null, ''],
  ];
  for (const [base, link] of cases) assert.equal(dockLink(base), link, String(base));
  assert.equal(
    thumbnailLink(`http://127.0.0.1:1/k/${KEY}/o/dock`, 'focus'),
    `http://127.0.0.1:1/k/${KEY}/o/dock?apercu=1&mini=1&design=focus`,
  );
  assert.equal(thumbnailLink('', 'focus'), '');
});

test('the profiles file keeps valid profiles and selections that name one of them', () => {
  const a = { ...designProfile('studio'), id: 'p-0000000a', name: 'A' };
  const file = readProfilesFile({
    version: 1,
    rev: 4,
    obs: 'p-0000000a',
    float: 'p-0000000b',
    profiles: [a, { id: 'x', name: 'sans id' }],
  });
  assert.deepEqual([file.rev, file.obs, file.float, file.profiles.map((p) => p.name)], [4, 'p-0000000a', null, ['A']]);
  assert.deepEqual(readProfilesFile(null), { version: 1, rev: 0, obs: null, float: null, profiles: [] });
  assert.equal(floatHint(file), 'Le Dock flottant suit le profil du dock OBS (« A »).');
  assert.equal(
    floatHint({ ...file, float: 'p-0000000a' }),
    'Le Dock flottant suit ce profil ; tes docks OBS gardent le leur.',
  );
  assert.equal(
    floatHint(readProfilesFile(null)),
    'Aucun profil appliqué : le Dock flottant garde son apparence actuelle.',
  );
});

test('the footer says whether the profile is new, changed, saved or applied', () => {
  const saved = { ...designProfile('modern'), id: 'p-00000001', name: 'Mon dock' };
  const moved = structuredClone(saved);
  moved.look.radius = 3;
  const cases = [
    [saved, null, null, ' Nouveau profil, pas encore enregistré', true],
    [moved, saved, null, ' Modifications non enregistrées', true],
    [{ ...saved, name: 'Autre' }, saved, null, ' Modifications non enregistrées', true],
    [structuredClone(saved), saved, 'p-00000001', ' Enregistré et appliqué au dock OBS', false],
    [structuredClone(saved), saved, 'p-00000002', ' Enregistré (pas appliqué)', false],
  ];
  for (const [edited, copy, obs, text, dirty] of cases)
    assert.deepEqual(footerStatus(edited, copy, obs), { text, dirty });
});

test('export names, preview sizes and zone moves', () => {
  assert.equal(exportFileName('a\\b/c:d*e?f"g<h>i|j'), 'a_b_c_d_e_f_g_h_i_j.json');
  assert.equal(exportFileName('Mon dock'), 'Mon dock.json');
  assert.deepEqual(previewSize(null), { w: 340, h: 640 });
  assert.deepEqual(previewSize('{"w":9999,"h":301}'), { w: 640, h: 300 });
  assert.deepEqual(previewSize('pas du JSON'), { w: 340, h: 640 });
  const order = ['stats', 'board', 'gifts', 'chat'];
  assert.deepEqual(movedOrder(order, 'chat', { by: -1 }), ['stats', 'board', 'chat', 'gifts']);
  assert.deepEqual(movedOrder(order, 'stats', { by: -1 }), order);
  assert.deepEqual(movedOrder(order, 'chat', { onto: 'stats' }), ['chat', 'stats', 'board', 'gifts']);
  assert.deepEqual(movedOrder(order, 'stats', { onto: 'chat' }), ['board', 'gifts', 'chat', 'stats']);
});
