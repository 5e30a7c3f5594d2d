// A page change draws the page at once, and what its answers bring moves nothing (the real back
// end). The frame drew a page unseen until every request it sent had its answer, up to 1.5 s: that
// wait was what the streamer met at every page change, and in full where an answer came from the
// internet (« Paramètres » and « Création d'overlay » blank 1.5 s at every visit behind a name
// server that never answers, every click lost); past it the page moved as before (Accueil's
// shortcuts 117 px down as its scene and announcements came, the Overlay page's chips and data
// below its list). Each page of the sidebar is visited twice, on a fresh data folder and on a
// filled one, with the program's answers held from the press on: the page is shown with its
// heading where the pointer would hit it while none has come, then the answers come one at a time,
// in the order they were asked (what they make the page ask next is held too), and no control nor
// text block of the page moves by 3 px or more, nor does the page's check report a move. The
// commands declared to reach the network (`"network": true` in ui/commands.json) are then held
// alone, never answered during the visit: the page's heading and its first control are drawn and
// take the pointer once the page's other answers are in, whatever page asked them, and the network's
// answers coming late move nothing either.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { deflateSync, crc32 } from 'node:zlib';
import { startBackend, closeLinksPrompt, until } from './backend.mjs';
import { withHarness } from './kit-page.mjs';
import { networkCommands } from '../../tools/gen-commands.mjs';
import { removeTempFolder, tempFolder } from '../temp-folders.mjs';

let h;
withHarness((started) => (h = started));

const NETWORK = networkCommands();

// The controls and the blocks of text of the page, by an identity given to each element once:
// [left, top] as laid out (offsetLeft and offsetTop up the offset parents, as the page's check
// reads them: neither a scroll nor an entrance's transform moves them), whether it is in view, and
// a name for the report. Read at the rendering after the next, once what came is laid out.
const places = (page) =>
  page.evaluate(
    () =>
      new Promise((resolve) =>
        requestAnimationFrame(() =>
          requestAnimationFrame(() => {
            const SELECTOR =
              'button, input:not([type="hidden"]), select, textarea, a[href], summary, [role="button"], [role="tab"], h1, h2, h3, h4, h5, p, li, label, img, .card, .badge, .hint';
            const out = {};
            window.__placeKeys = window.__placeKeys || new WeakMap();
            let next = window.__placeNext || 0;
            for (const n of document.querySelectorAll('#main *')) {
              if (!n.matches(SELECTOR) || n.closest('[role="log"]')) continue;
              const r = n.getBoundingClientRect();
              if (!(r.width > 0 && r.height > 0)) continue;
              if (!window.__placeKeys.has(n)) window.__placeKeys.set(n, `e${++next}`);
              let x = 0;
              let y = 0;
              for (let p = n; p; p = p.offsetParent) {
                x += p.offsetLeft;
                y += p.offsetTop;
              }
              const words = (n.getAttribute('aria-label') || n.textContent || '')
                .trim()
                .replace(/\s+/g, ' ')
                .slice(0, 40);
              out[window.__placeKeys.get(n)] = [
                x,
                y,
                r.top < innerHeight && r.bottom > 0,
                `${n.localName} « ${words} »`,
              ];
            }
            window.__placeNext = next;
            resolve(out);
          }),
        ),
      ),
  );

// What moved by 3 px or more from `before` to `after`, among the elements in both and in view in
// one of them.
function moves(before, after, when) {
  const out = [];
  for (const [key, [x, y, seen, name]] of Object.entries(before)) {
    const now = after[key];
    if (!now || !(seen || now[2])) continue;
    if (Math.abs(now[0] - x) >= 3 || Math.abs(now[1] - y) >= 3)
      out.push(`${when}: ${name} (${x}, ${y}) → (${now[0]}, ${now[1]})`);
  }
  return out;
}

// Whether the page shown now is the one of `id`, seen (not drawn unseen by the frame), with its
// heading, and with its first control when `control` (the first in the page's order that has a
// box and is not kept unseen in a room) is what the pointer would hit at its centre; the texts of
// both for the report.
const drawn = (page, [id, control]) =>
  page.evaluate(
    ([want, withControl]) =>
      new Promise((resolve) =>
        requestAnimationFrame(() => {
          const main = document.getElementById('main');
          const hits = (n) => {
            if (!n) return false;
            const r = n.getBoundingClientRect();
            if (!(r.width > 0 && r.height > 0)) return false;
            const on = document.elementFromPoint(
              r.left + r.width / 2,
              r.top + Math.min(r.height / 2, innerHeight - r.top - 1),
            );
            return !!on && (on === n || n.contains(on));
          };
          const heading = main.querySelector('.page-root :is(h1, h2)');
          const controls = [
            ...main.querySelectorAll('.page-root :is(button, input, select, textarea, a[href], summary)'),
          ];
          const first = controls.find(
            (n) =>
              n.getClientRects().length &&
              n.getBoundingClientRect().width > 0 &&
              getComputedStyle(n).visibility === 'visible',
          );
          resolve({
            page: document.querySelector('#sidebar .nav-item.active')?.dataset.page === want,
            seen: !main.classList.contains('first-drawing'),
            heading: hits(heading),
            control: withControl ? hits(first) : true,
            said: [
              heading?.textContent.trim(),
              first && (first.getAttribute('aria-label') || first.textContent.trim()),
            ],
          });
        }),
      ),
    [id, control],
  );

