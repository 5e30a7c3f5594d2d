// The inspector's rules, without the page: what a case's sections are built from, a case's look
// and background switched, the proportions kept by a typed width or height, and the pixels of the
// background removal (laid over white for the mask, the mask applied to the alpha), and the cases
// linked to a scene brought up to it.
import { pageSize, ringFrame } from '../../../overlay-pages/shared/creation-model.js';
import { boundsOf, clampElement, cropped, fullBox, keepsRatio, resized } from './editor-rules.js';

const hold = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
const kindOf = (e) => (e && e.kind && typeof e.kind === 'object' ? e.kind : {});

// What the sections of a case are built from: its look (with the shape, or whether a cadre
// picture is set), whether it has a gift, its library frame, and for a shape look its ring frame,
// the kind of its background, the number of gradient colours, whether a background picture and a
// picture inside are set. A change of anything else only updates the shown values.
export function caseKey(e) {
  const k = kindOf(e);
  const look = k.look && typeof k.look === 'object' ? k.look : {};
  const bg = k.background && typeof k.background === 'object' ? k.background : {};
  const parts = [look.kind || '', k.gift_id ? 'gift' : '', (k.lib && k.lib.frame) || ''];
  if (look.kind === 'forme') parts.push(look.shape || '');
  if (look.kind === 'cadre') parts.push(look.file ? 'file' : '');
  if (look.kind === 'forme') {
    parts.push(k.frame || 'aucun', bg.kind || 'couleur');
    if (bg.kind === 'degrade') parts.push(Array.isArray(bg.colors) ? bg.colors.length : 0);
    if (bg.kind === 'image') parts.push(bg.file ? 'bg' : '');
  }
  parts.push(k.picture ? 'picture' : '', k.link && typeof k.link === 'object' ? k.link.scene || '' : '');
  return parts.join('|');
}

const LOOKS = {
  forme: () => ({ kind: 'forme', shape: 'arrondi' }),
  design: () => ({ kind: 'design', style: 'cartes-arrondies' }),
  cadre: () => ({ kind: 'cadre', file: '' }),
};

// The case with the look of `kind` ("forme", "design" or "cadre") in its first form. To a design
// the font stays only when the look already was a design, else it becomes the design's own
// (empty); to another look an empty font becomes "Inter".
export function switchedLook(e, kind) {
  const k = kindOf(e);
  const was = k.look && k.look.kind;
  if (!LOOKS[kind] || was === kind) return e;
  const style = { ...(e.style || {}) };
  if (kind === 'design') style.font = was === 'design' ? style.font : '';
  else if (!style.font) style.font = 'Inter';
  return { ...e, kind: { ...k, look: LOOKS[kind]() }, style };
}

// The case with a background of `kind` ("couleur", "degrade" or "image"); one already of that kind
// stays. A gradient starts with the fill colour (or "#6a5cff") and "#ff5f9e" at 135°; a picture
// with no file, no blur, filling, at 100 % and centred.
export function withBackgroundKind(e, kind) {
  const k = kindOf(e);
  if (k.background && k.background.kind === kind) return e;
  let background;
  if (kind === 'couleur') background = { kind };
  else if (kind === 'degrade') {
    const fill = e.style && /^#[0-9a-f]{6}$/.test(e.style.fill) ? e.style.fill : '#6a5cff';
    background = { kind, colors: [fill, '#ff5f9e'], angle: 135 };
  } else if (kind === 'image') background = { kind, file: '', blur: 0, fit: 'remplir', zoom: 100, x: 50, y: 50 };
  else return e;
  return { ...e, kind: { ...k, background } };
}

// The largest corner radius of an element: the larger of 20 and half its smaller side, rounded.
export const radiusMax = (e) => Math.max(20, Math.round(Math.min(e.w, e.h) / 2));

// The element with "Garder les proportions" set to `on`: stored only where it differs from the
// kind's own rule (kept for images, gifts and cases).
export function withKeepRatio(e, on) {
  const { keep_ratio: _, ...rest } = e;
  return keepsRatio(rest) === on ? rest : { ...rest, keep_ratio: on };
}

// The element given the width (`axis` 'w') or the height ('h') `value`: with its proportions
// kept, the other side follows `ratio` (width / height; the element's own when not given); then
// held like any element.
export function sizedElement(e, axis, value, format, ratio = e.w / e.h) {
  const out = { ...e, [axis]: value };
  if (keepsRatio(e) && ratio > 0 && Number.isFinite(ratio)) {
    if (axis === 'w') out.h = hold(Math.round(value / ratio), 4, 4000);
    else out.w = hold(Math.round(value * ratio), 4, 4000);
  }
  return clampElement(out, format);
}

