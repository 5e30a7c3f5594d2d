// The board panel's rules without the page: the addresses of a board's page, when a pending
// change is saved, how a card's text is kept, and the styles in their groups.
import { linkBase } from '../../runtime/overlay-state.js';

const KEY = /^[0-9a-f]{8}$/;

// The page id of a board: "scene-<key>" or "legende-<screen id>", only for an id of 8 lower-case
// hexadecimal digits.
export function boardPageId(legend, id) {
  if (typeof id !== 'string' || !KEY.test(id)) return null;
  return `${legend ? 'legende-' : 'scene-'}${id}`;
}

// The page's link for the broadcasting software and its preview address (fitted unless
// `realSize`), from the overlay server's status; nulls without a usable status or page id.
export function boardLinks(status, pageId, realSize = false) {
  if (!status || status.error || !pageId) return { link: null, preview: null };
  const base = linkBase(status);
  const path = `/o/w/${pageId}`;
  return {
    link: base ? `${base}${path}` : null,
    preview: status.base_url
      ? `${status.base_url.replace(/\/+$/, '')}${path}?apercu=1${realSize ? '' : '&fit=1'}`
      : null,
  };
}

// How long to wait before saving: 100 ms after the first unsaved change, less what has passed,
// at most 40 ms, never negative.
export function saveDelay(firstChangeAt, now) {
  return Math.max(0, Math.min(40, 100 - (now - firstChangeAt)));
}

// A card's text as typed: carriage returns removed, at most 3 lines and 80 characters.
export function cardText(text) {
  const lines = String(text ?? '')
    .replace(/\r/g, '')
    .split('\n')
    .slice(0, 3);
  return [...lines.join('\n')].slice(0, 80).join('');
}

// A slider's value rounded and brought into its range.
export function clampNumber(value, lo, hi, fallback) {
  const n = Math.round(Number(value));
  return Math.min(hi, Math.max(lo, Number.isFinite(n) ? n : fallback));
}

// The icon of a scene board row's `icon` (a gift, coins, a like, a follow, a share, a
// subscription, a chat command; any other: a bolt).
const ROW_ICONS = {
  gift: 'fa-gift',
  gift_any: 'fa-gift',
  coins: 'fa-coins',
  like: 'fa-heart',
  follow: 'fa-user-plus',
  share: 'fa-share',
  subscribe: 'fa-star',
  command: 'fa-terminal',
};
export const rowIcon = (kind) => (Object.hasOwn(ROW_ICONS, kind) ? ROW_ICONS[kind] : 'fa-bolt');

export const STYLE_GROUPS = [
  [
    'Écran',
    [
      ['gt-or', 'Or & noir'],
      ['gt-neon', 'Néon'],
      ['gt-verre', 'Verre'],
      ['gt-cartoon', 'Cartoon'],
      ['gt-arcade', 'Arcade'],
      ['gt-bonbon', 'Bonbon'],
      ['gt-bandeau', 'Bandeau'],
      ['gt-tableau', 'Tableau'],
      ['gt-podium', 'Podium'],
      ['gt-cartes', 'Cartes à jouer'],
      ['bandeau-dore', 'Bandeau doré'],
      ['bandeau-neon', 'Bandeau néon'],
      ['bandeau-degrade', 'Bandeau dégradé (selon le prix)'],
      ['bandeau-ticket', 'Bandeau ticket'],
      ['bandeau-esport', 'Bandeau esport'],
      ['bandeau-verre', 'Bandeau verre'],
    ],
  ],
  [
    'Simples',
    [
      ['texte-simple', 'Texte simple'],
      ['liste-minimal', 'Liste minimal'],
      ['pastilles', 'Pastilles'],
    ],
  ],
  [
    'Cartes',
    [
      ['cartes-plates', 'Cartes plates'],
      ['cartes-arrondies', 'Cartes arrondies (ombre douce)'],
      ['sombre-elegant', 'Sombre élégant'],
      ['clair-elegant', 'Clair élégant'],
      ['bulles', 'Bulles'],
      ['ruban', 'Ruban / bannière'],
    ],
  ],
  [
    'Effets',
    [
      ['verre', 'Verre dépoli'],
      ['neon', 'Néon'],
      ['neon-cadre', 'Néon cadre'],
      ['neumorphism', 'Neumorphism'],
      ['sticker', 'Sticker contour'],
      ['pixel', 'Pixel rétro'],
    ],
  ],
  [
    'Premium',
    [
      ['relief-3d', 'Profondeur 3D (relief)'],
      ['cadre-dore', 'Cadre doré premium'],
      ['gaming-hud', 'Gaming HUD'],
      ['holographique', 'Carte holographique'],
      ['metal', 'Métal brossé'],
    ],
  ],
  [
    'Cartoon',
    [
      ['cartoon-bonbon', 'Bonbon brillant'],
      ['cartoon-gelee', 'Bouton gelée'],
      ['cartoon-sticker', 'Sticker cartoon'],
      ['cartoon-relief', 'Texte 3D cartoon'],
    ],
  ],
  [
    'BD',
    [
      ['bd-case', 'Case de BD (POW)'],
      ['bd-bulle', 'Bulle de BD (BAM)'],
      ['bd-pop', 'Pop art'],
    ],
  ],
  [
    'Fantasy',
    [
      ['fantasy-quete', 'Quête RPG (inventaire)'],
      ['fantasy-parchemin', 'Parchemin'],
      ['fantasy-runes', 'Runes enchantées'],
      ['fantasy-cristal', 'Cristal de glace'],
    ],
  ],
  [
    'Carrés',
    [
      ['carre-simple', 'Carrés simples'],
      ['carre-relief', 'Carrés en relief'],
      ['carre-creux', 'Carrés incrustés'],
      ['carre-tuile', 'Tuiles (cadeau au-dessus)'],
    ],
  ],
  [
    'Ferme / Rétro',
    [
      ['pancarte-bois', 'Pancarte en bois'],
      ['ardoise', 'Ardoise'],
      ['etiquette', 'Étiquette'],
      ['ticket-forain', 'Ticket de fête foraine'],
    ],
  ],
];

