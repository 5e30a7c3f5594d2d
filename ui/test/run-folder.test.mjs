// A run of the tests leaves nothing in the system's temporary folder and nothing running, however it
// ends: scripts/test and scripts/test-ui keep what they make in one folder of the run
// (scripts/run-folder), which every process of the run carries in its environment; at the run's end
// those processes are ended and the folder removed, and by the next run when a SIGKILL left them;
// the interface's runner stops its test files when it is stopped, so that they end what they
// started. Each run here is made under a folder of the test's own, which stands for the system's
// temporary folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import {
  accessSync,
  constants,
  existsSync,
  mkdirSync,
  readdirSync,
  readFileSync,
  readlinkSync,
  statSync,
  symlinkSync,
  writeFileSync,
} from 'node:fs';
import { basename, dirname, join } from 'node:path';
import { tmpdir } from 'node:os';
import { fileURLToPath } from 'node:url';
import { createInterface } from 'node:readline';
import { SESSION_VARIABLES } from './session.mjs';
import { tempFolder } from './temp-folders.mjs';

const uiDir = join(dirname(fileURLToPath(import.meta.url)), '..');
const runFolder = join(uiDir, '..', 'scripts', 'run-folder');
const uid = process.getuid();

// The environment of a run started outside any other: TMPDIR is `system`, no run's folder named,
// and no test runner around (node's runner marks the files it runs).
function outside(system) {
  const env = { ...process.env, TMPDIR: system };
  delete env.TROVALEN_RUN_FOLDER;
  delete env.TROVALEN_RUN_SOCKETS;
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
  const run = startScript(script, [runFolder], { ...outside(system), ...env });
  return { ...run, folder: await run.line() };
}

// Starts the bash `script` with `args` in `env`, in a process group of its own: {child, ended,
// line, errors}, where `line()` resolves with the next line it prints.
function startScript(script, args, env) {
  const child = spawn('bash', ['-c', script, 'run', ...args], { env, stdio: ['pipe', 'pipe', 'pipe'], detached: true });
  let errors = '';
  child.stderr.on('data', (d) => (errors += d));
  const ended = once(child, 'exit').then(([code, signal]) => ({ code, signal }));
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const line = async () => (await lines.next()).value;
  return { child, ended, line, errors: () => errors };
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
  // The step's line once written whole: its file is made before the line is in it.
  const step = join(run.folder, 'step');
  await until(() => existsSync(step) && readFileSync(step, 'utf8').endsWith('\n'), 'the step');
  assert.equal(readFileSync(step, 'utf8'), `${run.folder}\n`);
  assert.deepEqual(readdirSync(system), [run.folder.replace(`${system}/`, '')]);
  run.child.stdin.end('\n');
  await run.ended;
  assert.deepEqual(readdirSync(system), []);
});

// A run started from a desktop terminal handed the developer's display, bus and sound server to
// everything it started, and the session's runtime folder, where the tests' browsers wrote their
// sound client's and dconf's state. A run now hands on none of the session's variables, and has a
// runtime folder of its own, private, that goes with it.
test('a run hands nothing of the desktop session it was started in to what it starts', async () => {
  const system = tempFolder('trovalen-run-test-');
  const session = tempFolder('trovalen-session-run-');
  const env = { XDG_RUNTIME_DIR: session };
  for (const name of SESSION_VARIABLES) env[name] = name === 'DISPLAY' ? ':77' : `the developer's ${name}`;
  const run = await startRun(system, {
    env,
    body: 'env -0 > "$TMPDIR/seen"; stat -c "%a %u" "$XDG_RUNTIME_DIR"; read -r _',
  });
  const [mode, owner] = (await run.line()).split(' ');
  const seen = Object.fromEntries(
    readFileSync(join(run.folder, 'seen'), 'utf8')
      .split('\0')
      .filter(Boolean)
      .map((kv) => [kv.slice(0, kv.indexOf('=')), kv.slice(kv.indexOf('=') + 1)]),
  );
  assert.deepEqual(
    SESSION_VARIABLES.filter((name) => name in seen),
    [],
    "the session's variables handed on",
  );
  assert.equal(seen.XDG_RUNTIME_DIR, join(seen.TROVALEN_RUN_SOCKETS, 'run'));
  assert.deepEqual([mode, Number(owner)], ['700', uid]);
  run.child.stdin.end('\n');
  assert.deepEqual(await run.ended, { code: 0, signal: null }, run.errors());
  assert.deepEqual(readdirSync(system), []);
  assert.ok(!existsSync(seen.XDG_RUNTIME_DIR), 'the runtime folder goes with the run');
  assert.deepEqual(readdirSync(session), []);
});

