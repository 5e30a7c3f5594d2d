// What the frame library dialog decides without a page: the state it opens in for a case (frame,
// tint, background type, opacity, gradient, colour), the change that state makes to a case once
// applied (or tried on), and the case an image or a gift becomes when it is put in a frame.
import {
  colourOr,
  intIn,
  isColour,
  isFrameId,
  normaliseGradient,
} from '../../../overlay-pages/shared/creation-model.js';
import { libraryFrame } from '../../../overlay-pages/shared/creation-frames.js';

export const BACKGROUND_TYPES = Object.freeze([
  ['none', 'Aucun fond'],
  ['uni', 'Couleur unie'],
  ['degrade', 'Dégradé'],
  ['keep', 'Image (gardée)'],
]);

const hasPictureBackground = (kind) => !!(kind && kind.background && kind.background.kind === 'image');

// The dialog's state for `element` (a case): its library frame (null when absent or outside the
// catalogue), its tint, and its background as the FOND tab shows it.
export function frameState(element) {
  const kind = (element && element.kind) || {};
  const style = (element && element.style) || {};
  const lib = kind.lib && typeof kind.lib === 'object' ? kind.lib : {};
  const bg = kind.background && typeof kind.background === 'object' ? kind.background : {};
  const colourBackground = bg.kind !== 'degrade' && bg.kind !== 'image';
  let opacity = intIn(lib.bg_alpha, 0, 100, null);
  if (opacity === null) opacity = colourBackground ? intIn(style.fill_alpha, 0, 100, 100) : 100;
  let type = 'none';
  if (bg.kind === 'degrade') type = 'degrade';
  else if (bg.kind === 'image') type = 'keep';
  else if (opacity > 0) type = 'uni';
  if (type === 'none') opacity = 35;
  return {
    frame: isFrameId(lib.frame) ? libraryFrame(lib.frame) : null,
    tint: colourOr(lib.tint, ''),
    type,
    opacity,
    gradient: normaliseGradient(bg.kind === 'degrade' ? bg : null),
    colour: colourOr(style.fill, ''),
    picture: hasPictureBackground(kind),
  };
}

// The state after choosing the background `type`: a visible type at opacity 0 comes back to 100.
export function withBackgroundType(state, type) {
  const next = { ...state, type };
  if (type !== 'none' && state.opacity === 0) next.opacity = 100;
  return next;
}

// The case `x` dressed with the state's frame and background (null: with its library frame
// removed). Each case keeps its own place, size, look of a shape, gift, text and glow.
export function dressCase(x, state) {
  const kind = { ...x.kind };
  if (!state || !state.frame) {
    delete kind.lib;
    return { ...x, kind };
  }
  const lib = { frame: state.frame.id };
  if (isColour(state.tint)) lib.tint = state.tint;
  const former = x.kind && x.kind.lib;
  if (former && former.glow !== undefined) lib.glow = intIn(former.glow, 0, 300, 100);
  lib.bg_alpha = state.type === 'none' ? 0 : intIn(state.opacity, 0, 100, 100);
  kind.lib = lib;
  if (state.type === 'degrade') kind.background = normaliseGradient(state.gradient);
  else if (state.type === 'keep' && hasPictureBackground(x.kind)) kind.background = x.kind.background;
  else kind.background = { kind: 'couleur' };
  if (!kind.look || kind.look.kind !== 'forme') kind.look = { kind: 'forme', shape: 'rectangle' };
  const out = { ...x, kind };
  if (state.type === 'uni' && isColour(state.colour)) out.style = { ...(x.style || {}), fill: state.colour };
  return out;
}

const CREATION_PICTURE = /^f-[0-9a-f]{16}\.(png|jpg|webp|gif)$/;
const LIBRARY_PICTURE = /^b-[0-9a-f]{12}\.(png|jpg|webp)$/;

// Whether "Mettre dans un cadre…" applies: a gift, or an image of a creation or library picture.
export function canPutInFrame(element) {
  const kind = element && element.kind;
  if (!kind) return false;
  if (kind.type === 'gift') return true;
  return kind.type === 'image' && (CREATION_PICTURE.test(kind.file) || LIBRARY_PICTURE.test(kind.file));
}

// The case an image or a gift becomes in a frame: same id, name, place, size and style, its
// picture or gift inside, what it does in live.
export function caseFromElement(element) {
  const kind = element.kind || {};
  const gift = kind.type === 'gift';
  const out = {
    ...element,
    kind: {
      type: 'case',
      look: { kind: 'forme', shape: 'rectangle' },
      gift_id: gift && kind.gift_id > 0 ? kind.gift_id : null,
      text: '',
      frame: 'aucun',
      background: { kind: 'couleur' },
      picture: gift ? '' : String(kind.file || ''),
      picture_fit: !gift && kind.fit === 'ajuster' ? 'ajuster' : 'remplir',
      animate: false,
      gift_anim: !!kind.gift_anim,
      react: !!kind.react,
    },
  };
  delete out.crop;
  return out;
}
