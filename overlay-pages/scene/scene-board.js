// The scene and legend board pages: each "board" picture of their stream drawn as cards (the
// trigger's gift or icon, its name and price, the card's text, the card's own picture), by the
// renderer of "scene_board", each card where the case editor put it; a board may turn its cards
// one at a time or pass them on one scrolling line. Texts from the stream become text nodes
// only; pictures come from the overlay server (gifts and case pictures).
import { h } from '../shared/dom.js';
import { fitTexts } from '../shared/fit-text.js';
import { followPageStream } from '../shared/page-stream.js';
import { registerRenderer } from '../shared/render.js';
import { triggerGlyph } from '../shared/trigger-glyphs.js';
import { postToParent } from '../shared/parent-origin.js';
import { pictureMissing, watchPicture } from '../shared/missing-pictures.js';
import { OUTLINED_STYLES, STYLES, boardGeometry, boardModel, columns } from './board-model.js';
import { focusFollows, focusShown } from '../shared/drawing.js';

function picture(src, className) {
  if (!src || !src.startsWith('/o/')) return null;
  // The overlay server's own pictures: the page's address, sent as the referrer, lets them through.
  if (pictureMissing(src)) return h('img', { class: `${className} broken`, alt: '' });
  const img = watchPicture(h('img', { class: className, src, alt: '' }));
  img.addEventListener('error', () => img.classList.add('broken'));
  return img;
}

// A part of the case drawn freely over it: centred at x, y (percent of the case), `width` a CSS width.
function place(node, x, y, width) {
  node.classList.add('sb-free');
  node.style.left = `${x}%`;
  node.style.top = `${y}%`;
  if (width) {
    node.style.width = width;
    node.style.height = 'auto';
  }
}

function cardNode(card, settings) {
  const geometry = boardGeometry(settings);
  const gift = picture(card.image, 'sb-gift') || h('span', { class: 'sb-icon' }, triggerGlyph(card.icon));
  const freeGift = card.giftX !== null || card.giftY !== null || card.giftScale !== null;
  if (freeGift) {
    place(gift, card.giftX ?? 50, card.giftY ?? 50, card.giftScale === null ? null : `${card.giftScale}%`);
    // An icon has no picture to stretch: its glyph follows the width it is given.
    if (card.giftScale !== null && gift.classList.contains('sb-icon'))
      gift.style.fontSize = `${Math.round((card.giftScale / 100) * geometry.span * 0.6)}px`;
  }
  let second = null;
  if (card.gift2) {
    const g = card.gift2;
    second =
      picture(g.image, 'sb-gift2') || h('span', { class: 'sb-gift2 sb-icon', title: g.name }, triggerGlyph(g.icon));
    place(second, g.x ?? 80, g.y ?? 20, g.scale === null ? null : `${g.scale}%`);
  }
  const custom = picture(card.custom, 'sb-custom');
  if (custom) {
    custom.style.objectFit = settings.imageFit;
    if (card.imageScale !== null && card.imageScale !== 100) {
      custom.style.inset = 'auto';
      place(custom, 50, 50, `${card.imageScale}%`);
      custom.style.height = `${card.imageScale}%`;
    }
    if (card.imageOutline) {
      const [colour, px] = card.imageOutline;
      custom.style.outline = `${px}px solid ${colour}`;
      custom.style.outlineOffset = `-${px}px`;
    }
  }
  const text = h(
    'div',
    { class: 'sb-text' },
    card.text.split('\n').map((line) => h('span', { class: 'sb-line' }, line)),
  );
  if (card.textX !== null || card.textY !== null) place(text, card.textX ?? 50, card.textY ?? 50, null);
  const classes = ['sb-card'];
  if (custom) {
    classes.push('has-custom');
    // With its own picture the gift becomes a small logo in a corner, unless placed by hand.
    if (!freeGift) classes.push(`corner-${settings.giftPos}`);
  }
  if (freeGift || card.textX !== null || card.textY !== null) classes.push('placed');
  if (card.textPos) classes.push(`text-${card.textPos}`);
  const node = h(
    'div',
    { class: classes.join(' '), 'data-rule': card.rule },
    custom,
    h('div', { class: 'sb-logo' }, gift),
    second,
    settings.showName && card.name !== card.text ? h('div', { class: 'sb-name' }, card.name) : null,
    settings.showCoins && card.coins > 0 ? h('div', { class: 'sb-coins' }, `${card.coins} pièces`) : null,
    text,
  );
  return node;
}

