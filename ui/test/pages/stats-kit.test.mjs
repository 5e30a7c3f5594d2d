// The statistics display kit drawn in headless Chromium under the production policy.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness } from './harness.mjs';
import { until } from './kit-page.mjs';

let h;
let o;
before(async () => {
  h = await startHarness();
  o = await h.open('/kit/kit.html');
  await until(o.page, () => window.kitReady === true);
});
after(async () => {
  await o.close();
  await h.stop();
});

const S = '\u202f';

// Mounts a chart in a box of `width` pixels; returns the chart's box selector.
async function mount(page, kind, options, width, data) {
  return page.evaluate(
    ({ kind, options, width, data }) => {
      const main = document.getElementById('main');
      main.textContent = '';
      const holder = document.createElement('div');
      holder.style.width = `${width}px`;
      main.appendChild(holder);
      const chart = window.kit.stats[kind](options);
      holder.appendChild(chart.el);
      window.chart = chart;
      window.holder = holder;
      chart.update(...data);
    },
    { kind, options, width, data },
  );
}

async function svgReady(page) {
  await page.waitForSelector('.chart-box svg');
}

async function hoverAt(page, x, y) {
  const box = await page.$eval('.chart-box', (n) => {
    const r = n.getBoundingClientRect();
    return { x: r.left, y: r.top };
  });
  await page.mouse.move(box.x + x, box.y + y);
}

test('a chart by day draws its axis, labels and curve, and shows the day under the pointer', async () => {
  const { page } = o;
  const days = ['2026-11-01', '2026-11-02', '2026-11-03', '2026-11-04', '2026-11-05', '2026-11-06', '2026-11-07'];
  await mount(page, 'dayChart', { title: 'Diamants par jour', colour: '#ff4fa3', unit: 'diamants' }, 600, [
    days,
    [10, 1234.4, 7, -5, 0, 600, 20],
  ]);
  await svgReady(page);
  const shape = await page.evaluate(() => {
    const svg = document.querySelector('.chart-box svg');
    return {
      role: svg.getAttribute('role'),
      label: svg.getAttribute('aria-label'),
      width: svg.getAttribute('width'),
      stops: [...svg.querySelectorAll('linearGradient stop')].map((s) => [
        s.getAttribute('stop-color'),
        s.getAttribute('stop-opacity'),
      ]),
      fill: svg.querySelector('.chart-area').getAttribute('fill'),
      gradient: svg.querySelector('linearGradient').id,
      axis: svg.querySelectorAll('.chart-axis').length,
      grid: svg.querySelectorAll('.chart-gridline').length,
      ylabels: [...svg.querySelectorAll('.chart-label-y')].map((t) => t.textContent),
      xlabels: [...svg.querySelectorAll('.chart-label-x')].map((t) => [t.textContent, t.getAttribute('text-anchor')]),
      line: svg.querySelector('.chart-line').getAttribute('stroke'),
      lineY: svg.querySelector('.chart-axis').getAttribute('y1'),
    };
  });
  assert.equal(shape.role, 'img');
  assert.equal(shape.label, 'Diamants par jour');
  assert.equal(shape.width, '600');
  assert.deepEqual(shape.stops, [
    ['#ff4fa3', '0.38'],
    ['#ff4fa3', '0'],
  ]);
  assert.equal(shape.fill, `url(#${shape.gradient})`);
  assert.deepEqual([shape.axis, shape.grid], [1, 5]);
  assert.deepEqual(shape.ylabels, ['0', '250', '500', '750', `1${S}k`, `1,3${S}k`]);
  assert.equal(shape.lineY, '200.5');
  assert.equal(shape.line, '#ff4fa3');
  // 538 px of plot hold 8 labels of 62 px: one for each of the 7 days.
  assert.deepEqual(
    shape.xlabels,
    days.map((d, i) => [`${d.slice(8)}/11`, i === 0 ? 'start' : i === 6 ? 'end' : 'middle']),
  );

  // The pointer near the second day shows its date and value; the dot is outlined.
  const x2 = 46 + 538 / 6;
  await hoverAt(page, x2 + 10, 100);
  await page.waitForSelector('.chart-tooltip:not([hidden])');
  assert.equal(await page.textContent('.chart-tooltip'), `02/11/2026${`1${S}234 diamants`}`);
  const dot = await page.$eval('.chart-hover-dot', (c) => [
    c.getAttribute('cx'),
    c.getAttribute('stroke'),
    c.getAttribute('stroke-width'),
  ]);
  assert.deepEqual(dot, [String(Math.round(x2 * 100) / 100), '#111111', '2']);
  const tip = await page.$eval('.chart-tooltip', (t) => [parseFloat(t.style.left), parseFloat(t.style.top)]);
  assert.ok(Math.abs(tip[0] - (x2 + 12)) < 0.01, `tooltip left ${tip[0]}`);
  assert.ok(tip[1] >= 0);
  // A negative value counts as 0 and the tooltip near the right edge turns to the left.
  await hoverAt(page, 580, 100);
  await until(page, () => document.querySelector('.chart-tooltip').textContent.startsWith('07/11/2026'));
  const right = await page.$eval('.chart-tooltip', (t) => parseFloat(t.style.left) + t.offsetWidth);
  assert.ok(right <= 584 - 12 + 0.01, `tooltip right edge ${right}`);
  await page.mouse.move(5, 5);
  await page.waitForSelector('.chart-tooltip', { state: 'hidden' });
  assert.deepEqual(await o.check(), []);
});

