// The frame library dialog of a case: the 120 library frames with their thumbnails (drawn as SVG
// nodes once a tile comes near the visible part of the grid), a search and the category and forme
// filters, the chosen frame's preview with its tint for a recolourable frame. Answers the case
// with its `lib` set, the case without `lib` ("Retirer le cadre"), or null.
import { el, icon, setChildren } from '../../runtime/dom.js';
import { modal } from '../../runtime/dialog.js';
import { colourField, isColour, isFrameId, intIn } from '../../../overlay-pages/shared/creation-model.js';
import {
  LIBRARY_CATEGORIES,
  LIBRARY_FORMES,
  LIBRARY_FRAMES,
  formeOf,
  libraryFrame,
} from '../../../overlay-pages/shared/creation-frames.js';
import { libraryFrameSvg } from '../../../overlay-pages/shared/frame-svg.js';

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

let uid = 0;
// A frame drawn at `size` pixels on the longer side of its forme.
function drawn(frame, tint, size) {
  const f = formeOf(frame);
  const k = size / Math.max(f.w, f.h);
  const w = Math.round(f.w * k);
  const h = Math.round(f.h * k);
  const { node } = libraryFrameSvg(frame, { tint }, w, h, `fd${++uid}`);
  return node;
}

export async function frameDialog(element) {
  const lib = (element.kind && element.kind.lib) || {};
  let chosen = isFrameId(lib.frame) ? libraryFrame(lib.frame) : null;
  let tint = isColour(lib.tint) ? lib.tint : '';
  let search = '';
  let cat = '';
  let forme = '';
  const stops = [];

  const searchField = el('input', {
    type: 'search',
    class: 'form-control',
    placeholder: 'Rechercher un cadre…',
    'aria-label': 'Rechercher un cadre…',
  });
  const select = (first, items, label) => {
    const node = el(
      'select',
      { class: 'form-control', 'aria-label': label },
      el('option', { value: '' }, first),
      items.map((i) => el('option', { value: i.id }, i.label)),
    );
    return node;
  };
  const catSelect = select('Toutes les catégories', LIBRARY_CATEGORIES, 'Catégorie');
  const formeSelect = select('Toutes les formes', LIBRARY_FORMES, 'Forme');
  const count = el('p', { class: 'hint crt-fd-count' });
  const grid = el('div', { class: 'crt-fd-grid', role: 'listbox', 'aria-label': 'Cadres' });
  const side = el('div', { class: 'crt-fd-side' });

  // Thumbnails are drawn once their tile comes within 200 px of the grid's visible part.
  const seen = new IntersectionObserver(
    (entries) => {
      for (const e of entries) {
        if (!e.isIntersecting || e.target.dataset.drawn) continue;
        e.target.dataset.drawn = '1';
        const frame = libraryFrame(e.target.dataset.frame);
        if (frame) e.target.querySelector('.crt-fd-thumb').appendChild(drawn(frame, '', 72));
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
      el('span', { class: 'hint' }, (LIBRARY_CATEGORIES.find((c) => c.id === f.cat) || {}).label || f.cat),
    );
    tile.addEventListener('click', () => {
      chosen = f;
      drawGrid();
      drawSide();
    });
    return tile;
  });

  function drawGrid() {
    const kept = new Set(filterFrames(search, cat, forme).map((f) => f.id));
    for (const t of tiles) {
      t.hidden = !kept.has(t.dataset.frame);
      const on = !!chosen && chosen.id === t.dataset.frame;
      t.classList.toggle('on', on);
      t.setAttribute('aria-selected', String(on));
    }
    count.textContent = kept.size
      ? `${kept.size} cadre${kept.size >= 2 ? 's' : ''}`
      : 'Aucun cadre ne correspond : change la recherche, la catégorie ou la forme.';
  }

  function drawSide() {
    if (!chosen)
      return setChildren(side, el('p', { class: 'hint' }, "Choisis un cadre : il s'affiche aussitôt sur la case."));
    const f = formeOf(chosen);
    const catLabel = (LIBRARY_CATEGORIES.find((c) => c.id === chosen.cat) || {}).label || chosen.cat;
    const rows = [
      el('div', { class: 'crt-fd-preview' }, drawn(chosen, tint, 190)),
      el('b', { class: 'crt-fd-name' }, chosen.name),
      el('span', { class: 'hint' }, `${catLabel} · ${f.label}`),
    ];
    if (chosen.recolour) {
      const picker = el('input', { type: 'color', 'aria-label': 'Couleur principale' });
      picker.value = tint || '#f5c542';
      picker.addEventListener('input', () => {
        const c = colourField(picker.value);
        if (!c) return;
        tint = c;
        drawSide();
      });
      rows.push(
        el('label', { class: 'crt-field' }, el('span', null, 'Couleur principale'), picker),
        el(
          'button',
          {
            type: 'button',
            class: 'btn btn-secondary btn-sm',
            disabled: !tint,
            onclick: () => {
              tint = '';
              drawSide();
            },
          },
          icon('fa-rotate-left'),
          " Couleurs d'origine",
        ),
      );
    }
    setChildren(side, rows);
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
  drawGrid();
  drawSide();

  const answer = await modal({
    title: 'Bibliothèque de cadres',
    large: true,
    body: el(
      'div',
      { class: 'crt-fd' },
      el(
        'div',
        { class: 'crt-fd-main' },
        el('div', { class: 'crt-fd-filters' }, searchField, catSelect, formeSelect),
        count,
        grid,
      ),
      side,
    ),
    buttons: [
      { label: 'Annuler', value: 'cancel', class: 'btn-ghost' },
      { label: 'Retirer le cadre', value: 'remove', class: 'btn-secondary', disabled: !isFrameId(lib.frame) },
      { label: 'Appliquer', value: 'apply', class: 'btn-primary' },
    ],
    onOpen: () => {
      setChildren(grid, tiles);
      for (const t of tiles) seen.observe(t);
    },
  });
  for (const stop of stops.splice(0)) stop();
  if (answer === 'remove') return withLibraryFrame(element, null);
  if (answer !== 'apply' || !chosen) return null;
  const next = { frame: chosen.id };
  if (isColour(tint)) next.tint = tint;
  if (lib.glow !== undefined) next.glow = intIn(lib.glow, 0, 300, 100);
  next.bg_alpha = intIn(lib.bg_alpha, 0, 100, 100);
  return withLibraryFrame(element, next);
}

// The case with the library frame `lib` (null: without one); a frame goes on a shape, so a
// case of another look becomes a rectangle.
export function withLibraryFrame(element, lib) {
  const kind = { ...element.kind };
  if (!lib) {
    delete kind.lib;
    return { ...element, kind };
  }
  kind.lib = { ...lib };
  if (!kind.look || kind.look.kind !== 'forme') kind.look = { kind: 'forme', shape: 'rectangle' };
  return { ...element, kind };
}
