// Gathers the overlay pages' font files from the npm packages that ui/package.json pins: for every
// family of the pages' font table, the Latin and extended-Latin WOFF2 files of weights 400 and 700
// (those the package has), its licence text, and one @font-face sheet. The build embeds the
// folder this writes beside the pages' own files:
//   <out>/font-faces.css, <out>/fonts/<package file>.woff2, <out>/fonts/LICENSE-<Family>.txt
//   node tools/overlay-fonts.mjs <output folder>
import { copyFileSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const uiDir = join(dirname(fileURLToPath(import.meta.url)), '..');
const repoDir = join(uiDir, '..');

export const SUBSETS = ['latin-ext', 'latin'];
export const WEIGHTS = [400, 700];
export const SHEET = 'font-faces.css';

// The family a font stack names first: the face the page asks for.
export function stackFamily(stack) {
  const m = /^"([A-Za-z0-9 ]+)"/.exec(stack);
  return m ? m[1] : null;
}

export function packageOf(family) {
  return `@fontsource/${family.toLowerCase().replace(/ /g, '-')}`;
}

export function licenceName(family) {
  return `LICENSE-${family.replace(/ /g, '')}.txt`;
}

// The package's own @font-face rules of one weight, by subset: its WOFF2 file and unicode range.
export function packageFaces(cssText) {
  const faces = new Map();
  const block = /\/\*\s*([a-z0-9-]+)\s*\*\/\s*@font-face\s*\{([^}]*)\}/g;
  for (const [, , body] of cssText.matchAll(block)) {
    const file = /url\(\.\/files\/([a-z0-9-]+-normal\.woff2)\)/.exec(body);
    const range = /unicode-range:\s*([U+0-9A-Fa-f,\s-]+);/.exec(body);
    const style = /font-style:\s*normal/.test(body);
    if (!file || !range || !style) continue;
    const subset = /-((?:latin-ext)|(?:latin))-\d+-normal\.woff2$/.exec(file[1]);
    if (subset) faces.set(subset[1], { file: file[1], range: range[1].replace(/\s+/g, '') });
  }
  return faces;
}

// What the pages get for `fontTable` (the rows of the pages' table, each with its CSS stack) from
// the packages under `modulesDir`, limited to those `pinned` names: the faces, the files to copy
// (name in the output folder, source path) and the sheet. A family without a pinned package, a
// package without its 400 weight's Latin face or without a licence stops the build.
export function overlayFonts(fontTable, { modulesDir = join(uiDir, 'node_modules'), pinned = pinnedPackages() } = {}) {
  const faults = [];
  const families = [...new Set(fontTable.map((f) => stackFamily(f.stack)))];
  fontTable
    .filter((f) => !stackFamily(f.stack))
    .forEach((f) => faults.push(`${f.id}: the stack names no family first`));
  const faces = [];
  const files = [];
  for (const family of families.filter(Boolean)) {
    const pkg = packageOf(family);
    if (!pinned.has(pkg)) {
      faults.push(`${family}: ${pkg} is not among ui/package.json's packages`);
      continue;
    }
    const dir = join(modulesDir, pkg);
    if (!existsSync(join(dir, 'package.json'))) {
      faults.push(`${family}: ${pkg} is not installed (run scripts/install-deps)`);
      continue;
    }
    for (const weight of WEIGHTS) {
      const css = join(dir, `${weight}.css`);
      if (!existsSync(css)) continue;
      const byShape = packageFaces(readFileSync(css, 'utf8'));
      for (const subset of SUBSETS) {
        const face = byShape.get(subset);
        if (!face) continue;
        faces.push({ family, weight, subset, file: face.file, range: face.range });
        files.push({ name: `fonts/${face.file}`, source: join(dir, 'files', face.file) });
      }
    }
    if (!faces.some((f) => f.family === family && f.weight === 400 && f.subset === 'latin')) {
      faults.push(`${family}: ${pkg} has no Latin face of weight 400`);
    }
    const licence = join(dir, 'LICENSE');
    if (existsSync(licence)) files.push({ name: `fonts/${licenceName(family)}`, source: licence });
    else faults.push(`${family}: ${pkg} carries no LICENSE`);
  }
  return { faces, files, css: sheet(faces), faults };
}

export function sheet(faces) {
  const rules = faces.map(
    (f) => `@font-face {
  font-family: "${f.family}";
  font-style: normal;
  font-weight: ${f.weight};
  font-display: swap;
  src: url("fonts/${f.file}") format("woff2");
  unicode-range: ${f.range};
}
`,
  );
  return (
    '/* Written by the build from the npm font packages (ui/tools/overlay-fonts.mjs); not edited by\n' +
    " * hand. Each family of the pages' font table, Latin and extended Latin; the licences lie beside\n" +
    ' * the files in fonts/. */\n' +
    rules.join('')
  );
}

export function pinnedPackages() {
  const manifest = JSON.parse(readFileSync(join(uiDir, 'package.json'), 'utf8'));
  return new Set(Object.keys({ ...manifest.dependencies, ...manifest.devDependencies }));
}

export async function pagesFontTable() {
  const { FONT_TABLE } = await import(pathToFileURL(join(repoDir, 'overlay-pages', 'shared', 'ov-styles.js')).href);
  return FONT_TABLE;
}

export function writeOverlayFonts(outDir, result) {
  rmSync(outDir, { recursive: true, force: true });
  mkdirSync(join(outDir, 'fonts'), { recursive: true });
  for (const f of result.files) copyFileSync(f.source, join(outDir, f.name));
  writeFileSync(join(outDir, SHEET), result.css);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const out = process.argv[2];
  if (!out) {
    console.error('usage: node tools/overlay-fonts.mjs <output folder>');
    process.exit(2);
  }
  const result = overlayFonts(await pagesFontTable());
  if (result.faults.length) {
    for (const fault of result.faults) console.error(`overlay fonts: ${fault}`);
    process.exit(1);
  }
  writeOverlayFonts(out, result);
}
