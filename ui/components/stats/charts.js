// The two charts of the statistics pages, drawn as inline SVG: by day (a curve, or a bar for a
// single day) and by minute (a curve or bars, with gaps and the boost window). Each draws again when
// its box's width changes or new data arrive, and shows the value under the pointer.
import { el, isHexColour } from '../../runtime/dom.js';
import { place, setAttrs, setText } from '../../runtime/drawing.js';
import { formatCompact, formatDay, formatInt, formatShortDay, formatTime } from './format.js';
import {
  dayLabelIndexes,
  minuteLabelStep,
  minuteLabelled,
  niceAxis,
  smoothPath,
  coord,
  tooltipLeft,
} from './geometry.js';

const SVG = 'http://www.w3.org/2000/svg';
const HEIGHT = 230;
const LEFT = 46;
const RIGHT = 16;
const BOTTOM = 30;
const MINUTE_MS = 60000;
const BOOST_MS = 30 * MINUTE_MS;
let nextGradient = 1;

function svg(tag, attrs = {}, ...children) {
  const node = document.createElementNS(SVG, tag);
  for (const [k, v] of Object.entries(attrs)) if (v !== null && v !== undefined) node.setAttribute(k, String(v));
  for (const c of children)
    if (c !== null && c !== undefined) node.appendChild(typeof c === 'string' ? document.createTextNode(c) : c);
  return node;
}

function valueOf(v) {
  return typeof v === 'number' && Number.isFinite(v) ? v : null;
}

// The largest value (at least 0); minute series can be long, so no spread into Math.max.
function largest(values) {
  let max = 0;
  for (const v of values) if (valueOf(v) !== null && v > max) max = v;
  return max;
}

// The frame both charts share: the box, the size observer, the SVG with its gradient, the y axis,
// the hover layer and the tooltip, made once. `draw(geometry)` adds the chart's own marks to a
// group made for that drawing and returns the hover handler, or null when there is nothing to
// point at; nothing is drawn while `drawable()` is false. The hover layer stays under the pointer
// through a drawing: the tooltip then shows the new value at the same place.
function chartFrame({ title, colour, top, cls, drawable, draw }) {
  const stroke = isHexColour(colour) ? colour : '#ffb020';
  const gradientId = `chart-grad-${nextGradient++}`;
  const tooltipTitle = el('div', { class: 'chart-tooltip-title' });
  const tooltipValue = el('div', { class: 'chart-tooltip-value' });
  const tooltip = el('div', { class: 'chart-tooltip', hidden: true }, tooltipTitle, tooltipValue);
  const box = el('div', { class: `chart-box ${cls}` }, tooltip);
  const root = svg('svg', { class: 'chart', height: HEIGHT, role: 'img', 'aria-label': title });
  const defs = svg(
    'defs',
    {},
    svg(
      'linearGradient',
      { id: gradientId, x1: 0, y1: 0, x2: 0, y2: 1 },
      svg('stop', { offset: '0', 'stop-color': stroke, 'stop-opacity': '0.38' }),
      svg('stop', { offset: '1', 'stop-color': stroke, 'stop-opacity': '0' }),
    ),
  );
  const marks = svg('g', { class: 'chart-hover' });
  marks.style.setProperty('display', 'none');
  const layer = svg('rect', { class: 'chart-hit', fill: 'transparent' });
  let width = 0;
  let plot = null;
  let hover = null;
  // Where the pointer is over the plot (px from the chart's left), or null.
  let pointer = null;

  function showAt(x) {
    while (marks.firstChild) marks.removeChild(marks.firstChild);
    const spot = hover(x, marks);
    marks.style.removeProperty('display');
    setText(tooltipTitle, spot.title);
    setText(tooltipValue, spot.value);
    tooltip.hidden = false;
    const left = tooltipLeft(spot.x, tooltip.offsetWidth, width);
    const topEdge = spot.y === null ? plot.top : Math.max(0, Math.min(spot.y - 24, plot.base - tooltip.offsetHeight));
    tooltip.style.setProperty('left', `${left}px`);
    tooltip.style.setProperty('top', `${topEdge}px`);
  }
  function hideTip() {
    marks.style.setProperty('display', 'none');
    tooltip.hidden = true;
  }
  layer.addEventListener('pointermove', (e) => {
    if (!hover) return;
    pointer = e.clientX - root.getBoundingClientRect().left;
    showAt(pointer);
  });
  layer.addEventListener('pointerleave', () => {
    pointer = null;
    hideTip();
  });

  function paint() {
    hover = null;
    if (width < 80 || !drawable()) {
      hideTip();
      place(box, tooltip);
      return;
    }
    plot = { left: LEFT, top, width: width - LEFT - RIGHT, height: HEIGHT - top - BOTTOM, base: HEIGHT - BOTTOM };
    setAttrs(root, { width, viewBox: `0 0 ${width} ${HEIGHT}` });
    // The chart's own marks are made for each drawing: they hold nothing to use.
    const content = svg('g', { class: 'chart-marks' });
    hover = draw({ root: content, plot, stroke, fill: `url(#${gradientId})`, width });
    if (hover) setAttrs(layer, { x: plot.left, y: plot.top, width: plot.width, height: plot.height });
    place(root, defs, content, hover ? marks : null, hover ? layer : null);
    place(box, root, tooltip);
    if (hover && pointer !== null) showAt(pointer);
    else hideTip();
  }

  const observer =
    typeof ResizeObserver === 'function'
      ? new ResizeObserver((entries) => {
          const measured = Math.floor(entries[entries.length - 1].contentRect.width);
          if (measured !== width) {
            width = measured;
            paint();
          }
        })
      : null;
  if (observer) observer.observe(box);
  return {
    box,
    paint,
    destroy() {
      if (observer) observer.disconnect();
    },
  };
}

