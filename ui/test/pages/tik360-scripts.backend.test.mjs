// The scripts that the live read of TIK360 runs in its dashboard page, as the back end builds them
// (printed by the ci build's trovalen_tik360_scripts, TROVALEN_TIK360_SCRIPTS), run in headless
// Chromium on a static page built like the dashboard's: a component tree holding a react-query
// client, the boards' paged queries, the gift list, and the dashboard's widget socket played by a
// stand-in WebSocket that speaks its Engine.IO and Socket.IO packets.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { outsideSession } from '../session.mjs';
import { launchBrowser } from './tabs.mjs';

const repoDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const tool =
  process.env.TROVALEN_TIK360_SCRIPTS || join(repoDir, 'build', 'ci', 'tests', 'fakes', 'trovalen_tik360_scripts');
const scripts = JSON.parse(execFileSync(tool, { encoding: 'utf8', env: outsideSession() }));

let browser;
let context;
before(async () => {
  browser = await launchBrowser();
  context = await browser.newContext();
});
after(async () => {
  await context?.close();
  await browser?.close();
});

// The dashboard: `socket` says how the stand-in widget socket behaves ("answers", "error",
// "silent-gift": gift 2 never answered).
function dashboard({ socket = 'answers', giftsCached = true, withClient = true } = {}) {
  const setup = ({ socket, giftsCached, withClient }) => {
    const viewers = (from, n) =>
      Array.from({ length: n }, (_, i) => ({
        user_id: String(from + i),
        nickname: `V${from + i}`,
        total_diamonds_donated: 5,
      }));
    const pages = { 1: viewers(1, 2), 2: viewers(3, 2), 3: viewers(5, 1) };
    const calls = (window.__calls = []);
    const queries = [
      { queryKey: ['other'], options: {}, state: { status: 'success' } },
      {
        queryKey: ['donors-leaderboard', { sort: 'desc' }],
        options: {
          queryFn: async (ctx) => {
            calls.push({ page: ctx.pageParam, direction: ctx.direction, key: ctx.queryKey[0], signal: !!ctx.signal });
            return { pagination: { total: 5, limit: 2 }, data: pages[ctx.pageParam] || [] };
          },
        },
        state: { status: 'success', fetchStatus: 'idle', data: { pages: [{ pagination: { total: '5' } }] } },
      },
      {
        queryKey: ['giftData'],
        options: {},
        state: {
          status: 'success',
          data: [
            { id: 5655, name: 'Rose' },
            { id: 0, name: 'zéro' },
            { id: -3, name: 'négatif' },
            { id: 'abc', name: 'pas un nombre' },
            { id: '2', name: 'x'.repeat(80) },
          ],
        },
      },
    ];
    const cache = {
      getAll: () =>
        queries.filter((q) => giftsCached || q.queryKey[0] !== 'giftData' || location.hash === '#/classement'),
    };
    const client = { getQueryCache: () => cache };
    const root = document.getElementById('root');
    if (withClient) {
      // The client sits deep in the tree: a child's sibling, as a provider does.
      root.__reactContainer$x1 = { child: { memoizedProps: {}, sibling: { memoizedProps: { client } } } };
    }
    const sent = (window.__sent = []);
    window.WebSocket = class {
      constructor(url) {
        window.__socketUrl = url;
        this.readyState = 0;
        setTimeout(() => {
          if (socket === 'error') return this.onerror && this.onerror(new Event('error'));
          this.receive('0{"sid":"s","pingInterval":25000}');
        }, 0);
      }
      receive(text) {
        if (this.onmessage) this.onmessage({ data: text });
      }
      send(text) {
        sent.push(text);
        if (text === '40') {
          setTimeout(() => {
            this.receive('2');
            this.receive('40{"sid":"n"}');
          }, 0);
        }
        const ask = /^42(\d+)(.*)$/.exec(text);
        if (!ask) return;
        const [, number, body] = ask;
        const [event, args] = JSON.parse(body);
        if (event !== 'widget:getLeaderboardData') return;
        if (args.giftId === 2 && socket === 'silent-gift') return;
        const rows =
          args.giftId === 5655
            ? [
                {
                  user_id: '11',
                  unique_id: 'a',
                  nickname: 'A',
                  profile_picture_url: 'https://p16.tiktokcdn.com/a.webp',
                  gift_count: 3,
                  total_diamonds_donated: 3,
                },
                { user_id: 12, nickname: 'B', gift_count: '1', total_diamonds_donated: 1 },
              ]
            : [];
        // An answer to an unknown request and a broken one first: both are ignored.
        setTimeout(() => {
          this.receive('4399[{"data":[]}]');
          this.receive(
            `43${number}` + (args.giftId === 5655 ? JSON.stringify([{ data: rows }]) : JSON.stringify({ data: rows })),
          );
        }, 0);
      }
      close() {
        this.readyState = 3;
      }
    };
  };
  return `<!doctype html><html><head><title>TIK360</title></head><body><div id="root"></div><script>(${setup})(${JSON.stringify({ socket, giftsCached, withClient })});</script></body></html>`;
}

