// The creation canvas editor in headless Chromium, with the mock shell and the stand-in preview of
// the page tests: a creation of 200 elements dragged, each pointer move timed inside the page from
// the event to the boxes laid out plus the draft posted to the preview (target: p99 under 8 ms);
// the JavaScript heap after 100 history steps of that creation (target: under 50 MB more than
// before them); and the frame library's first open with its 120 thumbnails (target: under 1 s).
//   node bench/pages/creation-editor.mjs [--short] [--filter=REGEX]
// Environment: TROVALEN_EMBED_TOOL (see ui/test/pages).
import { startHarness } from '../../ui/test/pages/harness.mjs';

const args = process.argv.slice(2);
const filterArg = args.find((a) => a.startsWith('--filter='));
const wanted = (name) => !filterArg || new RegExp(filterArg.slice('--filter='.length)).test(name);
const SHORT = args.includes('--short');
const MOVES = SHORT ? 20 : 400;
const FRAME_ROUNDS = SHORT ? 1 : 5;

function quantiles(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { median: at(0.5), p99: at(0.99), max: sorted[sorted.length - 1] };
}
const verdict = (ok, target) => `  (target ${target}: ${ok ? 'met' : 'MISSED'})`;

const KEY = '0000c0de';
const element = (i) => ({
  id: i.toString(16).padStart(8, '0'),
  name: `Case ${i}`,
  kind: { type: 'case', look: { kind: 'forme', shape: 'arrondi' }, text: `Case ${i}` },
  x: 20 + (i % 20) * 94,
  y: 20 + Math.floor(i / 20) * 104,
  w: 80,
  h: 80,
  rotation: 0,
  opacity: 100,
  visible: true,
  locked: false,
  style: { fill: '#223344', border: '#f5c542', border_px: 4 },
});
const CREATION = {
  key: KEY,
  name: 'Banc',
  format: 'paysage',
  elements: Array.from({ length: 200 }, (_, i) => element(i + 1)),
  updated_ms: 1,
  win_of: '',
  tile_of: '',
  game: '',
};

async function openEditor(h) {
  const status = { base_url: h.base, link_base_url: 'http://localtest.me:9/k/abc', error: null };
  const o = await h.open('/index.html', {
    width: 1600,
    height: 1000,
    answers: { creations_list: [CREATION], overlay_check_links: status },
  });
  await o.page.click('.nav-item[data-page="creations"]');
  await o.page.click('.crt-card .crt-open');
  await o.page.waitForSelector('.crt-editor .crt-preview');
  await o.page.waitForSelector('.crt-box[data-id="00000001"]');
  return o;
}

// One drag of the first element over many pointer moves, each timed from the event to the boxes
// laid out again, plus the draft the editor posts for it (the post itself: the copy the browser
// makes of the creation for the preview's window).
async function dragFrames(h) {
  const o = await openEditor(h);
  try {
    const samples = await o.page.evaluate(async (moves) => {
      const layer = document.querySelector('.crt-overlay');
      const box = document.querySelector('.crt-box[data-id="00000001"]').getBoundingClientRect();
      const frame = document.querySelector('.crt-preview');
      const ev = (type, x, y, buttons) =>
        new PointerEvent(type, { bubbles: true, clientX: x, clientY: y, button: 0, buttons, pointerId: 1 });
      const x0 = box.left + box.width / 2;
      const y0 = box.top + box.height / 2;
      layer.dispatchEvent(ev('pointerdown', x0, y0, 1));
      const out = [];
      const post = frame.contentWindow.postMessage.bind(frame.contentWindow);
      let posted = 0;
      // The editor's post, timed where it happens.
      frame.contentWindow.postMessage = (m, o) => {
        const t = performance.now();
        post(m, o);
        posted += performance.now() - t;
      };
      for (let i = 1; i <= moves; i++) {
        posted = 0;
        const t = performance.now();
        layer.dispatchEvent(ev('pointermove', x0 + (i % 200) + 5, y0 + (i % 50), 1));
        document.querySelector('.crt-overlay').getBoundingClientRect();
        const handled = performance.now() - t;
        await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
        out.push(handled + posted);
      }
      layer.dispatchEvent(ev('pointerup', x0, y0, 0));
      return out;
    }, MOVES);
    const s = quantiles(samples);
    console.log(
      `${'CreationEditor/drag frame, 200 elements'.padEnd(44)} median ${s.median.toFixed(2)} ms  p99 ${s.p99.toFixed(2)} ms  max ${s.max.toFixed(2)} ms  n=${samples.length}${verdict(s.p99 < 8, 'p99 under 8 ms')}`,
    );
  } finally {
    await o.close();
  }
}

