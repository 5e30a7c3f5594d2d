// What a scene board or a screen legend page draws from its stream's "board" picture: the
// settings it reads (numbers kept in their ranges, colours of the "#rrggbb" form only) and the
// cards in their places. In the two-column layout a card with a side goes to that column; the
// others go, in order, to the column holding fewer cards (the left one on a tie); each column
// lists its cards by rank, equal ranks in the board's order.

import { FONTS } from '../shared/ov-styles.js';

const HEX = /^#[0-9a-f]{6}$/;

// The page's catalogue of styles (the panel offers the same ones); any other id draws as the default.
export const STYLES = [
  'gt-or',
  'gt-neon',
  'gt-verre',
  'gt-cartoon',
  'gt-arcade',
  'gt-bonbon',
  'gt-bandeau',
  'gt-tableau',
  'gt-podium',
  'gt-cartes',
  'bandeau-dore',
  'bandeau-neon',
  'bandeau-degrade',
  'bandeau-ticket',
  'bandeau-esport',
  'bandeau-verre',
  'texte-simple',
  'liste-minimal',
  'pastilles',
  'cartes-plates',
  'cartes-arrondies',
  'sombre-elegant',
  'clair-elegant',
  'bulles',
  'ruban',
  'verre',
  'neon',
  'neon-cadre',
  'neumorphism',
  'sticker',
  'pixel',
  'relief-3d',
  'cadre-dore',
  'gaming-hud',
  'holographique',
  'metal',
  'cartoon-bonbon',
  'cartoon-gelee',
  'cartoon-sticker',
  'cartoon-relief',
  'bd-case',
  'bd-bulle',
  'bd-pop',
  'fantasy-quete',
  'fantasy-parchemin',
  'fantasy-runes',
  'fantasy-cristal',
  'carre-simple',
  'carre-relief',
  'carre-creux',
  'carre-tuile',
  'pancarte-bois',
  'ardoise',
  'etiquette',
  'ticket-forain',
];
// Styles whose texts carry an outline of their own.
export const OUTLINED_STYLES = [
  'cartoon-bonbon',
  'cartoon-gelee',
  'cartoon-sticker',
  'cartoon-relief',
  'bd-case',
  'bd-pop',
  'pancarte-bois',
];

function bounded(value, low, high, fallback) {
  const n = Number(value);
  if (!Number.isFinite(n)) return fallback;
  return Math.min(high, Math.max(low, Math.round(n)));
}

function colour(value, fallback) {
  return typeof value === 'string' && HEX.test(value) ? value : fallback;
}

function word(value, words, fallback) {
  return words.includes(value) ? value : fallback;
}

export function boardSettings(settings) {
  const s = settings && typeof settings === 'object' ? settings : {};
  return {
    title: typeof s.title === 'string' ? s.title : '',
    showTitle: s.show_title === true,
    showCoins: s.show_coins === true,
    showName: s.show_name === true,
    layout: word(s.layout, ['carre', 'ligne', 'ecran', 'colonnes'], 'carre'),
    format: word(s.format, ['paysage', 'portrait'], 'paysage'),
    style: STYLES.includes(s.style) ? s.style : 'cartes-arrondies',
    giftSize: bounded(s.gift_size, 24, 300, 64),
    giftPct: bounded(s.gift_pct, 20, 90, 50),
    giftPos: word(s.gift_pos, ['haut-gauche', 'haut-droite', 'bas-gauche', 'bas-droite', 'centre'], 'bas-droite'),
    imageFit: word(s.image_fit, ['cover', 'contain'], 'cover'),
    badgeBg: s.badge_bg === true,
    outline: s.outline === true,
    outlineColor: colour(s.outline_color, '#ffffff'),
    outlinePx: bounded(s.outline_px, 1, 10, 3),
    textSize: bounded(s.text_size, 10, 160, 22),
    textColor: colour(s.text_color, '#ffffff'),
    textOutline: s.text_outline === true,
    textOutlineColor: colour(s.text_outline_color, '#000000'),
    textOutlinePx: bounded(s.text_outline_px, 1, 12, 4),
    // A font outside the catalogue, or "style", leaves the style's own.
    font: typeof s.font === 'string' && Object.prototype.hasOwnProperty.call(FONTS, s.font) ? FONTS[s.font] : null,
    accentColor: colour(s.accent_color, '#d4af37'),
    perRow: bounded(s.per_row, 1, 12, 1),
    edgePx: bounded(s.edge_px, 0, 200, 24),
    // 0 lets the page choose; a width below the smallest is the smallest.
    colW: s.col_w === 0 || s.col_w === undefined ? 0 : bounded(s.col_w, 120, 900, 0),
    gap: bounded(s.gap, 0, 60, 10),
    radius: bounded(s.radius, 0, 40, 14),
    depth: bounded(s.depth, 0, 100, 50),
    bgOpacity: bounded(s.bg_opacity, 0, 100, 80),
    align: word(s.align, ['left', 'center', 'right'], 'left'),
    background: s.background !== false,
    keepFrame: s.keep_frame === true,
    animate: s.animate === true,
    // A turning board does not scroll too.
    scroll: s.scroll === true && s.rotate !== true,
    scrollSpeed: bounded(s.scroll_speed, 10, 300, 60),
    rotate: s.rotate === true,
    rotateS: bounded(s.rotate_s, 2, 30, 4),
  };
}

