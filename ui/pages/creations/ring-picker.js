// The ring frame picker of a shape case ("Design du cadre"): theme tabs, and the shown theme's
// tiles, each a small ring drawn with the overlay page's ring classes in the case's border colour
// and its label. The current frame's tile is marked, and its theme's tab; a hexagonal case takes
// no ring frame: every tile is disabled.
import { el } from '../../runtime/dom.js';
import { keyedRows, setAttrs } from '../../runtime/drawing.js';
import { RING_FRAMES, RING_THEMES, colourOr, ringFrame } from '../../../overlay-pages/shared/creation-model.js';

const SHAPES = ['rectangle', 'arrondi', 'cercle', 'hexagone'];

// The theme shown first: the current frame's ("classique" for a frame not listed).
export function ringThemeOf(id) {
  const known = RING_FRAMES.find((r) => r.id === id);
  return known ? known.theme : 'classique';
}

// The classes of a tile's preview ring.
export function ringPreviewClasses(frame, shape) {
  if (frame.id === 'manga') return ['crt-ft-ring', 'crt-ft-manga'];
  const out = [
    'crt-ft-ring',
    'crt-ft-real',
    `ce-fd-${frame.id}`,
    `ce-shape-${shape}`,
    'ce-ring',
    `ce-ring-${frame.id}`,
  ];
  if (frame.theme !== 'classique') out.push('ce-nf');
  return out;
}

// `read()`: the case's { frame, shape, border }; `choose(id)`: sets the case's frame. Answers the
// node and `draw()`, that shows the case's current values. The tabs are made once and each theme's
// tiles once per frame, written in place: a tile or a tab pressed while the case changes is the
// one released, and keeps the keyboard.
export function ringFramePicker({ read, choose }) {
  const first = read();
  let lastFrame = first.frame;
  let theme = ringThemeOf(ringFrame(first.frame).id);
  const root = el('div', { class: 'crt-ring-picker', role: 'group', 'aria-label': 'Design du cadre' });
  const tabs = el(
    'div',
    { class: 'crt-tabs crt-ring-themes', role: 'group', 'aria-label': 'Thème des cadres' },
    RING_THEMES.map((th) =>
      el(
        'button',
        {
          type: 'button',
          'data-theme': th.id,
          onclick: () => {
            theme = th.id;
            draw();
          },
        },
        th.label,
      ),
    ),
  );
  const grid = el('div', { class: 'crt-ft-grid' });
  root.append(tabs, grid);
  let drawn = '';

  const tile = (row) => {
    row.ring = el('span', { 'aria-hidden': 'true' });
    return el(
      'button',
      {
        type: 'button',
        'data-frame': row.item.frame.id,
        title: row.item.frame.label,
        onclick: () => {
          if (row.item.frame.id !== ringFrame(read().frame).id) choose(row.item.frame.id);
        },
      },
      row.ring,
      el('span', { class: 'crt-ft-label' }, row.item.frame.label),
    );
  };
  const writeTile = (row, { frame, shape, on, hexagon, colour }) => {
    setAttrs(row.ring, { class: ringPreviewClasses(frame, shape).join(' ') });
    row.ring.style.setProperty('--t', colour);
    row.ring.style.setProperty('--ce-ring', colour);
    setAttrs(row.node, {
      class: `crt-frame-tile crt-ft-shape-${shape}${on ? ' on' : ''}`,
      'aria-pressed': String(on),
      disabled: hexagon,
    });
  };

  function draw() {
    const { frame, shape: rawShape, border } = read();
    // A frame changed elsewhere (undone, another case read) brings its theme back into view.
    if (frame !== lastFrame) theme = ringThemeOf(ringFrame(frame).id);
    lastFrame = frame;
    // Written only when what it shows changed (it is asked after every change of the case).
    const key = JSON.stringify([frame, rawShape, border, theme]);
    if (key === drawn) return;
    drawn = key;
    const shape = SHAPES.includes(rawShape) ? rawShape : 'rectangle';
    const hexagon = shape === 'hexagone';
    const current = ringFrame(frame).id;
    const currentTheme = ringThemeOf(current);
    const colour = colourOr(border, '#f5c542');
    for (const b of tabs.children) {
      const id = b.dataset.theme;
      setAttrs(b, {
        class: `crt-tab${id === theme ? ' on' : ''}${id === currentTheme && !hexagon ? ' has' : ''}`,
        'aria-pressed': String(id === theme),
      });
    }
    const frames = RING_FRAMES.filter((r) => r.theme === theme).map((r) => ({
      frame: r,
      shape,
      on: !hexagon && r.id === current,
      hexagon,
      colour,
    }));
    keyedRows(grid, frames, { key: (f) => f.frame.id, build: tile, update: writeTile });
  }
  draw();
  return { node: root, draw };
}
