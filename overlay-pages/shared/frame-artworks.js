// The artwork of each library frame: a short sequence of primitives of its drawing surface
// (frame-art.js) in the frame's colours: m the main colour (its tint for a recolourable frame),
// its light and dark variants. Insets are in units; T is the frame's band thickness.
import { node, num } from './frame-art.js';

const EDGE = '#141018';
const WHITE = '#ffffff';
const BLACK = '#000000';
const GOLD = ['#fff2b0', '#e3b440', '#9a6a12', '#f5d36b'];
const SILVER = ['#ffffff', '#c9d1db', '#6b7480', '#e8ecf0'];

const dots = (d, points, r, colour, more) => points.map((p) => d.circle(p, r, colour, more));
const dash = (d, a, b) => `${num(a * d.u)} ${num(b * d.u)}`;

// A band in relief: a dark edge, the band in a gradient, a light stroke and a darker inner line.
function bevel(d, { stops = [d.light, d.m, d.dark], edge = EDGE, angle = 90, shine = true } = {}) {
  const T = d.t;
  return [
    d.ring(-1, T, edge),
    d.ring(0, T - 2, d.lin(stops, angle)),
    shine
      ? d.line(3.2, WHITE, 3, { opacity: 0.6, 'stroke-dasharray': dash(d, 40, 900), 'stroke-linecap': 'round' })
      : null,
    d.line(T - 2.4, d.mix(d.m, BLACK, 0.6), 1.6),
  ];
}

// A metal band: a dark rim, a gradient of several stops across, a light and a dark edge line.
function metal(d, stops, angle = 135) {
  const T = d.t;
  return [
    d.ring(-0.6, T, d.mix(stops[2], BLACK, 0.4)),
    d.ring(0, T - 1, d.lin(stops, angle)),
    d.line(0.7, WHITE, 0.6, { opacity: 0.55 }),
    d.line(T - 1.3, d.mix(stops[2], BLACK, 0.3), 1),
  ];
}

// Tubes of light at the insets, each with a white core, under one glow.
function neon(d, colour, insets, { width = 2.2, radius = 2.2, back = true } = {}) {
  return [
    back ? d.ring(0, d.t, '#0a0612', { opacity: 0.55 }) : null,
    d.group(
      { filter: d.glow(colour, radius) },
      insets.map((i) => [d.line(i, colour, width), d.line(i, WHITE, width * 0.35, { opacity: 0.85 })]),
    ),
  ];
}

// An inked band: a thick black edge around a band painted with `paint`.
function ink(d, paint, { edge = BLACK, inner = true } = {}) {
  const T = d.t;
  return [d.ring(-1.5, T, edge), d.ring(0.8, T - 1.8, paint), inner ? d.line(T - 1, edge, 1.4) : null];
}

const band = (d, paint, more) => d.ring(0, d.t, paint, more);
const mid = (d) => d.t / 2;

