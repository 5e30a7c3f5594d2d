// The programs a page test starts (the browser, the test bridge, a page server), in a test file run
// from a desktop terminal: the developer's display, bus and sound server named in its environment,
// and the session's runtime folder. Every program this file started sees none of them, and nothing
// is written in the session's runtime folder, though the browser plays a sound and the bridge
// starts the application's audio.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { SESSION_VARIABLES } from '../session.mjs';
import { tempFolder } from '../temp-folders.mjs';
import { startBackend } from './backend.mjs';
import { usePageServer } from './page-server.mjs';
import { launchBrowserServer } from './tabs.mjs';

const repoDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');

// The session, as a terminal of an X11 desktop gives it (DISPLAY names a display where no server
// answers: what the programs must not even try). Set before anything of this file starts.
const sessionRuntime = tempFolder('trovalen-session-run-');
for (const name of SESSION_VARIABLES) process.env[name] = name === 'DISPLAY' ? ':77' : `the developer's ${name}`;
process.env.XDG_RUNTIME_DIR = sessionRuntime;

usePageServer(
  process.env.TROVALEN_KB_PAGE_SERVER || join(repoDir, 'build', 'ci', 'tests', 'fakes', 'trovalen_kb_page_server'),
);

// The programs this process started, with the environment each was started with.
function children() {
  const out = [];
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const [state, parent] = stat.slice(stat.lastIndexOf(') ') + 2).split(' ');
      if (Number(parent) !== process.pid || state === 'Z') continue;
      const environ = readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').filter(Boolean);
      const env = Object.fromEntries(
        environ.map((kv) => [kv.slice(0, kv.indexOf('=')), kv.slice(kv.indexOf('=') + 1)]),
      );
      out.push({ pid: Number(pid), program: readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0], env });
    } catch {
      // Ended meanwhile.
    }
  }
  return out;
}

test('the programs a page test starts get nothing of the desktop session it was started in', async () => {
  const backend = await startBackend();
  const browser = await launchBrowserServer();
  try {
    // The browser plays a sound: its sound client looks for the sound server in the runtime
    // folder, and dconf keeps its state there.
    const connected = await chromium.connect(browser.wsEndpoint());
    const page = await connected.newPage();
    await page.goto('about:blank');
    const played = await page.evaluate(async () => {
      const audio = new AudioContext();
      const tone = audio.createOscillator();
      tone.connect(audio.destination);
      tone.start();
      await new Promise((r) => setTimeout(r, 300));
      tone.stop();
      const state = audio.state;
      await audio.close();
      return state;
    });
    assert.ok(['running', 'suspended'].includes(played), played);
    // The bridge's audio outputs, read through SDL.
    await backend.invoke('sounds_output_devices');

    const started = children();
    const expected = [backend.pid, browser.process().pid];
    for (const pid of expected)
      assert.ok(
        started.some((c) => c.pid === pid),
        `${pid} among ${JSON.stringify(started.map((c) => c.program))}`,
      );
    assert.ok(
      started.some((c) => c.program.endsWith('trovalen_kb_page_server')),
      'the page server',
    );
    for (const { program, env } of started) {
      assert.deepEqual(
        SESSION_VARIABLES.filter((name) => name in env),
        [],
        `${program} was given the session's`,
      );
      assert.ok(env.XDG_RUNTIME_DIR && env.XDG_RUNTIME_DIR !== sessionRuntime, `${program}: ${env.XDG_RUNTIME_DIR}`);
      const runtime = statSync(env.XDG_RUNTIME_DIR);
      assert.equal(runtime.mode & 0o777, 0o700, `${program}: its runtime folder is private`);
      assert.equal(runtime.uid, process.getuid(), program);
    }
    await connected.close();
  } finally {
    await browser.close();
    await backend.stop();
  }
  assert.deepEqual(readdirSync(sessionRuntime), [], "written in the session's runtime folder");
});