// The run's programs make sockets below the run's place for sockets (TROVALEN_RUN_SOCKETS), and a
// socket's path has 107 bytes at most, 106 for Qt's local server. The longest: the program's
// single-instance channel in a test's runtime folder, in a test's folder, in a CTest entry's.
const LONGEST_SOCKET = '/trovalen-entry-XXXXXX/trovalen-test-XXXXXX/run/trovalen-zeza.sock';
const SOCKET_PATH_MAX = 106;
const bytes = (text) => Buffer.byteLength(text);

// The run made a short place in /tmp only when its folder was longer than « run folder + 52 bytes »
// allowed, a count that left out the program's channel (66 bytes below the place): with a TMPDIR of
// about 8 to 27 characters no short place was made and the tests' programs could not make their
// channel. Whatever the length of TMPDIR, the run's place for sockets is now its folder when the
// longest socket fits below it, else its short place, where it fits; both go with the run.
test('a run gives its sockets a place where the longest fits, whatever the length of TMPDIR', async () => {
  // A TMPDIR of `n` bytes: the root or /tmp named with more slashes, then folders of that many
  // bytes; then some of two-byte characters, whose count is not their length, one with a space,
  // and /tmp named with more slashes still.
  const rows = [];
  for (let n = 1; n <= 100; n++) {
    if (n <= 3) rows.push([n, '/'.repeat(n)]);
    else if (n <= 11) rows.push([n, '/tmp' + '/'.repeat(n - 4)]);
    else rows.push([n, () => tempFolder('t'.repeat(n - 11), '/tmp')]);
  }
  for (let n = 30; n <= 50; n++)
    rows.push([n, () => tempFolder('é'.repeat(Math.floor((n - 11) / 2)) + ((n - 11) % 2 ? 't' : ''), '/tmp')]);
  rows.push([40, () => tempFolder('a b' + 't'.repeat(26), '/tmp')]);
  // /tmp itself by a longer name: the short place is the run's own folder by its short name.
  for (const n of [20, 40, 64]) rows.push([n, '/tmp' + '/'.repeat(n - 4)]);
  // The root takes runs only where this user may write there.
  let rootWritable = true;
  try {
    accessSync('/', constants.W_OK);
  } catch {
    rootWritable = false;
  }
  const failures = [];
  const checkRow = async ([n, made]) => {
    const system = typeof made === 'function' ? made() : made;
    if (system === '/'.repeat(n) && !rootWritable) return;
    const name = `TMPDIR of ${n} bytes (${system})`;
    try {
      assert.equal(bytes(system), n, name);
      const run = await startRun(system, { body: 'echo "$TROVALEN_RUN_SOCKETS"; read -r _' });
      const sockets = await run.line();
      const own = basename(run.folder);
      assert.equal(run.folder, `${system}/${own}`, name);
      assert.match(own, new RegExp(`^trovalen-run-${uid}-${run.child.pid}-\\d+$`), name);
      const fits = bytes(run.folder) + bytes(LONGEST_SOCKET) <= SOCKET_PATH_MAX;
      assert.equal(sockets, fits ? run.folder : `/tmp/${own}`, `${name}: the place for sockets`);
      assert.ok(bytes(sockets) + bytes(LONGEST_SOCKET) <= SOCKET_PATH_MAX, `${name}: ${sockets}`);
      assert.ok(existsSync(sockets), name);
      run.child.stdin.end('\n');
      assert.deepEqual(await run.ended, { code: 0, signal: null }, `${name}: ${run.errors()}`);
      assert.deepEqual(
        { folder: existsSync(run.folder), sockets: existsSync(sockets) },
        { folder: false, sockets: false },
        name,
      );
    } catch (e) {
      failures.push(e.message);
    }
  };
  // Four at a time.
  const next = async () => {
    for (let row = rows.shift(); row; row = rows.shift()) await checkRow(row);
  };
  await Promise.all([next(), next(), next(), next()]);
  assert.deepEqual(failures, []);
});

