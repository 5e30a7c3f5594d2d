import { test } from 'node:test';
import { withHarness, until, answeredAll } from './kit-page.mjs';
let h;
withHarness((s) => (h = s));
const item = (id) => ({ id, name: `M ${id}`, file: 'f-0123456789abcdef.png', kind: 'image', bytes: 1, duration_ms: 0, enabled: true,
  trigger: { kind: 'commande', word: '!x' }, display: { place: 'centre', x: 50, y: 50, size: 50, duration_s: 0, volume: 80, effect: 'fondu', repeat: false, repeat_max: 3 } });
const S = [
  { id: '0000000a', name: 'A', simultaneous: false, gap_ms: 300, items: [item('a1')] },
  { id: '0000000b', name: 'B', simultaneous: false, gap_ms: 300, items: [item('b1')] },
  { id: '0000000c', name: 'C', simultaneous: false, gap_ms: 300, items: [] },
];
const where = (page) => page.evaluate(() => { const a = document.activeElement; return a === document.body ? 'body' : `${a.localName}.${a.className} « ${a.getAttribute('aria-label') || a.textContent.trim().slice(0,30)} »`; });
test('probe', async () => {
  for (const sel of ['.sc-item input[aria-label="Commande"]', '.sc-head-card input[aria-label="Lien pour TikTok ZEZA Studio / OBS"]', '.sc-head-card .sc-legend', '.sc-queue button', '.sc-head-card input[aria-label="Pause entre deux médias (s)"]']) {
  const o = await h.open('/index.html', { answers: { screens_list: S, overlay_check_links: { addr: '127.0.0.1', port: 0, base_url: h.base, link_base_url: 'http://x', link_blocked: false, error: null }, screens_queue_view: null, screens_delete: S.slice(1) } });
  const { page } = o;
  await page.click('.nav-item[data-page="ecrans"]');
  await until(page, () => document.querySelectorAll('.sc-tab').length === 3);
  await answeredAll(page);
  if (sel.includes('legend')) await page.click(sel); await page.focus(sel).catch(()=>console.log('nofocus', sel));
  await page.evaluate((l) => window.__mock.emit('screens_changed', l), [S[2], S[1]]);
  await until(page, () => document.querySelectorAll('.sc-tab').length === 2);
  await new Promise((r) => setTimeout(r, 100));
  console.log('elsewhere', sel, await where(page), await o.check());
  await o.close();
  }
  for (const [list, deleted] of [[S, S.slice(1)], [[S[0], S[2], S[1]], [S[2], S[1]]]]) {
  const o = await h.open('/index.html', { answers: { screens_list: list, overlay_check_links: { addr: '127.0.0.1', port: 0, base_url: h.base, link_base_url: 'http://x', link_blocked: false, error: null }, screens_queue_view: null, screens_delete: deleted } });
  const { page } = o;
  await page.click('.nav-item[data-page="ecrans"]');
  await until(page, () => document.querySelectorAll('.sc-tab').length === 3);
  await answeredAll(page);
  await page.click('.sc-head-card .btn-danger');
  await page.click('.modal-footer .btn-danger');
  await until(page, () => document.querySelectorAll('.sc-tab').length === 2);
  await answeredAll(page);
  await new Promise((r) => setTimeout(r, 100));
  console.log('own', await where(page), await o.check());
  await o.close();
  }
});
