// The programs a test starts (the browser, the test bridge, the page servers, the build's tools)
// run outside the desktop session the test was started in: without the variables through which a
// program reaches the session's display, bus or sound server (tests/session_variables.txt), and
// with a runtime folder of the test file's own in place of the session's XDG_RUNTIME_DIR, where
// the sound client and dconf would write. A run of scripts/test or scripts/test-ui has its
// environment cleared so already (scripts/run-folder); a test file run alone in a desktop terminal
// (`node --test FILE`) has only this.
import { readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { tempFolder } from './temp-folders.mjs';

const list = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'tests', 'session_variables.txt');

// The session's variables, as the list names them (one a line, `#` comments).
export const SESSION_VARIABLES = readFileSync(list, 'utf8')
  .split('\n')
  .map((line) => line.trim())
  .filter((line) => /^[A-Za-z_][A-Za-z0-9_]*$/.test(line));

let ownRuntime = null;

// `env` (by default this process's) without the session's variables, its runtime folder `runtime`
// or, by default, one of this test file's own: private, as a session's is, removed with the file's
// other folders, in the run's place for sockets when there is one (scripts/run-folder), as a
// session's runtime folder is a place for sockets.
export function outsideSession(env = process.env, runtime = undefined) {
  const out = { ...env };
  for (const name of SESSION_VARIABLES) delete out[name];
  out.XDG_RUNTIME_DIR =
    runtime ?? (ownRuntime ??= tempFolder('trovalen-runtime-', process.env.TROVALEN_RUN_SOCKETS || tmpdir()));
  return out;
}
