// The rules that every page showing overlay previews or links shares, and what the overlay page
// decides without a page: the kind table and its groups, the creation catalogue, the recommended
// size of a page, the ZEZA Studio height limit and its two halves, the preview addresses, the fit
// of a page into a box, the filters, the live-preview limit, export names and the "Temps…" text.
import { fold } from '../../runtime/fold.js';
import { DESIGNS } from '../../runtime/overlay-looks.js';

// ----- kinds ------------------------------------------------------------------------------------

const KIND_ROWS = [
  [
    'alerts',
    'Alertes',
    'alertes',
    'fa-bell',
    'Cadeaux, follows, abonnements et partages, un à la fois, avec texte et son joué sur ce PC.',
  ],
  [
    'chat',
    "Chat à l'écran",
    'chat',
    'fa-comments',
    'Les derniers messages du chat, avec photo, pseudo coloré et badges.',
  ],
  [
    'events',
    'Derniers événements',
    'chat',
    'fa-list-ul',
    'Follows, cadeaux, partages et abonnements récents, en liste ou en bandeau.',
  ],
  ['viewers', 'Spectateurs', 'chat', 'fa-eye', 'Le nombre de spectateurs et le pic du live.'],
  [
    'score',
    'Score !score',
    'chat',
    'fa-id-card',
    "Un viewer tape !score : sa carte avec ses points et son rang s'affiche.",
  ],
  [
    'tap_card',
    'Carte tapotages',
    'chat',
    'fa-hand-pointer',
    'La photo, le pseudo, les tapotages depuis toujours et le rang du viewer : sur !tap, à chaque palier ou au lancement.',
  ],
  [
    'id_card',
    "Carte d'identité",
    'chat',
    'fa-address-card',
    'La carte du viewer façon carte à collectionner : abonné depuis, tapotages, pièces, temps en live et niveau de team, sur !carte ou au lancement.',
  ],
  ['leaderboard', 'Classement', 'classements', 'fa-ranking-star', 'Top donateurs, tapoteurs, gifteur ou combo.'],
  [
    'word_board',
    'Classement de mots',
    'classements',
    'fa-comment-dots',
    "Choisis un ou plusieurs mots : chaque fois qu'un viewer l'écrit dans le chat, il gagne 1 point. Top 1, 2, 3… avec ton titre.",
  ],
  [
    'goal_bar',
    "Barre d'objectif",
    'objectifs',
    'fa-bullseye',
    '« PLUIE TNT - 56/1000 » : likes, diamants, follows, partages ou un cadeau.',
  ],
  [
    'jar',
    'Bocal à cadeaux',
    'animations',
    'fa-jar',
    "Les cadeaux tombent en pièces dans un bocal, gardé par l'application jusqu'à « Vider ».",
  ],
  [
    'cannon',
    'Canon à cadeaux',
    'animations',
    'fa-explosion',
    "Chaque cadeau traverse l'écran avec la photo du viewer, et une bannière l'annonce.",
  ],
  [
    'hearts',
    'Fontaine de cœurs',
    'animations',
    'fa-heart-pulse',
    "Les likes font monter des cœurs depuis le bas de l'écran.",
  ],
  [
    'media',
    'Afficher un média',
    'media',
    'fa-photo-film',
    'Une image ou une vidéo, lancée par une action de scène ou le bouton « Lancer ».',
  ],
  [
    'wheel',
    'Roue',
    'roues',
    'fa-dharmachakra',
    'Roue circulaire, horizontale ou verticale : 2 à 24 cases pondérées, chacune peut lancer une règle de scène.',
  ],
  ['loup_louve', 'Loup & Louve', 'roues', 'fa-paw', 'Roue Loup (bleu) / Louve (rose) / Mixte, couleurs imposées.'],
  [
    'slots',
    'Machine à sous',
    'roues',
    'fa-dice',
    '3 rouleaux, jackpot / paire / perdu, chacun peut lancer une règle de scène.',
  ],
  [
    'battle',
    'Battle',
    'jeux',
    'fa-people-arrows',
    'Deux équipes, chacune son cadeau : objectif de points ou minuteur, la gagnante peut lancer une règle de scène.',
  ],
  [
    'race',
    'Course',
    'jeux',
    'fa-flag-checkered',
    "Chaque cadeau fait avancer l'avatar du viewer ; le premier à l'arrivée gagne.",
  ],
  [
    'throne',
    'Roi du trône',
    'jeux',
    'fa-crown',
    'Le plus gros donateur de la partie est roi ; chaque nouveau roi est annoncé.',
  ],
  [
    'auction',
    'Enchères',
    'jeux',
    'fa-gavel',
    "Un minuteur lancé depuis l'app ; chaque viewer cumule ses pièces, le meilleur l'emporte.",
  ],
  [
    'timer',
    'Timer',
    'jeux',
    'fa-hourglass-half',
    'Un compte à rebours (subathon) : chaque cadeau ajoute du temps, par pièce ou par cadeau ; follows, partages, abonnements et likes aussi.',
  ],
  [
    'action_feed',
    'Fil des actions',
    'jeux',
    'fa-list-check',
    'Les actions envoyées aux jeux : nom, jeu, pseudo, réussie / échouée / en attente.',
  ],
  [
    'win',
    'WIN',
    'jeux',
    'fa-trophy',
    "Les cadeaux qui donnent des WIN d'un côté, ceux qui en retirent de l'autre, avec leur valeur ; un compteur en option. Pour tous les jeux.",
  ],
  [
    'valorant',
    'Stats Valorant',
    'jeux',
    'fa-crosshairs',
    'Ton rang, tes RR et leur évolution du jour, tes victoires et défaites, ton K/D, tes dernières parties, HS %, ACS et agent : il suffit de ton Riot ID (Pseudo#TAG).',
  ],
];