// A run named itself after $$, which in a subshell or a job of a shell is that shell's: two runs
// started as jobs of one shell shared one folder, the first's end ended the second (status 143),
// and the folder's mkdir was not checked. Each job is now a run of its own, named after its own
// process.
test('two runs started as jobs of one shell keep their own folders, and neither’s end stops the other', async () => {
  const system = tempFolder('trovalen-run-test-');
  const go = tempFolder('trovalen-jobs-');
  // Each job takes its run, notes it, starts a helper of the run, and waits for its go; it ends
  // with the status of a check that its folder still holds what it wrote.
  const script = `set -uo pipefail
job() {
  ( source "$RUN_FOLDER_SCRIPT"
    echo data > "$TMPDIR/file"
    sleep 600 &
    echo "$1 $BASHPID $TMPDIR"
    until [ -e "$GO/$1" ]; do sleep 0.05; done
    [ "$(cat "$TMPDIR/file")" = data ] )
}
job first & first=$!
job second & second=$!
wait "$first"; echo "ended first $?"
wait "$second"; echo "ended second $?"`;
  const shell = startScript(script, [], { ...outside(system), RUN_FOLDER_SCRIPT: runFolder, GO: go });
  try {
    const jobs = {};
    for (let i = 0; i < 2; i++) {
      // The folder last: it may hold spaces.
      const [, job, pid, folder] = String(await shell.line()).match(/^(\S+) (\d+) (.*)$/) || [];
      jobs[job] = { pid: Number(pid), folder };
    }
    assert.deepEqual(Object.keys(jobs).sort(), ['first', 'second'], shell.errors());
    for (const [job, { pid, folder }] of Object.entries(jobs)) {
      assert.notEqual(pid, shell.child.pid, job);
      assert.match(folder, new RegExp(`^${system}/trovalen-run-${uid}-${pid}-\\d+$`), job);
    }
    assert.notEqual(jobs.first.folder, jobs.second.folder);
    // The helper each run started, found by the folder it carries.
    const helper = (folder) =>
      readdirSync('/proc').find((pid) => {
        try {
          return (
            /^\d+$/.test(pid) &&
            readFileSync(`/proc/${pid}/cmdline`, 'utf8') === 'sleep\x00600\x00' &&
            readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`TMPDIR=${folder}`)
          );
        } catch {
          return false;
        }
      });
    await until(() => helper(jobs.first.folder) && helper(jobs.second.folder), 'both helpers');
    const secondHelper = helper(jobs.second.folder);
    writeFileSync(join(go, 'first'), '');
    assert.equal(await shell.line(), 'ended first 0', shell.errors());
    // The first's end ended its own helper and removed its own folder alone.
    assert.ok(!existsSync(jobs.first.folder), 'the first run removed its folder');
    assert.equal(readFileSync(join(jobs.second.folder, 'file'), 'utf8'), 'data\n');
    assert.ok(runs(secondHelper), 'the second run’s helper still runs');
    writeFileSync(join(go, 'second'), '');
    assert.equal(await shell.line(), 'ended second 0', shell.errors());
    assert.deepEqual(await shell.ended, { code: 0, signal: null }, shell.errors());
    assert.deepEqual(readdirSync(system), []);
  } finally {
    if (shell.child.exitCode === null && shell.child.signalCode === null) {
      process.kill(-shell.child.pid, 'SIGTERM');
      await shell.ended;
    }
  }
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

// The browser's socket did not fit under the folder of a run whose TMPDIR was long: Chromium
// stopped at its start (« Socket path too long »), from about 16 characters of TMPDIR for the
// stand-in runs below and 44 for the suite's own browser. Such a run now gives the browser a short
// place of its own in /tmp, named after the run, and removes it with the run's folder, or the next
// run does after a SIGKILL; the browser's home is in the run's folder, so that its crash reports
// and sound server's link stay out of the user's home.
test('a run whose temporary folder is long gives its browser a short place for its socket and a home in the run, and both go with it', async () => {
  const top = process.env.TROVALEN_RUN_FOLDER ? dirname(process.env.TROVALEN_RUN_FOLDER) : tmpdir();
  const tabs = new URL('./pages/tabs.mjs', import.meta.url).href;
  const ends = [
    ['it ends', (run) => run.child.stdin.end('\n')],
    ['SIGKILL, then the next run', (run) => process.kill(-run.child.pid, 'SIGKILL'), true],
  ];
  for (const [name, end, killed] of ends) {
    // A TMPDIR of 60 characters at least (more when the suite's own is longer).
    const base = tempFolder('trovalen-long-', top);
    const system = base.length >= 60 ? base : join(base, 'x'.repeat(59 - base.length));
    mkdirSync(system, { recursive: true });
    // The user's home, which the run leaves as it found it.
    const user = tempFolder('trovalen-home-', top);
    const run = await startRun(system, {
      body: `node --input-type=module -e "import { serveBrowser } from '${tabs}'; await serveBrowser();"`,
      env: { HOME: user },
    });
    try {
      await madeIn(run.folder);
      const address = await run.line();
      assert.match(String(address), /^ws:\/\//, `${name}: the browser's address, not ${address}: ${run.errors()}`);
      const short = join('/tmp', basename(run.folder));
      const profile = readdirSync(run.folder).find((entry) => entry.startsWith('playwright_chromiumdev_profile-'));
      assert.ok(profile, `${name}: no profile in ${readdirSync(run.folder)}`);
      const socket = readlinkSync(join(run.folder, profile, 'SingletonSocket'));
      assert.ok(socket.startsWith(`${short}/`), `${name}: the socket ${socket} is in ${short}`);
      assert.ok(Buffer.byteLength(socket) < 108, `${name}: ${socket}`);
      // Others may go through it but not list it, as through the run's folder.
      assert.equal(statSync(short).mode & 0o777, 0o711, `${name}: the short place's rights`);
      const home = readdirSync(run.folder).find((entry) => entry.startsWith('trovalen-browser-home-'));
      assert.ok(home, `${name}: no home of the browser in ${readdirSync(run.folder)}`);
      await until(() => existsSync(join(run.folder, home, '.config', 'chromium')), `${name}: the browser's own files`);
      end(run);
      await run.ended;
      if (killed) {
        await gone(`--user-data-dir=${join(run.folder, profile)}`);
        assert.ok(existsSync(short), `${name}: the killed run left its short place`);
        const next = await startRun(system);
        next.child.stdin.end('\n');
        await next.ended;
      }
      assert.deepEqual(
        { folder: existsSync(run.folder), short: existsSync(short), home: readdirSync(user) },
        { folder: false, short: false, home: [] },
        name,
      );
    } finally {
      // A failed case stops its run as a person would, which ends the browser and removes both places.
      if (run.child.exitCode === null && run.child.signalCode === null) {
        process.kill(-run.child.pid, 'SIGTERM');
        await run.ended;
      }
    }
  }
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

// ----- A stopped run ends every process it started ------------------------------------------------
// Each way a person stops a run, on scripts/test-ui alone and on scripts/test in its interface step
// and in CTest: within 15 s no process of the run is left, Chromium's (in a session of its own)
// included, nor its folder. The scripts run as they are, over small stand-ins of their steps: the
// interface's test files given in TROVALEN_UI_TESTS, and for scripts/test a tree of its own whose
// checks and CMake pass at once and whose CTest starts a test program that starts another in a
// session of its own.

// How long a stopped run has to end everything it started and remove its folder.
const STOP_LIMIT_MS = 15000;

// An interface test file that holds the run as a page test does: a page of the run's browser open,
// a folder of its own, a program it ends when the run stops (as the test bridge), and one in a
// session of its own that nothing ends but SIGKILL; it notes them in NOTE and waits.
const HOLDING_PAGE = (tempFolders, tabs) => `
import { test } from 'node:test';
import { spawn } from 'node:child_process';
import { renameSync, writeFileSync } from 'node:fs';
import { endWhenStopped, tempFolder } from ${JSON.stringify(tempFolders)};
import { launchBrowser } from ${JSON.stringify(tabs)};
test('holds', async () => {
  const browser = await launchBrowser();
  const page = await (await browser.newContext()).newPage();
  await page.setContent('<p>tenu</p>');
  const folder = tempFolder('trovalen-held-');
  const bridge = spawn('sleep', ['600'], { stdio: 'ignore' });
  endWhenStopped(() => bridge.kill('SIGKILL'));
  const stubborn = spawn('sh', ['-c', "trap '' INT TERM HUP; exec sleep 600"], { stdio: 'ignore', detached: true });
  writeFileSync(process.env.NOTE + '.part', JSON.stringify({ folder, pids: [bridge.pid, stubborn.pid] }));
  renameSync(process.env.NOTE + '.part', process.env.NOTE);
  await new Promise((r) => setTimeout(r, 600000));
});
`;

// An interface test file that passes at once: scripts/test then goes on to CTest.
const PASSING = `import { test } from 'node:test';\ntest('passes', () => {});\n`;

// CTest as scripts/test starts it: a test program (a shell here) that starts one program beside it
// and one in a session of its own that nothing ends but SIGKILL, notes them in NOTE and waits.
const CTEST = `#!/usr/bin/env bash
sleep 600 &
beside=$!
setsid sh -c "trap '' INT TERM HUP; exec sleep 600" &
printf '{"folder":"%s","pids":[%s,%s]}' "$TMPDIR" "$beside" "$!" > "$NOTE.part"
mv "$NOTE.part" "$NOTE"
wait
`;

// A tree in which scripts/test runs over stand-ins: its own scripts (scripts/test, scripts/test-ui
// and scripts/run-folder, the repository's), checks that pass, the interface's folder, the tests'
// folder (the desktop session's variables that scripts/run-folder unsets), and on PATH a CMake
// that passes and the CTest above.
function standInTree() {
  const tree = tempFolder('trovalen-stop-tree-');
  const scripts = join(tree, 'scripts');
  const bin = join(tree, 'bin');
  mkdirSync(scripts);
  mkdirSync(bin);
  for (const name of ['test', 'test-ui', 'run-folder'])
    symlinkSync(join(uiDir, '..', 'scripts', name), join(scripts, name));
  // The steps before the build (the installer and the code's checks: every script the test command
  // runs as a line of its own) stand in as doing nothing, whatever checks it gains.
  const steps = readFileSync(join(uiDir, '..', 'scripts', 'test'), 'utf8').matchAll(/^scripts\/([\w-]+)$/gm);
  for (const [, name] of steps) writeFileSync(join(scripts, name), '#!/bin/sh\n', { mode: 0o755 });
  symlinkSync(uiDir, join(tree, 'ui'));
  symlinkSync(join(uiDir, '..', 'tests'), join(tree, 'tests'));
  writeFileSync(join(bin, 'cmake'), '#!/bin/sh\n', { mode: 0o755 });
  writeFileSync(join(bin, 'ctest'), CTEST, { mode: 0o755 });
  return { tree, bin };
}

// The processes whose parent is `pid`, theirs, and so on, with `pid` itself.
function descendants(pid) {
  const children = new Map();
  for (const p of readdirSync('/proc')) {
    if (!/^\d+$/.test(p)) continue;
    try {
      const stat = readFileSync(`/proc/${p}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(p));
    } catch {
      // Ended meanwhile.
    }
  }
  const found = [pid];
  for (let i = 0; i < found.length; i++) found.push(...(children.get(found[i]) || []));
  return found;
}

const commandOf = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, 'utf8').replace(/\0/g, ' ').trim();
  } catch {
    return '';
  }
};

// How a person stops a run: `stop(run)` gives the signal; a SIGKILL leaves the rest to the next run,
// which `after(run)` starts and lets end. `signal` is the one the script ends by.
const WAYS = [
  ['Ctrl+C', (run) => process.kill(-run.child.pid, 'SIGINT'), 'SIGINT'],
  ['a closed terminal', (run) => process.kill(-run.child.pid, 'SIGHUP'), 'SIGHUP'],
  ['kill PID', (run) => run.child.kill('SIGTERM'), 'SIGTERM'],
  ['SIGKILL, then the next run', (run) => run.child.kill('SIGKILL'), 'SIGKILL', true],
];

// Where the run is stopped: the script, the interface's test files it runs, and whether the
// browser's processes are among those to end.
const PLACES = [
  ['scripts/test-ui', 'test-ui', 'holding', true],
  ['scripts/test in its interface step', 'test', 'holding', true],
  ['scripts/test in CTest', 'test', 'passing', false],
];

test('a run stopped in any way ends every process it started and removes its folder within 15 s', async (t) => {
  // Each run is made in a folder of its own, so that no other run's sweep removes what it leaves;
  // the browser's socket lives in TMPDIR, 108 bytes at most for its path, so that folder is made
  // where a real run is, in the system's temporary folder (see the browser's case above).
  const top = process.env.TROVALEN_RUN_FOLDER ? dirname(process.env.TROVALEN_RUN_FOLDER) : tmpdir();
  // A space in their folder's name, as a TMPDIR may have one: the stand-in files are handed on in
  // TROVALEN_UI_TESTS, which was split on spaces.
  const files = tempFolder('trovalen-stop files-');
  const holding = join(files, 'holding.test.mjs');
  writeFileSync(
    holding,
    HOLDING_PAGE(
      new URL('./temp-folders.mjs', import.meta.url).href,
      new URL('./pages/tabs.mjs', import.meta.url).href,
    ),
  );
  const passing = join(files, 'passing.test.mjs');
  writeFileSync(passing, PASSING);
  const { tree, bin } = standInTree();
  let n = 0;

  // Resolves with the time the run took to end, from the stop (after a SIGKILL, from the next run's
  // start); whatever it leaves is killed here, so that a failing case leaves nothing either.
  const stopOne = async ([place, script, tests, browser], [way, stop, signal, killed]) => {
    const name = `${place}, ${way}`;
    const system = tempFolder('trovalen-s-', top);
    const note = join(files, `note-${n++}.json`);
    const env = { ...outside(system), NOTE: note, TROVALEN_UI_TESTS: tests === 'holding' ? holding : passing };
    delete env.TROVALEN_CHROMIUM_WS;
    delete env.TROVALEN_UI_PAGES;
    if (script === 'test') env.PATH = `${bin}:${env.PATH}`;
    const child = spawn(join(tree, 'scripts', script), [], {
      env,
      stdio: ['ignore', 'ignore', 'pipe'],
      detached: true,
    });
    let errors = '';
    child.stderr.on('data', (d) => (errors += d));
    let exited = null;
    const ended = once(child, 'exit').then(([code, sig]) => (exited = { code, signal: sig }));
    let processes = [];
    try {
      await until(() => existsSync(note) || exited, `${name}: the step started`);
      assert.ok(existsSync(note), `${name}: ended before its step, ${JSON.stringify(exited)}: ${errors}`);
      const held = JSON.parse(readFileSync(note, 'utf8'));
      // The run's folder, where the step works.
      const folder = tests === 'holding' ? dirname(held.folder) : held.folder;
      assert.match(folder, new RegExp(`^${system}/trovalen-run-${uid}-${child.pid}-\\d+$`), name);
      processes = descendants(child.pid);
      for (const pid of held.pids) assert.ok(processes.includes(pid), `${name}: ${pid} is the run's`);
      if (browser)
        assert.ok(
          processes.some((pid) => /chromium/.test(commandOf(pid))),
          `${name}: the browser is the run's`,
        );
      let from = Date.now();
      stop({ child });
      assert.equal((await ended).signal, signal, `${name}: ${errors}`);
      if (killed) {
        assert.ok(processes.filter(runs).length > 1, `${name}: the SIGKILL left the rest to the next run`);
        from = Date.now();
        const next = await startRun(system);
        next.child.stdin.end('\n');
        await next.ended;
      }
      const left = () => processes.filter(runs);
      // The run's short place in /tmp, when its folder is too long for the browser's socket.
      const short = join('/tmp', basename(folder));
      await until(
        () => (!left().length && !existsSync(folder) && !existsSync(short)) || Date.now() - from > STOP_LIMIT_MS,
        `${name}: the end`,
      );
      const taken = Date.now() - from;
      assert.deepEqual(
        { left: left().map((pid) => `${pid} ${commandOf(pid)}`), folder: existsSync(folder), short: existsSync(short) },
        { left: [], folder: false, short: false },
        `${name}: what is left ${taken} ms after the stop`,
      );
      return `${name}: ${taken} ms`;
    } finally {
      for (const pid of processes.filter(runs)) {
        try {
          process.kill(pid, 'SIGKILL');
        } catch {
          // Ended meanwhile.
        }
      }
      // What the run left may still hold its error output open.
      child.stderr.destroy();
    }
  };

  // Three at a time, each with its own browser; every case runs, and the failures are given together.
  const cases = PLACES.flatMap((place) => WAYS.map((way) => [place, way]));
  const taken = [];
  const failures = [];
  const next = async () => {
    for (let c = cases.shift(); c; c = cases.shift()) {
      try {
        taken.push(await stopOne(...c));
      } catch (e) {
        failures.push(e.message);
      }
    }
  };
  await Promise.all([next(), next(), next()]);
  t.diagnostic(taken.join('; '));
  assert.deepEqual(failures, []);
});