const ARTWORKS = {
  // ---- Cartoon
  'cartoon-gonfle': (d) => [...bevel(d), dots(d, d.corners(4), 2.2, WHITE, { opacity: 0.75 })],
  'cartoon-contour': (d) => [
    ...ink(d, d.lin([d.light, d.m])),
    d.line(3, WHITE, 1.6, { opacity: 0.7, 'stroke-dasharray': dash(d, 14, 22), 'stroke-linecap': 'round' }),
  ],
  'cartoon-jouet': (d) => [...bevel(d), d.around(mid(d), 12).map((p) => d.rivet(p, 1.6, d.light))],
  'cartoon-etoiles': (d) => [
    ...bevel(d),
    d.around(mid(d), 8).map((p, i) => d.star(p, 3.2, { fill: WHITE, stroke: EDGE, width: 0.6, rotation: i * 20 })),
  ],
  'cartoon-eclabousse': (d) => [
    ...ink(d, d.lin([d.light, d.m, d.dark])),
    d.around(-2, 9, 0.3).map((p, i) => d.circle(p, 1.4 + (i % 3) * 0.6, d.m, { opacity: 0.9 })),
  ],
  'cartoon-coins': (d) => [...bevel(d), d.corners(mid(d)).map((p) => d.circle(p, 4, d.light, { opacity: 0.9 }))],
  'cartoon-bulle': (d) => [
    d.ring(-1, d.t, '#1c4a7a'),
    d.ring(0, d.t - 1.5, d.lin([WHITE, '#dff1ff', '#9fd0ff'])),
    dots(d, d.around(mid(d), 6, 0.2), 1.4, WHITE, { opacity: 0.9 }),
  ],
  'cartoon-couches': (d) => [
    d.ring(-1, d.t, EDGE),
    d.ring(0, d.t * 0.35, d.dark),
    d.ring(d.t * 0.35, d.t * 0.7, d.m),
    d.ring(d.t * 0.7, d.t - 1, d.light),
    d.line(d.t * 0.35, WHITE, 0.8, { opacity: 0.5 }),
  ],
  // ---- Cartoon 3D
  'c3d-plastique': (d) => [
    d.group({ filter: d.shadow(1.5, 1.5) }, bevel(d)),
    d.line(2, WHITE, 1.4, { opacity: 0.85, 'stroke-dasharray': dash(d, 20, 300), 'stroke-linecap': 'round' }),
  ],
  'c3d-dore': (d) => [
    d.group({ filter: d.shadow(1.2, 1.2) }, metal(d, GOLD, 90)),
    d.around(mid(d), 6).map((p) => d.sparkle(p, 3, { fill: WHITE, opacity: 0.9 })),
  ],
  'c3d-metal': (d) => [
    ...metal(d, [d.light, d.m, d.dark, d.light]),
    d.corners(mid(d)).map((p) => d.rivet(p, 1.8, '#c9d1db')),
  ],
  'c3d-bonbon': (d) => [
    ...bevel(d, { shine: false }),
    d.ring(0.5, d.t - 2.5, d.pattern('stripes', WHITE, null, 6, 45), { opacity: 0.35 }),
    d.line(2.5, WHITE, 1.2, { opacity: 0.7 }),
  ],
  'c3d-gemmes': (d) => [...bevel(d), [...d.corners(mid(d)), ...d.mids(mid(d))].map((p) => d.gem(p, 3.6, d.light))],
  'c3d-blocs': (d) => [
    d.group({ filter: d.shadow(1.5, 1) }, band(d, d.lin([d.light, d.m, d.dark]))),
    band(d, d.pattern('bricks', d.dark, null, 8)),
    d.line(0, EDGE, 1),
    d.line(d.t, EDGE, 1),
  ],
  'c3d-rivets': (d) => [...bevel(d), d.around(mid(d), 16).map((p) => d.rivet(p, 1.3, '#d9dde2'))],
  'c3d-arcade': (d) => [
    d.group({ filter: d.shadow(1.5, 1.5) }, bevel(d)),
    d.mids(mid(d)).map((p) => d.star(p, 3.4, { fill: '#ffe14a', stroke: EDGE, width: 0.5 })),
  ],
  // ---- Fantasy
  'fan-cristaux': (d) => [
    band(d, d.lin([d.dark, d.m, d.light], 45), { opacity: 0.85 }),
    d.group(
      { filter: d.glow(d.m, 1.6) },
      d.around(mid(d), 10).map((p) => d.gem(p, 3.4, d.light)),
    ),
    d.line(0, d.light, 0.8),
  ],
  'fan-runes': (d) => [
    band(d, d.lin(['#0b1a14', d.dark])),
    d.line(1, d.m, 0.8),
    d.line(d.t - 1, d.m, 0.8),
    d.group(
      { filter: d.glow(d.m, 1.5) },
      d.around(mid(d), 12).map((p, i) => d.rune(p, 2.6, i, d.light)),
    ),
  ],
  'fan-portail': (d) => [
    band(d, d.lin([d.light, d.m, d.dark], 0)),
    ...neon(d, d.light, [1.2, d.t - 1.2], { back: false, width: 1.2 }),
    d.around(mid(d), 7, 0.5).map((p) => d.sparkle(p, 2.6, { fill: WHITE })),
  ],
  'fan-elfe': (d) => [
    ...metal(d, GOLD, 90),
    d.around(mid(d), 10).map((p, i) => d.leaf(p, 2.8, i * 36, '#6bbf4a', '#2f6b1e')),
  ],
  'fan-sorcier': (d) => [
    ...bevel(d, { shine: false }),
    d.ring(0.5, d.t - 2.5, d.pattern('stars', '#ffe27a', null, 7), { opacity: 0.8 }),
    d.corners(mid(d)).map((p) => d.star(p, 3.6, { fill: '#ffe14a', stroke: EDGE, width: 0.5 })),
  ],
  'fan-pierre': (d) => [
    ...metal(d, ['#b8c1cc', d.m, '#4a525c', '#9aa3ad'], 90),
    band(d, d.pattern('grain', '#4a525c', null, 9), { opacity: 0.5 }),
    d.around(mid(d), 8).map((p, i) => d.rune(p, 2.4, i, '#3a4048')),
  ],
  'fan-vegetal': (d) => [
    band(d, d.lin([d.light, d.m, d.dark])),
    band(d, d.pattern('grain', d.dark, null, 8), { opacity: 0.6 }),
    d.line(0, EDGE, 1),
    d.around(d.t * 0.3, 14).map((p, i) => d.leaf(p, 3, i * 50, '#3f8a2a', '#1f4a14')),
  ],
  'fan-arcane': (d) => [
    band(d, d.lin([d.light, d.m, d.dark])),
    ...neon(d, d.light, [d.t - 1], { back: false, width: 1 }),
    d.group(
      { filter: d.glow(d.light, 1.5) },
      d.corners(mid(d)).map((p) => d.gem(p, 4, '#4fe3ff')),
    ),
  ],
  // ---- Medieval / RPG
  'med-bois': (d) => [
    band(d, d.lin([d.light, d.m, d.dark], 0)),
    band(d, d.pattern('grain', d.dark, null, 10, 90), { opacity: 0.7 }),
    d.line(0, '#3a2410', 1.2),
    d.line(d.t, '#3a2410', 1.2),
    d.corners(mid(d)).map((p) => d.rivet(p, 1.8, '#4a4f57')),
  ],
  'med-fer': (d) => [
    ...metal(d, ['#8f99a6', d.m, '#23272d', '#6b7480']),
    d.around(mid(d), 16).map((p) => d.rivet(p, 1.4, '#9aa3ad')),
  ],
  'med-bouclier': (d) => [
    ...bevel(d, { shine: false }),
    d.line(d.t * 0.3, GOLD[1], 1.6),
    d.crown(d.mids(mid(d))[0], 4, GOLD[1], '#2f6bff'),
  ],
  'med-dragon': (d) => [
    band(d, d.lin([d.light, d.m, d.dark])),
    band(d, d.pattern('scales', d.dark, null, 6), { opacity: 0.8 }),
    d.line(-0.5, EDGE, 1.4),
    d.line(d.t, GOLD[1], 1),
  ],
  'med-royal': (d) => [
    ...bevel(d, { shine: false }),
    d.line(1.5, GOLD[1], 1),
    d.line(d.t - 3, GOLD[1], 1),
    d.crown(d.mids(mid(d))[0], 4.5, GOLD[1], '#e8222e'),
  ],
  'med-chateau': (d) => [
    band(d, d.lin([d.light, d.m, d.dark])),
    band(d, d.pattern('bricks', '#5a554c', null, 9)),
    d.line(0, '#3a3630', 1.2),
    d.line(d.t, '#3a3630', 1.2),
  ],
  'med-lames': (d) => [
    ...metal(d, SILVER),
    d.corners(mid(d)).map((p) => {
      const [cx, cy] = p;
      const r = 5 * d.u;
      return [
        d.stroke([cx - r, cy - r], [cx + r, cy + r], '#e8ecf0', 1.2),
        d.stroke([cx + r, cy - r], [cx - r, cy + r], '#e8ecf0', 1.2),
      ];
    }),
  ],
  'med-grimoire': (d) => [
    band(d, d.lin([d.light, d.m, d.dark])),
    band(d, d.pattern('grain', d.dark, null, 7), { opacity: 0.5 }),
    d.line(1.5, GOLD[1], 0.7, { 'stroke-dasharray': dash(d, 3, 2) }),
    d.corners(2).map((p) => d.gem(p, 3.5, GOLD[1])),
  ],
  // ---- Neon
  'neon-rose': (d) => neon(d, d.m, [2, d.t - 3]),
  'neon-cyan': (d) => neon(d, d.m, [1.5, d.t / 2, d.t - 1.5], { width: 1.6 }),
  'neon-multi': (d) => [
    d.ring(0, d.t, '#0a0612', { opacity: 0.55 }),
    ['#ff3b6b', '#ffe14a', '#3dff7a', '#22c6ff'].map((c, i) =>
      d.group({ filter: d.glow(c, 1.6) }, d.line(1.5 + i * ((d.t - 3) / 3), c, 1.4)),
    ),
  ],
  'neon-futur': (d) => [
    ...neon(d, d.m, [1.5, d.t - 1.5]),
    d.line(d.t / 2, d.light, 1, { 'stroke-dasharray': dash(d, 6, 4), filter: d.glow(d.m, 1) }),
  ],
  'neon-violet': (d) => neon(d, d.m, [1.5, d.t - 2]),
  'neon-coins': (d) => [
    ...neon(d, d.m, [d.t / 2], { width: 1.6 }),
    d.group(
      { filter: d.glow(d.m, 2) },
      d.corners(d.t / 2).map((p) => d.sparkle(p, 4.5, { fill: WHITE })),
    ),
  ],
  'neon-synthwave': (d) => [
    band(d, d.lin(['#2b0a3d', '#120420'])),
    band(d, d.pattern('scan', '#ff5ec4', null, 4), { opacity: 0.35 }),
    d.group({ filter: d.glow('#ff5ec4', 2) }, d.line(1.5, d.lin(['#ffb21f', '#ff5ec4', '#7b3cff']), 1.8)),
    d.group({ filter: d.glow('#22e6ff', 1.5) }, d.line(d.t - 1.5, '#22e6ff', 1.2)),
  ],
  'neon-arcade': (d) => neon(d, d.m, [1.5, d.t / 2, d.t - 1.5], { width: 1.5 }),
  // ---- BD / Comics
  'bd-pop': (d) => [...ink(d, d.m), d.ring(0.8, d.t - 1.8, d.pattern('dots', '#ff4f4f', null, 4), { opacity: 0.7 })],
  'bd-bulle': (d) => [d.ring(-1.5, d.t, BLACK), d.ring(0, d.t - 1.5, d.m)],
  'bd-encre': (d) => [
    ...ink(d, d.m),
    d.line(d.t / 2, BLACK, 0.8, { 'stroke-dasharray': dash(d, 10, 6), 'stroke-linecap': 'round' }),
  ],
  'bd-trame': (d) => [...ink(d, WHITE), d.ring(0.8, d.t - 1.8, d.pattern('dots', d.m, null, 3.5))],
  'bd-angles': (d) => [
    ...ink(d, d.lin([d.light, d.m], 45)),
    d.around(mid(d), 6).map((p) => d.sparkle(p, 3, { fill: WHITE, stroke: BLACK, width: 0.5 })),
  ],
  'bd-heros': (d) => [
    ...ink(d, d.lin([d.light, d.m, d.dark])),
    d.star(d.mids(mid(d))[0], 5, { fill: '#ffd21f', stroke: BLACK, width: 0.8 }),
  ],
  'bd-eclats': (d) => [
    ...ink(d, d.m),
    d
      .around(mid(d), 10)
      .map((p, i) =>
        i % 2
          ? d.sparkle(p, 3, { fill: WHITE, stroke: BLACK, width: 0.4 })
          : d.star(p, 3, { fill: '#ff4f4f', stroke: BLACK, width: 0.5 }),
      ),
  ],
  'bd-vignette': (d) => [d.ring(-1, d.t, BLACK), d.ring(0.5, d.t - 1.5, d.m), d.line(d.t - 0.6, BLACK, 1.2)],
  // ---- Manga
  'manga-nb': (d) => [d.ring(-1, d.t, BLACK), d.ring(2, d.t - 2, WHITE), d.line(d.t / 2, BLACK, 1.2)],
  'manga-vitesse': (d) => [
    d.ring(0, d.t, WHITE),
    ((outer, long, short) => outer.map((p, i) => d.stroke(p, (i % 3 ? short : long)[i], BLACK, i % 2 ? 0.6 : 1)))(
      d.around(0, 48),
      d.around(d.t * 0.95, 48),
      d.around(d.t * 0.6, 48),
    ),
    d.line(0, BLACK, 1),
  ],
  'manga-energie': (d) => [
    band(d, d.lin([d.light, d.m, d.dark]), { filter: d.glow(d.m, 2.5) }),
    d.line(d.t / 2, WHITE, 1, { opacity: 0.8 }),
  ],
  'manga-eclairs': (d) => [
    ...ink(d, d.lin([d.light, d.m])),
    d.around(mid(d), 8).map((p) => d.bolt(p, 4, WHITE, { opacity: 0.95 })),
  ],
  'manga-encre': (d) => [
    d.ring(-1, d.t, BLACK),
    d.ring(1, d.t - 2.5, d.m),
    d.line(d.t - 1.2, BLACK, 2, { 'stroke-dasharray': dash(d, 30, 8), 'stroke-linecap': 'round' }),
  ],
  'manga-impact': (d) => [d.ring(-1, d.t, BLACK), d.line(d.t - 2, WHITE, 1.4), d.line(3, WHITE, 0.6, { opacity: 0.7 })],
  'manga-aura': (d) => [
    d.group({ filter: d.glow(d.m, 3) }, d.line(1, d.light, 1.2), d.line(d.t / 2, d.m, 2), d.line(d.t - 1, d.dark, 1.2)),
  ],
  'manga-panneau': (d) => [
    d.ring(-1, d.t, BLACK),
    d.line(d.t - 2, WHITE, 1.2),
    d.line(2.5, WHITE, 0.5, { opacity: 0.6 }),
  ],
  // ---- Kawaii
  'kawaii-rose': (d) => [
    d.ring(-0.8, d.t, d.dark),
    d.ring(0, d.t - 1.5, d.lin([d.light, d.m])),
    dots(d, d.around(mid(d), 18), 1.2, WHITE, { opacity: 0.9 }),
  ],
  'kawaii-coeurs': (d) => [
    d.ring(-0.8, d.t, d.dark),
    d.ring(0, d.t - 1.5, d.lin([d.light, d.m])),
    d.around(mid(d), 12).map((p) => d.heart(p, 3, WHITE, { opacity: 0.95 })),
  ],
  'kawaii-nuages': (d) => [
    d.ring(-0.8, d.t, d.dark),
    d.ring(0, d.t - 1.5, d.lin([WHITE, d.light, d.m])),
    d.line(2.5, WHITE, 1.4, { opacity: 0.8 }),
  ],
  'kawaii-bonbons': (d) => [
    d.ring(-0.8, d.t, d.dark),
    d.ring(0, d.t - 1.5, d.lin([d.light, d.m])),
    d.around(mid(d), 8).map((p, i) => d.candy(p, 2.6, ['#ff6fa5', '#7fd8ff', '#ffe27a', '#9be37a'][i % 4])),
  ],
  'kawaii-etoiles': (d) => [
    d.ring(-0.8, d.t, d.dark),
    d.ring(0, d.t - 1.5, d.lin([d.light, d.m])),
    d.around(mid(d), 10).map((p, i) => d.star(p, 2.4, { fill: WHITE, rotation: i * 15, opacity: 0.9 })),
  ],
  'kawaii-rubans': (d) => [
    d.ring(-0.8, d.t, d.dark),
    d.ring(0, d.t - 1.5, d.lin([d.light, d.m])),
    d.ring(d.t * 0.3, d.t * 0.6, d.pattern('stripes', WHITE, null, 4, 45), { opacity: 0.5 }),
    d.corners(mid(d)).map((p) => d.bow(p, 4, '#ff4f9a')),
  ],
  'kawaii-peluche': (d) => [
    d.ring(-0.5, d.t, d.dark),
    d.ring(0, d.t - 1, d.lin([d.light, d.m])),
    band(d, d.pattern('grain', d.dark, null, 5), { opacity: 0.35 }),
    d.line(d.t / 2, d.dark, 0.8, { 'stroke-dasharray': dash(d, 3, 2.5), 'stroke-linecap': 'round' }),
  ],
  'kawaii-arcenciel': (d) => {
    const bands = ['#ffb3c8', '#ffd8a8', '#fff3a8', '#c8f5c0', '#b8e0ff', '#dcc8ff'];
    const step = d.t / bands.length;
    return bands.map((c, i) => d.ring(i * step, (i + 1) * step + 0.2, c)).concat(d.line(0, '#c48aa0', 0.8));
  },
  // ---- Cyberpunk
  'cyber-hacker': (d) => [
    band(d, '#04140a', { opacity: 0.85 }),
    band(d, d.pattern('scan', d.m, null, 3), { opacity: 0.3 }),
    ...neon(d, d.m, [0.8, d.t - 1], { back: false, width: 1 }),
  ],
  'cyber-holo': (d) => [
    band(d, d.lin(['#ff4fd8', '#7b2dff', '#22e6ff', '#ff4fd8'], 45), { filter: d.glow(d.m, 1.5) }),
    band(d, d.pattern('hex', WHITE, null, 5), { opacity: 0.35 }),
    d.line(d.t / 2, WHITE, 0.5, { opacity: 0.7 }),
  ],
  'cyber-circuit': (d) => [
    band(d, '#061018', { opacity: 0.9 }),
    d.group(
      { filter: d.glow(d.m, 1.2) },
      d.line(d.t * 0.3, d.m, 0.6, { 'stroke-dasharray': dash(d, 12, 5) }),
      d.line(d.t * 0.7, d.m, 0.6, { 'stroke-dasharray': dash(d, 7, 9) }),
      dots(d, d.around(d.t * 0.3, 16), 0.9, d.light),
    ),
    d.line(0, d.m, 0.8),
  ],
  'cyber-industriel': (d) => [
    band(d, d.pattern('stripes', d.m, '#141414', 7, 45)),
    d.line(0, '#141414', 1.2),
    d.line(d.t, '#141414', 1.2),
  ],
  'cyber-donnees': (d) => [
    band(d, '#041218', { opacity: 0.85 }),
    d.group(
      { filter: d.glow(d.m, 1.2) },
      [0.25, 0.5, 0.75].map((k, i) => d.line(d.t * k, d.m, 0.7, { 'stroke-dasharray': dash(d, 2 + i * 3, 2 + i) })),
    ),
    d.line(0, d.light, 0.6),
  ],
  'cyber-urbain': (d) => [
    band(d, '#14040c', { opacity: 0.8 }),
    ...neon(d, d.m, [1, d.t - 1.2], { back: false, width: 1.4 }),
  ],
  'cyber-glitch': (d) => [
    d.ring(0, d.t, '#ff2b6b', { transform: `translate(${num(-0.8 * d.u)} 0)`, opacity: 0.8 }),
    d.ring(0, d.t, '#22e6ff', { transform: `translate(${num(0.8 * d.u)} 0)`, opacity: 0.8 }),
    d.ring(0.5, d.t - 0.5, d.m),
    band(d, d.pattern('scan', BLACK, null, 5), { opacity: 0.25 }),
  ],
  'cyber-metal': (d) => [...metal(d, SILVER), ...neon(d, d.m, [d.t / 2], { back: false, width: 1.4 })],
  // ---- Science fiction
  'sf-spatial': (d) => [
    band(d, '#06101c', { opacity: 0.85 }),
    ...neon(d, d.m, [0.8], { back: false, width: 1 }),
    d.line(d.t - 1.5, d.m, 1.2, { 'stroke-dasharray': dash(d, 8, 4), opacity: 0.8 }),
  ],
  'sf-robot': (d) => [
    ...metal(d, SILVER),
    band(d, d.pattern('scan', '#6b7480', null, 4), { opacity: 0.35 }),
    d.corners(mid(d)).map((p) => d.rivet(p, 1.8, '#9aa3ad')),
    d.mids(mid(d)).map((p) => d.circle(p, 1.4, '#ff3b3b', { filter: d.glow('#ff3b3b', 1) })),
  ],
  'sf-hud': (d) => [
    band(d, '#04161a', { opacity: 0.6 }),
    d.group(
      { filter: d.glow(d.m, 1.2) },
      d.line(1, d.m, 0.8),
      d.line(d.t / 2, d.m, 2.5, { 'stroke-dasharray': dash(d, 1, 4), opacity: 0.8 }),
      d.line(d.t - 1, d.m, 0.6, { 'stroke-dasharray': dash(d, 30, 10) }),
    ),
  ],
  'sf-armure': (d) => [
    ...bevel(d, { shine: false }),
    d.line(d.t * 0.35, '#2d3640', 1.2),
    d.mids(mid(d)).map((p) => d.rivet(p, 1.6, '#c9d1db')),
  ],
  'sf-cockpit': (d) => [
    ...metal(d, ['#6b7480', d.m, '#0d1014', '#4a525c']),
    dots(d, d.around(mid(d), 12), 1, '#5fffd2', { filter: d.glow('#5fffd2', 1) }),
  ],
  'sf-labo': (d) => [
    band(d, d.lin([d.light, d.m, d.dark]), { opacity: 0.55 }),
    band(d, d.pattern('hex', d.light, null, 5)),
    d.line(0, d.dark, 1),
    d.line(d.t, d.dark, 1),
  ],
  'sf-alien': (d) => [
    band(d, d.lin([d.dark, '#062a1c']), { opacity: 0.9 }),
    ...neon(d, d.m, [1, d.t - 1.2], { back: false, width: 1.2 }),
    dots(d, d.around(mid(d), 9, 0.5), 1.4, d.light, { filter: d.glow(d.m, 1) }),
  ],
  'sf-station': (d) => [
    ...metal(d, SILVER, 90),
    d.line(d.t / 2, '#2d3640', 2.2),
    dots(d, d.around(d.t / 2, 16), 0.7, '#ffe14a'),
  ],
  // ---- Pixel / Arcade
  'pix-8bits': (d) => [
    d.ring(-1, d.t, BLACK),
    d.ring(0, d.t - 1, d.m),
    d.ring(0, d.t - 1, d.pattern('checker', d.dark, null, 4), { opacity: 0.4 }),
  ],
  'pix-16bits': (d) => [
    d.ring(-1, d.t, BLACK),
    d.ring(0, d.t * 0.3, d.light),
    d.ring(d.t * 0.3, d.t * 0.7, d.m),
    d.ring(d.t * 0.7, d.t - 1, d.dark),
  ],
  'pix-borne': (d) => [
    d.ring(-1, d.t, BLACK),
    d.ring(0, d.t - 1, d.lin([d.light, d.m, d.dark])),
    d.mids(mid(d)).map((p) => d.star(p, 3, { points: 4, inner: 0.5, fill: '#ffe14a' })),
  ],
  'pix-rpg': (d) => [
    d.ring(-1, d.t, '#0a0f3a'),
    d.ring(0, d.t - 1, d.lin([d.light, d.m])),
    d.line(d.t * 0.45, WHITE, 1.4),
    d.line(d.t * 0.45 + 1.2, '#0a0f3a', 0.6),
  ],
  'pix-neon': (d) => [
    d.ring(0, d.t, '#0a0612', { opacity: 0.6 }),
    d.group({ filter: d.glow(d.m, 2) }, d.line(1.5, d.m, 1.6), d.line(d.t - 2, d.m, 1.6)),
    band(d, d.pattern('checker', d.m, null, 3), { opacity: 0.2 }),
  ],
  'pix-console': (d) => [
    band(d, d.lin([d.light, d.m, d.dark])),
    d.ring(d.t * 0.4, d.t * 0.6, d.pattern('stripes', '#6b675f', null, 3)),
    d.line(0, '#3a3832', 1),
    d
      .mids(mid(d))
      .slice(1, 2)
      .map((p) => d.circle(p, 1.6, '#e8222e')),
  ],
  'pix-dore': (d) => [
    d.ring(-1, d.t, '#5a3a06'),
    d.ring(0, d.t - 1, d.lin(GOLD)),
    d.ring(0, d.t - 1, d.pattern('checker', '#9a6a12', null, 3), { opacity: 0.25 }),
  ],
  'pix-cyber': (d) => [
    d.ring(0, d.t, '#041218', { opacity: 0.7 }),
    d.group({ filter: d.glow(d.m, 1.8) }, d.line(1, d.m, 1.4), d.line(d.t - 1.5, d.m, 1)),
    band(d, d.pattern('checker', d.m, null, 3), { opacity: 0.25 }),
  ],
  // ---- Graffiti / Street art
  'graf-projete': (d) => [
    ...ink(d, d.lin([d.light, d.m, d.dark], 45), { inner: false }),
    d.around(-3, 12, 0.4).map((p, i) => d.circle(p, 0.8 + (i % 4) * 0.5, d.m)),
  ],
  'graf-urbain': (d) => [
    d.ring(-1, d.t, BLACK, { transform: `translate(${num(1.2 * d.u)} ${num(1.2 * d.u)})` }),
    d.ring(0, d.t, d.lin([d.light, d.m, '#ff3b6b'], 0)),
    d.line(d.t / 2, WHITE, 0.8, { opacity: 0.7 }),
  ],
  'graf-sticker': (d) => [
    d.group({ filter: d.shadow(1, 1.2, 0.45) }, d.ring(-1.5, d.t, WHITE)),
    d.ring(1, d.t - 1.5, d.lin([d.light, d.m])),
  ],
  'graf-marqueur': (d) => [
    band(d, WHITE, { opacity: 0.9 }),
    d.line(d.t / 2, d.m, 4, { 'stroke-dasharray': dash(d, 60, 4), 'stroke-linecap': 'round' }),
    d.line(1, d.m, 1.2),
  ],
  'graf-spray': (d) => [
    ['#ff3bd0', '#22c6ff', '#ffe14a', '#3dff7a'].map((c, i) =>
      d.line(1 + i * ((d.t - 2) / 3), c, 2.4, { filter: d.glow(c, 1), opacity: 0.9 }),
    ),
  ],
  'graf-comic': (d) => [
    ...ink(d, d.lin([d.light, d.m, d.dark])),
    d.corners(mid(d)).map((p) => d.star(p, 3.5, { fill: '#ffe14a', stroke: BLACK, width: 0.6 })),
  ],
  'graf-degouline': (d) => {
    const bottom = d.around(d.t - 1, 24).filter((p) => p[1] > d.H * 0.6);
    return [
      ...ink(d, d.m, { inner: false }),
      bottom.map((p, i) => d.circle([p[0], p[1] + (1 + (i % 3)) * d.u], 1.2 + (i % 3) * 0.4, d.m)),
    ];
  },
  'graf-typo': (d) => [
    ...ink(d, d.lin([d.light, d.m])),
    d.line(d.t / 2, BLACK, 1, { 'stroke-dasharray': dash(d, 18, 5), 'stroke-linecap': 'round' }),
  ],
  // ---- Fire / Ice / Elements
  'elem-flammes': (d) => [
    band(d, d.lin(['#ffe14a', d.m, '#8a1a00']), { filter: d.glow(d.m, 2) }),
    d.around(0, 12).map((p) => d.flame(p, 3.2, d.m, '#ffe14a')),
  ],
  'elem-lave': (d) => [
    band(d, d.rad(['#ffe14a', d.m, '#4a0a00'], 0.5, 0.5, 0.7), { filter: d.glow(d.m, 2) }),
    band(d, d.pattern('grain', '#2a0800', null, 8), { opacity: 0.6 }),
  ],
  'elem-glace': (d) => [
    band(d, d.lin([WHITE, d.m, '#4aa8d1'], 45), { opacity: 0.9 }),
    d.line(0, '#4aa8d1', 0.8),
    d.corners(mid(d)).map((p) => d.snowflake(p, 4.5, WHITE)),
    d.around(mid(d), 6, 0.5).map((p) => d.sparkle(p, 2, { fill: WHITE })),
  ],
  'elem-eclairs': (d) => [
    band(d, '#1a1400', { opacity: 0.7 }),
    d.group(
      { filter: d.glow(d.m, 2) },
      d.line(1, d.m, 1),
      d.around(mid(d), 8).map((p) => d.bolt(p, 4, d.m)),
    ),
  ],
  'elem-eau': (d) => [
    band(d, d.lin([d.light, d.m, d.dark])),
    band(d, d.pattern('grain', WHITE, null, 8), { opacity: 0.3 }),
    dots(d, d.around(mid(d), 10, 0.3), 1.2, WHITE, { opacity: 0.7 }),
  ],
  'elem-foret': (d) => [
    band(d, d.lin([d.light, d.m, d.dark])),
    d.line(0, '#1f4a14', 1),
    d.around(mid(d), 16).map((p, i) => d.leaf(p, 3, i * 40, i % 2 ? '#6bbf4a' : '#2f6b1e', '#143a0a')),
  ],
  'elem-magma': (d) => [
    band(d, d.lin(['#4a4040', '#2a2222', '#141010'])),
    band(d, d.pattern('grain', d.m, null, 9), { opacity: 0.8, filter: d.glow(d.m, 1.2) }),
    d.line(d.t, d.m, 1, { filter: d.glow(d.m, 2) }),
  ],
  'elem-tempete': (d) => [
    band(d, d.lin([d.light, d.m, d.dark], 45), { opacity: 0.85 }),
    d.group(
      { filter: d.glow(d.light, 2) },
      d.around(mid(d), 6).map((p) => d.bolt(p, 4, WHITE)),
    ),
  ],
  // ---- Luxury / Gold / Diamond
  'luxe-royal': (d) => [
    ...metal(d, GOLD, 90),
    d.line(d.t / 2, '#9a6a12', 0.6, { 'stroke-dasharray': dash(d, 2, 2) }),
    d.mids(mid(d)).map((p) => d.gem(p, 3.6, '#e8222e')),
  ],
  'luxe-noir': (d) => [
    band(d, d.lin(['#2a2a2a', d.m, '#000000'])),
    d.line(1, GOLD[1], 1),
    d.line(d.t - 1.5, GOLD[1], 0.6),
    d.corners(mid(d)).map((p) => d.sparkle(p, 3, { fill: GOLD[0] })),
  ],
  'luxe-diamant': (d) => [
    band(d, d.lin([WHITE, d.m, '#8fb8d1', WHITE], 45)),
    d.line(0, '#8fb8d1', 0.8),
    d.around(mid(d), 8).map((p) => d.sparkle(p, 3, { fill: WHITE, filter: d.glow(WHITE, 1) })),
  ],
  'luxe-cristal': (d) => [
    band(d, d.lin([d.light, d.m, d.dark, d.light], 45), { opacity: 0.9 }),
    d.corners(mid(d)).map((p) => d.gem(p, 4, d.m)),
    d.line(0, d.dark, 0.8),
  ],
  'luxe-platine': (d) => metal(d, SILVER, 90),
  'luxe-baroque': (d) => [
    ...metal(d, GOLD, 90),
    dots(d, d.around(mid(d), 20), 1.1, '#fff2b0'),
    d.mids(mid(d)).map((p) => d.gem(p, 3, '#2f6bff')),
  ],
  'luxe-bijou': (d) => [
    ...metal(d, GOLD, 90),
    d.around(mid(d), 8).map((p, i) => d.gem(p, 2.6, ['#e8222e', '#2f6bff', '#2fd17a'][i % 3])),
    d.crown(d.mids(0)[0], 5, GOLD[1], '#e8222e'),
  ],
  'luxe-trophee': (d) => [
    ...metal(d, GOLD, 90),
    d.around(mid(d), 5).map((p) => d.star(p, 2.6, { fill: '#fff2b0', stroke: '#9a6a12', width: 0.4 })),
    d.crown(d.mids(0)[0], 5, GOLD[1], '#2f6bff'),
  ],
  // ---- Christmas / Halloween / Parties
  'fete-noel': (d) => [
    band(d, d.lin([d.light, d.m, d.dark])),
    d.line(1.2, GOLD[1], 1),
    d.line(d.t - 1.2, GOLD[1], 1),
    d.bow(d.mids(mid(d))[0], 5, GOLD[1]),
    d.around(mid(d), 8, 0.5).map((p) => d.star(p, 1.8, { fill: GOLD[0] })),
  ],
  'fete-glace': (d) => [
    band(d, d.lin([WHITE, d.m, '#4aa8d1'])),
    d.around(mid(d), 8).map((p) => d.snowflake(p, 3.5, WHITE)),
  ],
  'fete-bonhomme': (d) => [
    ...bevel(d, { shine: false }),
    dots(d, d.around(0.5, 14), 2.4, WHITE),
    d.around(mid(d), 6, 0.5).map((p) => d.snowflake(p, 2.6, WHITE)),
  ],
  'fete-sucre': (d) => [
    d.ring(-0.8, d.t, d.dark),
    d.ring(0, d.t - 0.8, WHITE),
    d.ring(0, d.t - 0.8, d.pattern('stripes', d.m, null, 6, 45)),
    d.line(1.5, WHITE, 1, { opacity: 0.6 }),
  ],
  'fete-citrouille': (d) => [
    band(d, d.lin(['#ffb54a', d.m, '#b35a00'])),
    d.line(0, '#6b3200', 1),
    d.corners(mid(d)).map((p) => d.pumpkin(p, 4)),
  ],
  'fete-gothique': (d) => [
    ...bevel(d, { shine: false }),
    d.line(d.t / 2, '#1a1020', 0.8),
    d.around(mid(d), 6, 0.25).map((p) => d.bat(p, 4)),
  ],
  'fete-confettis': (d) => [
    ...bevel(d),
    d
      .around(mid(d), 18)
      .map((p, i) => d.circle(p, 1 + (i % 2) * 0.4, ['#ffe14a', '#22c6ff', '#3dff7a', '#ffffff', '#7b3cff'][i % 5])),
  ],
  'fete-lumieres': (d) => [
    band(d, '#1a1400', { opacity: 0.6 }),
    d.line(d.t / 2, '#3a3020', 0.6),
    d.around(d.t / 2, 16).map((p, i) => d.circle(p, 1.6, i % 2 ? d.m : d.light, { filter: d.glow(d.m, 1.6) })),
  ],
};

// The artwork of `frame` on the surface `d`, as a list of plain nodes (none for an unknown id).
export function artworkOf(frame, d) {
  const art = ARTWORKS[frame.id];
  return art ? [art(d)].flat(Infinity).filter(Boolean) : [];
}

export const ARTWORK_IDS = Object.freeze(Object.keys(ARTWORKS));

// The whole drawing of a frame: the SVG root, its definitions, then the artwork.
export function frameDrawing(frame, d) {
  const body = artworkOf(frame, d);
  return node(
    'svg',
    {
      class: 'ce-lf-svg',
      viewBox: `0 0 ${d.W} ${d.H}`,
      width: String(d.W),
      height: String(d.H),
      overflow: 'visible',
      'aria-hidden': 'true',
      'data-frame': frame.id,
    },
    node('defs', {}, d.defs),
    body,
  );
}
