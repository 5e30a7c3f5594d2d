// The charts' arithmetic: the axis scale and the smooth curve through the points.

// The axis of a chart whose largest value is `max`, cut in about `intervals` steps of a round
// size (1, 2, 2.5 or 5 times a power of ten, always whole): {step, top, ticks}.
export function niceAxis(max, intervals = 4) {
  const n = Math.max(1, Math.floor(Number(intervals)) || 1);
  if (!(typeof max === 'number' && Number.isFinite(max) && max > 0)) {
    return { step: 1, top: n, ticks: ticksOf(1, n) };
  }
  let power = 10 ** Math.max(0, Math.floor(Math.log10(max / (n + 1))));
  let step = null;
  while (step === null) {
    for (const factor of [1, 2, 2.5, 5]) {
      const candidate = factor * power;
      if (Number.isInteger(candidate) && Math.ceil(max / candidate) <= n + 1) {
        step = candidate;
        break;
      }
    }
    power *= 10;
  }
  const top = Math.ceil(max / step) * step;
  return { step, top, ticks: ticksOf(step, top) };
}

function ticksOf(step, top) {
  const ticks = [];
  for (let i = 0; i * step <= top; i++) ticks.push(i * step);
  return ticks;
}

// A coordinate of an SVG path: two decimals at most, never "-0".
export function coord(v) {
  const r = Math.round(v * 100) / 100;
  return String(r === 0 ? 0 : r);
}

// An SVG path through the points [[x, y], ...] that bends smoothly and never overshoots: each
// segment is a cubic curve whose control points lie at one and two thirds of its width, on the
// tangent of their end (slope from the neighbours, flat at both ends), their height held between
// the segment's two ends.
export function smoothPath(points) {
  if (!points.length) return '';
  const slope = points.map((p, i) => {
    if (i === 0 || i === points.length - 1) return 0;
    const dx = points[i + 1][0] - points[i - 1][0];
    return dx === 0 ? 0 : (points[i + 1][1] - points[i - 1][1]) / dx;
  });
  let d = `M${coord(points[0][0])},${coord(points[0][1])}`;
  for (let i = 0; i + 1 < points.length; i++) {
    const [x0, y0] = points[i];
    const [x1, y1] = points[i + 1];
    const dx = x1 - x0;
    const low = Math.min(y0, y1);
    const high = Math.max(y0, y1);
    const hold = (y) => Math.min(high, Math.max(low, y));
    const c1y = hold(y0 + (slope[i] * dx) / 3);
    const c2y = hold(y1 - (slope[i + 1] * dx) / 3);
    d += `C${coord(x0 + dx / 3)},${coord(c1y)} ${coord(x0 + (2 * dx) / 3)},${coord(c2y)} ${coord(x1)},${coord(y1)}`;
  }
  return d;
}

// The indexes of the x labels of a chart by day: as many as fit (62 px each), at least 2, at
// most one per day, spread evenly from the first day to the last.
export function dayLabelIndexes(days, plotWidth) {
  if (days <= 0) return [];
  if (days === 1) return [0];
  const count = Math.min(days, Math.max(2, Math.floor(plotWidth / 62)));
  const indexes = [];
  for (let i = 0; i < count; i++) {
    const index = Math.round((i * (days - 1)) / (count - 1));
    if (indexes[indexes.length - 1] !== index) indexes.push(index);
  }
  return indexes;
}

// The minutes between two labels of a chart by minute: the first step whose labels fit.
export function minuteLabelStep(minutes, plotWidth) {
  for (const step of [5, 10, 15, 30, 60, 120]) if ((minutes / step) * 62 <= plotWidth) return step;
  return 120;
}

// Whether a minute (a Date in local time) carries a label for that step.
export function minuteLabelled(date, step) {
  if (date.getMinutes() % Math.min(step, 60) !== 0) return false;
  return step !== 120 || date.getHours() % 2 === 0;
}

// The tooltip's place beside a point at x: 12 px to its right, or 12 px to its left when it
// would leave the chart, never left of 0.
export function tooltipLeft(x, tipWidth, chartWidth) {
  let left = x + 12;
  if (left + tipWidth > chartWidth) left = x - 12 - tipWidth;
  return Math.max(0, left);
}
