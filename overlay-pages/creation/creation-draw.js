// Draws a creation's page: every element in its box, from the page JSON of the stream. Texts go
// in as text nodes, colours only once checked and through setProperty, fonts as one quoted family
// through the CSSOM, pictures as the data URLs the stream delivers (a preview, and a picture too
// large for the stream, by their address):
// a shared creation comes from a stranger and must not reach the page as markup or style.
import { h, svg } from '../shared/dom.js';
import {
  colourOr,
  fontFamilyValue,
  gradientCss,
  gridCells,
  gridLayout,
  intIn,
  isFrameId,
  pageSize,
  ringAnimates,
  ringFrame,
} from '../shared/creation-model.js';
import { libraryFrame } from '../shared/creation-frames.js';
import { libraryFrameSvg as drawFrame } from '../shared/frame-svg.js';
import { triggerGlyph } from '../shared/trigger-glyphs.js';

const CREATION_PICTURE = /^f-[0-9a-f]{16}\.(png|jpg|gif|webp)$/;
const LIBRARY_PICTURE = /^b-[0-9a-f]{12}\.(png|jpg|webp)$/;
const OVERLAY_ID = /^[a-z0-9-]{1,40}$/;

// The address under which the page knows a picture of the creation `key` (the stream delivers
// the same address with its bytes); null for a name of neither form.
export function pictureUrl(key, name) {
  if (typeof name !== 'string') return null;
  if (LIBRARY_PICTURE.test(name)) return `/o/bib/${name}`;
  if (CREATION_PICTURE.test(name)) return `/o/creation-image/${key}/${name}`;
  return null;
}

// Whether `url` is the address of a picture of the creation `key` or of the library: the only
// addresses that the page loads from its own route when the stream sends no bytes.
export function isPictureAddress(key, url) {
  if (typeof url !== 'string') return false;
  const name = url.slice(url.lastIndexOf('/') + 1);
  return pictureUrl(key, name) === url;
}

export function giftUrl(id) {
  return Number.isInteger(id) && id > 0 ? `/o/gift/${id}` : null;
}

function rgba(colour, alpha) {
  const c = colourOr(colour, '#000000');
  const a = intIn(alpha, 0, 100, 100) / 100;
  const [r, g, b] = [1, 3, 5].map((i) => parseInt(c.slice(i, i + 2), 16));
  return `rgba(${r}, ${g}, ${b}, ${a})`;
}

function set(node, name, value) {
  node.style.setProperty(name, value);
}

// Text style of an element (or a grid's cells): family, size, colour, weight, alignment, outline.
function applyText(node, style, scale = 1) {
  const s = style || {};
  set(node, 'font-family', fontFamilyValue(s.font));
  set(node, 'font-size', `${Math.max(1, intIn(s.font_size, 1, 2000, 48) * scale)}px`);
  set(node, 'color', colourOr(s.color, '#ffffff'));
  set(node, 'font-weight', s.bold ? '700' : '400');
  set(node, 'text-align', s.align === 'gauche' ? 'left' : s.align === 'droite' ? 'right' : 'center');
  const outline = intIn(s.outline_px, 0, 40, 0) * scale;
  if (outline > 0) set(node, '-webkit-text-stroke', `${outline}px ${colourOr(s.outline, '#000000')}`);
}

// Fill, border, corners and shadow of a box.
function applyBox(node, style, { fill = true } = {}) {
  const s = style || {};
  if (fill) set(node, 'background-color', rgba(s.fill, s.fill_alpha));
  const border = intIn(s.border_px, 0, 40, 0);
  if (border > 0) set(node, 'border', `${border}px solid ${colourOr(s.border, '#f5c542')}`);
  set(node, 'border-radius', `${intIn(s.radius, 0, 4000, 0)}px`);
  if (s.shadow) set(node, 'box-shadow', '0 8px 24px rgba(0, 0, 0, 0.55)');
}

