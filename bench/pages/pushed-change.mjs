// What one pushed change touching one row costs the pages that list many rows, in headless
// Chromium with the mock shell of the page tests: the Screens page with 50 and 200 media and the
// gift boards tab with 50 boards. Each round pushes the whole list with one row renamed (as the
// back end pushes it) and times, inside the page, the event's handling from its delivery to the
// style and layout it causes, forced at once (target: p95 under 16 ms, one frame), without and
// with a field of another row focused and typed in; then the opening of the page at that size,
// from the click on its menu entry to its rows drawn (no target: compared with earlier figures).
//   node bench/pages/pushed-change.mjs [--short] [--filter=REGEX] [rounds]
// Environment: TROVALEN_EMBED_TOOL (see ui/test/pages).
import { startHarness } from '../../ui/test/pages/harness.mjs';
import { until } from '../../ui/test/pages/kit-page.mjs';

const args = process.argv.slice(2);
const filterArg = args.find((a) => a.startsWith('--filter='));
const wanted = (name) => !filterArg || new RegExp(filterArg.slice('--filter='.length)).test(name);
const SHORT = args.includes('--short');
const ROUNDS = SHORT ? 3 : Number(args.find((a) => /^[0-9]+$/.test(a))) || 40;
const OPENS = SHORT ? 1 : 5;
const TARGET_MS = 16;

function stats(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { median: at(0.5), p95: at(0.95), max: sorted[sorted.length - 1] };
}
function report(name, samples, target) {
  const s = stats(samples);
  const verdict = target === undefined ? '' : `  (target ${target} ms: ${s.p95 <= target ? 'met' : 'MISSED'})`;
  console.log(
    `${name.padEnd(52)} median ${s.median.toFixed(1)} ms  p95 ${s.p95.toFixed(1)} ms  max ${s.max.toFixed(1)} ms  n=${samples.length}${verdict}`,
  );
  return target === undefined || SHORT || s.p95 <= target;
}

const TRIGGERS = [
  { kind: 'commande', word: 'danse' },
  { kind: 'cadeau_min', coins: 5 },
  { kind: 'likes', every: 10 },
  { kind: 'manuel' },
  { kind: 'cadeaux', gift_ids: [5655] },
];
const media = (i) => ({
  id: i.toString(16).padStart(8, '0'),
  name: `Média ${i}`,
  file: 'f-0123456789abcdef.png',
  kind: ['image', 'video', 'audio'][i % 3],
  bytes: 2500000,
  duration_ms: 4200,
  enabled: true,
  trigger: structuredClone(TRIGGERS[i % TRIGGERS.length]),
  display: {
    place: i % 4 ? 'centre' : 'libre',
    x: 50,
    y: 50,
    size: 50,
    duration_s: 0,
    volume: 80,
    effect: 'fondu',
    repeat: false,
    repeat_max: 3,
  },
});
const screens = (n, renamed = -1, round = 0) => [
  {
    id: '0000000a',
    name: 'Écran',
    simultaneous: false,
    gap_ms: 300,
    items: Array.from({ length: n }, (_, i) => {
      const m = media(i + 1);
      if (i === renamed) m.name = `Renommé ${round}`;
      return m;
    }),
  },
  { id: '0000000b', name: 'Jeu', simultaneous: true, gap_ms: 1200, items: [] },
];
const BOARD_SETTINGS = {
  top: 3,
  sort: 'combo',
  periode: 'toujours',
  from: '',
  to: '',
  look: 'or',
  accent: '#f5c542',
  title: true,
  duration_s: 12,
  viewer_cooldown_s: 30,
};
const boards = (n, renamed = -1, round = 0) => ({
  settings: BOARD_SETTINGS,
  boards: Array.from({ length: n }, (_, i) => ({
    key: (0xb0000000 + i).toString(16),
    gift_id: 5000 + i,
    gift_name: `Cadeau ${i}`,
    command: i === renamed ? `!r${round}` : `!c${i}`,
    always: false,
  })),
});

// Times one push inside the page: its delivery, the page's handling, the style and layout.
const timedPush = (page, event, payload) =>
  page.evaluate(
    ([e, p]) => {
      const t = performance.now();
      const delivered = window.__mock.emit(e, p);
      void document.body.offsetHeight;
      const ms = performance.now() - t;
      return delivered.then((ok) => (ok ? ms : -1));
    },
    [event, payload],
  );

const PAGES = [
  ...[50, 200].map((n) => ({
    name: `PushedChange/screens/${n}_media`,
    answers: {
      screens_list: screens(n),
      screens_queue_view: { screen: '0000000a', current: null, pending: [], total: 0, dropped: 0, pages: 0 },
      get_gifts: [{ id: 5655, name: 'Rose' }],
    },
    open: async (page) => {
      await page.click('.nav-item[data-page="ecrans"]');
      await until(page, (k) => document.querySelectorAll('.sc-item').length === k, n, 60000);
    },
    event: 'screens_changed',
    payload: (round) => screens(n, round % n, round),
    drawn: (round) => [`.sc-item[data-key="${((round % n) + 1).toString(16).padStart(8, '0')}"] b`, `Renommé ${round}`],
    field: '.sc-item[data-key="00000001"] input[aria-label="Durée (s)"]',
  })),
  {
    name: 'PushedChange/gift_boards/50_boards',
    answers: { gift_boards_get: boards(50), get_gifts: [], classement_board: [] },
    open: async (page) => {
      await page.click('.nav-item[data-page="points"]');
      await page.click('.pt-tab[data-tab="gifts"]');
      await until(page, () => document.querySelectorAll('.gb-card').length === 50, undefined, 60000);
    },
    event: 'gift_boards_changed',
    payload: (round) => boards(50, 1 + (round % 49), round),
    drawn: (round) => [
      `.gb-card[data-key="${(0xb0000000 + 1 + (round % 49)).toString(16)}"] .gb-command`,
      `!r${round}`,
    ],
    field: '.gb-card[data-key="b0000000"] .gb-command',
  },
];

async function main() {
  const h = await startHarness();
  let ok = true;
  try {
    for (const p of PAGES) {
      if (!wanted(p.name)) continue;
      const opens = [];
      for (let i = 0; i < OPENS; i++) {
        const o = await h.open('/index.html', { width: 1600, height: 1000, answers: p.answers });
        try {
          const t = performance.now();
          await p.open(o.page);
          opens.push(performance.now() - t);
        } finally {
          await o.close();
        }
      }
      const o = await h.open('/index.html', { width: 1600, height: 1000, answers: p.answers });
      try {
        await p.open(o.page);
        for (const focused of [false, true]) {
          if (focused) {
            await o.page.click(p.field);
            await o.page.keyboard.press('End');
            await o.page.keyboard.type('1');
          }
          const samples = [];
          for (let round = 1; round <= ROUNDS; round++) {
            const at = focused ? round + ROUNDS : round;
            const ms = await timedPush(o.page, p.event, p.payload(at));
            const [selector, text] = p.drawn(at);
            const shown = await o.page.evaluate(
              ([s, t]) => {
                const n = document.querySelector(s);
                return !!n && (n.value === t || n.textContent === t);
              },
              [selector, text],
            );
            if (ms < 0 || !shown) throw new Error(`${p.name}: the push of round ${round} was not drawn`);
            samples.push(ms);
          }
          ok = report(`${p.name}/${focused ? 'field_typed_in' : 'nothing_focused'}`, samples, TARGET_MS) && ok;
        }
      } finally {
        await o.close();
      }
      report(`${p.name}/open`, opens);
    }
  } finally {
    await h.stop();
  }
  if (!ok) process.exitCode = 1;
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