export const KINDS = KIND_ROWS.map(([kind, label, category, iconName, description]) =>
  Object.freeze({ kind, label, category, icon: iconName, description }),
);
const KIND_BY_ID = new Map(KINDS.map((k) => [k.kind, k]));

// The kind's row; a kind missing from the table shows its id and a screen icon.
export function kindInfo(kind) {
  return KIND_BY_ID.get(kind) || { kind, label: String(kind ?? ''), category: '', icon: 'fa-tv', description: '' };
}

export const CATEGORIES = [
  ['tous', 'Tous'],
  ['alertes', 'Alertes'],
  ['chat', 'Chat & événements'],
  ['classements', 'Classements'],
  ['objectifs', 'Objectifs'],
  ['animations', 'Animations'],
  ['media', 'Média'],
  ['roues', 'Roues & jeux'],
  ['jeux', 'Jeux de live'],
].map(([id, label]) => ({ id, label }));

// The filter chips: "tous" and every category that holds a kind of the table.
export function shownCategories() {
  return CATEGORIES.filter((c) => c.id === 'tous' || KINDS.some((k) => k.category === c.id));
}

export const HIDDEN_KINDS = ['win'];
export const GAME_KINDS = ['battle', 'race', 'throne', 'auction', 'timer'];
export const LAUNCHABLE_KINDS = ['media', 'wheel', 'loup_louve', 'slots', 'tap_card', 'id_card'];
export const RESETTABLE_KINDS = [
  'goal_bar',
  'battle',
  'race',
  'throne',
  'auction',
  'timer',
  'win',
  'valorant',
  'word_board',
];
export const LEGACY_BOARDS = ['gifteur', 'combo', 'tapoteurs'];

// The name of design `n` of the palette, or '' outside 1 to 78.
export function designName(n) {
  return Number.isInteger(n) && n >= 1 && n <= DESIGNS.length ? DESIGNS[n - 1].name : '';
}

// A stored design as the designer uses it: 1 to 78, else 1.
export function designOf(n) {
  return Number.isInteger(n) && n >= 1 && n <= DESIGNS.length ? n : 1;
}

// ----- the creation catalogue -------------------------------------------------------------------

export const GOAL_PRESET = Object.freeze({
  metric: 'gift:5655',
  titre: 'VAINQUEUR DU JOUR',
  periode: 'jour',
  on_reach: 'paliers',
  paliers: [40, 200],
  target: 40,
  celebration: true,
  celebration_look: 1,
  bar_pos: 'haut',
  look: 22,
});