export function createDrawing(doc, stage, { key, pictures, byAddress = false, onPicture = null }) {
  const images = new Map(); // address -> the <img> nodes that show it
  let uid = 0;
  let drawnGrids = null;

  function libraryFrameSvg(frame, lib, w, h) {
    return drawFrame(frame, lib, w, h, `lf${++uid}`);
  }

  function picture(url, fit) {
    const img = h('img', { class: 'crt-pic', alt: '', draggable: 'false' });
    set(img, 'object-fit', fit === 'ajuster' ? 'contain' : 'cover');
    if (url) {
      // A page on air shows the bytes its stream delivers (some broadcasting software leaves a
      // page's own picture requests unanswered), or the address it gives for a picture too large
      // to carry; a preview in the application loads them.
      const data = pictures.get(url);
      if (data) img.src = data;
      else if (byAddress) img.src = url;
      else img.hidden = true;
      if (onPicture && url.startsWith(`/o/creation-image/${key}/`)) {
        const file = url.slice(url.lastIndexOf('/') + 1);
        img.addEventListener('load', () => onPicture(file, img.naturalWidth, img.naturalHeight));
      }
      if (!images.has(url)) images.set(url, []);
      images.get(url).push(img);
    }
    return img;
  }

  // A gift's picture. Until one is shown (none delivered, as without internet, or an address that
  // does not answer) the glyph that the boards draw for a gift without a picture stands in for it,
  // scaled to the box (the application's engine has no container units).
  function giftPicture(giftId) {
    const img = picture(giftUrl(giftId), 'ajuster');
    if (!giftUrl(giftId)) return img;
    const glyph = svg(
      'svg',
      { class: 'crt-glyph', viewBox: '0 0 100 100', 'aria-hidden': 'true' },
      svg('text', { x: '50', y: '50', 'text-anchor': 'middle', 'dominant-baseline': 'central' }, triggerGlyph('gift')),
    );
    const slot = h('div', { class: 'crt-gift-slot' }, glyph, img);
    img.addEventListener('load', () => slot.classList.add('crt-pic-shown'));
    img.addEventListener('error', () => {
      img.hidden = true;
      slot.classList.remove('crt-pic-shown');
    });
    return slot;
  }

  function imageElement(el) {
    const kind = el.kind;
    const url = pictureUrl(key, kind.file);
    const img = picture(url, kind.fit);
    const crop = el.crop || {};
    const [t, r, b, l] = ['t', 'r', 'b', 'l'].map((side) => intIn(crop[side], 0, 9000, 0) / 10000);
    if (t || r || b || l) {
      const w = 1 - l - r;
      const hh = 1 - t - b;
      if (w > 0 && hh > 0) {
        set(img, 'position', 'absolute');
        set(img, 'width', `${100 / w}%`);
        set(img, 'height', `${100 / hh}%`);
        set(img, 'left', `${(-l / w) * 100}%`);
        set(img, 'top', `${(-t / hh) * 100}%`);
      }
    }
    const box = h('div', { class: 'crt-image' }, img);
    set(box, 'border-radius', `${intIn(el.style && el.style.radius, 0, 4000, 0)}px`);
    applyBox(box, el.style, { fill: false });
    return box;
  }

  function caseBackground(node, kind, style) {
    const bg = kind.background || {};
    if (bg.kind === 'degrade') {
      set(node, 'background-image', gradientCss(bg));
    } else if (bg.kind === 'image') {
      const url = pictureUrl(key, bg.file);
      if (url) {
        const img = picture(url, bg.fit);
        const zoom = intIn(bg.zoom, 100, 400, 100);
        set(img, 'transform', `scale(${zoom / 100})`);
        set(img, 'object-position', `${intIn(bg.x, 0, 100, 50)}% ${intIn(bg.y, 0, 100, 50)}%`);
        const blur = intIn(bg.blur, 0, 40, 0);
        if (blur) set(img, 'filter', `blur(${blur}px)`);
        node.appendChild(h('div', { class: 'crt-case-bg' }, img));
      }
    } else {
      set(node, 'background-color', rgba(style.fill, style.fill_alpha));
    }
  }

  function caseContent(node, { giftId, pictureName, pictureFit, text, style, scale = 1 }) {
    const own = pictureUrl(key, pictureName);
    if (own) node.appendChild(h('div', { class: 'crt-case-pic' }, picture(own, pictureFit)));
    else if (giftUrl(giftId)) node.appendChild(h('div', { class: 'crt-case-pic' }, giftPicture(giftId)));
    if (text) {
      const label = h('div', { class: 'crt-case-text' }, text);
      applyText(label, style, scale);
      node.appendChild(label);
    }
  }

  function caseElement(el) {
    const kind = el.kind;
    const style = el.style || {};
    const look = kind.look || {};
    const node = h('div', { class: 'crt-case' });
    if (look.kind === 'forme') {
      const shape = ['rectangle', 'arrondi', 'cercle', 'hexagone'].includes(look.shape) ? look.shape : 'rectangle';
      node.classList.add(`ce-shape-${shape}`);
      caseBackground(node, kind, style);
      applyBox(node, style, { fill: false });
      if (shape === 'cercle') set(node, 'border-radius', '50%');
      const frame = ringFrame(kind.frame);
      if (frame.id !== 'aucun' && shape !== 'hexagone') {
        node.classList.add('ce-ring', `ce-ring-${frame.id}`);
        if (frame.theme !== 'classique') node.classList.add('ce-nf');
        if (kind.animate && ringAnimates(frame.id, shape)) node.classList.add('ce-ring-anim');
        if (frame.recolour) {
          const colour = colourOr(style.border, '#f5c542');
          set(node, '--t', colour);
          set(node, '--ce-ring', colour);
        }
      }
    } else if (look.kind === 'cadre') {
      applyBox(node, style);
      const url = pictureUrl(key, look.file);
      if (url) node.appendChild(h('div', { class: 'crt-case-frame' }, picture(url, 'remplir')));
    } else {
      node.classList.add('crt-design');
      if (typeof look.style === 'string' && /^[a-z0-9-]{1,40}$/.test(look.style)) node.dataset.design = look.style;
      set(node, '--crt-accent', colourOr(style.border, '#f5c542'));
      set(node, 'background-color', rgba(style.fill, Math.max(intIn(style.fill_alpha, 0, 100, 0), 70)));
    }
    const lib = kind.lib || {};
    const frame = isFrameId(lib.frame) ? libraryFrame(lib.frame) : null;
    if (frame) {
      // A library frame takes the place of the look: the background inside its outline, at its
      // opacity, then the frame's band.
      const w = Math.max(8, Math.round(Number(el.w) || 0));
      const hh = Math.max(8, Math.round(Number(el.h) || 0));
      const drawn = libraryFrameSvg(frame, lib, w, hh);
      const inside = h('div', { class: 'crt-lib-bg' });
      caseBackground(inside, kind, style);
      set(inside, 'opacity', String(intIn(lib.bg_alpha, 0, 100, 100) / 100));
      set(inside, 'clip-path', `path('${drawn.inner}')`);
      node.replaceChildren(inside, drawn.node);
      node.classList.add('crt-lib');
      set(node, 'background', 'none');
      set(node, 'border', '0');
      set(node, 'outline', '0');
      set(node, 'box-shadow', 'none');
    }
    caseContent(node, {
      giftId: kind.gift_id,
      pictureName: kind.picture,
      pictureFit: kind.picture_fit,
      text: kind.text,
      style,
    });
    return node;
  }

  function textElement(el) {
    const node = h('div', { class: 'crt-text' }, h('span', {}, el.kind.text || ''));
    applyText(node, el.style);
    if (el.style && el.style.shadow) set(node, 'text-shadow', '0 4px 12px rgba(0, 0, 0, 0.7)');
    applyBox(node, el.style);
    return node;
  }

  const DECO_PATHS = {
    etoile: 'M50 4 L61 38 L97 38 L68 59 L79 94 L50 72 L21 94 L32 59 L3 38 L39 38 Z',
    coeur: 'M50 90 C20 70 2 50 8 28 C14 8 40 6 50 26 C60 6 86 8 92 28 C98 50 80 70 50 90 Z',
    fleche: 'M4 38 L60 38 L60 16 L96 50 L60 84 L60 62 L4 62 Z',
    badge: 'M50 3 L92 20 L92 55 C92 78 72 92 50 97 C28 92 8 78 8 55 L8 20 Z',
    cercle: 'M50 4 A46 46 0 1 1 49.9 4 Z',
  };

  function decoElement(el) {
    const style = el.style || {};
    const shape = el.kind.shape;
    if (!DECO_PATHS[shape]) {
      const bar = h('div', { class: 'crt-deco-line' });
      set(bar, 'background-color', colourOr(style.border, '#f5c542'));
      set(bar, 'border-radius', `${intIn(style.radius, 0, 4000, 0)}px`);
      return bar;
    }
    const path = svg('path', { d: DECO_PATHS[shape] });
    set(path, 'fill', rgba(style.fill, style.fill_alpha));
    const border = intIn(style.border_px, 0, 40, 0);
    if (border > 0) {
      set(path, 'stroke', colourOr(style.border, '#f5c542'));
      set(path, 'stroke-width', String(border));
    }
    return svg(
      'svg',
      { class: 'crt-deco', viewBox: '0 0 100 100', preserveAspectRatio: 'none', 'aria-hidden': 'true' },
      path,
    );
  }

  function giftElement(el) {
    return h('div', { class: 'crt-gift' }, giftPicture(el.kind.gift_id));
  }

  function gridElement(el, rows) {
    const node = h('div', { class: 'crt-grid' });
    const kind = el.kind;
    const cells = gridCells(el, rows, key);
    const layout = gridLayout(el.w, el.h, cells.length, kind.per_row, kind.tile);
    const style = el.style || {};
    cells.forEach((cell, i) => {
      const box = h('div', { class: 'crt-cell', 'data-rule': cell.rule });
      set(box, 'left', `${layout.cells[i].x}px`);
      set(box, 'top', `${layout.cells[i].y}px`);
      set(box, 'width', `${layout.side}px`);
      set(box, 'height', `${layout.side}px`);
      set(box, 'background-color', rgba(cell.fill || style.fill, cell.fill ? 100 : style.fill_alpha));
      const border = Math.max(1, Math.round(intIn(style.border_px, 0, 40, 0) * layout.scale));
      set(box, 'border', `${border}px solid ${cell.border || colourOr(style.border, '#f5c542')}`);
      const cellStyle = { ...style, color: cell.color || style.color };
      caseContent(box, {
        giftId: kind.show_gift ? cell.gift_id : null,
        pictureName: null,
        text: kind.show_text ? cell.text : '',
        style: cellStyle,
        scale: layout.scale,
      });
      if (cell.picture && !box.querySelector('.crt-case-pic')) {
        box.insertBefore(h('div', { class: 'crt-case-pic' }, picture(cell.picture, 'ajuster')), box.firstChild);
      }
      node.appendChild(box);
    });
    return node;
  }

  function winElement(el, base) {
    const id = el.kind.overlay;
    if (typeof id !== 'string' || !OVERLAY_ID.test(id)) return h('div', { class: 'crt-win' });
    const frame = h('iframe', { class: 'crt-win-frame', title: 'WIN', scrolling: 'no' });
    frame.src = `${base}/o/w/${id}`;
    return h('div', { class: 'crt-win' }, frame);
  }

  function elementNode(el, creation, base) {
    const kind = el.kind || {};
    switch (kind.type) {
      case 'image':
        return imageElement(el);
      case 'gift':
        return giftElement(el);
      case 'case':
        return caseElement(el);
      case 'text':
        return textElement(el);
      case 'deco':
        return decoElement(el);
      case 'grid':
        return gridElement(el, gridRows(creation, el));
      case 'win':
        return winElement(el, base);
      default:
        return null;
    }
  }

  // A grid's rows: those the editor's draft carries for its scene, else those of the page.
  function gridRows(creation, el) {
    if (drawnGrids && Array.isArray(drawnGrids[el.kind.scene])) return drawnGrids[el.kind.scene];
    if (Array.isArray(el.rows)) return el.rows;
    const rows = creation.grid_rows;
    return rows && typeof rows === 'object' ? rows[el.kind.scene] : null;
  }

  return {
    // Draws the whole page anew.
    draw(creation, base, grids = null) {
      images.clear();
      drawnGrids = grids;
      const page = pageSize(creation.format);
      set(stage, 'width', `${page.w}px`);
      set(stage, 'height', `${page.h}px`);
      const look = creation.look || {};
      const vignette = intIn(look.vignette, 0, 100, 0);
      const nodes = [];
      const elements = Array.isArray(creation.elements) ? creation.elements : [];
      elements.forEach((el, index) => {
        if (!el || typeof el !== 'object' || !el.kind) return;
        const inner = elementNode(el, creation, base);
        if (!inner) return;
        const wrap = h('div', { class: `crt-el crt-el-${el.kind.type}`, 'data-el': String(el.id || '') });
        set(wrap, 'left', `${Number(el.x) || 0}px`);
        set(wrap, 'top', `${Number(el.y) || 0}px`);
        set(wrap, 'width', `${Math.max(1, Number(el.w) || 1)}px`);
        set(wrap, 'height', `${Math.max(1, Number(el.h) || 1)}px`);
        const flips = `${el.flip_x ? ' scaleX(-1)' : ''}${el.flip_y ? ' scaleY(-1)' : ''}`;
        set(wrap, 'transform', `rotate(${intIn(el.rotation, -360, 360, 0)}deg)${flips}`);
        set(wrap, 'opacity', String(intIn(el.opacity, 0, 100, 100) / 100));
        set(wrap, '--crt-react', colourOr(el.style && el.style.react_color, '#f5c542'));
        if (el.visible === false) wrap.hidden = true;
        // The back-most image carries the page's background blur.
        const blur = intIn(look.bg_blur, 0, 40, 0);
        if (index === 0 && blur && el.kind.type === 'image') set(inner, 'filter', `blur(${blur}px)`);
        wrap.appendChild(inner);
        nodes.push(wrap);
      });
      if (vignette > 0) {
        const shade = h('div', { class: 'crt-vignette' });
        const size = intIn(look.vignette_size, 0, 100, 50);
        set(
          shade,
          'background-image',
          `radial-gradient(ellipse at center, rgba(0, 0, 0, 0) ${100 - size}%, rgba(0, 0, 0, ${vignette / 100}) 100%)`,
        );
        nodes.unshift(shade);
      }
      stage.replaceChildren(...nodes);
    },
    // A picture the stream delivered: shown at once wherever its address is drawn.
    picture(url, data) {
      for (const img of images.get(url) || []) {
        img.src = data;
        img.hidden = false;
      }
    },
    // Lights the targets of a live event (at most 50).
    hit(targets, going) {
      const lit = [];
      for (const target of (Array.isArray(targets) ? targets : []).slice(0, 50)) {
        if (!target || typeof target.el !== 'string') continue;
        const wrap = Array.from(stage.querySelectorAll('.crt-el')).find((n) => n.dataset.el === target.el);
        if (!wrap) continue;
        let node = wrap;
        if (typeof target.rule === 'string') {
          node = Array.from(wrap.querySelectorAll('.crt-cell')).find((c) => c.dataset.rule === target.rule);
          if (!node) continue;
        }
        node.classList.remove('crt-hit');
        // Restarts the flash of a node already lit.
        void node.offsetWidth;
        node.classList.add('crt-hit');
        node.classList.toggle('crt-going', !!going);
        lit.push(node);
      }
      return lit;
    },
  };
}
