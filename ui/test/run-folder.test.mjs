// A run of the tests leaves nothing in the system's temporary folder, however it ends: scripts/test
// and scripts/test-ui keep what they make in one folder of the run (scripts/run-folder), removed at
// the run's end, and by the next run when a SIGKILL left it; the interface's runner stops its test
// files when it is stopped, so that they end what they started. Each run here is made under a
// folder of the test's own, which stands for the system's temporary folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { tmpdir } from 'node:os';
import { fileURLToPath } from 'node:url';
import { createInterface } from 'node:readline';
import { tempFolder } from './temp-folders.mjs';

const uiDir = join(dirname(fileURLToPath(import.meta.url)), '..');
const runFolder = join(uiDir, '..', 'scripts', 'run-folder');
const uid = process.getuid();

// The environment of a run started outside any other: TMPDIR is `system`, no run's folder named,
// and no test runner around (node's runner marks the files it runs).
function outside(system) {
  const env = { ...process.env, TMPDIR: system };
  delete env.TROVALEN_RUN_FOLDER;
  delete env.NODE_TEST_CONTEXT;
  return env;
}

// Resolves once `ready()` holds; fails after two minutes (a loaded machine starts a browser slowly).
async function until(ready, what) {
  for (const end = Date.now() + 120000; !ready(); await new Promise((r) => setTimeout(r, 25)))
    if (Date.now() > end) throw new Error(`not reached: ${what}`);
}

// A run as scripts/test makes one: it takes its folder, prints TMPDIR, makes a folder and a file
// there, runs `body` (bash; by default it waits for a line on its input), then ends with `status`.
// It runs in a process group of its own, so that the group can be killed as CI kills a run.
// Resolves once the run has printed its folder: {child, folder, ended, line}, where `line()`
// resolves with the next line the run prints.
async function startRun(system, { body = 'read -r _', status = 0, env = {} } = {}) {
  const script = `set -euo pipefail
source "$1"
echo "$TMPDIR"
mkdir "$(mktemp -d)/made" && echo data > "$TMPDIR/file"
${body}
exit ${status}`;
  const child = spawn('bash', ['-c', script, 'run', runFolder], {
    env: { ...outside(system), ...env },
    stdio: ['pipe', 'pipe', 'pipe'],
    detached: true,
  });
  let errors = '';
  child.stderr.on('data', (d) => (errors += d));
  const ended = once(child, 'exit').then(([code, signal]) => ({ code, signal }));
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const line = async () => (await lines.next()).value;
  return { child, folder: await line(), ended, line, errors: () => errors };
}

// Waits until `folder` holds what the run made in it.
const madeIn = (folder) => until(() => existsSync(join(folder, 'file')), `made in ${folder}`);

test('a run keeps what it makes in one folder of its own and removes it however it ends, but for SIGKILL', async () => {
  // How the run ends: its own end (with its status), or a signal to the script alone while it runs.
  const ends = [
    ['ends', (run) => run.child.stdin.end('\n'), { code: 0, signal: null }],
    ['fails', (run) => run.child.stdin.end('\n'), { code: 3, signal: null }, 3],
    ['SIGHUP', (run) => run.child.kill('SIGHUP'), { code: null, signal: 'SIGHUP' }],
    ['SIGTERM', (run) => run.child.kill('SIGTERM'), { code: null, signal: 'SIGTERM' }],
  ];
  for (const [name, end, expected, status = 0] of ends) {
    const system = tempFolder('trovalen-run-test-');
    const run = await startRun(system, { status });
    assert.match(run.folder, new RegExp(`^${system}/trovalen-run-${uid}-${run.child.pid}-\\d+$`), name);
    await madeIn(run.folder);
    // The folder is the run's alone: the tests' private runtime folders are made in it.
    assert.equal(readdirSync(system).length, 1, name);
    end(run);
    assert.deepEqual(await run.ended, expected, name);
    assert.deepEqual(readdirSync(system), [], name);
  }
});

test('a run killed by SIGKILL leaves its folder, which the next run removes; a run going on keeps its own', async () => {
  const system = tempFolder('trovalen-run-test-');
  const killed = await startRun(system, { body: 'mkdir -m 0500 "$TMPDIR/locked"; read -r _' });
  // Its body's folder comes after what every run makes: the kill waits for it.
  await until(() => existsSync(join(killed.folder, 'locked')), `locked in ${killed.folder}`);
  process.kill(-killed.child.pid, 'SIGKILL');
  await killed.ended;
  assert.ok(existsSync(join(killed.folder, 'locked')), 'the killed run left its folder');
  // Beside them, what is not a run's folder of this user, and a folder named after a process that
  // runs (this test's) with another start: a process id taken again by a later process.
  const other = [`trovalen-run-${uid + 1}-1-1`, 'trovalen-run-notes', 'elsewhere'];
  for (const name of other) mkdirSync(join(system, name));
  mkdirSync(join(system, `trovalen-run-${uid}-${process.pid}-1`));

  const going = await startRun(system);
  await madeIn(going.folder);
  // A second run starts while the first goes on: it removes the killed run's folder alone.
  const next = await startRun(system);
  await madeIn(next.folder);
  assert.deepEqual(
    readdirSync(system).sort(),
    [...other, going.folder, next.folder].map((f) => f.replace(`${system}/`, '')).sort(),
  );
  assert.equal(readFileSync(join(going.folder, 'file'), 'utf8'), 'data\n');
  next.child.stdin.end('\n');
  assert.deepEqual(await next.ended, { code: 0, signal: null });
  // The first run still writes in its folder and ends as it would have.
  going.child.stdin.end('\n');
  assert.deepEqual(await going.ended, { code: 0, signal: null });
  assert.deepEqual(readdirSync(system).sort(), other.sort());
});