// Whether a case's ring frame keeps its own colours (it is not recoloured by the border colour).
export const ownColours = (frame, shape) => frame !== 'aucun' && shape !== 'hexagone' && !ringFrame(frame).recolour;

// ----- background removal ---------------------------------------------------------------------

export const CUTOUT_SIDE = 1024;
export const CUTOUT_MAX = 4096;

// RGBA pixels laid over white (each channel × alpha + 255 × (1 − alpha), rounded) as RGB bytes.
export function overWhite(rgba) {
  const n = Math.floor(rgba.length / 4);
  const out = new Uint8Array(n * 3);
  for (let i = 0; i < n; i++) {
    const a = rgba[i * 4 + 3] / 255;
    for (let c = 0; c < 3; c++) out[i * 3 + c] = Math.round(rgba[i * 4 + c] * a + 255 * (1 - a));
  }
  return out;
}

// The output size of a picture of w × h: its longer side at most 4096, never enlarged.
export function cutoutSize(w, h) {
  const k = Math.min(1, CUTOUT_MAX / Math.max(w, h, 1));
  return { w: Math.max(1, Math.round(w * k)), h: Math.max(1, Math.round(h * k)) };
}

// Each pixel's alpha becomes the smaller of its alpha and the mask's value (a grey picture: its
// red channel), in place.
export function applyMask(rgba, mask) {
  for (let i = 3; i < rgba.length; i += 4) rgba[i] = Math.min(rgba[i], mask[i - 3]);
  return rgba;
}

// What a cutout progress event says for the install dialog, or null for another pack's.
export function cutoutProgress(event) {
  if (!event || event.game !== 'ia-detourage') return null;
  switch (event.phase) {
    case 'downloading': {
      const total = Number(event.total_bytes) || 0;
      if (!(total > 0)) return 'Téléchargement…';
      const p = Math.min(100, Math.floor(((Number(event.done_bytes) || 0) / total) * 100));
      return `Téléchargement… ${p} %`;
    }
    case 'waiting_zeza':
      return 'En pause pendant le live : il reprendra tout seul après.';
    case 'verifying':
      return 'Vérification…';
    case 'extracting':
    case 'installing':
      return 'Installation…';
    default:
      return null;
  }
}

// The creation with every image element whose file is `from` now showing `to`.
export function withReplacedPicture(creation, from, to) {
  return {
    ...creation,
    elements: creation.elements.map((e) =>
      e.kind && e.kind.type === 'image' && e.kind.file === from ? { ...e, kind: { ...e.kind, file: to } } : e,
    ),
  };
}

// ----- cases linked to a scene -------------------------------------------------------------------

const isLinked = (e, scene) =>
  !!(e && e.kind && e.kind.type === 'case' && e.kind.link && e.kind.link.scene === scene && e.kind.link.rule);

// The creation with the cases linked to `scene` brought up to its `rows` (the scene's grid rows):
// each takes its rule's gift (unless it shows none) and text (unless it shows none); one whose rule
// is gone stays as it is; every shown rule without a case gets a copy of the first linked case
// (ids from `nextId`, out of its group), in a row under the linked cases' box, kept inside the
// page. Returns the creation and the counts: updated, added, orphans (kept without a rule).
export function linkedUpdate(creation, scene, rows, nextId, format) {
  const list = Array.isArray(rows) ? rows.filter((r) => r && typeof r.rule === 'string') : [];
  const byRule = new Map(list.map((r) => [r.rule, r]));
  const linked = creation.elements.filter((e) => isLinked(e, scene));
  let updated = 0;
  let orphans = 0;
  const ruleText = (r) => (typeof r.text === 'string' && r.text ? r.text : typeof r.name === 'string' ? r.name : '');
  const ruleGift = (r) => (Number.isInteger(r.gift_id) && r.gift_id > 0 ? r.gift_id : null);
  const elements = creation.elements.map((e) => {
    if (!isLinked(e, scene)) return e;
    const row = byRule.get(e.kind.link.rule);
    if (!row) {
      orphans += 1;
      return e;
    }
    updated += 1;
    const kind = { ...e.kind };
    if (kind.gift_id !== null && kind.gift_id !== undefined) kind.gift_id = ruleGift(row);
    if (kind.text) kind.text = ruleText(row) || kind.text;
    return { ...e, kind };
  });
  const first = linked[0];
  const added = [];
  if (first) {
    const box = boundsOf(linked);
    const { w: W, h: H } = pageSize(format);
    const have = new Set(linked.map((e) => e.kind.link.rule));
    for (const row of list) {
      if (row.hidden || have.has(row.rule)) continue;
      const i = added.length;
      const copy = {
        ...JSON.parse(JSON.stringify(first)),
        id: nextId(),
        name: typeof row.name === 'string' && row.name ? row.name : 'Case',
        x: Math.min(W - first.w, box.x + i * Math.round(first.w * 1.15)),
        y: Math.min(H - first.h, box.y + box.h + Math.round(first.h * 0.15)),
        kind: {
          ...JSON.parse(JSON.stringify(first.kind)),
          gift_id: ruleGift(row),
          text: ruleText(row),
          picture: '',
          link: { scene, rule: row.rule },
        },
      };
      // The copy stands on its own: it does not join the first case's group.
      delete copy.group;
      added.push(copy);
    }
  }
  return {
    creation: { ...creation, elements: [...elements, ...added] },
    updated,
    added: added.length,
    orphans,
  };
}

