// The boards and games drawn by the instance page in headless Chromium, served by the real overlay
// server over scripted snapshots (the page server of tests/fakes): each kind draws its snapshot's
// texts, counts and bars, follows an update that adds and removes items, shows hostile texts as
// text, and raises no console error or policy violation. One screenshot per kind goes to a
// temporary folder.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { until } from './kit-page.mjs';
import { usePageServer } from './page-server.mjs';

const repoDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const SERVER = process.env.TROVALEN_WIDGET_PAGE_SERVER || join(repoDir, 'build', 'ci', 'tests', 'fakes', 'trovalen_widget_page_server');
const HOSTILE = '<img src=x onerror="window.__xss=1">';
const shots = mkdtempSync(join(tmpdir(), 'trovalen-ov-games-'));
after(() => console.log(`# screenshots in ${shots}`));

const server = usePageServer(SERVER);
const put = (id, kind, fields) => server.send(`put ${id} ${kind} ${JSON.stringify({ kind, id, design: 1, style: {}, ...fields })}`);

// What a page shows of itself, by name: the text of the first node a selector finds, or how many
// nodes it finds.
const probe = (page, look) =>
  page.evaluate((look) => {
    const out = {};
    for (const [name, [selector, how]] of Object.entries(look)) {
      const nodes = document.querySelectorAll(selector);
      if (how === 'count') out[name] = nodes.length;
      else if (how === 'texts') out[name] = [...nodes].map((n) => n.textContent);
      else out[name] = nodes.length ? nodes[0].textContent : null;
    }
    return out;
  }, look);

// The scripted server has no gift pictures: a one-pixel picture stands in for its gift route.
const PIXEL = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==', 'base64');
const giftRoute = (page) => page.route('**/o/gift/*', (route) => route.fulfill({ status: 200, contentType: 'image/png', body: PIXEL }));

const user = (nick) => ({ nick, avatar: null });
const gift = (id, name) => ({ id, name, image: null, diamonds: 1 });