test('a single day is one bar with a centred label; a narrow box draws nothing until it widens', async () => {
  const { page } = o;
  await mount(page, 'dayChart', { title: 'Un jour', colour: 'url(javascript:x)', unit: 'likes' }, 300, [
    ['2026-11-03'],
    [42],
  ]);
  await svgReady(page);
  const one = await page.evaluate(() => {
    const svg = document.querySelector('.chart-box svg');
    const bar = svg.querySelector('rect.chart-bar');
    return {
      bars: svg.querySelectorAll('rect.chart-bar').length,
      curve: svg.querySelectorAll('.chart-line').length,
      bar: [bar.getAttribute('width'), bar.getAttribute('rx'), Number(bar.getAttribute('x')) + 14],
      dot: svg.querySelector('.chart-dot').getAttribute('r'),
      labels: [...svg.querySelectorAll('.chart-label-x')].map((t) => [
        t.textContent,
        t.getAttribute('text-anchor'),
        t.getAttribute('x'),
      ]),
      colour: svg.querySelector('.chart-dot').getAttribute('fill'),
    };
  });
  assert.equal(one.bars, 1);
  assert.equal(one.curve, 0);
  assert.deepEqual(one.bar, ['28', '4', 46 + 238 / 2]);
  assert.equal(one.dot, '4.5');
  assert.deepEqual(one.labels, [['03/11', 'middle', '165']]);
  assert.equal(one.colour, '#ffb020', 'a colour that is not #rrggbb is not used');

  await page.evaluate(() => {
    window.holder.style.width = '70px';
  });
  await page.waitForSelector('.chart-box svg', { state: 'detached' });
  await page.evaluate(() => {
    window.holder.style.width = '400px';
  });
  await until(page, () => document.querySelector('.chart-box svg')?.getAttribute('width') === '400');
  // After destroy, a change of width no longer redraws.
  await page.evaluate(() => {
    window.chart.destroy();
    window.holder.style.width = '500px';
  });
  await page.waitForTimeout(100);
  assert.equal(await page.$eval('.chart-box svg', (s) => s.getAttribute('width')), '400');
  assert.deepEqual(await o.check(), []);
});

// Minutes from 20:00 local time (Europe/Paris in the harness) on 3 November 2026.
const START = Date.UTC(2026, 10, 3, 19, 0);
const minutes = (n) => Array.from({ length: n }, (_, i) => START + i * 60000);