const LEADERBOARD_ENTRIES = [
  ['lb-diamonds', 'Top donateurs', 'fa-gem', { metric: 'diamonds' }, 'Les viewers qui ont envoyé le plus de diamants.'],
  ['lb-likes', 'Top tapoteurs', 'fa-heart', { metric: 'likes' }, 'Les viewers qui ont envoyé le plus de likes.'],
  [
    'lb-alt-likes',
    'Top tapoteurs / donateurs',
    'fa-arrows-rotate',
    { metric: 'likes', alterner: 'diamonds' },
    'Le top 5 des tapoteurs et le top 5 des donateurs, tour à tour toutes les 3 secondes, avec une animation de bascule.',
  ],
  ['lb-top_gift', 'Top gifteur', 'fa-crown', { metric: 'top_gift' }, "Le plus gros cadeau reçu, et qui l'a envoyé."],
  ['lb-top_combo', 'Top combo', 'fa-fire', { metric: 'top_combo' }, "Le plus long combo d'un même cadeau."],
  [
    'lb-coin-top_gift',
    'Top cadeau animé',
    'fa-coins',
    { metric: 'top_gift', vue: 'piece' },
    "Le plus gros cadeau sur une pièce qui tourne : le cadeau animé d'un côté, la photo du viewer de l'autre.",
  ],
  [
    'lb-coin-diamonds',
    'Top donateur animé',
    'fa-medal',
    { metric: 'diamonds', vue: 'piece' },
    'Le n°1 des donateurs sur une pièce qui tourne, avec son plus beau cadeau, « +N » et confettis.',
  ],
];

function kindEntry(kind) {
  const k = kindInfo(kind);
  return { id: kind, kind, label: k.label, icon: k.icon, description: k.description };
}

// The 31 entries of the "Créer" dialog, in order.
export const CREATION_CATALOGUE = [
  ...['alerts', 'chat', 'events', 'viewers', 'score', 'tap_card', 'id_card'].map(kindEntry),
  ...LEADERBOARD_ENTRIES.map(([id, label, iconName, preset, description]) => ({
    id,
    kind: 'leaderboard',
    label,
    icon: iconName,
    description,
    ...preset,
  })),
  kindEntry('word_board'),
  kindEntry('goal_bar'),
  {
    id: 'goal-gifts',
    kind: 'goal_bar',
    label: 'Objectif de cadeaux',
    icon: 'fa-trophy',
    goal: GOAL_PRESET,
    description:
      "« Vainqueur du jour » : le cadeau en grand et animé, « reçus / demandés » (40 Roses, puis 200…), 40 designs. À chaque palier, le cadeau au centre de l'écran avec la photo du meilleur contributeur.",
  },
  ...[
    'jar',
    'cannon',
    'hearts',
    'media',
    'wheel',
    'loup_louve',
    'slots',
    'battle',
    'race',
    'throne',
    'auction',
    'timer',
    'action_feed',
    'valorant',
  ].map(kindEntry),
].map((e) => Object.freeze(e));

// The page id of a catalogue entry's demonstration: "demo-" and the id, underscores as hyphens.
export function demoPageId(entryId) {
  return `demo-${String(entryId).replace(/_/g, '-')}`;
}

// The page id of a template's preview for an instance.
export function templatePageId(templateId, instanceId) {
  return `m--${templateId}--${instanceId}`;
}

// What `overlays_create` receives for an entry, and the settings it then stores: {create, patch}.
export function creationRequest(entry) {
  const named = entry.vue !== undefined || entry.alterner !== undefined || entry.goal !== undefined;
  const create = { kind: entry.kind, name: named ? entry.label : null, metric: entry.metric ?? null };
  let patch = null;
  if (entry.kind === 'leaderboard' && entry.vue !== undefined) patch = { vue: entry.vue };
  else if (entry.kind === 'leaderboard' && entry.alterner !== undefined)
    patch = { alterner: entry.alterner, alterner_s: 3 };
  else if (entry.goal) patch = { ...entry.goal };
  return { create, patch };
}

// ----- sizes ------------------------------------------------------------------------------------

