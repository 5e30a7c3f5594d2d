// The statistics and tool pages against the real back end (the test bridge): a live on the fake
// webcast peer fills them and the top boards, its figures survive a restart with a damaged live
// board file, and an analytics export is applied to the live it belongs to.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startBackend, until, closeLinksPrompt } from './backend.mjs';
import { withHarness } from './kit-page.mjs';
import { tempFolder } from '../temp-folders.mjs';

// The bridge's local days and the page's are those of Paris.
process.env.TZ = 'Europe/Paris';
let h;
withHarness((started) => (h = started));

const HOSTILE = '<img src=x onerror="window.__xss=1">';
const ALL = { period: { kind: 'tout' } };

// The first board an overlay's top-board stream sends.
async function topBoard(info, board, periode) {
  const response = await fetch(
    `http://127.0.0.1:${info.overlay_port}/k/${info.overlay_key}/o/top/${board}/events?periode=${periode}`,
  );
  const reader = response.body.getReader();
  let text = '';
  try {
    for (;;) {
      const { value, done } = await reader.read();
      if (done) throw new Error('the stream ended');
      text += new TextDecoder().decode(value);
      const m = /event: snapshot\ndata: (.*)\n/.exec(text);
      if (m) return JSON.parse(m[1]);
    }
  } finally {
    await reader.cancel().catch(() => {});
  }
}

const two = (n) => String(n).padStart(2, '0');