test('a chart by minute: gaps, bars, labels on round times and the boost window', async () => {
  const { page } = o;
  const values = Array.from({ length: 60 }, (_, i) => (i % 7 === 3 ? null : i === 11 ? 0.001 : i * 10));
  await mount(
    page,
    'minuteChart',
    { title: 'Likes par minute', style: 'bars', colour: '#25e39a', unit: 'likes' },
    600,
    [minutes(60), values, START + 50 * 60000],
  );
  await svgReady(page);
  const shape = await page.evaluate(() => {
    const svg = document.querySelector('.chart-box svg');
    return {
      bars: svg.querySelectorAll('rect.chart-bar').length,
      width: svg.querySelector('rect.chart-bar').getAttribute('width'),
      labels: [...svg.querySelectorAll('.chart-label-x')].map((t) => t.textContent),
      band: [
        svg.querySelector('.boost-band').getAttribute('x'),
        svg.querySelector('.boost-band').getAttribute('width'),
      ],
      boost: svg.querySelector('.boost-label').textContent,
      line: [svg.querySelector('.boost-line').getAttribute('y1'), svg.querySelector('.boost-line').getAttribute('y2')],
    };
  });
  // 60 minutes, 8 gaps, the first minute (0) and the tiny one under half a pixel draw no bar.
  assert.equal(shape.bars, 60 - 9 - 2);
  assert.equal(shape.width, String(Math.round((538 / 60 - 2) * 100) / 100));
  // 538 px: 60 / 10 × 62 = 372 fits, 60 / 5 × 62 = 744 does not.
  assert.deepEqual(shape.labels, ['20:00', '20:10', '20:20', '20:30', '20:40', '20:50']);
  const slot = 538 / 60;
  assert.equal(Number(shape.band[0]), Math.round((46 + 50 * slot) * 100) / 100);
  assert.ok(Math.abs(Number(shape.band[0]) + Number(shape.band[1]) - 584) < 0.02, 'the band is clipped to the plot');
  assert.equal(shape.boost, 'Boost 20:50');
  assert.deepEqual(shape.line, ['14', '200']);
  // A gap shows a dash in the tooltip, at the top of the plot.
  await hoverAt(page, 46 + 3.5 * slot, 150);
  await page.waitForSelector('.chart-tooltip:not([hidden])');
  assert.equal(await page.textContent('.chart-tooltip'), '20:03—');
  assert.equal(await page.$eval('.chart-tooltip', (t) => t.style.top), '18px');
  await hoverAt(page, 46 + 4.5 * slot, 150);
  await until(page, () => document.querySelector('.chart-tooltip').textContent === '20:0440 likes');
  assert.equal(await page.$$eval('.chart-hover-dot', (n) => n.length), 0);
  assert.deepEqual(await o.check(), []);
});

test('a chart by minute in line style: a curve through the present points, a dot for one, axes alone for none', async () => {
  const { page } = o;
  await mount(
    page,
    'minuteChart',
    { title: 'Spectateurs', style: 'line', colour: '#4f8cff', unit: 'spectateurs' },
    600,
    [minutes(5), [3, null, 5, 8, 2], null],
  );
  await svgReady(page);
  const line = await page.evaluate(() => {
    const svg = document.querySelector('.chart-box svg');
    const d = svg.querySelector('.chart-line').getAttribute('d');
    return {
      curves: (d.match(/C/g) || []).length,
      width: svg.querySelector('.chart-line').getAttribute('stroke-width'),
      boost: svg.querySelectorAll('.boost-band, .boost-line').length,
    };
  });
  assert.deepEqual(line, { curves: 3, width: '2', boost: 0 });

  await page.evaluate(() =>
    window.chart.update(
      [1, 2, 3].map((i) => Date.UTC(2026, 10, 3, 19, i)),
      [null, 4, null],
      null,
    ),
  );
  await until(page, () => document.querySelectorAll('.chart-box .chart-dot').length === 1);
  assert.equal(await page.$$eval('.chart-box .chart-line', (n) => n.length), 0);

  await page.evaluate(() =>
    window.chart.update(
      [0, 1, 2].map((i) => Date.UTC(2026, 10, 3, 19, i)),
      [null, null, null],
      Date.UTC(2026, 10, 3, 18, 0),
    ),
  );
  await until(
    page,
    () =>
      document.querySelectorAll('.chart-box .chart-dot, .chart-box .chart-line, .chart-box .chart-bar').length === 0,
  );
  const empty = await page.evaluate(() => ({
    axis: document.querySelectorAll('.chart-box .chart-axis').length,
    labels: [...document.querySelectorAll('.chart-box .chart-label-x')].map((t) => t.textContent),
    boost: document.querySelectorAll('.chart-box .boost-band, .chart-box .boost-line').length,
  }));
  // The boost ended an hour before the first minute: nothing of it is drawn.
  assert.deepEqual(empty, { axis: 1, labels: ['20:00'], boost: 0 });
  await page.evaluate(() => window.chart.update([], [], null));
  await page.waitForSelector('.chart-box svg', { state: 'detached' });
  assert.deepEqual(await o.check(), []);
});