// The y axis of a chart whose largest value is `max`: grid lines and compact labels.
function yAxis(g, max) {
  const axis = niceAxis(Math.max(0, max), 4);
  const { plot, root } = g;
  for (const tick of axis.ticks) {
    const y = Math.floor(plot.base - (tick / axis.top) * plot.height) + 0.5;
    root.appendChild(
      svg('line', {
        class: tick === 0 ? 'chart-axis' : 'chart-gridline',
        x1: plot.left,
        x2: plot.left + plot.width,
        y1: y,
        y2: y,
      }),
    );
    root.appendChild(
      svg(
        'text',
        {
          class: 'chart-label chart-label-y',
          x: plot.left - 10,
          y,
          'text-anchor': 'end',
          'dominant-baseline': 'middle',
        },
        formatCompact(tick),
      ),
    );
  }
  return axis.top;
}

function xLabel(g, x, text, anchor) {
  g.root.appendChild(
    svg('text', { class: 'chart-label chart-label-x', x: coord(x), y: HEIGHT - 9, 'text-anchor': anchor }, text),
  );
}

function guide(marks, g, x) {
  marks.appendChild(svg('line', { class: 'chart-guide', x1: coord(x), x2: coord(x), y1: g.plot.top, y2: g.plot.base }));
}

// A chart of one value per day. update(dayKeys, values).
export function dayChart({ title, colour, unit }) {
  let days = [];
  let values = [];
  const frame = chartFrame({
    title,
    colour,
    top: 14,
    cls: 'chart-day',
    drawable: () => true,
    draw(g) {
      const { plot, root } = g;
      const top = yAxis(g, largest(values));
      if (!days.length) return null;
      const xAt = (i) =>
        days.length === 1 ? plot.left + plot.width / 2 : plot.left + (i * plot.width) / (days.length - 1);
      const yAt = (i) => plot.base - (Math.max(0, valueOf(values[i]) ?? 0) / top) * plot.height;
      for (const i of dayLabelIndexes(days.length, plot.width)) {
        const anchor = days.length === 1 ? 'middle' : i === 0 ? 'start' : i === days.length - 1 ? 'end' : 'middle';
        xLabel(g, xAt(i), formatShortDay(days[i]), anchor);
      }
      if (days.length === 1) {
        const x = xAt(0);
        const y = yAt(0);
        root.appendChild(
          svg('rect', {
            class: 'chart-bar',
            x: coord(x - 14),
            y: coord(y),
            width: 28,
            height: coord(plot.base - y),
            rx: 4,
            fill: g.fill,
          }),
        );
        root.appendChild(svg('circle', { class: 'chart-dot', cx: coord(x), cy: coord(y), r: 4.5, fill: g.stroke }));
      } else {
        const points = days.map((_, i) => [xAt(i), yAt(i)]);
        const curve = smoothPath(points);
        const last = points[points.length - 1];
        root.appendChild(
          svg('path', {
            class: 'chart-area',
            d: `${curve}L${coord(last[0])},${coord(plot.base)}L${coord(points[0][0])},${coord(plot.base)}Z`,
            fill: g.fill,
          }),
        );
        root.appendChild(
          svg('path', {
            class: 'chart-line',
            d: curve,
            fill: 'none',
            stroke: g.stroke,
            'stroke-width': 2.2,
            'stroke-linejoin': 'round',
            'stroke-linecap': 'round',
          }),
        );
      }
      return (px, marks) => {
        const scaled = days.length === 1 ? 0 : Math.round(((px - plot.left) / plot.width) * (days.length - 1));
        const i = Math.min(days.length - 1, Math.max(0, scaled));
        const x = xAt(i);
        const y = yAt(i);
        guide(marks, g, x);
        marks.appendChild(
          svg('circle', {
            class: 'chart-hover-dot',
            cx: coord(x),
            cy: coord(y),
            r: 4.5,
            fill: g.stroke,
            stroke: '#111111',
            'stroke-width': 2,
          }),
        );
        return { x, y, title: formatDay(days[i]), value: `${formatInt(valueOf(values[i]) ?? 0)} ${unit}` };
      };
    },
  });
  return {
    el: frame.box,
    update(dayKeys, dayValues) {
      days = Array.isArray(dayKeys) ? dayKeys.slice() : [];
      values = Array.isArray(dayValues) ? dayValues.slice() : [];
      frame.paint();
    },
    destroy: frame.destroy,
  };
}

