// Builds the sound components' test page into the harness's folder (served under /kit/, with the
// main window's style sheet and policy).
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';
import { TARGET } from '../../tools/build.mjs';
import { startHarness } from './harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));

// The page's script (kept here: node's test runner would load a script file of this folder).
const SCRIPT = `
// A page of the shared sound components alone, for their tests: the picker, the player and the
// deletion flow are reached through \`window.__kit\`.
import * as commands from '../../runtime/commands.gen.js';
import { installContextMenus } from '../../runtime/menu.js';
import { pickSound } from '../../runtime/sound-picker.js';
import { deleteSound, player, probeDuration, soundLibrary, startSoundLibrary } from '../../runtime/sounds.js';

installContextMenus();
window.__kit = {
  pick(current = null, used = null) {
    window.__picked = undefined;
    pickSound(current, used).then((v) => {
      window.__picked = v;
    });
  },
  player,
  deleteSound,
  probeDuration,
  library: () => soundLibrary.get(),
  startSoundLibrary,
  commands,
};
`;

export async function buildSoundKit(dist) {
  const out = join(dist, 'kit');
  mkdirSync(out, { recursive: true });
  await esbuild.build({
    stdin: { contents: SCRIPT, resolveDir: here, sourcefile: 'sound-kit.js' },
    outfile: join(out, 'sound-kit.js'),
    bundle: true,
    format: 'esm',
    target: TARGET,
    logLevel: 'silent',
  });
  const style = /href="(\/assets\/style-[^"]+\.css)"/.exec(readFileSync(join(dist, 'index.html'), 'utf8'))[1];
  writeFileSync(
    join(out, 'index.html'),
    `<!doctype html><html lang="fr"><head><meta charset="utf-8"><title>Sons</title><link rel="icon" href="data:,"><link rel="stylesheet" href="${style}"></head>` +
      '<body><script type="module" src="/kit/sound-kit.js"></script></body></html>',
  );
  return '/kit/index.html';
}

// The page harness with the sound components' page built into it: {h, kit} (the page's path).
export async function startKitHarness() {
  const h = await startHarness();
  return { h, kit: await buildSoundKit(h.dist) };
}