// The gallery (the panel frames the preview with "galerie=1"): every style of the catalogue drawn
// small with the board's own first cards; a click tells the panel which one.
const GALLERY = new URLSearchParams(window.location.search).get('galerie') === '1';

// The case editor (the panel frames the preview with "case=<row key>"): that case alone, whose
// gift, second gift and text the streamer drags; each drop tells the panel where, in percent of
// the case.
const CASE = new URLSearchParams(window.location.search).get('case');

// The case is drawn anew from each picture. A picture that comes while a part is dragged waits
// for the drop, so that the drag ends on the part it started on, and is then drawn with the part
// where it was dropped (the saved place comes with the next picture); the part that has the
// keyboard has it again in the case drawn next, so that the arrows go on nudging it.
const puts = new WeakMap();
const drag = { on: false, waiting: null, dropped: null, root: null };
// A board gone meanwhile (its scene deleted) is not drawn at the drop.
document.addEventListener('overlay-event', (e) => {
  if (e.detail.name === 'gone') drag.waiting = null;
});

function drawCase(root, model) {
  drag.root = root;
  if (drag.on) {
    drag.waiting = model;
    return;
  }
  const held = document.activeElement instanceof Element ? document.activeElement.closest('.sb-draggable') : null;
  const which = held && root.contains(held) ? held.dataset.which : null;
  root.replaceChildren(caseNode(model, model.settings, CASE));
  const dropped = drag.dropped;
  drag.dropped = null;
  if (dropped) {
    const part = root.querySelector(`.sb-draggable[data-which="${dropped.which}"]`);
    if (part && puts.has(part)) puts.get(part)(dropped.place);
  }
  if (which) {
    const part = root.querySelector(`.sb-draggable[data-which="${which}"]`);
    if (part) focusShown(part);
  }
}

function draggable(cardEl, part, which, rule) {
  if (!part) return;
  part.classList.add('sb-draggable');
  part.dataset.which = which;
  part.tabIndex = 0;
  let place = null;
  const put = ({ x, y }) => {
    // The case keeps its size once a part leaves its flow, so that percents stay those of the drop.
    if (!cardEl.style.height) {
      const box = cardEl.getBoundingClientRect();
      cardEl.style.boxSizing = 'border-box';
      cardEl.style.width = `${box.width}px`;
      cardEl.style.height = `${box.height}px`;
    }
    place = { x, y };
    // A gift taken out of its corner logo is placed in the case itself.
    if (which === 'gift')
      for (const c of [...cardEl.classList]) if (c.startsWith('corner-')) cardEl.classList.remove(c);
    part.style.position = 'absolute';
    part.style.left = `${x}%`;
    part.style.top = `${y}%`;
    part.style.transform = 'translate(-50%, -50%)';
  };
  const tell = () => postToParent(window, { type: 'sb-place', rule, which, ...place });
  const at = (e) => {
    const box = cardEl.getBoundingClientRect();
    const pct = (v, lo, size) => (size > 0 ? Math.min(100, Math.max(0, Math.round(((v - lo) / size) * 100))) : 50);
    return { x: pct(e.clientX, box.left, box.width), y: pct(e.clientY, box.top, box.height) };
  };
  puts.set(part, put);
  part.addEventListener('pointerdown', (down) => {
    down.preventDefault();
    focusFollows(part);
    part.setPointerCapture(down.pointerId);
    drag.on = true;
    const move = (e) => put(at(e));
    const up = (e) => {
      part.removeEventListener('pointermove', move);
      part.removeEventListener('pointerup', up);
      part.removeEventListener('lostpointercapture', up);
      drag.on = false;
      put(at(e));
      tell();
      if (drag.waiting) {
        const model = drag.waiting;
        drag.waiting = null;
        drag.dropped = { which, place };
        drawCase(drag.root, model);
        fitTexts(drag.root);
      }
    };
    part.addEventListener('pointermove', move);
    part.addEventListener('pointerup', up);
    part.addEventListener('lostpointercapture', up);
  });
  // The arrow keys nudge the part from where it is (Shift: faster).
  const STEPS = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
  part.addEventListener('keydown', (e) => {
    const step = STEPS[e.key];
    if (!step) return;
    e.preventDefault();
    if (!place) {
      const box = cardEl.getBoundingClientRect();
      const own = part.getBoundingClientRect();
      place = at({ clientX: own.left + own.width / 2, clientY: own.top + own.height / 2 });
      if (!box.width) place = { x: 50, y: 50 };
    }
    const by = e.shiftKey ? 5 : 1;
    const keep = (v) => Math.min(100, Math.max(0, v));
    put({ x: keep(place.x + step[0] * by), y: keep(place.y + step[1] * by) });
    tell();
  });
}