// A chart of one value per minute, with gaps (null). update(minuteInstants, values, boostInstant).
export function minuteChart({ title, style = 'line', colour, unit }) {
  let minutes = [];
  let values = [];
  let boost = null;
  const frame = chartFrame({
    title,
    colour,
    top: 18,
    cls: 'chart-minute',
    drawable: () => minutes.length > 0,
    draw(g) {
      const { plot, root } = g;
      const top = yAxis(g, largest(values.slice(0, minutes.length)));
      const slot = plot.width / minutes.length;
      const xAt = (i) => plot.left + (i + 0.5) * slot;
      const xOf = (instant) => plot.left + ((instant - minutes[0]) / MINUTE_MS) * slot;
      const heightOf = (v) => (Math.max(0, v) / top) * plot.height;
      const right = plot.left + plot.width;

      if (typeof boost === 'number' && Number.isFinite(boost)) {
        const from = Math.max(plot.left, xOf(boost));
        const to = Math.min(right, xOf(boost + BOOST_MS));
        if (to > from)
          root.appendChild(
            svg('rect', {
              class: 'boost-band',
              x: coord(from),
              y: plot.top,
              width: coord(to - from),
              height: plot.height,
            }),
          );
        const x = xOf(boost);
        if (x >= plot.left && x <= right) {
          root.appendChild(
            svg('line', { class: 'boost-line', x1: coord(x), x2: coord(x), y1: plot.top - 4, y2: plot.base }),
          );
          root.appendChild(
            svg('text', { class: 'boost-label', x: coord(x + 4), y: plot.top - 6 }, `Boost ${formatTime(boost)}`),
          );
        }
      }

      const step = minuteLabelStep(minutes.length, plot.width);
      minutes.forEach((m, i) => {
        if (minuteLabelled(new Date(m), step)) xLabel(g, xAt(i), formatTime(m), 'middle');
      });

      const present = [];
      values.slice(0, minutes.length).forEach((v, i) => {
        if (valueOf(v) !== null) present.push([i, valueOf(v)]);
      });
      if (style === 'bars') {
        const barWidth = Math.min(14, Math.max(1, slot - 2));
        for (const [i, v] of present) {
          const h = heightOf(v);
          if (h <= 0.5) continue;
          root.appendChild(
            svg('rect', {
              class: 'chart-bar',
              x: coord(xAt(i) - barWidth / 2),
              y: coord(plot.base - h),
              width: coord(barWidth),
              height: coord(h),
              rx: coord(Math.min(2, barWidth / 2)),
              fill: g.stroke,
            }),
          );
        }
      } else if (present.length === 1) {
        const [i, v] = present[0];
        root.appendChild(
          svg('circle', {
            class: 'chart-dot',
            cx: coord(xAt(i)),
            cy: coord(plot.base - heightOf(v)),
            r: 4.5,
            fill: g.stroke,
          }),
        );
      } else if (present.length > 1) {
        const points = present.map(([i, v]) => [xAt(i), plot.base - heightOf(v)]);
        const curve = smoothPath(points);
        const last = points[points.length - 1];
        root.appendChild(
          svg('path', {
            class: 'chart-area',
            d: `${curve}L${coord(last[0])},${coord(plot.base)}L${coord(points[0][0])},${coord(plot.base)}Z`,
            fill: g.fill,
          }),
        );
        root.appendChild(
          svg('path', {
            class: 'chart-line',
            d: curve,
            fill: 'none',
            stroke: g.stroke,
            'stroke-width': 2,
            'stroke-linejoin': 'round',
            'stroke-linecap': 'round',
          }),
        );
      }

      return (px, marks) => {
        const i = Math.min(minutes.length - 1, Math.max(0, Math.floor((px - plot.left) / slot)));
        const x = xAt(i);
        guide(marks, g, x);
        const v = valueOf(values[i]);
        return { x, y: null, title: formatTime(minutes[i]), value: v === null ? '—' : `${formatInt(v)} ${unit}` };
      };
    },
  });
  return {
    el: frame.box,
    update(minuteInstants, minuteValues, boostInstant = null) {
      minutes = Array.isArray(minuteInstants) ? minuteInstants.slice() : [];
      values = Array.isArray(minuteValues) ? minuteValues.slice() : [];
      boost = boostInstant;
      frame.paint();
    },
    destroy: frame.destroy,
  };
}