// The heap after 100 history steps: 100 separate moves of different elements.
async function historyHeap(h) {
  const o = await openEditor(h);
  try {
    const cdp = await o.context.newCDPSession(o.page);
    await cdp.send('Performance.enable');
    const heap = async () => {
      await cdp.send('HeapProfiler.collectGarbage');
      const { metrics } = await cdp.send('Performance.getMetrics');
      return metrics.find((m) => m.name === 'JSHeapUsedSize').value;
    };
    const before = await heap();
    await o.page.evaluate(async () => {
      const layer = document.querySelector('.crt-overlay');
      const ev = (type, x, y, buttons) =>
        new PointerEvent(type, { bubbles: true, clientX: x, clientY: y, button: 0, buttons, pointerId: 1 });
      for (let i = 1; i <= 100; i++) {
        const b = document.querySelector(`.crt-box[data-id="${i.toString(16).padStart(8, '0')}"]`).getBoundingClientRect();
        const x = b.left + b.width / 2;
        const y = b.top + b.height / 2;
        layer.dispatchEvent(ev('pointerdown', x, y, 1));
        layer.dispatchEvent(ev('pointermove', x + 8, y + 8, 1));
        layer.dispatchEvent(ev('pointerup', x + 8, y + 8, 0));
        await new Promise((r) => requestAnimationFrame(r));
      }
    });
    const undoOn = await o.page.isEnabled('button[title="Annuler (Ctrl+Z)"]');
    const after = await heap();
    const mb = (after - before) / 1048576;
    console.log(
      `${'CreationEditor/100 history steps heap'.padEnd(44)} +${mb.toFixed(1)} MB (heap ${(after / 1048576).toFixed(1)} MB, undo ${undoOn ? 'on' : 'off'})${verdict(mb < 50, 'under 50 MB')}`,
    );
    await cdp.detach();
  } finally {
    await o.close();
  }
}

// The frame library's first open: from the button to its 120 tiles and the visible thumbnails
// drawn, the next frame painted.
async function frameDialog(h) {
  const times = [];
  for (let round = 0; round < FRAME_ROUNDS; round++) {
    const o = await openEditor(h);
    try {
      const b = await o.page.locator('.crt-box[data-id="00000001"]').boundingBox();
      await o.page.mouse.click(b.x + b.width / 2, b.y + b.height / 2);
      await o.page.waitForSelector('.crt-frames-open');
      times.push(
        await o.page.evaluate(
          () =>
            new Promise((resolve) => {
              const t = performance.now();
              document.querySelector('.crt-frames-open').click();
              const check = () => {
                const tiles = document.querySelectorAll('.crt-fd-tile').length;
                const drawn = document.querySelectorAll('.crt-fd-thumb svg').length;
                if (tiles === 120 && drawn > 0) requestAnimationFrame(() => resolve(performance.now() - t));
                else requestAnimationFrame(check);
              };
              check();
            }),
        ),
      );
    } finally {
      await o.close();
    }
  }
  const s = quantiles(times);
  console.log(
    `${'CreationEditor/frame library first open'.padEnd(44)} median ${s.median.toFixed(1)} ms  max ${s.max.toFixed(1)} ms  n=${times.length}${verdict(s.max < 1000, 'under 1 s')}`,
  );
}

const h = await startHarness();
try {
  if (wanted('CreationEditor/drag')) await dragFrames(h);
  if (wanted('CreationEditor/100')) await historyHeap(h);
  if (wanted('CreationEditor/frame')) await frameDialog(h);
} finally {
  await h.stop();
}