function caseNode(model, s, rule) {
  const card = model.cards.find((c) => c.rule === rule);
  if (!card) return h('p', { class: 'sb-case-none' }, 'Cette case n’est pas sur l’overlay.');
  const node = cardNode(card, s);
  node.classList.add('sb-case');
  draggable(node, node.querySelector('.sb-logo > :first-child'), 'gift', rule);
  draggable(node, node.querySelector('.sb-gift2'), 'gift2', rule);
  draggable(node, node.querySelector('.sb-text'), 'text', rule);
  const board = boardNode({ ...model, cards: [] }, { ...s, showTitle: false, scroll: false, rotate: false });
  board.appendChild(node);
  return board;
}

function boardNode(model, s) {
  const board = h('section', {
    class: [
      'sb-board',
      `layout-${s.layout}`,
      `format-${s.format}`,
      `style-${s.style}`,
      OUTLINED_STYLES.includes(s.style) ? 'outlined' : '',
      `align-${s.align}`,
      s.background ? 'with-bg' : 'no-bg',
      s.background || !s.keepFrame ? '' : 'keep-frame',
      s.outline ? 'gift-outline' : '',
      s.badgeBg ? 'badge' : '',
      s.textOutline ? 'text-outline' : '',
      s.font ? 'own-font' : '',
      s.animate ? 'animate' : '',
      s.scroll ? 'scroll' : '',
      model.sample ? 'sample' : '',
    ]
      .filter(Boolean)
      .join(' '),
  });
  const geometry = boardGeometry(s);
  board.style.setProperty('--sb-tile', `${geometry.tile}px`);
  board.style.setProperty('--sb-span', `${geometry.span}px`);
  board.style.setProperty('--sb-gift', `${geometry.gift}px`);
  board.style.setProperty('--sb-edge', `${s.edgePx}px`);
  if (s.colW) board.style.setProperty('--sb-col-w', `${s.colW}px`);
  board.style.setProperty('--sb-depth', String(s.depth / 100));
  board.style.setProperty('--sb-outline-color', s.outlineColor);
  board.style.setProperty('--sb-outline-px', `${s.outlinePx}px`);
  board.style.setProperty('--sb-text-outline-color', s.textOutlineColor);
  board.style.setProperty('--sb-text-outline-px', `${s.textOutlinePx}px`);
  if (s.font) board.style.setProperty('--sb-font', s.font);
  board.style.setProperty('--sb-text', `${s.textSize}px`);
  board.style.setProperty('--sb-color', s.textColor);
  board.style.setProperty('--sb-accent', s.accentColor);
  board.style.setProperty('--sb-per-row', String(s.perRow));
  board.style.setProperty('--sb-gap', `${s.gap}px`);
  board.style.setProperty('--sb-radius', `${s.radius}px`);
  board.style.setProperty('--sb-bg', String(s.bgOpacity / 100));
  if (s.showTitle && s.title) board.appendChild(h('header', { class: 'sb-title' }, s.title));
  if (s.layout === 'colonnes') {
    const { left, right } = columns(model.cards);
    board.appendChild(
      h(
        'div',
        { class: 'sb-column left' },
        left.map((c) => cardNode(c, s)),
      ),
    );
    board.appendChild(
      h(
        'div',
        { class: 'sb-column right' },
        right.map((c) => cardNode(c, s)),
      ),
    );
  } else if (s.rotate && model.cards.length > 0) {
    // One card at a time, in the same place; the turn is the renderer's (see turnCards).
    const cards = model.cards.map((c) => cardNode(c, s));
    cards[0].classList.add('current');
    board.classList.add('rotate');
    board.appendChild(h('div', { class: 'sb-cards sb-turning' }, cards));
  } else if (s.scroll && model.cards.length > 0) {
    // One line passing in a loop: it comes in at the right edge and leaves at the left one.
    board.appendChild(
      h(
        'div',
        { class: 'sb-cards sb-track' },
        model.cards.map((c) => cardNode(c, s)),
      ),
    );
  } else {
    board.appendChild(
      h(
        'div',
        { class: 'sb-cards' },
        model.cards.map((c) => cardNode(c, s)),
      ),
    );
  }
  return board;
}

