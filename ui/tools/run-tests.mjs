// Runs the interface's test files a few at a time, the longest first: node's own `--test` sorts
// the files by name, and a long file that starts last keeps the run going alone on its cores
// after the others ended. The files named in HEAVIEST start in that order, the rest after.
// Usage: node tools/run-tests.mjs [--concurrency=N] FILE...; reports as `node --test` does (the
// spec reporter on a terminal, TAP otherwise) and exits non-zero when a test fails.
import { readFileSync, readdirSync } from 'node:fs';
import { run } from 'node:test';
import { spec, tap } from 'node:test/reporters';
import { basename, resolve } from 'node:path';

// The files that take longest, longest first: those of 25 s or more in a whole run, three at a time
// on two busy cores (their tests' time, as the run's last line reports it). A file not named here
// starts after these, and is short enough not to leave one running alone at the end; a name here
// that matches no file is ignored.
const HEAVIEST = [
  'creations-editor.test.mjs',
  'screens.test.mjs',
  'ov-backend.test.mjs',
  'page-change.backend.test.mjs',
  'tts.test.mjs',
  'held-presses.test.mjs',
  'overlay-editor.test.mjs',
  'games.test.mjs',
  'games-mods.backend.test.mjs',
  'minecraft.test.mjs',
  'animations.test.mjs',
  'scenes.test.mjs',
  'overlay-page.test.mjs',
  'frame-faults.test.mjs',
  'dock.backend.test.mjs',
  'creations-list.test.mjs',
  'points.backend.test.mjs',
  'livefest-page.backend.test.mjs',
  'scene-editor.test.mjs',
  'points.test.mjs',
  'creations-gallery.test.mjs',
  'tik360-import.test.mjs',
  'dock-window.test.mjs',
  'ov-tests-live.backend.test.mjs',
  'overlay-kinds.test.mjs',
  'irl.test.mjs',
  'game-pack.backend.test.mjs',
  'ov-events.test.mjs',
  'kb-dock.test.mjs',
  'pages.test.mjs',
  'board-panel.test.mjs',
  'ov-games.test.mjs',
  'custom-games.test.mjs',
  'still-window.test.mjs',
  'install-notices.backend.test.mjs',
  'creation-page.backend.test.mjs',
  'live.backend.test.mjs',
  'voice-packs.backend.test.mjs',
  'overlay-designer.backend.test.mjs',
  'ov-designs.test.mjs',
  'scene-editor.backend.test.mjs',
  'creations-grid.test.mjs',
];

// How many of the longest files the run's last line names.
const REPORTED = 40;

// The longest a test file may take: the heaviest take a few minutes on two busy cores.
const FILE_LIMIT_MS = 20 * 60 * 1000;

// How long the test files have, once the run is stopped, to end what they started and remove what
// they made (their own handlers of the stop do it at once: see test/temp-folders.mjs); the script
// that started this runner ends what is left after it, and a stopped run has ended within 15 s.
const STOP_LIMIT_MS = 5000;

// `files` with the page tests named in HEAVIEST first, in that order (a pure test of the same
// name, under test/ rather than test/pages/, keeps its place among the rest).
export function longestFirst(files) {
  const rank = (f) => {
    const i = HEAVIEST.indexOf(basename(f));
    return i >= 0 && /[/\\]pages[/\\]/.test(f) ? i : HEAVIEST.length;
  };
  return files
    .map((f, at) => ({ f, at, r: rank(f) }))
    .sort((a, b) => a.r - b.r || a.at - b.at)
    .map((x) => x.f);
}

async function main(argv) {
  let concurrency = 1;
  const files = [];
  for (const arg of argv) {
    const m = /^--concurrency=(\d+)$/.exec(arg);
    if (m) concurrency = Number(m[1]);
    else if (arg.startsWith('--')) throw new Error(`option inconnue : ${arg}`);
    else files.push(resolve(arg));
  }
  if (!files.length) throw new Error('aucun fichier de test donné');
  let failed = false;
  // Stopped (Ctrl+C, a closed terminal, the CI's end, or this process alone given the signal): the
  // test files are stopped too (node's runner sends them SIGTERM) rather than left running on
  // their own, and this process ends by the same signal once they have ended.
  const stop = new AbortController();
  let stoppedBy = null;
  for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
    process.once(signal, () => {
      stoppedBy = signal;
      stop.abort();
    });
  }
  // A file that runs past FILE_LIMIT_MS fails, named, rather than holding the whole run until the
  // CI's own limit ends it without a word of which file hung.
  const stream = run({ files: longestFirst(files), concurrency, timeout: FILE_LIMIT_MS, signal: stop.signal });
  stream.on('test:fail', () => {
    failed = true;
  });
  // Each file's time: its tests run one after another, so theirs add up to it (its hooks aside).
  const taken = new Map();
  for (const event of ['test:pass', 'test:fail']) {
    stream.on(event, ({ file, nesting, details }) => {
      if (file && nesting === 0) taken.set(file, (taken.get(file) || 0) + (details.duration_ms || 0));
    });
  }
  const reporter = process.stdout.isTTY ? new spec() : tap;
  for await (const chunk of stream.compose(reporter)) process.stdout.write(chunk);
  if (stoppedBy) {
    await childrenEnded(STOP_LIMIT_MS);
    process.kill(process.pid, stoppedBy);
    return;
  }
  // The longest files, for HEAVIEST above.
  const longest = [...taken].sort((a, b) => b[1] - a[1]).slice(0, REPORTED);
  console.log(`# longest files: ${longest.map(([f, ms]) => `${basename(f)} ${Math.round(ms / 1000)} s`).join(', ')}`);
  if (failed) process.exitCode = 1;
}

// This process's children (Linux: /proc lists them per thread).
function children() {
  const pids = [];
  for (const task of readdirSync(`/proc/${process.pid}/task`)) {
    try {
      pids.push(...readFileSync(`/proc/${process.pid}/task/${task}/children`, 'utf8').split(' ').filter(Boolean));
    } catch {
      // The thread ended.
    }
  }
  return pids.map(Number);
}

// Resolves once this process has no child left, or after `limit` ms, when the children left are
// killed.
async function childrenEnded(limit) {
  const end = Date.now() + limit;
  while (children().length && Date.now() < end) await new Promise((r) => setTimeout(r, 50));
  for (const pid of children()) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // Ended meanwhile.
    }
  }
}

if (process.argv[1] && resolve(process.argv[1]) === resolve(new URL(import.meta.url).pathname)) {
  main(process.argv.slice(2)).catch((e) => {
    console.error(e.message);
    process.exitCode = 2;
  });
}
