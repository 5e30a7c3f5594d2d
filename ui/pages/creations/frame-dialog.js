// The frame library dialog of a case: in STYLE, the 120 library frames with their thumbnails
// (drawn as SVG nodes once a tile comes near the visible part of the grid), a search and the
// category and forme filters; in FOND, the background inside the frame (none, a plain colour, a
// gradient with its editor, or the case's picture kept) and its opacity; beside them the chosen
// frame's preview over that background, with its tint for a recolourable frame. Every change is
// tried on the case through `tryOn` until the dialog closes. Answers the change to make to a case
// (its frame and background, or its frame removed), or null.
import { el, icon, setChildren } from '../../runtime/dom.js';
import { modal } from '../../runtime/dialog.js';
import {
  GRADIENT_PALETTES,
  colourField,
  gradientCss,
  gradientOps,
  gradientStops,
  intIn,
  isColour,
  isFrameId,
  normaliseGradient,
} from '../../../overlay-pages/shared/creation-model.js';
import {
  LIBRARY_CATEGORIES,
  LIBRARY_FORMES,
  LIBRARY_FRAMES,
  formeOf,
  libraryFrame,
} from '../../../overlay-pages/shared/creation-frames.js';
import { libraryFrameSvg } from '../../../overlay-pages/shared/frame-svg.js';
import { BACKGROUND_TYPES, dressCase, frameState, withBackgroundType } from './frame-rules.js';

export { dressCase } from './frame-rules.js';

const fold = (s) =>
  String(s)
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase();

// The frames that the search words, the category and the forme keep.
export function filterFrames(search, cat, forme) {
  const words = fold(search).split(/\s+/).filter(Boolean);
  return LIBRARY_FRAMES.filter((f) => {
    if (cat && f.cat !== cat) return false;
    if (forme && f.forme !== forme) return false;
    const text = fold(`${f.name} ${f.cat} ${f.forme}`);
    return words.every((w) => text.includes(w));
  });
}

const THUMB_SIDE = 120;
const PREVIEW_SIDE = 190;
const PREVIEW_LARGE = 300;

// A frame's box at its forme's proportions, `size` pixels on the longer side.
function boxAt(frame, size) {
  const f = formeOf(frame);
  const k = size / Math.max(f.w, f.h);
  return { w: Math.round(f.w * k), h: Math.round(f.h * k) };
}

// Thumbnails are drawn once per frame and size for the window's life; each dialog shows copies.
const thumbs = new Map();
function thumbnail(frame) {
  const key = `${frame.id}-${THUMB_SIDE}`;
  if (!thumbs.has(key)) {
    const { w, h } = boxAt(frame, THUMB_SIDE);
    thumbs.set(key, libraryFrameSvg(frame, {}, w, h, `th-${key}`).node);
  }
  return thumbs.get(key).cloneNode(true);
}

let uid = 0;
const catLabel = (frame) => (LIBRARY_CATEGORIES.find((c) => c.id === frame.cat) || {}).label || frame.cat;

// A small group of buttons of which one is pressed.
function segmented(label, items, current, choose) {
  return el(
    'div',
    { class: 'crt-seg', role: 'group', 'aria-label': label },
    items.map(([value, text]) =>
      el(
        'button',
        {
          type: 'button',
          class: 'btn btn-secondary btn-sm crt-seg-btn',
          'data-value': value,
          'aria-pressed': String(value === current),
          onclick: () => choose(value),
        },
        text,
      ),
    ),
  );
}

const iconButton = (ic, label, onclick, disabled = false) =>
  el(
    'button',
    {
      type: 'button',
      class: 'btn btn-ghost btn-sm crt-icon-btn',
      title: label,
      'aria-label': label,
      disabled,
      onclick,
    },
    icon(ic),
  );