async function open(options) {
  const page = await context.newPage();
  await page.setContent(dashboard(options));
  return page;
}

test('the client is found in the tree, then the probe, a board and its pages read as the back end expects', async () => {
  const page = await open();
  assert.equal(await page.evaluate(scripts.setup), true);
  // A later read in the same page finds it at once.
  assert.equal(await page.evaluate(scripts.setup), true);
  const probe = await page.evaluate(scripts.probe);
  assert.equal(probe.client, true);
  assert.equal(probe.login, false);
  assert.equal(probe.title, 'TIK360');
  assert.deepEqual(probe.queries, ['other', 'donors-leaderboard', 'giftData']);

  const opened = await page.evaluate(scripts.open_points);
  assert.deepEqual(opened, {
    found: true,
    keys: ['["donors-leaderboard",{"sort":"desc"}]'],
    status: 'success',
    own_total: 5,
    hash: '#/points',
  });
  const second = await page.evaluate(scripts.page_points_2);
  assert.deepEqual(
    second.data.map((r) => r.user_id),
    ['3', '4'],
  );
  assert.deepEqual(await page.evaluate(() => window.__calls), [
    { page: 2, direction: 'forward', key: 'donors-leaderboard', signal: true },
  ]);

  assert.equal(await page.evaluate(scripts.restore), true);
  assert.equal(await page.evaluate(() => location.hash), '#/home');
  const onHome = await page.evaluate(scripts.probe);
  assert.equal(onHome.hash, '#/home');
  await page.close();
});

test('the gift rankings come through the widget socket, one request per usable gift', async () => {
  const page = await open({ giftsCached: false });
  assert.equal(await page.evaluate(scripts.setup), true);
  const read = await page.evaluate(scripts.gifts);
  assert.equal(
    await page.evaluate(() => window.__socketUrl),
    'ws://localhost:8082/socket.io/?EIO=4&transport=websocket',
  );
  // The gift list was not cached: the script went to the dashboard's gift page to have it.
  assert.equal(await page.evaluate(() => location.hash), '#/classement');
  assert.equal(read.found, true);
  assert.equal(read.scanned, 2);
  // As the debugging channel hands values back: members without a value are left out.
  assert.deepEqual(JSON.parse(JSON.stringify(read.gifts)), [
    {
      id: 5655,
      name: 'Rose',
      rows: [
        {
          user_id: '11',
          unique_id: 'a',
          nickname: 'A',
          avatar: 'https://p16.tiktokcdn.com/a.webp',
          count: 3,
          coins: 3,
        },
        { user_id: 12, nickname: 'B', count: '1', coins: 1 },
      ],
    },
  ]);
  const sent = await page.evaluate(() => window.__sent);
  assert.equal(sent[0], '40');
  assert.ok(sent.includes('3'), 'the ping is answered');
  const asked = sent.filter((t) => t.startsWith('42')).map((t) => JSON.parse(t.replace(/^42\d+/u, '')));
  assert.deepEqual(asked, [
    ['widget:getLeaderboardData', { giftId: 5655, limit: 100, mode: 'coins' }],
    ['widget:getLeaderboardData', { giftId: 2, limit: 100, mode: 'coins' }],
  ]);
  await page.close();
});

test('the scripts fail with the tags the back end reads', async () => {
  const bare = await open({ withClient: false });
  assert.equal(await bare.evaluate(scripts.setup), false);
  for (const script of [scripts.open_points, scripts.page_points_2, scripts.gifts]) {
    await assert.rejects(bare.evaluate(script), /TROVALEN_NO_CLIENT/u);
  }
  await bare.close();

  const broken = await open({ socket: 'error' });
  assert.equal(await broken.evaluate(scripts.setup), true);
  await assert.rejects(broken.evaluate(scripts.gifts), /TROVALEN_NO_CHANNEL/u);
  // The dashboard has no taps board here.
  await assert.rejects(broken.evaluate(scripts.page_taps_1), /TROVALEN_NO_QUERY/u);
  await broken.close();
});
