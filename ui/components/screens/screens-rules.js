// The Screens page's texts and numbers: trigger labels, media sizes, queue lines, the screen's
// links, and the values the display fields keep.
import { linkBase } from '../../runtime/overlay-state.js';

export const TRIGGER_KINDS = [
  ['cadeaux', 'Cadeau(x) précis'],
  ['cadeau_min', 'Tout cadeau ≥ N pièces'],
  ['follow', 'Follow'],
  ['partage', 'Partage'],
  ['abonnement', 'Abonnement'],
  ['likes', 'Tous les N likes'],
  ['commande', 'Commande du chat (!mot)'],
  ['arrivee', 'A rejoint le live'],
  ['manuel', 'Seulement « Tester » / une scène'],
];
export const PLACES = [
  ['centre', 'Centre'],
  ['haut', 'Haut'],
  ['bas', 'Bas'],
  ['gauche', 'Gauche'],
  ['droite', 'Droite'],
  ['libre', 'Position libre'],
  ['hasard', 'Au hasard'],
];
export const EFFECTS = [
  ['fondu', 'Fondu'],
  ['pop', 'Pop'],
  ['glissement', 'Glissement'],
  ['aucun', 'Aucun'],
];
export const KIND_ICONS = {
  image: 'fa-image',
  video: 'fa-film',
  audio: 'fa-music',
  tiktok: 'fa-wand-magic-sparkles',
  sticker: 'fa-note-sticky',
  cadeau: 'fa-gift',
};

// Made once: a number format costs far more to make than to use, and the page formats at each
// drawing of a media's card or of the queue.
const WHOLE_FR = new Intl.NumberFormat('fr-FR');
const TENTHS_FR = new Intl.NumberFormat('fr-FR', { maximumFractionDigits: 1 });
const fr = (n) => WHOLE_FR.format(n);

// The trigger a new choice of kind starts with.
export function newTrigger(kind) {
  switch (kind) {
    case 'cadeaux':
      return { kind, gift_ids: [] };
    case 'cadeau_min':
      return { kind, coins: 100 };
    case 'likes':
      return { kind, every: 100 };
    case 'commande':
      return { kind, word: '' };
    case 'arrivee':
      return { kind, pseudo: '' };
    case 'follow':
    case 'partage':
    case 'abonnement':
      return { kind };
    default:
      return { kind: 'manuel' };
  }
}

// What a trigger does, in words; `giftName(id)` names a known gift (else "#id").
export function triggerLabel(trigger, giftName = () => null) {
  const t = trigger || {};
  switch (t.kind) {
    case 'cadeaux': {
      const ids = Array.isArray(t.gift_ids) ? t.gift_ids : [];
      if (!ids.length) return 'Aucun cadeau choisi';
      const names = ids
        .slice(0, 3)
        .map((id) => giftName(id) || `#${id}`)
        .join(', ');
      return ids.length > 3 ? `${names} +${ids.length - 3}` : names;
    }
    case 'cadeau_min':
      return `Cadeau ≥ ${fr(t.coins || 0)} pièces`;
    case 'follow':
      return 'Follow';
    case 'partage':
      return 'Partage';
    case 'abonnement':
      return 'Abonnement';
    case 'likes':
      return `Tous les ${fr(t.every || 0)} likes`;
    case 'commande':
      return t.word ? `!${t.word}` : 'Commande à écrire';
    case 'arrivee':
      return t.pseudo ? `${t.pseudo} a rejoint` : 'A rejoint le live';
    default:
      return 'Seulement « Tester » / une scène';
  }
}

// "2,5 Mo · 4,2 s", "12 Ko".
export function sizeText(bytes, durationMs) {
  const b = Number(bytes) || 0;
  let text;
  if (b >= 1000000) text = `${TENTHS_FR.format(b / 1000000)} Mo`;
  else text = `${fr(Math.max(1, Math.round(b / 1000)))} Ko`;
  if (durationMs !== undefined && durationMs !== null) {
    text += ` · ${TENTHS_FR.format(Math.round(durationMs / 100) / 10)} s`;
  }
  return text;
}

// The queue's line over its list.
export function queueText(view, simultaneous) {
  if (simultaneous) return "Médias simultanés : pas de file d'attente, tout s'affiche aussitôt.";
  const total = view ? view.total : 0;
  let text = `File d'attente : ${total} en attente`;
  if (view && view.dropped > 0) text += ` · ${view.dropped} ignoré(s) (file pleine, 500 max)`;
  if (total > 0 && view && view.pages === 0)
    text += " — l'écran n'est ouvert nulle part : la file reprendra quand sa source sera affichée.";
  return text;
}