test('inside a run, a step uses the run’s folder and leaves it to the run', async () => {
  const system = tempFolder('trovalen-run-test-');
  const run = await startRun(system, {
    body: 'bash -c \'source "$1"; echo "$TMPDIR" > "$TMPDIR/step"\' step "$RUN_FOLDER_SCRIPT"; read -r _',
    env: { RUN_FOLDER_SCRIPT: runFolder },
  });
  await madeIn(run.folder);
  await until(() => existsSync(join(run.folder, 'step')), 'the step');
  assert.equal(readFileSync(join(run.folder, 'step'), 'utf8'), `${run.folder}\n`);
  assert.deepEqual(readdirSync(system), [run.folder.replace(`${system}/`, '')]);
  run.child.stdin.end('\n');
  await run.ended;
  assert.deepEqual(readdirSync(system), []);
});

// A test file that makes a temporary folder and starts a process that writes there, as the page
// tests' bridge does, notes both in `NOTE` and waits.
const HOLDING = (tempFolders) => `
import { test } from 'node:test';
import { spawn } from 'node:child_process';
import { renameSync, writeFileSync } from 'node:fs';
import { endWhenStopped, tempFolder } from ${JSON.stringify(tempFolders)};
test('holds', async () => {
  const folder = tempFolder('trovalen-held-');
  const child = spawn('sleep', ['600'], { stdio: 'ignore' });
  endWhenStopped(() => child.kill('SIGKILL'));
  writeFileSync(process.env.NOTE + '.part', JSON.stringify({ folder, pid: child.pid }));
  renameSync(process.env.NOTE + '.part', process.env.NOTE);
  await new Promise((r) => setTimeout(r, 600000));
});
`;

// Whether process `pid` runs (one that ended but was not yet reaped by its new parent does not).
const runs = (pid) => {
  try {
    return !/^\d+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
};

test('the interface’s runner stopped alone stops its test files, which end what they started', async () => {
  const files = tempFolder('trovalen-run-test-');
  const file = join(files, 'holding.test.mjs');
  writeFileSync(file, HOLDING(new URL('./temp-folders.mjs', import.meta.url).href));
  for (const signal of ['SIGHUP', 'SIGTERM']) {
    const system = join(files, signal);
    mkdirSync(system);
    const note = join(files, `${signal}.json`);
    const runner = spawn(process.execPath, [join(uiDir, 'tools', 'run-tests.mjs'), file], {
      env: { ...outside(system), NOTE: note },
      stdio: ['ignore', 'ignore', 'inherit'],
    });
    const ended = once(runner, 'exit').then(([code, sig]) => ({ code, signal: sig }));
    await until(() => existsSync(note), `${signal}: the file started`);
    const held = JSON.parse(readFileSync(note, 'utf8'));
    assert.ok(existsSync(held.folder) && runs(held.pid), signal);
    runner.kill(signal);
    // It ends by the signal it was given, once its files have ended.
    assert.deepEqual(await ended, { code: null, signal }, signal);
    assert.deepEqual(readdirSync(system), [], signal);
    // The file killed it before it ended; the kill lands within moments.
    await until(() => !runs(held.pid), `${signal}: the process the file started ended`);
  }
});

test('the browser’s profile lives in the run’s folder and goes with it, also after a SIGKILL', async () => {
  // The browser's own socket lives in TMPDIR too, and a socket's path has 108 bytes at most: the run
  // is made where a real one is, in the system's temporary folder (also inside a run of the suite).
  const system = process.env.TROVALEN_RUN_FOLDER ? dirname(process.env.TROVALEN_RUN_FOLDER) : tmpdir();
  const tabs = new URL('./pages/tabs.mjs', import.meta.url).href;
  const run = await startRun(system, {
    // As scripts/test-ui starts it, its address printed on this script's output.
    body: `node --input-type=module -e "import { serveBrowser } from '${tabs}'; await serveBrowser();"`,
  });
  await madeIn(run.folder);
  const address = await run.line();
  assert.match(String(address), /^ws:\/\//, `the browser's address, not ${address}: ${run.errors()}`);
  const profile = readdirSync(run.folder).find((name) => name.startsWith('playwright_chromiumdev_profile-'));
  assert.ok(profile, `no profile in ${readdirSync(run.folder)}`);
  process.kill(-run.child.pid, 'SIGKILL');
  await run.ended;
  // The browser, in a process group of its own, ends once the program that drove it has gone: what
  // it still writes would come after the next run's sweep.
  await gone(`--user-data-dir=${join(run.folder, profile)}`);
  assert.ok(existsSync(join(run.folder, profile)), 'the killed run left the profile');
  const next = await startRun(system);
  next.child.stdin.end('\n');
  await next.ended;
  assert.ok(!existsSync(run.folder), 'the next run removed what the killed one left');
  assert.ok(!existsSync(next.folder));
});

// Resolves once no process has `argument` on its command line (Chromium writes its arguments again
// as one line).
async function gone(argument) {
  const holding = () =>
    readdirSync('/proc').filter((pid) => {
      try {
        return (
          /^\d+$/.test(pid) &&
          ` ${readFileSync(`/proc/${pid}/cmdline`, 'utf8').replace(/\0/g, ' ')} `.includes(` ${argument} `)
        );
      } catch {
        return false;
      }
    });
  await until(() => !holding().length, `no process with ${argument}`);
}