const obj = (v) => (v && typeof v === 'object' && !Array.isArray(v) ? v : {});
// An integer setting clamped to [lo, hi]; `d` when the setting is not an integer.
const clampInt = (v, lo, hi, d) => (Number.isInteger(v) ? Math.min(hi, Math.max(lo, v)) : d);
const isLookIn = (v, lo, hi) => Number.isInteger(v) && v >= lo && v <= hi;

const VALORANT_BASES = { 2: [1100, 80], 3: [440, 600], 4: [1300, 160], 5: [1260, 160], 6: [380, 640], 7: [640, 330] };

// The page's own size by its kind and settings, before the style's scale.
function kindSize(kind, s) {
  switch (kind) {
    case 'alerts':
      return [500, 460];
    case 'chat':
      return [460, 640];
    case 'events':
      return s.layout === 'ticker' ? [1280, 90] : [480, 150 + 50 * clampInt(s.max_entries, 1, 20, 5)];
    case 'viewers':
      return s.compact === true ? [300, 110] : [580, 130];
    case 'score':
      return [460, 380];
    case 'tap_card':
      return [460, 430];
    case 'id_card':
      return [440, 580];
    case 'goal_bar':
      if (s.celebration === true) return [1920, 1080];
      if (s.look === 47) return [560, 180];
      return isLookIn(s.look, 14, 53) ? [380, 460] : [620, 180];
    case 'leaderboard': {
      if (s.vue === 'piece') {
        const t = clampInt(obj(s.piece).taille, 80, 400, 180);
        return [Math.max(420, t + 240), t + 300];
      }
      if (s.metric === 'top_gift' || s.metric === 'top_combo') return [600, 440];
      return [500, 180 + 50 * clampInt(s.lignes, 1, 10, 5)];
    }
    case 'word_board': {
      const n = clampInt(s.lignes, 1, 10, 5);
      const size =
        typeof s.word_size === 'number' && Number.isFinite(s.word_size)
          ? Math.min(400, Math.max(50, Math.round(s.word_size)))
          : 180;
      const r = size / 100;
      const a = s.show_word === false ? 0 : Math.round(16 * (r - 1));
      const b = s.round_enabled === true ? Math.round(16 * r + 12) : 0;
      return [500, 210 + 50 * n + a + b];
    }
    case 'jar':
      return [420, 560];
    case 'cannon':
      return [1280, 720];
    case 'hearts':
      return [420, 720];
    case 'media':
      return [1280, 720];
    case 'wheel':
    case 'loup_louve': {
      const size = clampInt(s.size, 240, 1000, 520);
      if (s.shape === 'horizontal') return [1280, 320];
      if (s.shape === 'vertical') return [420, size + 200];
      return [size + 160, size + 160];
    }
    case 'slots': {
      const size = clampInt(s.size, 60, 200, 110);
      return [3 * size + 120, 3 * size + 220];
    }
    case 'battle':
      return [1000, 260];
    case 'race':
      return [1100, 180 + 64 * clampInt(s.lanes, 3, 10, 10)];
    case 'throne':
      return [560, Math.max(360, 200 + 45 * clampInt(s.challengers, 0, 5, 3))];
    case 'auction':
      return [600, 190 + 52 * clampInt(s.rows, 3, 10, 5)];
    case 'timer':
      if (isLookIn(s.look, 13, 72)) return [400, 140];
      return s.show_bar === false ? [640, 330] : [640, 360];
    case 'action_feed':
      return [520, 50 + 75 * clampInt(s.max_rows, 1, 20, 6)];
    case 'win':
      return [1920, 1080];
    case 'valorant': {
      const [w, h] = VALORANT_BASES[s.look] || [1240, 150];
      const k = clampInt(s.scale_pct, 50, 200, 100) / 100;
      return [Math.round(w * k), Math.round(h * k)];
    }
    default:
      return [500, 400];
  }
}