// The geometry the case editor measures its defaults against: the tile (twice the gift size),
// the span a case's placed parts are sized in, and the gift logo's usual side.
export function boardGeometry(s) {
  const tile = 2 * s.giftSize;
  const span = s.layout === 'carre' ? Math.max(tile, 6.5 * s.textSize) : 3 * tile;
  return { tile, span, gift: (tile * s.giftPct) / 100 };
}

// An optional percentage of the case: absent (null) stays absent; a number is kept in its range.
function percent(value, low, high) {
  if (value === null || value === undefined || value === '') return null;
  const n = Number(value);
  return Number.isFinite(n) ? Math.min(high, Math.max(low, Math.round(n))) : null;
}

function card(item) {
  const i = item && typeof item === 'object' ? item : {};
  const text = (v) => (typeof v === 'string' ? v : '');
  return {
    rule: text(i.rule),
    icon: text(i.icon),
    name: text(i.name),
    image: typeof i.image === 'string' && i.image ? i.image : null,
    custom: typeof i.custom === 'string' && i.custom.startsWith('/o/scene-image/') ? i.custom : null,
    coins: Number.isFinite(Number(i.coins)) && i.coins !== null ? Number(i.coins) : null,
    text: text(i.text),
    side: i.side === 'gauche' || i.side === 'droite' ? i.side : 'auto',
    pos: Number.isFinite(Number(i.pos)) ? Number(i.pos) : 0,
    gift2:
      i.gift2 && typeof i.gift2 === 'object'
        ? {
            name: text(i.gift2.name),
            icon: text(i.gift2.icon),
            image: typeof i.gift2.image === 'string' && i.gift2.image ? i.gift2.image : null,
            x: percent(i.gift2.x, 0, 100),
            y: percent(i.gift2.y, 0, 100),
            scale: percent(i.gift2.scale, 10, 100),
          }
        : null,
    giftX: percent(i.gift_x, 0, 100),
    giftY: percent(i.gift_y, 0, 100),
    giftScale: percent(i.gift_scale, 10, 100),
    imageScale: percent(i.image_scale, 20, 200),
    imageOutline:
      Array.isArray(i.image_outline) && i.image_outline.length === 2
        ? [colour(i.image_outline[0], '#ffffff'), bounded(i.image_outline[1], 1, 12, 4)]
        : null,
    textPos: word(i.text_pos, ['premier', 'dessus', 'dessous', 'gauche', 'droite'], null),
    textX: percent(i.text_x, 0, 100),
    textY: percent(i.text_y, 0, 100),
  };
}

// The cards of the two columns.
export function columns(cards) {
  const left = [];
  const right = [];
  let nLeft = cards.filter((c) => c.side === 'gauche').length;
  let nRight = cards.filter((c) => c.side === 'droite').length;
  cards.forEach((c, index) => {
    let side = c.side;
    if (side === 'auto') {
      side = nLeft <= nRight ? 'gauche' : 'droite';
      if (side === 'gauche') nLeft += 1;
      else nRight += 1;
    }
    (side === 'gauche' ? left : right).push({ card: c, index });
  });
  const byRank = (a, b) => a.card.pos - b.card.pos || a.index - b.index;
  return { left: left.sort(byRank).map((x) => x.card), right: right.sort(byRank).map((x) => x.card) };
}

export function boardModel(picture) {
  if (!picture || typeof picture !== 'object' || !Array.isArray(picture.items)) return null;
  return {
    settings: boardSettings(picture.settings),
    cards: picture.items.map(card),
    sample: picture.sample === true,
  };
}