// Polls the back end until `fn` gives a true value.
async function eventually(fn, limit = 20000) {
  const end = Date.now() + limit;
  for (;;) {
    if (await fn()) return;
    if (Date.now() > end) throw new Error(`not reached in ${limit} ms: ${fn}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

test('a live fills the statistics, the tool page and the top boards, and survives a restart', async () => {
  const folder = tempFolder('trovalen-stats-');
  const env = { TROVALEN_UI_BRIDGE_FOLDER: folder };
  let b = await startBackend({ env });
  let o;
  try {
    // A simulated gift first: the statistics and the lives history leave it out (one live of 30
    // diamonds below), and the page says so.
    const simulated = b.nextEvent('zeza_event', (p) => p?.kind?.type === 'gift');
    await b.invoke('simulate_zeza', {
      giftId: 5655,
      giftName: 'Rose',
      diamonds: 100,
      countEach: 1,
      events: 1,
      streakable: false,
    });
    await simulated;
    const connected = b.nextEvent('zeza_status', (s) => s.state === 'connected');
    await b.invoke('connect_tiktok', { username: 'streamer' });
    await connected;
    await b.live({ type: 'viewers', count: 20, total: 120 });
    await b.live({ type: 'gift', nick: 'Léa', user: 501, gift: 'Rose', gift_id: 5655, count: 3, diamonds: 10 });
    await b.live({ type: 'like', nick: HOSTILE, user: 502, count: 40 });
    await b.live({ type: 'chat', nick: 'Noé', user: 503, text: 'salut' });
    await eventually(async () => (await b.invoke('get_stats_overview', ALL)).kpis.likes === 40);
    const taps = await topBoard(b.info, 'tapoteurs', 'jour');
    assert.deepEqual(
      taps.tapoteurs.map((t) => [t.user.nick, t.likes]),
      [[HOSTILE, 40]],
      'the day board answers the top board',
    );
    const gifts = await topBoard(b.info, 'gifteur', 'semaine');
    assert.equal(gifts.gifteur.user.nick, 'Léa');
    const data = b.info.data_dir;
    // The statistics saver has written the live board once.
    await eventually(() => existsSync(join(data, 'stats', 'zeza.json')));

    o = await h.open('/index.html', { shell: (page) => b.attach(page) });
    const { page } = o;
    await closeLinksPrompt(page);
    await page.click('.nav-item[data-page="stats"]');
    await until(page, () => document.querySelector('[data-kpi="diamonds"] .kpi-value').textContent === '30');
    assert.equal(await page.textContent('[data-kpi="likes"] .kpi-value'), '40');
    assert.equal(await page.textContent('[data-kpi="lives"] .kpi-value'), '1');
    assert.equal(
      await page.textContent('.stats-simulations'),
      ' Les simulations ne comptent pas : seuls les vrais lives entrent dans ces stats.',
    );
    assert.equal(await page.isVisible('.stats-simulations'), true);
    await page.click('.stats-tab[data-tab="lives"]');
    await until(page, () => document.querySelectorAll('.stats-live').length === 1);
    await until(page, () => (document.querySelector('.stats-detail-title') || {}).textContent?.startsWith('Zeza du '));
    assert.equal(await page.textContent('.stats-detail .stats-donors tbody tr:first-child .stats-donor-nick'), 'Léa');
    assert.equal(await page.textContent('.stats-detail .stats-scenes tbody tr td:first-child'), 'Aucune scène');

    // The tool page: the live's minute curve, then a boost marked at its start.
    const lives = await b.invoke('list_lives', ALL);
    const start = new Date(lives[0].started_ms);
    await page.click('.nav-item[data-page="outil"]');
    await until(page, () => document.querySelectorAll('.outil-chart svg').length === 4);
    await page.fill('.outil-time', `${two(start.getHours())}:${two(start.getMinutes())}`);
    await page.click('.outil .btn-primary');
    await until(page, () =>
      (document.querySelector('.toast.success .toast-message') || {}).textContent?.startsWith('Boost marqué à '),
    );
    const detail = await b.invoke('get_zeza_detail', { id: lives[0].id });
    assert.equal(detail.boost_ms, Math.floor(lives[0].started_ms / 60000) * 60000);
    assert.ok(detail.timeline.length >= 1);

    // An analytics export with a row for the live: previewed, then applied.
    const csv = join(folder, 'export.csv');
    writeFileSync(
      csv,
      `Date;Heure de début;Impressions;Vues\n${start.getFullYear()}-${two(start.getMonth() + 1)}-${two(start.getDate())};${two(start.getHours())}:${two(start.getMinutes())};1 500;300\n`,
    );
    b.answerDialog(csv);
    await page.click('.nav-item[data-page="stats"]');
    await page.click('.stats-tab[data-tab="lives"]');
    await page.click('.stats-panel[data-panel="lives"] .stats-import');
    await page.waitForSelector('.modal .bs-table');
    assert.equal(await page.textContent('.bs-summary'), '1 zeza associé');
    await page.click('.modal-footer .btn-primary');
    await until(
      page,
      () =>
        (document.querySelector('.toast.success .toast-message') || {}).textContent ===
        'Importé : impressions de 1 zeza, vues Backstage de 1 zeza.',
    );
    assert.equal((await b.invoke('get_stats_overview', ALL)).kpis.impressions, 1500);
    assert.equal(await page.evaluate(() => window.__xss), undefined);
    assert.deepEqual(await o.check(), []);
    await o.close();
    o = null;

    // One more like, then the end of the live: the exit writes the live board again, the version
    // before becoming its backup.
    await b.live({ type: 'like', nick: HOSTILE, user: 502, count: 2 });
    await eventually(async () => (await b.invoke('get_stats_overview', ALL)).kpis.likes === 42);
    const ended = b.nextEvent('zeza_status', (s) => s.state === 'idle');
    await b.invoke('disconnect_tiktok');
    await ended;

    // A restart with the live board's file damaged: its previous version comes back.
    await b.stop();
    writeFileSync(join(data, 'stats', 'zeza.json'), '{"likes": ');
    b = await startBackend({ env });
    const warnings = await b.invoke('get_startup_warnings');
    assert.ok(
      warnings.some((w) => w.startsWith('Statistiques : le fichier stats/zeza.json était illisible')),
      JSON.stringify(warnings),
    );
    const board = JSON.parse(readFileSync(join(data, 'stats', 'zeza.json'), 'utf8'));
    assert.equal(Object.keys(board.likes).length, 1, 'written back at once');
    assert.ok(Object.values(board.likes)[0].likes >= 40);
    const after = await b.invoke('get_stats_overview', ALL);
    assert.equal(after.kpis.likes, 42, 'the history is untouched');
    assert.equal(after.kpis.diamonds, 30);
    assert.equal(after.kpis.impressions, 1500);
    assert.equal((await topBoard(b.info, 'gifteur', 'zeza')).gifteur.user.nick, 'Léa', 'the live board came back');
  } finally {
    if (o) await o.close();
    await b.stop();
    rmSync(folder, { recursive: true, force: true });
  }
});