// The recommended size {w, h} of an instance's page in CSS pixels, the style's scale included
// except for the full-screen pages (WIN, a celebrating goal bar).
export function recommendedSize(kind, settings, style) {
  const s = obj(settings);
  const [w, h] = kindSize(kind, s);
  if (kind === 'win' || (kind === 'goal_bar' && s.celebration === true)) return { w, h };
  const raw = obj(style).scale;
  const scale = typeof raw === 'number' && Number.isFinite(raw) ? Math.min(200, Math.max(50, raw)) : 100;
  return { w: Math.round((w * scale) / 100), h: Math.round((h * scale) / 100) };
}

export const STUDIO_MAX_HEIGHT = 960;

// How a page fits TikTok ZEZA Studio: {mode: 'whole'|'halves'|'tall', size, half}, or null for a
// size that is not positive.
export function splitSize(size) {
  if (!size) return null;
  const w = Math.round(size.w);
  const h = Math.round(size.h);
  if (!(w > 0) || !(h > 0)) return null;
  if (h <= STUDIO_MAX_HEIGHT) return { mode: 'whole', size: { w, h }, half: null };
  const half = Math.ceil(h / 2);
  if (half <= STUDIO_MAX_HEIGHT) return { mode: 'halves', size: { w, h }, half: { w, h: half } };
  return { mode: 'tall', size: { w, h }, half: null };
}

export const sizeLabel = (size) => `${size.w} × ${size.h}`;

// The size text of a split.
export function sizeText(split) {
  if (!split) return '';
  const size = sizeLabel(split.size);
  if (split.mode === 'whole') return `taille conseillée : ${size} (OBS et ZEZA Studio)`;
  if (split.mode === 'halves')
    return `OBS : ${size} · ZEZA Studio : deux liens « haut » et « bas » de ${sizeLabel(split.half)}`;
  return `OBS : ${size} · trop haut pour ZEZA Studio (${STUDIO_MAX_HEIGHT} px au plus) : baisse sa « Taille » ou son nombre de lignes`;
}

// The size text as a card shows it: a leading lower-case "t" in capital.
export function cardSizeText(split) {
  return sizeText(split).replace(/^t/, 'T');
}

// The placement of a page of w × h in a box of bw × bh: never enlarged, centred.
export function fitBox(w, h, bw, bh) {
  if (!(w > 0) || !(h > 0) || !(bw > 0) || !(bh > 0)) return { scale: 0, x: 0, y: 0 };
  const scale = Math.min(1, bw / w, bh / h);
  return { scale, x: Math.round((bw - w * scale) / 2), y: Math.round((bh - h * scale) / 2) };
}

// ----- addresses --------------------------------------------------------------------------------

const QUERIES = { still: '?apercu=1&fige=1', edit: '?apercu=1&edit=1', live: '?apercu=1', link: '' };

// The address of a page on `base`: `mode` 'still', 'edit', 'live' or 'link' (the one given to OBS).
export function previewUrl(base, pageId, mode = 'link') {
  const b = String(base ?? '').replace(/\/+$/, '');
  if (!b) return '';
  return `${b}/o/w/${encodeURIComponent(pageId)}${QUERIES[mode] ?? ''}`;
}

// The preview base of a server status (empty while the server has an error) and its link base.
export function previewBase(status) {
  return status && !status.error && typeof status.base_url === 'string' ? status.base_url : '';
}

export function linkBaseOf(status) {
  if (!status || status.error || status.link_pending === true) return '';
  return status.link_base_url || status.base_url || '';
}

const KB_BASE = /^http:\/\/[a-z0-9.-]+:\d{1,5}\/k\/[0-9a-f]{40}$/;

// A base that the keyboard card accepts (trailing slashes removed), else ''.
export function keyboardBase(base) {
  const b = String(base ?? '').replace(/\/+$/, '');
  return KB_BASE.test(b) ? b : '';
}

// ----- filters ----------------------------------------------------------------------------------

export const KEYBOARD_WORDS = 'clavier keyboard souris mouse touches trovalen live';

export function instanceMatches(instance, category, search) {
  const info = kindInfo(instance.kind);
  if (category !== 'tous' && info.category !== category) return false;
  const q = fold(String(search ?? '').trim());
  if (!q) return true;
  return fold(instance.name).includes(q) || fold(info.label).includes(q);
}

