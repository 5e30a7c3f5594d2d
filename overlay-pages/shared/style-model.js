// The style of an overlay turned into CSS values, checked again on the page: a snapshot's style is
// outside data, so every number is bounded, every colour is "#rrggbb", every font and choice comes
// from the registry, and a value that fails is dropped, never passed on. Pure: no DOM here.
import {
  BORDER_ACCENT,
  CHOICES,
  DESIGN_CARDS,
  DESIGN_SECONDARY,
  EL_RANGES,
  ELEMENT_TYPES,
  FONTS,
  KIND_ELEMENTS,
  TYPE_PROPS,
  rgbOf,
} from './ov-styles.js';

const own = (object, key) => Object.prototype.hasOwnProperty.call(object, key);
const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

// A finite number rounded and brought into [low, high], else undefined.
export function bounded(value, low, high) {
  if (typeof value !== 'number' || !Number.isFinite(value)) return undefined;
  return Math.min(high, Math.max(low, Math.round(value)));
}

// A ratio as text with at most three decimals ("1.2", not a float with noise).
export function ratio(value) {
  return String(Math.round(value * 1000) / 1000);
}

// A string only when it is one of `list`.
export function pick(value, list) {
  return typeof value === 'string' && list.includes(value) ? value : undefined;
}

// "#rrggbb" in lower case, or undefined: exactly seven characters, any case accepted.
export function hexColor(value) {
  return typeof value === 'string' && /^#[0-9a-fA-F]{6}$/.test(value) ? value.toLowerCase() : undefined;
}

