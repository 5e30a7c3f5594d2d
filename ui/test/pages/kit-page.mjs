// Builds the components' test page into the harness's served folder, under /kit/, with the
// interface's own style sheet.
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';
import { before, after } from 'node:test';
import { TARGET } from '../../tools/build.mjs';
import { startHarness } from './harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));

export async function buildKitPage(dist) {
  const out = join(dist, 'kit');
  mkdirSync(out, { recursive: true });
  await esbuild.build({ entryPoints: [join(here, 'kit', 'kit.js')], outfile: join(out, 'kit.js'), bundle: true, format: 'esm', target: TARGET, logLevel: 'silent' });
  const style = /href="(\/assets\/style-[^"]+\.css)"/.exec(readFileSync(join(dist, 'index.html'), 'utf8'))[1];
  writeFileSync(join(out, 'kit.html'), readFileSync(join(here, 'kit', 'kit.html'), 'utf8').replace('STYLE', style));
}

// Starts the harness before the file's tests (building the components' test page too when `kit`),
// hands it to `use`, and stops it after them.
export function withHarness(use, { kit = false } = {}) {
  let h;
  before(async () => {
    h = await startHarness();
    if (kit) await buildKitPage(h.dist);
    use(h);
  });
  after(async () => {
    await h?.stop();
  });
}

// Waits until `fn` (run in the page) gives a true value. Playwright's own wait evaluates a text
// in the page after the first try, which the pages' policy (no eval) refuses.
export async function until(page, fn, arg, timeout = 10000) {
  const end = Date.now() + timeout;
  for (;;) {
    if (await page.evaluate(fn, arg)) return;
    if (Date.now() > end) throw new Error(`still false after ${timeout} ms: ${fn}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

// Opens the context menu of `selector` with a right click and chooses the entry labelled `label`.
export async function menuChoose(page, selector, label) {
  await page.click(selector, { button: 'right' });
  await page.waitForSelector('.ctx-menu');
  const items = await page.$$('.ctx-menu .ctx-item');
  for (const item of items) {
    if ((await item.$eval('.ctx-label', (n) => n.textContent)) === label) return item.click();
  }
  throw new Error(`no menu entry ${label}`);
}
