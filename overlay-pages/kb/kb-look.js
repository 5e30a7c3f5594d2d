// The overlay's finer look from a cleaned profile's `look`, `anim` and `mouse`: custom properties
// and classes for the overlay's root, every value checked again here (a number within its bounds,
// a colour of six hex digits, a word among its choices) since they end up in the style sheet.
import {
  ALIGNS,
  ANIM_TYPES,
  DESIGNS,
  DESIGN_OPTIONS,
  HOLDS,
  MOUSE_POSITIONS,
  MOUSE_STYLES,
  RELEASES,
} from './kb-doc.js';

const COLOUR = /^#[0-9a-f]{6}$/;

function num(value, low, high, fallback) {
  return typeof value === 'number' && Number.isFinite(value) ? Math.min(high, Math.max(low, value)) : fallback;
}
function word(value, choices, fallback) {
  return choices.includes(value) ? value : fallback;
}

// The mouse keys a profile's mouse settings keep.
export function mouseKeysShown(mouse, keys) {
  return keys.filter((k) => {
    if (k === 'WheelUp' || k === 'WheelDown') return mouse.wheel !== false;
    if (k === 'MouseX1' || k === 'MouseX2') return mouse.side !== false;
    return mouse.clicks !== false;
  });
}

// {unit, gapPx, releaseMs, vars: [[name, value]], classes: [name]} for a cleaned profile.
export function lookOf(profile) {
  const look = profile.look || {};
  const anim = profile.anim || {};
  const mouse = profile.mouse || {};
  const design = word(profile.design, DESIGNS, 'royal');
  const opts = (look.designOpts && look.designOpts[design]) || DESIGN_OPTIONS[design];
  const unit = (num(look.keySize, 24, 120, 56) * num(look.scale, 25, 300, 100)) / 100;
  const gapPx = (4 * num(look.gap, 0, 300, 100)) / 100;
  const speed = num(anim.speed, 25, 300, 100) / 100;
  const releaseMs = Math.round(num(anim.releaseMs, 20, 1000, 140) / speed);
  const vars = [
    ['--unit', `${unit}px`],
    ['--font', String(num(look.font, 50, 200, 100) / 100)],
    ['--shadow', String(num(look.shadow, 0, 200, 100) / 100)],
    ['--outline', String(num(look.outline, 0, 200, 100) / 100)],
    ['--glow', String(num(look.glow, 0, 200, 100) / 100)],
    ['--fx', String(num(opts.fx, 0, 100, 50) / 100)],
    ['--filter', `brightness(${num(look.brightness, 40, 160, 100)}%) contrast(${num(look.contrast, 50, 160, 100)}%)`],
    ['--rotate', `${num(look.rotate, -10, 10, 0)}deg`],
    ['--margin', `${num(look.margin, 0, 200, 16)}px`],
    ['--press-scale', String(1 - (0.04 * num(anim.intensity, 0, 200, 100)) / 100)],
    ['--press-depth', `${(2 * num(anim.depth, 0, 200, 100)) / 100}px`],
    ['--press-bright', `${100 + (0.25 * num(anim.brightness, 0, 200, 100) - 25)}%`],
    ['--release-ms', `${releaseMs}ms`],
    ['--anim-speed', String(speed)],
    ['--mouse-size', String(num(mouse.size, 40, 200, 100) / 100)],
    ['--mouse-gap', `${num(mouse.gap, 0, 200, 18)}px`],
    ['--mouse-x', `${num(mouse.x, -2000, 2000, 0)}px`],
    ['--mouse-y', `${num(mouse.y, -2000, 2000, 0)}px`],
  ];
  for (const name of ['rest', 'press', 'ink']) {
    if (typeof look[name] === 'string' && COLOUR.test(look[name])) vars.push([`--${name}`, look[name]]);
  }
  const classes = [
    `design-${design}`,
    `align-${word(look.align, ALIGNS, 'center')}`,
    `anim-${anim.enabled === false ? 'none' : word(anim.type, ANIM_TYPES, 'design')}`,
    `hold-${word(anim.hold, HOLDS, 'steady')}`,
    `release-${word(anim.release, RELEASES, 'smooth')}`,
    `mouse-${word(mouse.style, MOUSE_STYLES, 'theme')}`,
    `mouse-at-${word(mouse.position, MOUSE_POSITIONS, 'right')}`,
  ];
  if (opts.deco === true) classes.push('deco');
  if (look.mobile === true) classes.push('mobile');
  if (look.perf === true) classes.push('perf');
  if (mouse.pressFx !== false) classes.push('mouse-fx');
  // The combinations of keys held together and the glow around a pressed key, while animated.
  const animated = anim.enabled !== false && look.perf !== true;
  if (animated && anim.combo !== false) classes.push('fx-combo');
  if (animated && anim.secondary !== false) classes.push('fx-near');
  return { unit, gapPx, releaseMs, opacity: num(look.opacity, 10, 100, 100) / 100, vars, classes };
}
