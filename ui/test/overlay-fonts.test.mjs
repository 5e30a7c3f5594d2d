// The overlay pages' fonts gathered from the npm packages: every family of the pages' font table
// gets its faces, files and licence from the installed packages, and a family the build could not
// serve stops it with the reason.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { FONT_TABLE } from '../../overlay-pages/shared/ov-styles.js';
import { overlayFonts, stackFamily } from '../tools/overlay-fonts.mjs';
import { tempFolder } from './temp-folders.mjs';

// The @font-face rules of a sheet, each as its declarations.
function rules(css) {
  return [...css.matchAll(/@font-face \{([^}]*)\}/g)].map(([, body]) =>
    Object.fromEntries([...body.matchAll(/([a-z-]+): ([^;]+);/g)].map(([, name, value]) => [name, value])),
  );
}

test('every font of the table has a Latin face of weight 400 in the sheet, its files and its licence', () => {
  const { faces, files, css, faults } = overlayFonts(FONT_TABLE);
  assert.deepEqual(faults, []);
  const sheet = rules(css);
  assert.equal(sheet.length, faces.length);
  const names = new Set(files.map((f) => f.name));
  for (const rule of sheet) {
    assert.equal(rule['font-display'], 'swap');
    assert.equal(rule['font-style'], 'normal');
    assert.match(rule['font-weight'], /^(400|700)$/);
    assert.match(rule['unicode-range'], /^U\+[0-9A-F]/);
    const url = /^url\("(fonts\/[a-z0-9-]+-(latin|latin-ext)-(400|700)-normal\.woff2)"\) format\("woff2"\)$/.exec(
      rule.src,
    );
    assert.ok(url, rule.src);
    assert.ok(names.has(url[1]), `${url[1]} is gathered`);
    assert.equal(url[3], rule['font-weight']);
  }
  // Inter, the first stack's family and every stack's fallback, is served like the others.
  for (const font of FONT_TABLE) {
    const family = stackFamily(font.stack);
    const regular = sheet.filter((r) => r['font-family'] === `"${family}"` && r['font-weight'] === '400');
    assert.ok(
      regular.some((r) => r['unicode-range'].startsWith('U+0000-00FF')),
      `${font.id}: no Latin face of weight 400`,
    );
    assert.ok(names.has(`fonts/LICENSE-${family.replace(/ /g, '')}.txt`), `${font.id}: no licence`);
  }
  // Nothing but the table's families, and one licence per family.
  const families = new Set(FONT_TABLE.map((f) => stackFamily(f.stack)));
  assert.deepEqual(new Set(faces.map((f) => f.family)), families);
  assert.equal(files.filter((f) => f.name.endsWith('.txt')).length, families.size);
  assert.equal(names.size, files.length, 'no file is gathered twice');
});

test('a family without a usable package stops the build with its reason', () => {
  const dir = tempFolder('overlay-fonts-');
  const face = (slug, subset) =>
    `/* ${slug}-${subset}-400-normal */\n@font-face {\n  font-family: 'X';\n  font-style: normal;\n  font-weight: 400;\n` +
    `  src: url(./files/${slug}-${subset}-400-normal.woff2) format('woff2'), url(./files/${slug}-${subset}-400-normal.woff) format('woff');\n` +
    `  unicode-range: U+0000-00FF,U+0131;\n}\n`;
  const pkg = (slug, { css, licence = true }) => {
    const at = join(dir, '@fontsource', slug);
    mkdirSync(at, { recursive: true });
    writeFileSync(join(at, 'package.json'), '{}');
    if (css) writeFileSync(join(at, '400.css'), css);
    if (licence) writeFileSync(join(at, 'LICENSE'), 'licence');
  };
  try {
    pkg('good', { css: face('good', 'vietnamese') + face('good', 'latin-ext') + face('good', 'latin') });
    pkg('no-licence', { css: face('no-licence', 'latin'), licence: false });
    pkg('cyrillic-only', { css: face('cyrillic-only', 'cyrillic') });
    const table = [
      ['good', '"Good", "Inter", sans-serif'],
      ['good_again', '"Good", Georgia, serif'],
      ['no_licence', '"No Licence", Georgia, serif'],
      ['cyrillic_only', '"Cyrillic Only", Georgia, serif'],
      ['absent', '"Absent", Georgia, serif'],
      ['unpinned', '"Unpinned", Georgia, serif'],
      ['unquoted', 'Georgia, serif'],
    ].map(([id, stack]) => ({ id, stack }));
    const pinned = new Set(['good', 'no-licence', 'cyrillic-only', 'absent'].map((s) => `@fontsource/${s}`));
    const result = overlayFonts(table, { modulesDir: dir, pinned });
    assert.deepEqual(result.faults, [
      'unquoted: the stack names no family first',
      'No Licence: @fontsource/no-licence carries no LICENSE',
      'Cyrillic Only: @fontsource/cyrillic-only has no Latin face of weight 400',
      'Absent: @fontsource/absent is not installed (run scripts/install-deps)',
      "Unpinned: @fontsource/unpinned is not among ui/package.json's packages",
    ]);
    // A family named twice is gathered once; other subsets and absent weights are left out.
    assert.deepEqual(
      result.faces.filter((f) => f.family === 'Good').map((f) => [f.subset, f.weight, f.file]),
      [
        ['latin-ext', 400, 'good-latin-ext-400-normal.woff2'],
        ['latin', 400, 'good-latin-400-normal.woff2'],
      ],
    );
    assert.deepEqual(
      result.files.map((f) => f.name),
      [
        'fonts/good-latin-ext-400-normal.woff2',
        'fonts/good-latin-400-normal.woff2',
        'fonts/LICENSE-Good.txt',
        'fonts/no-licence-latin-400-normal.woff2',
        'fonts/LICENSE-CyrillicOnly.txt',
      ],
    );
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