// Each kind: a first snapshot and what it shows, then an update and what it shows then.
const KINDS = [
  {
    kind: 'jar',
    first: { coins: [{ s: 1, g: 5655 }, { s: 2, g: 5655 }, { s: 3, g: 37 }], total_diamonds: 1234, total_gifts: 3, empty_seq: 0, capacity: 50, coin_size: 40, show_total: true, titre: HOSTILE },
    look: { title: ['.jar-title', 'text'], coins: ['.coin', 'count'], diamonds: ['.jar-diamonds', 'text'], gifts: ['.jar-gifts', 'text'] },
    shows: { title: HOSTILE, coins: 3, diamonds: '1\u202f234', gifts: '3' },
    then: { coins: [{ s: 2, g: 5655 }, { s: 3, g: 37 }, { s: 4, g: 37 }, { s: 5, g: 1 }], total_diamonds: 1300, total_gifts: 5, empty_seq: 0, capacity: 50, coin_size: 40, show_total: true, titre: 'Pot' },
    showsThen: { title: 'Pot', coins: 4, diamonds: '1\u202f300', gifts: '5' },
  },
  {
    kind: 'leaderboard',
    first: {
      titre: 'Classement', periode: 'zeza', lignes: 3, vue: 'classique', piece: {}, alterner_s: 10,
      boards: [{ metric: 'diamonds', titre: 'Top donateurs', rows: [
        { rank: 1, user: user(HOSTILE), value: 12000, gift: null },
        { rank: 2, user: user('Zoé'), value: 800, gift: null },
        { rank: 3, user: user('Lou'), value: 40, gift: null },
        { rank: 4, user: user('Hors cadre'), value: 1, gift: null },
      ] }],
    },
    look: { title: ['.lb-title', 'text'], nicks: ['.lb-row .nick', 'texts'], values: ['.lb-value', 'texts'], crowns: ['.lb-crown:not([hidden])', 'count'] },
    shows: { title: 'Top donateurs', nicks: [HOSTILE, 'Zoé', 'Lou'], values: ['12\u202f000', '800', '40'], crowns: 1 },
    then: {
      titre: 'Classement', periode: 'zeza', lignes: 3, vue: 'classique', piece: {}, alterner_s: 10,
      boards: [{ metric: 'top_gift', titre: 'Top gifteur', rows: [{ rank: 1, user: user('Zoé'), value: 5000, gift: gift(7, HOSTILE) }] }],
    },
    showsThen: { title: 'Top gifteur', nicks: ['Zoé'], values: ['5\u202f000'], crowns: 1 },
  },
  {
    kind: 'word_board',
    first: { titre: 'Mot du jour', periode: 'zeza', lignes: 5, boards: [{ metric: 'words', titre: 'TOP SPAM', rows: [] }], vue: 'classique', mot: 'BANANE', word_size: 120, round: { state: 'waiting', left_ms: 90000 } },
    look: { word: ['.wb-word', 'text'], clock: ['.wb-clock', 'text'], rows: ['.lb-row', 'count'], empty: ['.lb-empty:not([hidden])', 'count'] },
    shows: { word: 'BANANE', clock: 'En attente', rows: 0, empty: 1 },
    then: { titre: 'Mot du jour', periode: 'zeza', lignes: 5, boards: [{ metric: 'words', titre: 'TOP SPAM', rows: [{ rank: 1, user: user(HOSTILE), value: 9, gift: null }] }], vue: 'classique', mot: 'BANANE', word_size: 120, round: { state: 'finished', left_ms: 0 } },
    showsThen: { word: 'BANANE', clock: 'Terminé', rows: 1, empty: 0 },
  },
  {
    kind: 'goal_bar',
    first: { titre: HOSTILE, metric: 'likes', gift: null, current: 600, target: 1000, laps: 0, on_reach: 'loop', reached: false, look: 0, paliers: [], celebration: true, celebration_look: 0, bar_pos: 'bas', celebrate: null },
    look: { title: ['.goal-title', 'text'], value: ['.goal-value', 'text'], pct: ['.goal-pct', 'text'], banner: ['.goal-banner:not([hidden])', 'count'] },
    shows: { title: HOSTILE, value: '600 / 1\u202f000', pct: '60 %', banner: 0 },
    then: { titre: 'Likes', metric: 'likes', gift: null, current: 10, target: 1000, laps: 1, on_reach: 'loop', reached: false, look: 0, paliers: [], celebration: true, celebration_look: 0, bar_pos: 'bas',
      celebrate: { seq: 1, lap: 1, target: 1000, at_ms: 1700000000000, nick: HOSTILE, avatar: null, count: 300 } },
    showsThen: { title: 'Likes', value: '10 / 1\u202f000', pct: '1 %', banner: 1 },
  },
  {
    kind: 'timer',
    first: {
      look: 0, title: 'SUBATHON', status: 'paused', left_ms: 3725000, running: false, format: 'auto', show_bar: true, bar_total_ms: 7450000, at_cap: false,
      show_adds: true, show_who: true, adds: [{ seq: 1, ms: 30000, what: 'gift', user: user(HOSTILE), gift: gift(5655, 'Rose'), count: 1 }], added_ms: 30000,
      end_text: 'TEMPS ÉCOULÉ !', start_ms: 600000, test_note: null, rate: '1 pièce = 1 s', deco: false, deco_opacity: 100,
      portrait: { src: '', size: 100, zoom: 100, x: 0, y: 0, opacity: 100, fit: 'buste' },
    },
    look: { clock: ['.timer-clock', 'text'], tag: ['.timer-status', 'text'], adds: ['.timer-add-ms', 'texts'], nicks: ['.timer-add .nick', 'texts'], end: ['.timer-end:not([hidden])', 'count'] },
    shows: { clock: '01:02:05', tag: 'En pause', adds: ['+30s'], nicks: [HOSTILE], end: 0 },
    then: {
      look: 0, title: 'SUBATHON', status: 'finished', left_ms: 0, running: false, format: 'hms', show_bar: true, bar_total_ms: 7450000, at_cap: false,
      show_adds: true, show_who: true, adds: [{ seq: 2, ms: -5000, what: 'manual', user: null, gift: null, count: 0 }], added_ms: 25000,
      end_text: 'TEMPS ÉCOULÉ !', start_ms: 600000, test_note: 'Actions de fin non exécutées en test', rate: '', deco: false, deco_opacity: 100,
      portrait: { src: '', size: 100, zoom: 100, x: 0, y: 0, opacity: 100, fit: 'buste' },
    },
    showsThen: { clock: '00:00:00', tag: '', adds: ['-5s'], nicks: [''], end: 1 },
  },
];

for (const c of KINDS) {
  test(`the ${c.kind} page draws its snapshot, follows its updates and shows texts as text`, async () => {
    const id = `g-${c.kind.replace(/_/g, '-')}`;
    await put(id, c.kind, c.first);
    const o = await server.open(`/o/w/${id}`, { width: 900, height: 700, prepare: giftRoute });
    const { page } = o;
    await until(page, () => document.getElementById('root').childElementCount > 0);
    await until(page, (look) => document.querySelector(Object.values(look)[0][0]) !== null, c.look);
    assert.deepEqual(await probe(page, c.look), c.shows);
    await page.screenshot({ path: join(shots, `${c.kind}.png`) });
    await put(id, c.kind, c.then);
    const want = JSON.stringify(c.showsThen);
    await until(page, ([look, want]) => {
      const out = {};
      for (const [name, [selector, how]] of Object.entries(look)) {
        const nodes = document.querySelectorAll(selector);
        out[name] = how === 'count' ? nodes.length : how === 'texts' ? [...nodes].map((n) => n.textContent) : nodes.length ? nodes[0].textContent : null;
      }
      return JSON.stringify(out) === want;
    }, [c.look, want]).catch(() => {});
    assert.deepEqual(await probe(page, c.look), c.showsThen);
    assert.equal(await page.evaluate(() => window.__xss), undefined);
    assert.equal(await page.$$eval('#root img:not([src])', (images) => images.filter((i) => !i.hidden).length), 0);
    assert.deepEqual(await o.check(), []);
    await o.close();
  });
}