export function keyboardMatches(category, search) {
  const q = fold(String(search ?? '').trim());
  if (!q) return category === 'tous';
  return q.split(/\s+/).every((w) => KEYBOARD_WORDS.includes(w));
}

// ----- live previews ----------------------------------------------------------------------------

export const LIVE_LIMIT = 4;
export const LIVE_LIMIT_WITH_DIALOG = 2;

// The live cards after a change: `live` the previous list (oldest first), `visible` the visible
// cards in grid order, `asked` a card that asked for life (or null).
export function nextLive(live, visible, limit, asked = null) {
  const seen = new Set(visible);
  let next = live.filter((id) => seen.has(id));
  next = next.slice(Math.max(0, next.length - limit));
  if (asked !== null && seen.has(asked)) {
    next = next.filter((id) => id !== asked);
    next.push(asked);
  }
  while (next.length > limit) next.shift();
  for (const id of visible) {
    if (next.length >= limit) break;
    if (!next.includes(id)) next.push(id);
  }
  return next;
}

// ----- texts of the cards -----------------------------------------------------------------------

export function captionText(kind) {
  if (['wheel', 'loup_louve', 'slots'].includes(kind))
    return 'Aperçu · ▷ Tester pour simuler (sans exécuter les scènes) · Lancer = OBS';
  if (LAUNCHABLE_KINDS.includes(kind)) return 'Aperçu · ▷ Tester pour simuler · Lancer = OBS';
  if (GAME_KINDS.includes(kind)) return 'Aperçu · ▷ Tester pour simuler (sans exécuter les scènes)';
  return 'Aperçu · ▷ Tester pour simuler';
}

export function testTitle(kind, testsOnPages) {
  if (!testsOnPages)
    return 'Tester (aperçu seulement : OBS et ZEZA Studio gardent le vrai état — option dans Paramètres)';
  if (kind === 'id_card') return "Tester (une carte d'exemple, dans l'aperçu et sur l'overlay en direct ; hors live)";
  return 'Tester (aperçu, et quelques secondes dans OBS / ZEZA Studio hors live ; jamais les vraies données ni les jeux)';
}

export function launchTitle(kind) {
  return ['wheel', 'loup_louve', 'slots'].includes(kind)
    ? "Lancer maintenant dans OBS (lanceur : vous ; les scènes liées s'exécutent)"
    : 'Lancer maintenant dans OBS (lanceur : vous)';
}

const STATUS_WORDS = {
  idle: ['Prêt', 'Prête'],
  running: ['En cours', 'En cours'],
  paused: ['En pause', 'En pause'],
  finished: ['Terminé', 'Terminée'],
};

export function statusOf(statuses, id) {
  const s = statuses && typeof statuses === 'object' ? statuses[id] : undefined;
  return Object.prototype.hasOwnProperty.call(STATUS_WORDS, s) ? s : 'idle';
}

export function statusWord(kind, status) {
  return STATUS_WORDS[status][kind === 'timer' ? 0 : 1];
}

// The game toggle: {action, label, icon, aria}.
export function gameToggle(kind, status) {
  const timer = kind === 'timer';
  const [action, label, iconName] = {
    running: ['stop', timer ? 'Pause' : 'Arrêter', 'fa-pause'],
    paused: ['start', timer ? 'Reprendre' : 'Démarrer', timer ? 'fa-play' : 'fa-flag-checkered'],
    finished: ['start', timer ? 'Relancer' : 'Nouvelle partie', timer ? 'fa-rotate-right' : 'fa-flag-checkered'],
    idle: ['start', 'Démarrer', timer ? 'fa-play' : 'fa-flag-checkered'],
  }[status];
  return { action, label, icon: iconName, aria: `${label}${timer ? ' le timer' : ' la partie'}` };
}