export function isDark(color) {
  const [r, g, b] = rgbOf(color).map((c) => {
    const s = c / 255;
    return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b < 0.179;
}

function rgba([r, g, b], opacity) {
  return `rgba(${r}, ${g}, ${b}, ${ratio(opacity / 100)})`;
}

const fontOf = (value) => (typeof value === 'string' && own(FONTS, value) ? FONTS[value] : undefined);

// The design number a snapshot names, 1 when it names none of the palette's.
export function designIndex(design) {
  return Number.isInteger(design) && design >= 1 && design <= DESIGN_CARDS.length ? design : 1;
}

const SIZES = [
  ['--ov-title', 'title_size'],
  ['--ov-nick', 'nick_size'],
  ['--ov-gift', 'gift_size'],
  ['--ov-avatar', 'avatar_size'],
  ['--ov-num', 'number_size'],
  ['--ov-bar', 'bar_size'],
];

// The custom properties (name -> value) and classes that a style puts on the page's body, on top
// of the design's own look. `base`, when given, is the palette of the design kit's row that the
// page draws ({accent, secondary, card, opacity}): the style's card opacity, gradient and border
// then start from its colours instead of the palette design's.
export function styleCss(style, design, base = null) {
  const s = isObject(style) ? style : {};
  const d = designIndex(design);
  const vars = {};
  const classes = [];
  const flag = (cls, on = true) => {
    if (on) classes.push(cls);
  };

  const scale = bounded(s.scale, 50, 200);
  if (scale !== undefined) vars['--ov-scale'] = ratio(scale / 100);
  // The record keeps sizes up to 500; a page applies at most 250.
  const sizes = {};
  for (const [name, key] of SIZES) {
    sizes[key] = bounded(s[key], 50, 250);
    if (sizes[key] !== undefined) vars[name] = ratio(sizes[key] / 100);
  }
  const number = sizes.number_size ?? 100;
  if (sizes.number_size !== undefined || sizes.gift_size !== undefined)
    vars['--ov-gift-num'] = ratio(number / (sizes.gift_size ?? 100));
  if (sizes.number_size !== undefined || sizes.title_size !== undefined)
    vars['--ov-title-num'] = ratio(number / (sizes.title_size ?? 100));

  for (const [key, name, cls] of [
    ['font_title', '--ov-font-title', 's-ftitle'],
    ['font_text', '--ov-font-text', 's-ftext'],
  ]) {
    const stack = fontOf(s[key]);
    if (stack !== undefined) {
      vars[name] = stack;
      flag(cls);
    }
  }

  for (const key of ['accent', 'text', 'secondary']) {
    const color = hexColor(s[key]);
    if (color === undefined) continue;
    vars[`--ov-${key}`] = color;
    flag(`s-${key}`);
    if (key !== 'secondary') flag(`s-${key}-dark`, isDark(color));
  }

  const kit = isObject(base) && hexColor(base.card) && hexColor(base.secondary) && hexColor(base.accent) ? base : null;
  const [cr, cg, cb, designOpacity] = kit
    ? [...rgbOf(kit.card), bounded(kit.opacity, 0, 100) ?? 100]
    : DESIGN_CARDS[d - 1];
  const background = pick(s.background, CHOICES.background);
  const card = hexColor(s.card);
  const cardOpacity = bounded(s.card_opacity, 0, 100);
  const cardRgb = card !== undefined ? rgbOf(card) : [cr, cg, cb];
  const opacity = cardOpacity ?? (designOpacity > 0 ? designOpacity : 60);
  if (card !== undefined || cardOpacity !== undefined || (background === 'card' && designOpacity === 0)) {
    vars['--ov-card'] = rgba(cardRgb, opacity);
    flag('s-card');
  }

  const outlineColor = hexColor(s.outline_color);
  const outlineWidth = bounded(s.outline_width, 0, 6);
  if (outlineColor !== undefined || outlineWidth !== undefined) {
    vars['--ov-outline-c'] = outlineColor ?? '#000000';
    vars['--ov-outline-w'] = `${outlineWidth ?? 2}px`;
    flag('s-outline');
  }

  // An older record held a boolean `shadow` in place of `shadow_mode`.
  const legacyShadow = s.shadow === true ? 'soft' : s.shadow === false ? 'none' : undefined;
  const shadow = pick(s.shadow_mode, CHOICES.shadow_mode) ?? legacyShadow;
  if (shadow !== undefined) flag(`s-sh-${shadow}`);
  const shadowColor = hexColor(s.shadow_color);
  if (shadowColor !== undefined) vars['--ov-shadow-c'] = shadowColor;

  const density = pick(s.density, CHOICES.density);
  if (density === 'compact' || density === 'ultra') flag(`s-dens-${density}`);
  flag('s-bg-none', background === 'none');

  const mode = pick(s.bg_mode, CHOICES.bg_mode);
  if (background !== 'none' && (mode === 'gradient' || mode === 'pattern')) {
    const a = rgba(cardRgb, opacity);
    const second = hexColor(s.bg_color2) ?? hexColor(s.secondary) ?? (kit ? kit.secondary : DESIGN_SECONDARY[d - 1]);
    const b = rgba(rgbOf(second), opacity);
    const angle = bounded(s.bg_angle, 0, 360) ?? 135;
    const pattern = mode === 'gradient' ? 'gradient' : (pick(s.bg_pattern, CHOICES.bg_pattern) ?? 'dots');
    vars['--ov-bg'] = {
      gradient: `linear-gradient(${angle}deg, ${a}, ${b})`,
      stripes: `repeating-linear-gradient(${angle}deg, ${b} 0 6px, transparent 6px 14px), ${a}`,
      checks: `repeating-conic-gradient(${b} 0 25%, transparent 0 50%) 0 0 / 20px 20px, ${a}`,
      dots: `radial-gradient(circle, ${b} 0 2px, transparent 2.5px) 0 0 / 14px 14px, ${a}`,
    }[pattern];
    flag('s-bgimg');
  }

  const borderWidth = bounded(s.border_width, 0, 12);
  const borderColor = hexColor(s.border_color);
  if (borderWidth !== undefined || borderColor !== undefined) {
    vars['--ov-border-w'] = `${borderWidth ?? 3}px`;
    vars['--ov-border-c'] = borderColor ?? (kit ? `var(--ov-accent, ${kit.accent})` : BORDER_ACCENT);
    flag('s-border');
  }

  const radius = bounded(s.radius, 0, 48);
  if (radius !== undefined) {
    vars['--ov-radius'] = `${radius}px`;
    flag('s-radius');
  }

  const align = pick(s.align, CHOICES.align);
  if (align !== undefined) flag(`s-align-${align}`);
  const avatar = pick(s.avatar_shape, CHOICES.avatar_shape);
  if (avatar !== undefined) flag(`s-av-${avatar}`);
  flag('s-upper', s.uppercase === true);

  const spacing = bounded(s.letter_spacing, -2, 10);
  if (spacing !== undefined) {
    vars['--ov-ls'] = `${spacing}px`;
    flag('s-ls');
  }

  const animIn = pick(s.anim_in, CHOICES.anim);
  if (animIn !== undefined) flag(`s-in-${animIn}`);
  const animOut = pick(s.anim_out, CHOICES.anim);
  if (animOut !== undefined) flag(`s-out-${animOut}`);
  const speed = bounded(s.anim_speed, 50, 200);
  if (speed !== undefined) vars['--ov-anim-k'] = ratio(100 / speed);

  return { vars, classes };
}

// The factor of every entry and exit duration and of the page's animation time-outs.
export function animScale(style) {
  const speed = isObject(style) ? bounded(style.anim_speed, 50, 200) : undefined;
  return speed === undefined ? 1 : 100 / speed;
}

const SOFT_DROP = 'drop-shadow(0 2px 2px rgba(0, 0, 0, .85)) drop-shadow(0 0 8px rgba(0, 0, 0, .5))';

// The declarations of one element's override, as [property, value] pairs in their fixed order.
function declarations(o, type) {
  const takes = new Set(TYPE_PROPS[type]);
  const field = (key) => (takes.has(key) ? o[key] : undefined);
  const num = (key) => (takes.has(key) ? bounded(o[key], ...EL_RANGES[key]) : undefined);
  const color = (key) => (takes.has(key) ? hexColor(o[key]) : undefined);
  if (field('visible') === false) return [['display', 'none']];
  const out = [];
  const put = (property, value) => out.push([property, value]);

  const size = num('size');
  if (size !== undefined) {
    put('zoom', ratio(size / 100));
    put('--el-k', ratio(size / 100));
  }
  const x = num('x') ?? 0;
  const y = num('y') ?? 0;
  const rotate = num('rotate') ?? 0;
  if (x !== 0 || y !== 0) put('translate', `${x}px ${y}px`);
  if (rotate !== 0) put('rotate', `${rotate}deg`);
  const width = num('width');
  if (width !== undefined) {
    put('width', `${width}%`);
    put('max-width', 'none');
  }
  const c = color('color');
  if (c !== undefined) {
    const properties = {
      text: ['color', '-webkit-text-fill-color'],
      icon: ['fill', 'color'],
      svgtext: ['fill', 'color', '-webkit-text-fill-color'],
      mark: ['fill', 'background'],
      fill: ['background'],
    }[type];
    for (const property of properties || []) put(property, c);
  }
  const bg = color('bg');
  if (bg !== undefined) put('background', rgba(rgbOf(bg), num('bg_opacity') ?? 100));
  const radius = num('radius');
  if (radius !== undefined) put('border-radius', `${radius}px`);
  const font = takes.has('font') ? fontOf(o.font) : undefined;
  if (font !== undefined) {
    put('font-family', font);
    put('font-synthesis', 'none');
  }
  const weight = num('weight');
  if (weight !== undefined) put('font-weight', String(Math.min(900, Math.floor((weight + 50) / 100) * 100)));
  const italic = field('italic');
  if (typeof italic === 'boolean') put('font-style', italic ? 'italic' : 'normal');
  const upper = field('uppercase');
  if (typeof upper === 'boolean') put('text-transform', upper ? 'uppercase' : 'none');

  const outlineWidth = num('outline_width');
  const outlineColor = color('outline_color');
  if (outlineWidth !== undefined || outlineColor !== undefined) {
    if (type === 'text' || type === 'svgtext') {
      put('-webkit-text-stroke', `${outlineWidth ?? 2}px ${outlineColor ?? '#000000'}`);
      put('paint-order', 'stroke fill');
    } else {
      put('border', `${outlineWidth ?? 3}px solid ${outlineColor ?? BORDER_ACCENT}`);
    }
  }

  const shadow = takes.has('shadow') ? pick(o.shadow, CHOICES.shadow_mode) : undefined;
  if (shadow !== undefined) {
    const sc = color('shadow_color');
    if (type === 'text' || type === 'icon') {
      if (shadow === 'none') {
        put('filter', 'none');
        put('text-shadow', 'none');
      } else {
        put(
          'filter',
          {
            soft: SOFT_DROP,
            offset: `drop-shadow(3px 3px 0 ${sc ?? '#000000'})`,
            glow: `drop-shadow(0 0 6px ${sc ?? BORDER_ACCENT}) drop-shadow(0 0 14px ${sc ?? BORDER_ACCENT})`,
          }[shadow],
        );
      }
    } else {
      put(
        'box-shadow',
        {
          none: 'none',
          soft: '0 6px 18px rgba(0, 0, 0, .45)',
          offset: `6px 6px 0 ${sc ?? '#000000'}`,
          glow: `0 0 18px ${sc ?? BORDER_ACCENT}`,
        }[shadow],
      );
      // The design's breathing halo goes with its shadow.
      put('--ov-glow-pulse', 'none');
    }
  }
  const opacity = num('opacity');
  if (opacity !== undefined) put('opacity', ratio(opacity / 100));
  return out;
}

// The rules of a style's element overrides for one kind's page: { id, decls, inline }, in the
// kind's element order; ids the kind does not register are ignored.
export function elementRules(elements, kind) {
  if (!isObject(elements)) return [];
  const ids = typeof kind === 'string' && own(KIND_ELEMENTS, kind) ? KIND_ELEMENTS[kind] : [];
  const rules = [];
  for (const id of ids) {
    if (!own(elements, id) || !isObject(elements[id])) continue;
    const type = ELEMENT_TYPES[id];
    const decls = declarations(elements[id], type);
    if (!decls.length) continue;
    const moved = decls.some(([property]) => property === 'translate' || property === 'rotate');
    rules.push({ id, decls, inline: (type === 'text' || type === 'icon') && moved });
  }
  return rules;
}
