// An overlay page server of tests/fakes (the real overlay server over a scripted feature) for the
// overlay pages' browser tests: started before the file's tests, it prints "ready <port> <link
// code>" and answers "ok" to each command line; pages open in headless Chromium with every console
// error, page error, failed answer and policy violation collected.
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { outsideSession } from '../session.mjs';
import { emptyPage, launchBrowser, watchPage } from './tabs.mjs';
import { serveLate } from './late.mjs';

export function usePageServer(program, args = []) {
  const s = { base: null };
  let server;
  let lines;
  let browser;

  const nextLine = () =>
    new Promise((resolve, reject) => {
      const onLine = (line) => {
        lines.off('close', onClose);
        resolve(line);
      };
      const onClose = () => reject(new Error('the page server stopped'));
      lines.once('line', onLine);
      lines.once('close', onClose);
    });

  // Sends one command line and waits for its "ok".
  s.send = async (command) => {
    server.stdin.write(`${command}\n`);
    assert.equal(await nextLine(), 'ok');
  };

  // The page a test closes is kept for the next (see tabs.mjs).
  let spare = null;
  const release = async (tab) => {
    if (tab.keep && !spare && (await emptyPage(tab.page, new URL(s.base).origin)) && !spare) spare = tab;
    else await tab.context.close();
  };

  // Opens `path` under the link code; `frames` gathers the payloads its WebSocket receives;
  // `prepare(page)` runs before the page loads (routes standing in for the server's, say).
  // `linked: false` opens it without the code in its address, as a page reached from a linked one
  // (every request names a linked page as its referrer): such a page has a context of its own and
  // is not handed on.
  s.open = async (path, { width = 1280, height = 720, prepare = null, linked = true } = {}) => {
    let tab = linked ? spare : null;
    if (tab) spare = null;
    if (tab) {
      const size = tab.page.viewportSize();
      if (size.width !== width || size.height !== height) await tab.page.setViewportSize({ width, height });
    } else {
      const extraHTTPHeaders = linked ? undefined : { Referer: `${s.base}/o/` };
      const context = await browser.newContext({ viewport: { width, height }, extraHTTPHeaders });
      // The server's pages and their streams come TROVALEN_UI_SERVE_DELAY_MS late (late.mjs).
      await serveLate(context);
      const page = await context.newPage();
      await page.addInitScript(() => {
        window.__violations = [];
        document.addEventListener('securitypolicyviolation', (e) =>
          window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`),
        );
      });
      tab = { context, page };
      watchPage(tab);
    }
    tab.keep = linked;
    const { page } = tab;
    const problems = [];
    page.on('console', (m) => {
      if (m.type() === 'error') problems.push(`console: ${m.text()}`);
    });
    page.on('pageerror', (e) => problems.push(`page: ${e.message}`));
    page.on('response', (r) => {
      if (r.status() >= 400)
        problems.push(`answer ${r.status()}: ${new URL(r.url()).pathname.replace(/[0-9a-f]{40}/, 'CODE')}`);
    });
    const frames = [];
    page.on('websocket', (socket) => socket.on('framereceived', (f) => frames.push(String(f.payload))));
    if (prepare) await prepare(page);
    await page.goto((linked ? s.base : new URL(s.base).origin) + path);
    const check = async () =>
      problems.concat((await page.evaluate(() => window.__violations)).map((v) => `policy: ${v}`));
    let closed;
    return { page, frames, check, close: () => (closed ??= release(tab)) };
  };

  before(async () => {
    if (!existsSync(program)) throw new Error(`the page server is needed: ${program} (build the ci preset first)`);
    server = spawn(program, args, { stdio: ['pipe', 'pipe', 'inherit'], env: outsideSession() });
    lines = createInterface({ input: server.stdout });
    const [word, port, code] = (await nextLine()).split(' ');
    assert.equal(word, 'ready');
    s.base = `http://127.0.0.1:${port}/k/${code}`;
    browser = await launchBrowser();
  });

  after(async () => {
    if (browser) await browser.close();
    if (server) {
      server.stdin.end('quit\n');
      await new Promise((resolve) => server.once('exit', resolve));
    }
  });
  return s;
}
