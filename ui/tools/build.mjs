// Builds the interface into a folder that the shell embeds: the pages at the root, their
// scripts and style sheets bundled and fingerprinted under assets/, the fonts under fonts/, the
// pictures under img/. The bundle targets Chromium 102, the engine of Qt 6.4. The build stops when
// the command wrappers or the event listeners are stale, when the lint finds a fault, or when a
// page imports a wrapper or a listener that the list lacks.
//   node tools/build.mjs <output folder>
import { copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';
import { staleFiles } from './gen-commands.mjs';
import { lintAll } from './lint.mjs';

const uiDir = join(dirname(fileURLToPath(import.meta.url)), '..');
export const TARGET = ['chrome102'];
const PAGES = [
  { html: 'index.html', script: 'main.js', style: 'style.css' },
  { html: 'float.html', script: 'float.js', style: 'float.css' },
];

function fail(lines) {
  for (const l of [].concat(lines)) console.error(l);
  process.exit(1);
}

function copyTree(from, to) {
  if (!existsSync(from)) return;
  mkdirSync(to, { recursive: true });
  for (const entry of readdirSync(from, { withFileTypes: true })) {
    const src = join(from, entry.name);
    const dst = join(to, entry.name);
    if (entry.isDirectory()) copyTree(src, dst);
    else copyFileSync(src, dst);
  }
}

export async function build(outDir) {
  const stale = staleFiles();
  if (stale.length) fail(stale.map((name) => `${name} is out of date: run \`node ui/tools/gen-commands.mjs\``));
  const faults = lintAll();
  if (faults.length) fail(faults);

  rmSync(outDir, { recursive: true, force: true });
  mkdirSync(outDir, { recursive: true });
  const entryPoints = PAGES.flatMap((p) => [p.script, p.style]).map((f) => join(uiDir, f));
  let result;
  try {
    result = await esbuild.build({
      entryPoints,
      absWorkingDir: uiDir,
      outdir: outDir,
      bundle: true,
      splitting: true,
      format: 'esm',
      target: TARGET,
      minify: true,
      sourcemap: false,
      metafile: true,
      entryNames: 'assets/[name]-[hash]',
      chunkNames: 'assets/[name]-[hash]',
      assetNames: 'fonts/[name]-[hash]',
      loader: { '.woff2': 'file', '.woff': 'file', '.ttf': 'file' },
      nodePaths: [join(uiDir, 'node_modules')],
      logLevel: 'silent',
    });
  } catch (e) {
    // A page calling a command or listening to an event that the list lacks ends here: "No
    // matching export ... for import".
    fail(
      (e.errors || [e]).map((m) =>
        m.location ? `${m.location.file}:${m.location.line}: ${m.text}` : String(m.text || m),
      ),
    );
  }
  if (result.warnings.length) fail(result.warnings.map((m) => `${m.location?.file}:${m.location?.line}: ${m.text}`));

  // Each page links its fingerprinted script, its style sheet and the chunks its script imports.
  const outputs = new Map();
  const byEntry = new Map();
  for (const [file, info] of Object.entries(result.metafile.outputs)) {
    const rel = relative(outDir, resolve(uiDir, file));
    outputs.set(rel, info);
    if (info.entryPoint) byEntry.set(info.entryPoint, rel);
  }
  for (const page of PAGES) {
    const script = byEntry.get(page.script);
    const style = byEntry.get(page.style);
    if (!script || !style) fail(`${page.html}: no bundle for ${page.script} or ${page.style}`);
    const chunks = outputs
      .get(script)
      .imports.filter((i) => i.kind === 'import-statement')
      .map((i) => relative(outDir, resolve(uiDir, i.path)));
    let html = readFileSync(join(uiDir, page.html), 'utf8');
    const replace = (from, to) => {
      if (!html.includes(from)) fail(`${page.html}: expected ${from}`);
      html = html.replace(from, to);
    };
    replace(`href="/${page.style}"`, `href="/${style}"`);
    replace(`src="/${page.script}"`, `src="/${script}"`);
    const preloads = chunks.map((c) => `<link rel="modulepreload" href="/${c}">`).join('\n');
    replace('<!-- preloads -->', preloads);
    writeFileSync(join(outDir, page.html), html);
  }
  copyTree(join(uiDir, 'img'), join(outDir, 'img'));
  return result;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const out = process.argv[2];
  if (!out) fail('usage: node tools/build.mjs <output folder>');
  await build(out);
}
