// The frame library dialog of a case: in STYLE, the 120 library frames with their thumbnails
// (drawn as SVG nodes once a tile comes near the visible part of the grid), a search and the
// category and forme filters; in FOND, the background inside the frame (none, a plain colour, a
// gradient with its editor, or the case's picture kept) and its opacity; beside them the chosen
// frame's preview over that background, with its tint for a recolourable frame. Every change is
// tried on the case through `tryOn` until the dialog closes. Answers the change to make to a case
// (its frame and background, or its frame removed), or null.
import { el, icon, setChildren } from '../../runtime/dom.js';
import { keyedRows, place, setAttrs, setText, showValue } from '../../runtime/drawing.js';
import { modal } from '../../runtime/dialog.js';
import { isBusy, markBusy } from '../../runtime/focus.js';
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

// A small group of buttons of which one is pressed, made once: `show(current)` marks it.
function segmented(label, items, choose) {
  const buttons = items.map(([value, text]) =>
    el(
      'button',
      {
        type: 'button',
        class: 'btn btn-secondary btn-sm crt-seg-btn',
        'data-value': value,
        'aria-pressed': 'false',
        onclick: () => choose(value),
      },
      text,
    ),
  );
  const node = el('div', { class: 'crt-seg', role: 'group', 'aria-label': label }, buttons);
  const show = (current) => {
    for (const b of buttons) setAttrs(b, { 'aria-pressed': String(b.dataset.value === current) });
  };
  return { node, show };
}

// `repeats`: a move, which repeats while its key is held, up to the end (see held-keys.js).
const iconButton = (ic, label, onclick, repeats = false) =>
  el(
    'button',
    {
      type: 'button',
      class: 'btn btn-ghost btn-sm crt-icon-btn',
      title: label,
      'aria-label': label,
      'data-repeats': repeats,
      onclick,
    },
    icon(ic),
  );