test('indicator tiles and viewer avatars', async () => {
  const { page } = o;
  const XSS = '<img src=x onerror="window.__xss=1">';
  const result = await page.evaluate((xss) => {
    const { kpiTile, viewerAvatar } = window.kit.stats;
    const main = document.getElementById('main');
    main.textContent = '';
    const tile = kpiTile({ label: 'Diamants', icon: 'fa-gem', tone: 'pink' });
    const compact = kpiTile({ label: 'Likes', icon: 'fa-heart', tone: 'nope', compact: true });
    main.append(tile.el, compact.el);
    const read = (t) => ({
      cls: t.el.className,
      value: t.el.querySelector('.kpi-value').textContent,
      change: t.el.querySelector('.kpi-change').hidden
        ? null
        : [t.el.querySelector('.kpi-change').textContent, t.el.querySelector('.kpi-change').className],
      compare: t.el.querySelector('.kpi-compare').hidden ? null : t.el.querySelector('.kpi-compare').textContent,
    });
    const states = [read(tile)];
    tile.set('1 234', 12.4);
    states.push(read(tile));
    tile.set('5', -0.4, 'vs hier');
    states.push(read(tile));
    tile.set(xss, null);
    states.push(read(tile));
    compact.set('7', 50);
    states.push(read(compact));
    const a = viewerAvatar(` ${xss}`, 'https://p16.tiktokcdn.com/a.webp');
    const b = viewerAvatar('', 'https://evil.example/a.webp');
    main.append(a, b);
    return {
      states,
      avatars: [a, b].map((n) => ({
        letter: n.textContent,
        bg: n.style.backgroundColor,
        img: n.querySelector('img') && [
          n.querySelector('img').getAttribute('referrerpolicy'),
          n.querySelector('img').getAttribute('loading'),
          n.querySelector('img').getAttribute('draggable'),
        ],
      })),
    };
  }, XSS);
  assert.deepEqual(result.states, [
    { cls: 'kpi-card tone-pink', value: '—', change: null, compare: null },
    { cls: 'kpi-card tone-pink', value: '1 234', change: ['+12%', 'kpi-change up'], compare: 'vs période précédente' },
    { cls: 'kpi-card tone-pink', value: '5', change: ['0%', 'kpi-change flat'], compare: 'vs hier' },
    { cls: 'kpi-card tone-pink', value: XSS, change: null, compare: null },
    { cls: 'kpi-card tone-gold compact', value: '7', change: null, compare: null },
  ]);
  assert.equal(result.avatars[0].letter, '<');
  assert.match(result.avatars[0].bg, /^rgb\(/);
  assert.deepEqual(result.avatars[0].img, ['no-referrer', 'lazy', 'false']);
  assert.deepEqual(result.avatars[1], { letter: '?', bg: result.avatars[1].bg, img: null });
  // The picture (unreachable in the test) is taken away when it fails to load.
  await until(page, () => document.querySelectorAll('.viewer-avatar img').length === 0, undefined, 30000);
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  // The failed load itself is the one message expected.
  assert.deepEqual(
    (await o.check()).filter((p) => !p.includes('ERR_NAME_NOT_RESOLVED')),
    [],
  );
});