// A round length as minutes, ":" and two-digit seconds (a missing value counts as 120 s).
export function roundLength(seconds) {
  const s = Number.isInteger(seconds) && seconds >= 0 ? seconds : 120;
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

// ----- scenes that launch an overlay ------------------------------------------------------------

// The names of the scenes that launch overlay `id`, once each and in order.
export function launchingScenes(file, id) {
  const names = [];
  for (const p of file && Array.isArray(file.presets) ? file.presets : []) {
    const launches = (p && Array.isArray(p.rules) ? p.rules : []).some((r) =>
      (r && Array.isArray(r.actions) ? r.actions : []).some(
        (a) => a && a.game === 'overlay' && a.params && a.params.overlay_id === id,
      ),
    );
    const name = p && typeof p.name === 'string' ? p.name : '';
    if (launches && !names.includes(name)) names.push(name);
  }
  return names;
}

export function sceneWarning(names) {
  if (!names.length) return '';
  const list = names.map((n) => `« ${n} »`).join(', ');
  if (names.length === 1)
    return `La scène ${list} lance cet overlay : son action « Lancer l'overlay » ne fera plus rien (signalée dans la scène).`;
  return `Les scènes ${list} lancent cet overlay : leur action « Lancer l'overlay » ne fera plus rien (signalée dans chaque scène).`;
}

// ----- export names -----------------------------------------------------------------------------

const RESERVED = /^(con|prn|aux|nul|com[1-9]|lpt[1-9])$/i;

// The file name an export proposes for an instance named `name`.
export function exportFileName(name) {
  const cleaned = String(name ?? '').replace(/[<>:"/\\|?*\u0000-\u001f\u007f]/g, ' ');
  const trim = (t) => t.replace(/^[\s.]+|[\s.]+$/g, '');
  let base = trim(cleaned.replace(/\s+/g, ' '));
  base = trim(Array.from(base).slice(0, 80).join(''));
  if (!base) base = 'overlay';
  if (RESERVED.test(base)) base = `_${base}`;
  return `${base}.overlay.json`;
}

// ----- "Temps…" ---------------------------------------------------------------------------------

const UNITS = [
  ['heures', 3600],
  ['heure', 3600],
  ['h', 3600],
  ['minutes', 60],
  ['minute', 60],
  ['min', 60],
  ['m', 60],
  ['secondes', 1],
  ['seconde', 1],
  ['sec', 1],
  ['s', 1],
];
export const TIME_NOT_UNDERSTOOD = 'Temps non compris : écrivez par ex. 90 s, 2:30, 1 h 30 ou -5 min.';

function unitSeconds(rest) {
  for (const [word, seconds] of UNITS) {
    if (rest.startsWith(word) && !/^\p{L}/u.test(rest.slice(word.length))) return [word, seconds];
  }
  return null;
}

// The signed milliseconds a "Temps…" text asks for, or null when it is not understood.
export function parseTimeAdjust(text) {
  let t = String(text ?? '')
    .trim()
    .toLowerCase()
    .replace(/\s+/g, ' ');
  let sign = 1;
  if (t.startsWith('-') || t.startsWith('−')) {
    sign = -1;
    t = t.slice(1).trim();
  } else if (t.startsWith('+')) {
    t = t.slice(1).trim();
  }
  if (!t) return null;
  let seconds = null;
  let m;
  if ((m = /^(\d+):(\d{1,2})(?::(\d{1,2}))?$/.exec(t))) {
    const parts = [m[1], m[2], m[3]].filter((p) => p !== undefined).map(Number);
    if (parts.slice(1).some((p) => p > 59)) return null;
    seconds = parts.reduce((acc, p) => acc * 60 + p, 0);
  } else if (/^\d+$/.test(t)) {
    seconds = Number(t);
  } else {
    seconds = 0;
    let rest = t;
    let afterHour = false;
    while (rest) {
      const n = /^(\d+(?:[.,]\d+)?) ?/.exec(rest);
      if (!n) return null;
      const value = Number(n[1].replace(',', '.'));
      rest = rest.slice(n[0].length);
      const unit = unitSeconds(rest);
      let factor;
      if (unit) {
        factor = unit[1];
        rest = rest.slice(unit[0].length);
      } else {
        factor = afterHour ? 60 : 1;
      }
      afterHour = factor === 3600;
      seconds += value * factor;
      rest = rest.replace(/^ /, '');
    }
  }
  const ms = Math.round(seconds * 1000);
  if (!Number.isSafeInteger(ms) || ms <= 0 || ms > 1e12) return null;
  return sign * ms;
}
