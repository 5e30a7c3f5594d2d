// What the page tests serve: the interface as the shell embeds it, and two test pages under /kit/
// built with the interface's own style sheet: the shared components' page (kit.html, which mounts
// them through `window.kit`) and the sound components' page (index.html, `window.__kit`).
// scripts/test-ui builds this once for the whole run into the folder it names in TROVALEN_UI_PAGES;
// a test file run alone builds its own.
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';
import { build, TARGET } from '../../tools/build.mjs';

const here = dirname(fileURLToPath(import.meta.url));

// The sound components' page script (kept here: node's test runner would load a script file of
// this folder).
const SOUND_KIT = `
// A page of the shared sound and media components alone, for their tests: the pickers, the player
// and the deletion flow are reached through \`window.__kit\`.
import * as commands from '../../runtime/commands.gen.js';
import { installContextMenus } from '../../runtime/menu.js';
import { mediaLibrary, pickMedia, startMediaLibrary } from '../../components/library/media-picker.js';
import { pickSound } from '../../components/library/sound-picker.js';
import { deleteSound, player, probeDuration, soundLibrary, startSoundLibrary } from '../../components/library/sounds.js';

installContextMenus();
// A picker opened by a test stands for the streamer's click that opens it (see layout-shifts.js).
const act = (fn) => (window.__layoutShifts ? window.__layoutShifts.act(fn) : fn());
window.__kit = {
  pick(current = null, used = null) {
    window.__picked = undefined;
    act(() => pickSound(current, used)).then((v) => {
      window.__picked = v;
    });
  },
  player,
  deleteSound,
  probeDuration,
  library: () => soundLibrary.get(),
  startSoundLibrary,
  pickMedia(current = null) {
    window.__pickedMedia = undefined;
    act(() => pickMedia(current)).then((v) => {
      window.__pickedMedia = v;
    });
  },
  media: () => mediaLibrary.get(),
  startMediaLibrary,
  commands,
};
`;

// The path of the sound components' page.
export const SOUND_KIT_PAGE = '/kit/index.html';

export async function buildServed(dist) {
  await build(dist);
  const out = join(dist, 'kit');
  mkdirSync(out, { recursive: true });
  const bundle = { bundle: true, format: 'esm', target: TARGET, logLevel: 'silent' };
  await Promise.all([
    esbuild.build({ entryPoints: [join(here, 'kit', 'kit.js')], outfile: join(out, 'kit.js'), ...bundle }),
    esbuild.build({
      stdin: { contents: SOUND_KIT, resolveDir: here, sourcefile: 'sound-kit.js' },
      outfile: join(out, 'sound-kit.js'),
      ...bundle,
    }),
  ]);
  const style = /href="(\/assets\/style-[^"]+\.css)"/.exec(readFileSync(join(dist, 'index.html'), 'utf8'))[1];
  writeFileSync(join(out, 'kit.html'), readFileSync(join(here, 'kit', 'kit.html'), 'utf8').replace('STYLE', style));
  writeFileSync(
    join(dist, SOUND_KIT_PAGE),
    `<!doctype html><html lang="fr"><head><meta charset="utf-8"><title>Sons</title><link rel="icon" href="data:,"><link rel="stylesheet" href="${style}"></head>` +
      '<body><script type="module" src="/kit/sound-kit.js"></script></body></html>',
  );
}