// The count shown beside a queued entry.
export function entryCount(entry) {
  if (!(entry.count > 1)) return '';
  return entry.kind === 'cadeau' ? `×${entry.count}` : `×${entry.count} (${entry.part}/${entry.count})`;
}

// The screen's link for the broadcasting software and its preview address, from the overlay
// server's status; nulls without a usable status.
export function screenLinks(status, id) {
  if (!status || status.error || !id) return { link: null, preview: null };
  const base = linkBase(status);
  const path = `/o/w/ecran-${id}`;
  return {
    link: base ? `${base}${path}` : null,
    preview: status.base_url ? `${status.base_url.replace(/\/+$/, '')}${path}?apercu=1` : null,
  };
}

// A number field's value: truncated, a non-number counting as `fallback`, clamped.
export function fieldNumber(text, lo, hi, fallback = 0) {
  const n = Math.trunc(Number(text));
  return Math.min(hi, Math.max(lo, Number.isFinite(n) ? n : fallback));
}

// The pause field's seconds as the command's milliseconds.
export function gapMsOf(text) {
  const s = Number(text);
  return Math.round(Math.min(3, Math.max(0, Number.isFinite(s) ? s : 0)) * 1000);
}

// A viewer name as the suggestions compare it: trimmed, without leading "@", lower case, without
// accents.
export function viewerKey(text) {
  return String(text ?? '')
    .trim()
    .replace(/^@+/, '')
    .normalize('NFD')
    .replace(/\p{M}/gu, '')
    .toLowerCase();
}

// The donors (in their order) whose nick holds the typed text, at most `limit`; all of them
// for an empty text.
export function viewerSuggestions(donors, typed, limit = 8) {
  const key = viewerKey(typed);
  const out = [];
  for (const donor of Array.isArray(donors) ? donors : []) {
    if (out.length >= limit) break;
    if (donor && typeof donor.nick === 'string' && viewerKey(donor.nick).includes(key)) out.push(donor);
  }
  return out;
}

// The warning of an item that plays a gift whose official animation already plays on the same
// screen (both would show), or null. `fx` is the gift animations' list with its settings.
export function doubleAnimationText(fx, screenId, item) {
  if (!fx || !item || !item.enabled || !item.trigger || item.trigger.kind !== 'cadeaux') return null;
  const settings = fx.settings || {};
  if (!settings.enabled || settings.screen !== screenId) return null;
  const gifts = Array.isArray(fx.gifts) ? fx.gifts : [];
  const names = (item.trigger.gift_ids || [])
    .map((id) => gifts.find((g) => g && g.id === id && g.enabled))
    .filter(Boolean)
    .map((g) => String(g.name));
  if (!names.length) return null;
  return `${names.join(', ')} joue${names.length > 1 ? 'nt' : ''} déjà son animation officielle sur cet écran (onglet « Animations cadeaux ») : les deux s'afficheront.`;
}

// The TikTok animation picker's tiles: at most 400 gifts of the list, in its order, whose name
// and id (folded for the search) hold the trimmed search; an empty search keeps them all.
export const PICKER_MAX = 400;
export function pickerGifts(gifts, search, foldText) {
  const wanted = foldText(String(search ?? '').trim());
  const out = [];
  for (const gift of Array.isArray(gifts) ? gifts : []) {
    if (!gift || typeof gift !== 'object') continue;
    if (wanted && !foldText(`${gift.name ?? ''} ${gift.id ?? ''}`).includes(wanted)) continue;
    out.push(gift);
    if (out.length >= PICKER_MAX) break;
  }
  return out;
}

// A gift's price on its tile: digits grouped by thousands as the page groups them (narrow
// no-break spaces), a no-break space, then "pièce(s)".
export function coinsText(diamonds) {
  const n = Math.max(0, Math.trunc(Number(diamonds) || 0));
  return `${fr(n)}\u00a0${n > 1 ? 'pièces' : 'pièce'}`;
}

// The only addresses an animation preview may show: the gift animation page's preview, with an
// effect number or not.
export function isFxPreviewPath(path) {
  return typeof path === 'string' && /^\/o\/fx\?apercu=1(&effet=\d{1,20})?$/.test(path);
}