// A button that can no longer act (« Monter » on the first colour, « Ajouter une couleur » at
// eight, « Couleurs d'origine » once they are back) keeps the keyboard, marked unusable rather than
// turned off (markBusy): a further press, or the key held, does nothing (the engine would take the
// keyboard from a button turned off, and the one it went to would take the next press), and Tab
// goes on to the next control.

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

  // The side, made once: the hint, or the chosen frame's preview, its size button, its name and,
  // for a recolourable frame, its main colour.
  const sideHint = el('p', { class: 'hint' }, "Choisis un cadre : il s'affiche aussitôt sur la case.");
  const previewBox = el('div', { class: 'crt-fd-preview' });
  const growIcon = icon('fa-expand');
  const growText = el('span');
  const grow = el('button', { type: 'button', class: 'btn btn-ghost btn-sm crt-fd-grow' }, growIcon, growText);
  grow.addEventListener('click', () => {
    large = !large;
    drawSide();
  });
  const frameName = el('b', { class: 'crt-fd-name' });
  const frameMeta = el('span', { class: 'hint' });
  const tintPicker = el('input', { type: 'color', 'aria-label': 'Couleur principale' });
  tintPicker.addEventListener('input', () => {
    const c = colourField(tintPicker.value);
    if (!c) return;
    state.tint = c;
    changed();
  });
  const tintField = el('label', { class: 'crt-field' }, el('span', null, 'Couleur principale'), tintPicker);
  const origin = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm crt-fd-origin' },
    icon('fa-rotate-left'),
    " Couleurs d'origine",
  );
  origin.addEventListener('click', () => {
    if (isBusy(origin)) return;
    state.tint = '';
    changed();
  });

  function drawSide() {
    if (!state.frame) {
      place(side, sideHint);
      return;
    }
    const f = formeOf(state.frame);
    setChildren(previewBox, preview());
    setAttrs(growIcon, { class: `fa-solid ${large ? 'fa-compress' : 'fa-expand'}` });
    setText(growText, large ? ' Réduire' : ' Agrandir');
    setText(frameName, state.frame.name);
    setText(frameMeta, `${catLabel(state.frame)} · ${f.label}`);
    const recolour = !!state.frame.recolour;
    if (recolour) {
      showValue(tintPicker, state.tint || '#f5c542');
      markBusy(origin, !state.tint);
    }
    place(side, previewBox, grow, frameName, frameMeta, recolour && tintField, recolour && origin);
  }

  // ----- FOND ----------------------------------------------------------------------------------
  // Its parts are made once and written in place at each change, so that the control that has the
  // keyboard keeps it.
  const typeChoice = segmented(
    'Type de fond',
    BACKGROUND_TYPES.filter(([id]) => id !== 'keep' || state.picture),
    (type) => {
      Object.assign(state, withBackgroundType(state, type));
      drawFond();
      changed();
    },
  );
  const fondNote = el('p', { class: 'hint' }, "L'opacité du fond ne change ni le cadre, ni le texte, ni l'image.");

  // The plain colour: a palette and its text, "#rrggbb" taken as it is typed.
  const colourPicker = el('input', { type: 'color', 'aria-label': 'Couleur (palette)' });
  const colourText = el('input', {
    type: 'text',
    class: 'form-control crt-fd-colour',
    maxlength: '7',
    spellcheck: 'false',
    'aria-label': 'Couleur',
  });
  const colourPart = el('label', { class: 'crt-field' }, el('span', null, 'Couleur'), colourPicker, colourText);
  const showColour = () => {
    showValue(colourPicker, state.colour || '#000000');
    showValue(colourText, state.colour || '#000000');
  };
  const takeColour = (value) => {
    const c = colourField(value);
    if (!c) return false;
    state.colour = c;
    changed();
    return true;
  };
  colourPicker.addEventListener('input', () => takeColour(colourPicker.value) && showValue(colourText, state.colour));
  colourText.addEventListener('input', () => {
    if (/^#[0-9a-fA-F]{6}$/.test(colourText.value) && takeColour(colourText.value)) colourPicker.value = state.colour;
  });
  // A value that is no "#rrggbb" is put back.
  colourText.addEventListener('change', () => showColour());

  // A slider and a number field kept together, made once; `write` takes the whole number within
  // bounds, `show()` writes the stored value into both.
  function rangeRow(label, cls, min, max, unit, read, write) {
    const slider = el('input', { type: 'range', min: String(min), max: String(max), 'aria-label': label });
    const number = el('input', {
      type: 'number',
      class: `form-control ${cls}`,
      min: String(min),
      max: String(max),
      'aria-label': `${label} (valeur)`,
    });
    slider.addEventListener('input', () => {
      write(intIn(Number(slider.value), min, max, min));
      showValue(number, String(read()));
    });
    number.addEventListener('input', () => {
      if (number.value === '' || !Number.isFinite(Number(number.value))) return;
      write(intIn(Number(number.value), min, max, min));
      showValue(slider, String(read()));
    });
    const show = () => {
      showValue(slider, String(read()));
      showValue(number, String(read()));
    };
    number.addEventListener('change', show);
    const node = el(
      'label',
      { class: 'crt-field crt-fd-range' },
      el('span', null, label),
      slider,
      number,
      el('span', { class: 'hint' }, unit),
    );
    return { node, show };
  }

  const opacity = rangeRow(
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

  // The gradient's editor. Each colour has its own key for the dialog's life, so that its row
  // (and the button pressed on it) follows it when it moves; a list that changes whole (a
  // palette, the first colours again) keeps its rows in their places.
  let colourKeys = 0;
  let keys = state.gradient.colors.map(() => ++colourKeys);
  const keysFor = (n) => {
    const kept = keys.slice(0, n);
    while (kept.length < n) kept.push(++colourKeys);
    return kept;
  };
  const setGradient = (next, nextKeys = null, redraw = true) => {
    state.gradient = normaliseGradient(next);
    keys =
      nextKeys && nextKeys.length === state.gradient.colors.length ? nextKeys : keysFor(state.gradient.colors.length);
    if (redraw) drawFond();
    changed();
  };
  const bar = el('div', { class: 'crt-fd-gbar' });
  const paintBar = () =>
    bar.style.setProperty('background-image', gradientCss({ ...state.gradient, angle: 90, radial: false }));
  const colourList = el('div', { class: 'crt-fd-gcolours', role: 'group', 'aria-label': 'Couleurs du dégradé' });
  // A colour's row: its listeners act on the place the colour has now (`row.item.i`).
  function colourRow(row) {
    row.picker = el('input', { type: 'color' });
    row.picker.addEventListener('input', () => {
      state.gradient = gradientOps.setColour(state.gradient, row.item.i, row.picker.value);
      paintBar();
      changed();
    });
    row.position = el('input', { type: 'range', min: '0', max: '100' });
    row.at = el('span', { class: 'hint crt-fd-stop' });
    row.position.addEventListener('input', () => {
      const i = row.item.i;
      state.gradient = gradientOps.setStop(state.gradient, i, Number(row.position.value));
      const now = gradientStops(state.gradient)[i];
      row.position.value = String(now);
      setText(row.at, `${now} %`);
      paintBar();
      changed();
    });
    // The neighbours' bounds follow once the slider is let go.
    row.position.addEventListener('change', () => drawFond());
    const move = (by) => {
      if (isBusy(by < 0 ? row.up : row.down)) return;
      const i = row.item.i;
      const j = i + by;
      const next = keys.slice();
      [next[i], next[j]] = [next[j], next[i]];
      setGradient(gradientOps.move(state.gradient, i, by), next);
    };
    row.up = iconButton('fa-arrow-up', 'Monter', () => move(-1), true);
    row.down = iconButton('fa-arrow-down', 'Descendre', () => move(1), true);
    row.remove = iconButton('fa-xmark', 'Supprimer cette couleur', () => {
      if (isBusy(row.remove)) return;
      const i = row.item.i;
      setGradient(
        gradientOps.remove(state.gradient, i),
        keys.filter((_, j) => j !== i),
      );
    });
    return el('div', { class: 'crt-fd-gcolour' }, row.picker, row.position, row.at, row.up, row.down, row.remove);
  }
  function writeColourRow(row, { i, colour, stop, n }) {
    setAttrs(row.node, { 'data-index': String(i) });
    setAttrs(row.picker, { 'aria-label': `Couleur ${i + 1}` });
    setAttrs(row.position, { 'aria-label': `Position de la couleur ${i + 1}` });
    showValue(row.picker, colour);
    showValue(row.position, String(stop));
    setText(row.at, `${stop} %`);
    markBusy(row.up, i === 0);
    markBusy(row.down, i === n - 1);
    markBusy(row.remove, n <= 2);
  }
  const action = (ic, label, cls, onclick) =>
    el('button', { type: 'button', class: `btn btn-secondary btn-sm ${cls}`, onclick }, icon(ic), ` ${label}`);
  const addColour = action('fa-plus', 'Ajouter une couleur', 'crt-fd-gadd', () => {
    if (isBusy(addColour)) return;
    const n = keys.length;
    setGradient(gradientOps.add(state.gradient), [...keys.slice(0, n - 1), ++colourKeys, keys[n - 1]]);
  });
  const reverse = action('fa-right-left', 'Inverser', 'crt-fd-greverse', () =>
    setGradient(gradientOps.reverse(state.gradient), keys.slice().reverse()),
  );
  const reset = action('fa-rotate-left', 'Réinitialiser', 'crt-fd-greset', () =>
    setGradient(gradientOps.reset(state.gradient)),
  );
  const gradientActions = el('div', { class: 'crt-fd-gactions' }, addColour, reverse, reset);
  const shapeChoice = segmented(
    'Type',
    [
      ['lineaire', 'Linéaire'],
      ['radial', 'Radial'],
    ],
    (v) => {
      const next = { ...state.gradient };
      if (v === 'radial') next.radial = true;
      else delete next.radial;
      setGradient(next);
    },
  );
  const shapeField = el('div', { class: 'crt-field' }, el('span', null, 'Type'), shapeChoice.node);
  const angle = rangeRow(
    'Angle',
    'crt-fd-angle',
    0,
    359,
    '°',
    () => state.gradient.angle,
    (v) => setGradient({ ...state.gradient, angle: v }, keys, false),
  );
  const angleButtons = [
    ['Horizontal', 90],
    ['Vertical', 180],
    ['Diagonal', 135],
  ].map(([label, to]) => {
    const b = el('button', { type: 'button', class: 'btn btn-ghost btn-sm', 'aria-pressed': 'false' }, label);
    b.addEventListener('click', () => setGradient({ ...state.gradient, angle: to }));
    return [b, to];
  });
  const angles = el(
    'div',
    { class: 'crt-fd-gactions' },
    angleButtons.map(([b]) => b),
  );
  const palettes = el(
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
          onclick: () => setGradient(gradientOps.palette(state.gradient, p.id)),
        },
        swatch,
        el('span', null, p.label),
      );
    }),
  );
  const gradientPart = el('div', { class: 'crt-fd-gradient' });

  function drawGradient() {
    const g = normaliseGradient(state.gradient);
    const stops = gradientStops(g);
    const n = g.colors.length;
    paintBar();
    keyedRows(
      colourList,
      g.colors.map((colour, i) => ({ key: keys[i], i, colour, stop: stops[i], n })),
      { key: (c) => c.key, build: colourRow, update: writeColourRow },
    );
    markBusy(addColour, n >= 8);
    shapeChoice.show(g.radial ? 'radial' : 'lineaire');
    if (!g.radial) {
      angle.show();
      for (const [b, to] of angleButtons) setAttrs(b, { 'aria-pressed': String(g.angle === to) });
    }
    place(
      gradientPart,
      bar,
      colourList,
      gradientActions,
      shapeField,
      !g.radial && angle.node,
      !g.radial && angles,
      palettes,
    );
  }

  function drawFond() {
    typeChoice.show(state.type);
    if (state.type === 'uni') showColour();
    if (state.type === 'degrade') drawGradient();
    if (state.type !== 'none') opacity.show();
    place(
      fond,
      typeChoice.node,
      state.type === 'uni' && colourPart,
      state.type === 'degrade' && gradientPart,
      state.type !== 'none' && opacity.node,
      fondNote,
    );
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
