// Every overlay kind's settings editor against the real back end (the test bridge): an overlay of
// each kind made by the application, its editor mounted on the stored record, and the settings it
// reads stored back unchanged by the back end.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startBackend, until } from './backend.mjs';
import { startHarness } from './harness.mjs';
import { removeTempFolders, tempFolder } from '../temp-folders.mjs';

const KINDS = [
  'alerts',
  'chat',
  'events',
  'viewers',
  'score',
  'tap_card',
  'id_card',
  'leaderboard',
  'word_board',
  'goal_bar',
  'jar',
  'cannon',
  'hearts',
  'media',
  'wheel',
  'loup_louve',
  'slots',
  'battle',
  'race',
  'throne',
  'auction',
  'timer',
  'action_feed',
  'win',
  'valorant',
];
// A one-pixel PNG for the media overlay.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);

let h;
let backend;
before(async () => {
  h = await startHarness();
  backend = await startBackend();
});
after(async () => {
  await backend?.stop();
  await h?.stop();
});
// Once what wrote there has stopped.
after(removeTempFolders);

const sorted = (v) =>
  Array.isArray(v)
    ? v.map(sorted)
    : v && typeof v === 'object'
      ? Object.fromEntries(
          Object.keys(v)
            .sort()
            .map((k) => [k, sorted(v[k])]),
        )
      : v;

test('each kind’s editor reads its stored record into settings that the back end stores unchanged', async () => {
  const dir = tempFolder('trovalen-media-');
  writeFileSync(join(dir, 'point.png'), PNG);
  const medium = await backend.invoke('media_import', { path: join(dir, 'point.png') });
  const gifts = await backend.invoke('get_gifts');
  assert.ok(gifts.length >= 2, 'the built-in gift list');
  const o = await h.open('/kit/kit.html', { shell: (page) => backend.attach(page) });
  const { page } = o;
  try {
    await until(page, () => window.kitReady === true);
    for (const kind of KINDS) {
      let instance = await backend.invoke('overlays_create', { kind });
      // What the defaults leave to choose: the medium, the words, the teams' gifts.
      if (kind === 'media')
        instance = await backend.invoke('overlays_update', {
          instance: { ...instance, settings: { ...instance.settings, media: medium.file } },
        });
      if (kind === 'word_board')
        instance = await backend.invoke('overlays_update', {
          instance: { ...instance, settings: { ...instance.settings, words: 'bleu, Rouge' } },
        });
      if (kind === 'battle') {
        const teams = instance.settings.teams.map((t, i) => ({
          ...t,
          name: t.name || `Équipe ${i + 1}`,
          gift_id: gifts[i].id,
        }));
        instance = await backend.invoke('overlays_update', {
          instance: { ...instance, settings: { ...instance.settings, teams } },
        });
      }
      const read = await page.evaluate(async (instance) => {
        const { kinds } = window.kit.overlayForm;
        const holder = document.getElementById('main');
        holder.replaceChildren();
        const editor = kinds.createKindEditor(instance.kind, instance, { baseUrl: '', gifts: null }, () => {}, {
          onHistory: () => {},
          resetColors: () => {},
        });
        holder.appendChild(editor.el);
        // The editors' own reads (gifts, scenes, media) come back before the read.
        await new Promise((r) => setTimeout(r, 300));
        const result = editor.read();
        if (editor.close) editor.close();
        return result;
      }, instance);
      assert.equal(read.ok, true, `${kind}: ${read.error}`);
      const stored = await backend.invoke('overlays_update', { instance: { ...instance, settings: read.settings } });
      if (process.env.KINDS_DEBUG)
        console.log('KIND', kind, JSON.stringify(sorted(read.settings)), JSON.stringify(sorted(stored.settings)));
      assert.deepEqual(sorted(stored.settings), sorted(read.settings), kind);
    }
    assert.deepEqual(await o.check(), []);
  } finally {
    await o.close();
  }
});

test('the style table the designer normalises with is the back end’s: both keep the same looks', async () => {
  globalThis.window ??= globalThis;
  const { normaliseStyle } = await import('../../components/overlay-editor/style/style-rules.js');
  const { STYLE_KEYS } = await import('../../../overlay-pages/shared/ov-styles.js');
  // For each key, values below, above and inside its range, the wrong type, and its plain value.
  const styles = [];
  for (const def of STYLE_KEYS) {
    if (def.type === 'int')
      styles.push(
        ...[def.min - 7, def.max + 7, def.min + 0.6, String(def.min), def.plain ?? def.max].map((v) => ({
          [def.key]: v,
        })),
      );
    if (def.type === 'colour') styles.push({ [def.key]: '#ABCDEF' }, { [def.key]: 'red' }, { [def.key]: ' #abcdef' });
    if (def.type === 'font') styles.push({ [def.key]: 'orbitron' }, { [def.key]: 'Orbitron' });
    if (def.type === 'choice')
      styles.push({ [def.key]: 'none' }, { [def.key]: 'fade' }, { [def.key]: 'compact' }, { [def.key]: 'CENTER' });
    if (def.type === 'flag') styles.push({ [def.key]: true }, { [def.key]: false }, { [def.key]: 'true' });
  }
  styles.push({ shadow: true }, { shadow: false, shadow_mode: 'glow' }, { bg_mode: 'solid' });
  styles.push({
    elements: {
      nick: {
        visible: false,
        opacity: 130,
        size: 30,
        x: -900.4,
        y: 12.5,
        rotate: 40,
        color: '#FFFFFF',
        font: 'bangers',
        weight: 649,
        italic: 'oui',
        uppercase: false,
        outline_width: 20,
        outline_color: '#000000',
        shadow: 'glow',
        shadow_color: 'x',
        bg: '#111111',
        radius: 60,
      },
      card: {
        size: 100,
        x: 0,
        width: 10,
        bg: '#222222',
        bg_opacity: -5,
        radius: 49.7,
        outline_width: 13,
        shadow: 'soft',
        color: '#333333',
      },
      lane: { x: 3 },
      nope: { x: 4 },
    },
  });
  const instance = await backend.invoke('overlays_create', { kind: 'race' });
  for (const style of styles) {
    const ui = normaliseStyle(style);
    const stored = await backend.invoke('overlays_update', { instance: { ...instance, style: ui } });
    assert.deepEqual(
      sorted(normaliseStyle(stored.style)),
      sorted(ui),
      `the designer's style of ${JSON.stringify(style)}`,
    );
    const raw = await backend.invoke('overlays_update', { instance: { ...instance, style } });
    assert.deepEqual(sorted(normaliseStyle(raw.style)), sorted(ui), `the back end's style of ${JSON.stringify(style)}`);
  }
});