// The toast of an update of linked cases.
export function linkedText({ updated, added, orphans }) {
  const s = (n) => (n >= 2 ? 's' : '');
  const parts = [`${updated} case${s(updated)} à jour`];
  if (added) parts.push(`${added} ajoutée${s(added)} sous les autres`);
  if (orphans) parts.push(`${orphans} sans déclencheur dans la scène (gardée${s(orphans)})`);
  return parts.join(' · ');
}

// ----- images: crop, proportions and flips --------------------------------------------------------

const CROP_SIDES = { t: 'n', b: 's', l: 'w', r: 'e' };

// The side `side` (t, b, l or r) of an image's crop in whole percent of its picture.
export const cropPercent = (e, side) => Math.round((Number((e.crop || {})[side]) || 0) / 100);

// The image with `percent` (0 to 90) of its picture cut from `side`: that edge moves within the
// whole picture as a drag of it would, so that the picture stays in place and the other sides
// keep their cut.
export function croppedSide(e, side, percent) {
  const handle = CROP_SIDES[side];
  if (!handle) return e;
  const full = fullBox(e);
  const part = hold(Number(percent) || 0, 0, 90) / 100;
  if (side === 't') return cropped(e, handle, 0, full.y + part * full.h - e.y);
  if (side === 'b') return cropped(e, handle, 0, full.y + full.h - part * full.h - (e.y + e.h));
  if (side === 'l') return cropped(e, handle, full.x + part * full.w - e.x, 0);
  return cropped(e, handle, full.x + full.w - part * full.w - (e.x + e.w), 0);
}

// The image showing its whole picture again (the box it had uncropped, rounded).
export function uncropped(e) {
  if (!e.crop) return e;
  const full = fullBox(e);
  const { crop, ...rest } = e;
  return {
    ...rest,
    x: Math.round(full.x),
    y: Math.round(full.y),
    w: hold(Math.round(full.w), 4, 4000),
    h: hold(Math.round(full.h), 4, 4000),
  };
}

// The image whose height follows its width at the picture's `ratio` (width / height), resized
// from its bottom-right corner; unchanged without a known ratio.
export function withPictureRatio(e, ratio, format) {
  if (!(ratio > 0) || !Number.isFinite(ratio)) return e;
  // The corner is dragged with the proportions rule off: only the height changes.
  return resized(e, 'se', 0, Math.round(e.w / ratio) - e.h, keepsRatio(e), format);
}

// The element with `flip_x` or `flip_y` (`field`) set, or removed when `on` is false.
export function withFlip(e, field, on) {
  const { [field]: _, ...rest } = e;
  return on ? { ...rest, [field]: true } : rest;
}

// ----- the page's look ------------------------------------------------------------------------------

const LOOK_FIELDS = { bg_blur: [0, 40, 0], vignette: [0, 100, 0], vignette_size: [0, 100, 50] };

// The page's look with each field a whole number in its range, the default otherwise.
export function pageLook(creation) {
  const look = creation && creation.look && typeof creation.look === 'object' ? creation.look : {};
  const out = {};
  for (const [field, [lo, hi, fallback]] of Object.entries(LOOK_FIELDS)) {
    const v = look[field];
    out[field] = typeof v === 'number' && Number.isFinite(v) && v >= lo && v <= hi ? Math.round(v) : fallback;
  }
  return out;
}

// The creation with the page's look field `field` set to `value` (held in its range); a look
// equal to the defaults is removed from the creation.
export function withPageLook(creation, field, value) {
  const range = LOOK_FIELDS[field];
  if (!range) return creation;
  const look = { ...pageLook(creation), [field]: hold(Math.round(Number(value) || 0), range[0], range[1]) };
  const { look: _, ...rest } = creation;
  const plain = Object.entries(LOOK_FIELDS).every(([f, [, , d]]) => look[f] === d);
  return plain ? rest : { ...rest, look };
}

// Whether the page's background blur has something to blur: the back-most element is a visible
// image.
export function blurHasBackground(creation) {
  const first = creation && Array.isArray(creation.elements) ? creation.elements[0] : null;
  return !!(first && first.kind && first.kind.type === 'image' && first.visible !== false);
}