// One visit of the page `id` from its sidebar entry with the answers of `held` (every command when
// null) held from the press: `control` asks for its first control drawn too once every answer not
// held is in. Then the held answers come one at a time; the moves seen are returned.
async function visit(o, b, id, { held = null, control = false } = {}) {
  const { page } = o;
  const release = b.holdAnswers(held);
  await page.click(`#sidebar .nav-item[data-page="${id}"]`);
  if (control) await b.answeredButHeld();
  // Drawn at once: nothing it asked has come (or only what may not reach the network).
  const now = await drawn(page, [id, control]);
  assert.deepEqual(
    { page: now.page, seen: now.seen, heading: now.heading, control: now.control },
    { page: true, seen: true, heading: true, control: true },
    `${id} shown at once (${JSON.stringify(now.said)})`,
  );
  let before = await places(page);
  const moved = [];
  for (let n = 1; ; n++) {
    const delivered = release.one();
    if (!delivered) {
      // Those asked after the last one came are held too; none left, the holding ends.
      await b.answeredButHeld();
      if (b.answersHeld) continue;
      break;
    }
    await delivered;
    const after = await places(page);
    moved.push(...moves(before, after, `${id}, answer ${n}`));
    before = { ...before, ...after };
  }
  release();
  await b.answered();
  moved.push(...moves(before, await places(page), `${id}, at the end`));
  return moved;
}

// A small PNG, its colour from `i`.
function png(i) {
  const row = Buffer.concat([
    Buffer.from([0]),
    Buffer.from(Array.from({ length: 8 }, () => [(i * 37) % 256, (i * 91) % 256, (i * 13) % 256]).flat()),
  ]);
  const chunk = (kind, data) => {
    const body = Buffer.concat([Buffer.from(kind), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc32(body) >>> 0);
    return Buffer.concat([length, body, sum]);
  };
  const head = Buffer.alloc(13);
  head.writeUInt32BE(8, 0);
  head.writeUInt32BE(8, 4);
  head[8] = 8;
  head[9] = 2;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', head),
    chunk('IDAT', deflateSync(Buffer.concat(Array.from({ length: 8 }, () => row)))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// A streamer's folder, made by the program's own commands: 63 overlays (the program's boards
// among them), 1,500 TTS names, 200 media on a screen, 50 gift boards, an active scene with rules,
// a personal game.
async function fill(b, folder) {
  const kinds = ['alerts', 'chat', 'events', 'viewers', 'tap_card', 'id_card', 'goal_bar', 'jar', 'timer', 'hearts'];
  let made = (await b.invoke('overlays_list', { legacy: null })).filter((i) => i.kind !== 'win').length;
  for (; made < 63; made++)
    await b.invoke('overlays_create', { kind: kinds[made % kinds.length], name: `Banc ${made + 1}` });
  const config = await b.invoke('tts_get_config');
  await b.invoke('tts_set_config', {
    config: {
      ...config,
      allow: Array.from({ length: 500 }, (_, i) => ({ user: `toujours_${i}`, voice: null })),
      block: Array.from({ length: 1000 }, (_, i) => `jamais_${i}`),
    },
  });
  const paths = Array.from({ length: 200 }, (_, i) => {
    const path = join(folder, `media-${i}.png`);
    writeFileSync(path, png(i));
    return path;
  });
  const [screen] = await b.invoke('screens_list');
  for (let i = 0; i < paths.length; i += 50)
    await b.invoke('screens_add_files', { id: screen.id, paths: paths.slice(i, i + 50) });
  for (let i = 0; i < 50; i++) await b.invoke('gift_boards_add', { giftId: 6000 + i, giftName: `Cadeau ${i + 1}` });
  const scene = await b.invoke('create_preset', { game: 'minecraft', name: 'Scène du soir' });
  const rules = Array.from({ length: 20 }, (_, i) => ({
    id: `r-${i}`,
    name: `Déclencheur ${i + 1}`,
    enabled: true,
    trigger: { kind: 'gift_exact', gift_id: 5000 + i, gift_name: `Cadeau ${i + 1}` },
    actions: [{ game: 'minecraft', action_id: 'tnt', params: { n: 1 } }],
    options: { cooldown_ms: 0, per_user_cooldown_ms: 0, count_mode: 'repeat' },
  }));
  await b.invoke('save_preset_rules', { id: scene.id, rules });
  await b.invoke('set_active_preset', { id: scene.id });
  await b.invoke('custom_game_create', { name: 'Mon jeu', exe: null });
}

for (const [name, filled] of [
  ['a fresh folder', false],
  ['a filled folder', true],
]) {
  test(`on ${name}, every page is drawn at once and moves nothing as its answers come late, one after the other, the network's too`, async () => {
    const folder = tempFolder('trovalen-page-change-');
    const b = await startBackend();
    try {
      if (filled) await fill(b, folder);
      const o = await h.open('/index.html', { shell: (page) => b.attach(page), width: 1600, height: 1000 });
      const { page } = o;
      await until(page, () => !!document.querySelector('#main .page-root h1'));
      await closeLinksPrompt(page);
      await b.answered();
      const ids = await page.$$eval('#sidebar .nav-item[data-page]', (n) => n.map((e) => e.dataset.page));
      assert.equal(ids.length, 16);
      const moved = [];
      // The first visit (nothing of the page known yet), then the next one.
      for (const round of [1, 2])
        for (const id of ids) moved.push(...(await visit(o, b, id)).map((m) => `${round}: ${m}`));
      // The network's answers held alone: the rest of the page is there, its controls with it.
      for (const id of ids)
        moved.push(...(await visit(o, b, id, { held: NETWORK, control: true })).map((m) => `network: ${m}`));
      assert.deepEqual(moved, []);
      assert.deepEqual(await o.check(), []);
      await o.close();
    } finally {
      await b.stop();
      removeTempFolder(folder);
    }
  });
}