// The two columns of a board in the `colonnes` layout, as the panel orders them: each row's
// effective column (its own side, else the shorter column among the shown rows, left on a tie; a
// hidden row or one shown inside another takes its side or the left), and each column's rule keys
// by `pos`, then by view order.
export function rowColumns(rows, items) {
  const own = (r) => (items && items[r.rule]) || {};
  const sideOf = (r) => (own(r).side === 'gauche' || own(r).side === 'droite' ? own(r).side : '');
  const shown = rows.filter((r) => own(r).hidden !== true && !r.inside);
  let left = shown.filter((r) => sideOf(r) === 'gauche').length;
  let right = shown.filter((r) => sideOf(r) === 'droite').length;
  const column = new Map();
  for (const r of shown) {
    let side = sideOf(r);
    if (!side) {
      side = left <= right ? 'gauche' : 'droite';
      if (side === 'gauche') left += 1;
      else right += 1;
    }
    column.set(r.rule, side);
  }
  for (const r of rows) if (!column.has(r.rule)) column.set(r.rule, sideOf(r) || 'gauche');
  const rank = (r) => (Number.isFinite(Number(own(r).pos)) ? Number(own(r).pos) : 0);
  const list = (side) =>
    rows
      .map((r, index) => ({ r, index }))
      .filter((x) => column.get(x.r.rule) === side)
      .sort((a, b) => rank(a.r) - rank(b.r) || a.index - b.index)
      .map((x) => x.r.rule);
  return { column, gauche: list('gauche'), droite: list('droite') };
}

function itemOf(items, rule) {
  if (!items[rule]) items[rule] = { text: '', hidden: false };
  return items[rule];
}

// A row put in a column ('' for automatic): last of that column, or back to automatic at rank 0.
export function chooseSide(rows, items, rule, side) {
  const item = itemOf(items, rule);
  if (side !== 'gauche' && side !== 'droite') {
    item.side = '';
    item.pos = 0;
    return;
  }
  const already = rowColumns(rows, items)[side].filter((r) => r !== rule).length;
  item.side = side;
  item.pos = Math.min(999, already);
}

// A row swapped with its neighbour above (-1) or below (+1) in its column, every row of that column
// then ranked by its new place; false at either end.
export function moveInColumn(rows, items, rule, delta) {
  const columns = rowColumns(rows, items);
  const list = columns[columns.column.get(rule)].slice();
  const from = list.indexOf(rule);
  const to = from + delta;
  if (from < 0 || to < 0 || to >= list.length) return false;
  [list[from], list[to]] = [list[to], list[from]];
  list.forEach((r, index) => {
    itemOf(items, r).pos = index;
  });
  return true;
}

// A drag in the case editor's frame: the fields it sets ({field: value}), or null for a message
// that is not about this case. Places are percents of the case, rounded and kept in 0–100 (50 when
// the frame sends no number).
export function placeFields(data, rule) {
  if (!data || data.type !== 'sb-place' || data.rule !== rule) return null;
  const at = (v) => (typeof v === 'number' && Number.isFinite(v) ? clampNumber(v, 0, 100, 50) : 50);
  const prefix = data.which === 'gift2' ? 'gift2' : data.which === 'text' ? 'text' : 'gift';
  return { [`${prefix}_x`]: at(data.x), [`${prefix}_y`]: at(data.y) };
}

// The size the board page gives a case's gift, in percent of the case: the gift (a share of twice
// the gift size) over the case's span; a row with its own picture shows the gift as a small logo.
export function giftScaleDefault(settings, ownImage) {
  const base = 2 * (Number(settings.gift_size) || 0);
  const span = settings.layout === 'carre' ? Math.max(base, 6.5 * (Number(settings.text_size) || 0)) : 3 * base;
  const pct = typeof settings.gift_pct === 'number' && Number.isFinite(settings.gift_pct) ? settings.gift_pct : 50;
  const gift = (base * pct) / 100;
  if (!(span > 0)) return 100;
  return clampNumber(((ownImage ? gift * 0.6 : gift) / span) * 100, 10, 100, 100);
}

// The rows that can be shown in `rule`'s case as its second gift: the other rows that are on,
// that carry no second gift of their own (unless they are the current choice) and that are not
// already inside another case (unless inside this one).
export function secondGiftCandidates(rows, items, rule) {
  const current = items && items[rule] ? items[rule].gift2 : '';
  return rows.filter((r) => {
    if (r.rule === rule || r.disabled) return false;
    const own = items && items[r.rule] ? items[r.rule].gift2 : '';
    if (own && r.rule !== current) return false;
    if (r.inside && r.inside !== rule) return false;
    return true;
  });
}

// The scene's WIN overlay among the overlay instances: the `win` instance whose id is `winId`.
export function winOverlay(list, winId) {
  if (!winId || !Array.isArray(list)) return null;
  return list.find((o) => o && o.id === winId && o.kind === 'win') || null;
}