// The running motion of a drawn board: a turning board shows its next card every `rotateS`
// seconds; a scrolling one moves at `scrollSpeed` pixels a second whatever its length. Each new
// picture replaces the board and its turn.
let turn = null;
function setMotion(root, s) {
  clearInterval(turn);
  turn = null;
  const turning = root.querySelector('.sb-turning');
  if (turning && turning.children.length > 1) {
    let at = 0;
    turn = setInterval(() => {
      turning.children[at].classList.remove('current');
      at = (at + 1) % turning.children.length;
      turning.children[at].classList.add('current');
    }, s.rotateS * 1000);
  }
  const track = root.querySelector('.sb-track');
  if (track) {
    const from = track.parentElement.clientWidth;
    const width = track.getBoundingClientRect().width;
    track.style.setProperty('--sb-scroll-from', `${from}px`);
    track.style.setProperty('--sb-scroll-to', `-${width}px`);
    track.style.animationDuration = `${Math.max(1, from + width) / s.scrollSpeed}s`;
  }
}

let gallery = null;
registerRenderer('scene_board', (root, picture) => {
  const model = boardModel(picture);
  if (!model) return;
  if (CASE !== null) {
    drawCase(root, model);
    return;
  }
  if (!GALLERY) {
    root.replaceChildren(boardNode(model, model.settings));
    setMotion(root, model.settings);
    return;
  }
  const few = { ...model, cards: model.cards.slice(0, 2) };
  // The tiles are made once and keep their place; only the board each one shows is drawn again,
  // and it takes no pointer (the tile does), so that a press on a tile clicks across a push.
  if (!gallery) {
    gallery = h(
      'div',
      { class: 'sb-gallery' },
      STYLES.map((style) => {
        const tile = h('button', { type: 'button', class: 'sb-gallery-tile', 'data-style': style, title: style });
        tile.addEventListener('click', () => postToParent(window, { type: 'sb-style', id: style }));
        return tile;
      }),
    );
  }
  if (gallery.parentNode !== root) root.replaceChildren(gallery);
  for (const tile of gallery.children) {
    const style = tile.dataset.style;
    tile.replaceChildren(
      boardNode(few, { ...model.settings, style, layout: 'ligne', showTitle: false, scroll: false, rotate: false }),
    );
  }
});

followPageStream('scene_board', ['board', 'gone'], { root: document.getElementById('board') });
