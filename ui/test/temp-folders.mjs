// The folders a test file makes under the system's temporary folder, and their removal when its run
// ends: after its tests (removeTempFolders in an after() hook), at the process's exit however the
// tests went, and when the run is stopped (Ctrl+C, the runner's SIGTERM, a closed terminal), so that
// no run leaves any behind. What a test started and still writes there (the test bridge) is ended
// first (endWhenStopped).
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const made = new Set();
const ends = new Set();

// A new folder under the system's temporary folder (or under `parent`), its name `prefix` and six
// random characters.
export function tempFolder(prefix, parent = tmpdir()) {
  const folder = mkdtempSync(join(parent, prefix));
  made.add(folder);
  return folder;
}

export function removeTempFolder(folder) {
  rmSync(folder, { recursive: true, force: true });
  made.delete(folder);
}

// Removes every folder the file made and has not removed yet.
export function removeTempFolders() {
  for (const folder of [...made]) removeTempFolder(folder);
}

// `end` (synchronous: a kill) runs before the folders go when the run ends without the test having
// ended what it started; the returned function forgets it once the test did.
export function endWhenStopped(end) {
  ends.add(end);
  return () => ends.delete(end);
}

function endAll() {
  for (const end of [...ends]) {
    try {
      end();
    } catch {
      // Already ended.
    }
  }
  ends.clear();
  removeTempFolders();
}

process.on('exit', endAll);
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.once(signal, () => {
    endAll();
    // Ended as the signal ends a process, unless something else of the run handles it too.
    if (process.listenerCount(signal) === 0) process.kill(process.pid, signal);
  });
}
