// Builds the sound components' test page into the harness's folder (served under /kit/, with the
// main window's style sheet and policy).
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';
import { TARGET } from '../../tools/build.mjs';

const here = dirname(fileURLToPath(import.meta.url));

export async function buildSoundKit(dist) {
  const out = join(dist, 'kit');
  mkdirSync(out, { recursive: true });
  await esbuild.build({
    entryPoints: [join(here, 'fixtures', 'sound-kit.js')],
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