// `element`: the case the dialog opens on. `tryOn(change)`: shows the case(s) with `change`
// applied without recording it; `tryOn(null)` stops.
export async function frameDialog(element, { tryOn = () => {} } = {}) {
  const state = frameState(element);
  const hadFrame = !!(element.kind && element.kind.lib && isFrameId(element.kind.lib.frame));
  let search = '';
  let cat = '';
  let forme = '';
  let large = false;
  let tab = 'style';
  const stops = [];

  const searchField = el('input', {
    type: 'search',
    class: 'form-control',
    placeholder: 'Rechercher un cadre…',
    'aria-label': 'Rechercher un cadre…',
  });
  const select = (first, items, label) =>
    el(
      'select',
      { class: 'form-control', 'aria-label': label },
      el('option', { value: '' }, first),
      items.map((i) => el('option', { value: i.id }, i.label)),
    );
  const catSelect = select('Toutes les catégories', LIBRARY_CATEGORIES, 'Catégorie');
  const formeSelect = select('Toutes les formes', LIBRARY_FORMES, 'Forme');
  const count = el('p', { class: 'hint crt-fd-count' });
  const grid = el('div', { class: 'crt-fd-grid', role: 'listbox', 'aria-label': 'Cadres' });
  const side = el('div', { class: 'crt-fd-side' });
  const fond = el('div', { class: 'crt-fd-fond' });
  const stylePanel = el(
    'div',
    { class: 'crt-fd-style', role: 'tabpanel', 'aria-label': 'STYLE' },
    el('div', { class: 'crt-fd-filters' }, searchField, catSelect, formeSelect),
    count,
    grid,
  );
  const fondPanel = el(
    'div',
    { class: 'crt-fd-fond-panel', role: 'tabpanel', 'aria-label': 'FOND', hidden: true },
    fond,
  );
  const tabButton = (id, label) =>
    el(
      'button',
      {
        type: 'button',
        role: 'tab',
        class: 'crt-tab crt-fd-tab',
        'data-tab': id,
        onclick: () => {
          tab = id;
          drawTabs();
        },
      },
      label,
    );
  const tabs = el(
    'div',
    { class: 'crt-tabs crt-fd-tabs', role: 'tablist', 'aria-label': 'Bibliothèque de cadres' },
    tabButton('style', 'STYLE'),
    tabButton('fond', 'FOND'),
  );
  function drawTabs() {
    for (const b of tabs.children) {
      const on = b.dataset.tab === tab;
      b.classList.toggle('on', on);
      b.setAttribute('aria-selected', String(on));
    }
    stylePanel.hidden = tab !== 'style';
    fondPanel.hidden = tab !== 'fond';
  }

  // Every change, once a frame is chosen, is shown on the case.
  const snapshot = () => ({ ...state, gradient: normaliseGradient(state.gradient) });
  function changed() {
    drawSide();
    if (!state.frame) return;
    const s = snapshot();
    tryOn((x) => dressCase(x, s));
  }

  // Thumbnails are drawn once their tile comes within 200 px of the grid's visible part.
  const seen = new IntersectionObserver(
    (entries) => {
      for (const e of entries) {
        if (!e.isIntersecting || e.target.dataset.drawn) continue;
        e.target.dataset.drawn = '1';
        const frame = libraryFrame(e.target.dataset.frame);
        if (frame) e.target.querySelector('.crt-fd-thumb').appendChild(thumbnail(frame));
        seen.unobserve(e.target);
      }
    },
    { root: grid, rootMargin: '200px' },
  );
  stops.push(() => seen.disconnect());
  const tiles = LIBRARY_FRAMES.map((f) => {
    const tile = el(
      'button',
      { type: 'button', class: 'crt-fd-tile', role: 'option', title: f.name, 'data-frame': f.id },
      el('span', { class: 'crt-fd-thumb' }),
      el('b', null, f.name),
      el('span', { class: 'hint' }, catLabel(f)),
    );
    tile.addEventListener('click', () => {
      state.frame = f;
      drawGrid();
      changed();
    });
    return tile;
  });

  function drawGrid() {
    const kept = new Set(filterFrames(search, cat, forme).map((f) => f.id));
    for (const t of tiles) {
      t.hidden = !kept.has(t.dataset.frame);
      const on = !!state.frame && state.frame.id === t.dataset.frame;
      t.classList.toggle('on', on);
      t.setAttribute('aria-selected', String(on));
    }
    count.textContent = kept.size
      ? `${kept.size} cadre${kept.size >= 2 ? 's' : ''}`
      : 'Aucun cadre ne correspond : change la recherche, la catégorie ou la forme.';
  }

  // The chosen frame over the background, clipped to the frame's inside at the opacity.
  function preview() {
    const { w, h } = boxAt(state.frame, large ? PREVIEW_LARGE : PREVIEW_SIDE);
    const drawn = libraryFrameSvg(state.frame, { tint: state.tint }, w, h, `fd${++uid}`);
    const inside = el('div', { class: 'crt-fd-bg' });
    if (state.type === 'degrade') inside.style.setProperty('background-image', gradientCss(state.gradient));
    else if (state.type === 'uni' && isColour(state.colour)) inside.style.setProperty('background-color', state.colour);
    inside.style.setProperty('opacity', String(intIn(state.opacity, 0, 100, 100) / 100));
    inside.style.setProperty('clip-path', `path('${drawn.inner}')`);
    const box = el('div', { class: 'crt-fd-drawn' }, inside, drawn.node);
    box.style.setProperty('width', `${w}px`);
    box.style.setProperty('height', `${h}px`);
    return box;
  }

  function drawSide() {
    if (!state.frame)
      return setChildren(side, el('p', { class: 'hint' }, "Choisis un cadre : il s'affiche aussitôt sur la case."));
    const f = formeOf(state.frame);
    const rows = [
      el('div', { class: 'crt-fd-preview' }, preview()),
      el(
        'button',
        {
          type: 'button',
          class: 'btn btn-ghost btn-sm crt-fd-grow',
          onclick: () => {
            large = !large;
            drawSide();
          },
        },
        icon(large ? 'fa-compress' : 'fa-expand'),
        large ? ' Réduire' : ' Agrandir',
      ),
      el('b', { class: 'crt-fd-name' }, state.frame.name),
      el('span', { class: 'hint' }, `${catLabel(state.frame)} · ${f.label}`),
    ];
    if (state.frame.recolour) {
      const picker = el('input', { type: 'color', 'aria-label': 'Couleur principale' });
      picker.value = state.tint || '#f5c542';
      picker.addEventListener('input', () => {
        const c = colourField(picker.value);
        if (!c) return;
        state.tint = c;
        changed();
      });
      rows.push(
        el('label', { class: 'crt-field' }, el('span', null, 'Couleur principale'), picker),
        el(
          'button',
          {
            type: 'button',
            class: 'btn btn-secondary btn-sm crt-fd-origin',
            disabled: !state.tint,
            onclick: () => {
              state.tint = '';
              changed();
            },
          },
          icon('fa-rotate-left'),
          " Couleurs d'origine",
        ),
      );
    }
    setChildren(side, rows);
  }

  // ----- FOND ----------------------------------------------------------------------------------
  function drawFond() {
    const types = BACKGROUND_TYPES.filter(([id]) => id !== 'keep' || state.picture);
    const rows = [
      segmented('Type de fond', types, state.type, (type) => {
        Object.assign(state, withBackgroundType(state, type));
        drawFond();
        changed();
      }),
    ];
    if (state.type === 'uni') rows.push(colourRow());
    if (state.type === 'degrade') rows.push(gradientEditor());
    if (state.type !== 'none') rows.push(opacityRow());
    rows.push(el('p', { class: 'hint' }, "L'opacité du fond ne change ni le cadre, ni le texte, ni l'image."));
    setChildren(fond, rows);
  }

  function colourRow() {
    const picker = el('input', { type: 'color', 'aria-label': 'Couleur (palette)' });
    const text = el('input', {
      type: 'text',
      class: 'form-control crt-fd-colour',
      maxlength: '7',
      spellcheck: 'false',
      'aria-label': 'Couleur',
    });
    const shown = () => {
      picker.value = state.colour || '#000000';
      text.value = state.colour || '#000000';
    };
    shown();
    const take = (value) => {
      const c = colourField(value);
      if (!c) return false;
      state.colour = c;
      changed();
      return true;
    };
    picker.addEventListener('input', () => take(picker.value) && (text.value = state.colour));
    text.addEventListener('input', () => {
      if (/^#[0-9a-fA-F]{6}$/.test(text.value) && take(text.value)) picker.value = state.colour;
    });
    // A value that is no "#rrggbb" is put back.
    text.addEventListener('change', () => shown());
    return el('label', { class: 'crt-field' }, el('span', null, 'Couleur'), picker, text);
  }

  // A slider and a number field kept together; `write` takes the whole number within bounds.
  function rangeRow(label, cls, min, max, unit, read, write) {
    const slider = el('input', { type: 'range', min: String(min), max: String(max), 'aria-label': label });
    const number = el('input', {
      type: 'number',
      class: `form-control ${cls}`,
      min: String(min),
      max: String(max),
      'aria-label': `${label} (valeur)`,
    });
    slider.value = String(read());
    number.value = String(read());
    slider.addEventListener('input', () => {
      write(intIn(Number(slider.value), min, max, min));
      number.value = String(read());
    });
    number.addEventListener('input', () => {
      if (number.value === '' || !Number.isFinite(Number(number.value))) return;
      write(intIn(Number(number.value), min, max, min));
      slider.value = String(read());
    });
    number.addEventListener('change', () => (number.value = String(read())));
    return el(
      'label',
      { class: 'crt-field crt-fd-range' },
      el('span', null, label),
      slider,
      number,
      el('span', { class: 'hint' }, unit),
    );
  }

  const opacityRow = () =>
    rangeRow(
      'Opacité du fond',
      'crt-fd-opacity',
      0,
      100,
      '%',
      () => state.opacity,
      (v) => {
        state.opacity = v;
        changed();
      },
    );

  function gradientEditor() {
    const g = normaliseGradient(state.gradient);
    const set = (next, redraw = true) => {
      state.gradient = normaliseGradient(next);
      if (redraw) drawFond();
      changed();
    };
    const bar = el('div', { class: 'crt-fd-gbar' });
    const paintBar = () =>
      bar.style.setProperty('background-image', gradientCss({ ...state.gradient, angle: 90, radial: false }));
    paintBar();
    const stops = gradientStops(g);
    const n = g.colors.length;
    const rows = g.colors.map((c, i) => {
      const picker = el('input', { type: 'color', 'aria-label': `Couleur ${i + 1}` });
      picker.value = c;
      picker.addEventListener('input', () => {
        state.gradient = gradientOps.setColour(state.gradient, i, picker.value);
        paintBar();
        changed();
      });
      const position = el('input', {
        type: 'range',
        min: '0',
        max: '100',
        'aria-label': `Position de la couleur ${i + 1}`,
      });
      position.value = String(stops[i]);
      const at = el('span', { class: 'hint crt-fd-stop' }, `${stops[i]} %`);
      position.addEventListener('input', () => {
        state.gradient = gradientOps.setStop(state.gradient, i, Number(position.value));
        const now = gradientStops(state.gradient)[i];
        position.value = String(now);
        at.textContent = `${now} %`;
        paintBar();
        changed();
      });
      // The neighbours' bounds follow once the slider is let go.
      position.addEventListener('change', () => drawFond());
      return el(
        'div',
        { class: 'crt-fd-gcolour', 'data-index': String(i) },
        picker,
        position,
        at,
        iconButton('fa-arrow-up', 'Monter', () => set(gradientOps.move(state.gradient, i, -1)), i === 0),
        iconButton('fa-arrow-down', 'Descendre', () => set(gradientOps.move(state.gradient, i, 1)), i === n - 1),
        iconButton('fa-xmark', 'Supprimer cette couleur', () => set(gradientOps.remove(state.gradient, i)), n <= 2),
      );
    });
    const action = (ic, label, cls, onclick, disabled = false) =>
      el(
        'button',
        { type: 'button', class: `btn btn-secondary btn-sm ${cls}`, disabled, onclick },
        icon(ic),
        ` ${label}`,
      );
    const out = [
      bar,
      rows,
      el(
        'div',
        { class: 'crt-fd-gactions' },
        action('fa-plus', 'Ajouter une couleur', 'crt-fd-gadd', () => set(gradientOps.add(state.gradient)), n >= 8),
        action('fa-right-left', 'Inverser', 'crt-fd-greverse', () => set(gradientOps.reverse(state.gradient))),
        action('fa-rotate-left', 'Réinitialiser', 'crt-fd-greset', () => set(gradientOps.reset(state.gradient))),
      ),
      el(
        'div',
        { class: 'crt-field' },
        el('span', null, 'Type'),
        segmented(
          'Type',
          [
            ['lineaire', 'Linéaire'],
            ['radial', 'Radial'],
          ],
          g.radial ? 'radial' : 'lineaire',
          (v) => {
            const next = { ...state.gradient };
            if (v === 'radial') next.radial = true;
            else delete next.radial;
            set(next);
          },
        ),
      ),
    ];
    if (!g.radial)
      out.push(
        rangeRow(
          'Angle',
          'crt-fd-angle',
          0,
          359,
          '°',
          () => state.gradient.angle,
          (v) => set({ ...state.gradient, angle: v }, false),
        ),
        el(
          'div',
          { class: 'crt-fd-gactions' },
          [
            ['Horizontal', 90],
            ['Vertical', 180],
            ['Diagonal', 135],
          ].map(([label, angle]) =>
            el(
              'button',
              {
                type: 'button',
                class: 'btn btn-ghost btn-sm',
                'aria-pressed': String(g.angle === angle),
                onclick: () => set({ ...state.gradient, angle }),
              },
              label,
            ),
          ),
        ),
      );
    out.push(
      el(
        'div',
        { class: 'crt-fd-palettes', role: 'group', 'aria-label': 'Palettes' },
        GRADIENT_PALETTES.map((p) => {
          const swatch = el('span', { class: 'crt-fd-swatch', 'aria-hidden': 'true' });
          swatch.style.setProperty('background-image', gradientCss({ colors: p.colors, angle: 90 }));
          return el(
            'button',
            {
              type: 'button',
              class: 'btn btn-ghost btn-sm crt-fd-palette',
              'data-palette': p.id,
              onclick: () => set(gradientOps.palette(state.gradient, p.id)),
            },
            swatch,
            el('span', null, p.label),
          );
        }),
      ),
    );
    return el('div', { class: 'crt-fd-gradient' }, out);
  }

  searchField.addEventListener('input', () => {
    search = searchField.value;
    drawGrid();
  });
  catSelect.addEventListener('change', () => {
    cat = catSelect.value;
    drawGrid();
  });
  formeSelect.addEventListener('change', () => {
    forme = formeSelect.value;
    drawGrid();
  });
  drawTabs();
  drawGrid();
  drawSide();
  drawFond();

  let answer;
  try {
    answer = await modal({
      title: 'Bibliothèque de cadres',
      large: true,
      body: el('div', { class: 'crt-fd' }, el('div', { class: 'crt-fd-main' }, tabs, stylePanel, fondPanel), side),
      buttons: [
        { label: 'Annuler', value: 'cancel', class: 'btn-ghost' },
        { label: 'Retirer le cadre', value: 'remove', class: 'btn-secondary', disabled: !hadFrame },
        { label: 'Appliquer', value: 'apply', class: 'btn-primary' },
      ],
      onOpen: () => {
        setChildren(grid, tiles);
        for (const t of tiles) seen.observe(t);
      },
    });
  } finally {
    for (const stop of stops.splice(0)) stop();
    tryOn(null);
  }
  if (answer === 'remove') return (x) => dressCase(x, null);
  if (answer !== 'apply' || !state.frame) return null;
  const chosen = snapshot();
  return (x) => dressCase(x, chosen);
}
