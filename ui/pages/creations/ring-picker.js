// The ring frame picker of a shape case ("Design du cadre"): theme tabs, and the shown theme's
// tiles, each a small ring drawn with the overlay page's ring classes in the case's border colour
// and its label. The current frame's tile is marked, and its theme's tab; a hexagonal case takes
// no ring frame: every tile is disabled.
import { el } from '../../runtime/dom.js';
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
// node and `draw()`, that shows the case's current values.
export function ringFramePicker({ read, choose }) {
  const first = read();
  let lastFrame = first.frame;
  let theme = ringThemeOf(ringFrame(first.frame).id);
  const root = el('div', { class: 'crt-ring-picker', role: 'group', 'aria-label': 'Design du cadre' });
  let drawn = '';

  function draw() {
    const { frame, shape: rawShape, border } = read();
    // A frame changed elsewhere (undone, another case read) brings its theme back into view.
    if (frame !== lastFrame) theme = ringThemeOf(ringFrame(frame).id);
    lastFrame = frame;
    // Drawn again only when what it shows changed (it is asked after every change of the case).
    const key = JSON.stringify([frame, rawShape, border, theme]);
    if (key === drawn) return;
    drawn = key;
    const shape = SHAPES.includes(rawShape) ? rawShape : 'rectangle';
    const hexagon = shape === 'hexagone';
    const current = ringFrame(frame).id;
    const currentTheme = ringThemeOf(current);
    const colour = colourOr(border, '#f5c542');
    const tabs = el(
      'div',
      { class: 'crt-tabs crt-ring-themes', role: 'group', 'aria-label': 'Thème des cadres' },
      RING_THEMES.map((th) =>
        el(
          'button',
          {
            type: 'button',
            class: `crt-tab${th.id === theme ? ' on' : ''}${th.id === currentTheme && !hexagon ? ' has' : ''}`,
            'data-theme': th.id,
            'aria-pressed': String(th.id === theme),
            onclick: () => {
              theme = th.id;
              draw();
            },
          },
          th.label,
        ),
      ),
    );
    const tiles = RING_FRAMES.filter((r) => r.theme === theme).map((r) => {
      const ring = el('span', { class: ringPreviewClasses(r, shape).join(' '), 'aria-hidden': 'true' });
      ring.style.setProperty('--t', colour);
      ring.style.setProperty('--ce-ring', colour);
      const on = !hexagon && r.id === current;
      return el(
        'button',
        {
          type: 'button',
          class: `crt-frame-tile crt-ft-shape-${shape}${on ? ' on' : ''}`,
          'data-frame': r.id,
          'aria-pressed': String(on),
          title: r.label,
          disabled: hexagon,
          onclick: () => {
            if (r.id !== ringFrame(read().frame).id) choose(r.id);
          },
        },
        ring,
        el('span', { class: 'crt-ft-label' }, r.label),
      );
    });
    root.replaceChildren(tabs, el('div', { class: 'crt-ft-grid' }, tiles));
  }
  draw();
  return { node: root, draw };
}
