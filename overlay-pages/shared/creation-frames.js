// The library frames of creation cases, as the editor and the overlay page draw them alike: the
// 15 categories, the 10 outline shapes ("formes") with their advised case sizes, the 120 frames
// with their outline, band thickness and main colour, the geometry of every kind of outline for a
// box, the SVG path of an outline, and the colours of a frame for a tint. Pure: no page needed.
import { colourOr, seededRandom } from './creation-model.js';

export const LIBRARY_CATEGORIES = Object.freeze([
  { id: 'cartoon', label: 'Cartoon' },
  { id: 'cartoon3d', label: 'Cartoon 3D' },
  { id: 'fantasy', label: 'Fantasy / Magie' },
  { id: 'medieval', label: 'Médiéval / RPG' },
  { id: 'neon', label: 'Néon' },
  { id: 'bd', label: 'BD / Comics' },
  { id: 'manga', label: 'Manga / Shōnen' },
  { id: 'kawaii', label: 'Kawaii / Chibi' },
  { id: 'cyberpunk', label: 'Cyberpunk' },
  { id: 'scifi', label: 'Science-fiction' },
  { id: 'pixel', label: 'Pixel / Arcade' },
  { id: 'graffiti', label: 'Graffiti / Street art' },
  { id: 'elements', label: 'Feu / Glace / Éléments' },
  { id: 'luxe', label: 'Luxe / Or / Diamant' },
  { id: 'fetes', label: 'Noël / Halloween / Fêtes' },
]);

export const LIBRARY_FORMES = Object.freeze([
  { id: 'carre', label: 'Carré', w: 300, h: 300 },
  { id: 'arrondi', label: 'Carré arrondi', w: 300, h: 300 },
  { id: 'rect_h', label: 'Rectangle horizontal', w: 480, h: 280 },
  { id: 'rect_v', label: 'Rectangle vertical', w: 280, h: 440 },
  { id: 'cercle', label: 'Cercle', w: 300, h: 300 },
  { id: 'ovale', label: 'Ovale', w: 380, h: 280 },
  { id: 'hexagone', label: 'Hexagone', w: 320, h: 290 },
  { id: 'octogone', label: 'Octogone', w: 300, h: 300 },
  { id: 'ecusson', label: 'Écusson', w: 280, h: 330 },
  { id: 'fantaisie', label: 'Fantaisie', w: 320, h: 300 },
]);

// Outlines that several frames share.
const OCTAGON = Object.freeze({
  kind: 'poly',
  pts: [
    [0.29, 0],
    [0.71, 0],
    [1, 0.29],
    [1, 0.71],
    [0.71, 1],
    [0.29, 1],
    [0, 0.71],
    [0, 0.29],
  ],
});
const HEXAGON = Object.freeze({
  kind: 'poly',
  pts: [
    [0.25, 0],
    [0.75, 0],
    [1, 0.5],
    [0.75, 1],
    [0.25, 1],
    [0, 0.5],
  ],
});

// id, name, category, forme, outline, thickness (% of the smaller side), main colour, flags
// (R: takes a tint, G: takes a glow).
const FRAMES = [
  ['cartoon-gonfle', 'Gonflé bombé', 'cartoon', 'arrondi', { kind: 'rect', r: 0.3 }, 15, '#3fb4ff', 'R'],
  [
    'cartoon-contour',
    'Contour noir irrégulier',
    'cartoon',
    'carre',
    { kind: 'wobble', seed: 7, amp: 0.022, r: 0.05 },
    14,
    '#ffcf3f',
    'R',
  ],
  ['cartoon-jouet', 'Façon jouet', 'cartoon', 'rect_h', { kind: 'rect', r: 0.14 }, 14, '#ff5a4f', 'R'],
  ['cartoon-etoiles', 'Étoiles dessinées', 'cartoon', 'cercle', { kind: 'ellipse' }, 13, '#7a5cff', 'R'],
  [
    'cartoon-eclabousse',
    'Éclaboussure',
    'cartoon',
    'fantaisie',
    { kind: 'blob', seed: 21, amp: 0.16 },
    16,
    '#2fd17a',
    'R',
  ],
  ['cartoon-coins', 'Coins arrondis exagérés', 'cartoon', 'carre', { kind: 'squircle', n: 3.2 }, 16, '#ff8a3d', 'R'],
  ['cartoon-bulle', 'Bulle fantaisie', 'cartoon', 'fantaisie', { kind: 'cloud', n: 11, amp: 0.1 }, 15, '#ffffff', ''],
  ['cartoon-couches', 'Couches colorées', 'cartoon', 'ovale', { kind: 'ellipse' }, 17, '#ff4f6d', 'R'],
  ['c3d-plastique', 'Plastique brillant', 'cartoon3d', 'arrondi', { kind: 'rect', r: 0.22 }, 15, '#e8344e', 'R'],
  ['c3d-dore', 'Doré cartoon 3D', 'cartoon3d', 'cercle', { kind: 'ellipse' }, 16, '#f5b81c', ''],
  ['c3d-metal', 'Métal coloré stylisé', 'cartoon3d', 'octogone', OCTAGON, 15, '#2f7dff', 'R'],
  [
    'c3d-bonbon',
    'Bonbon brillant',
    'cartoon3d',
    'fantaisie',
    { kind: 'scallop', n: 14, amp: 0.08 },
    16,
    '#ff5fb0',
    'R',
  ],
  ['c3d-gemmes', 'Pierres précieuses', 'cartoon3d', 'hexagone', HEXAGON, 15, '#8a3cff', 'R'],
  ['c3d-blocs', 'Blocs sculptés', 'cartoon3d', 'carre', { kind: 'rect', r: 0.04 }, 16, '#9a8b7a', ''],
  ['c3d-rivets', 'Jouet 3D à rivets', 'cartoon3d', 'rect_h', { kind: 'rect', r: 0.1 }, 15, '#ff4436', 'R'],
  ['c3d-arcade', 'Arcade 3D coloré', 'cartoon3d', 'rect_v', { kind: 'rect', r: 0.08 }, 15, '#7b3cff', 'R'],
  ['fan-cristaux', 'Cristaux magiques', 'fantasy', 'cercle', { kind: 'ellipse' }, 13, '#4fe3ff', 'RG'],
  ['fan-runes', 'Runes lumineuses', 'fantasy', 'cercle', { kind: 'ellipse' }, 17, '#3dffa8', 'RG'],
  ['fan-portail', 'Portail mystique', 'fantasy', 'rect_v', { kind: 'arch' }, 15, '#a24dff', 'RG'],
  ['fan-elfe', 'Elfe doré', 'fantasy', 'ovale', { kind: 'ellipse' }, 10, '#e8c26a', ''],
  ['fan-sorcier', 'Sorcier', 'fantasy', 'carre', { kind: 'rect', r: 0.08 }, 15, '#1c2a6e', 'R'],
  ['fan-pierre', 'Pierre magique gravée', 'fantasy', 'octogone', OCTAGON, 16, '#7d8a99', ''],
  ['fan-vegetal', 'Enchanté végétal', 'fantasy', 'fantaisie', { kind: 'blob', seed: 4, amp: 0.1 }, 14, '#6b4a2a', ''],
  ['fan-arcane', 'Arcane à gemmes', 'fantasy', 'hexagone', HEXAGON, 15, '#4b1a7a', 'RG'],
  ['med-bois', 'Bois sculpté', 'medieval', 'rect_h', { kind: 'rect', r: 0.05 }, 14, '#8a5a2b', ''],
  ['med-fer', 'Fer forgé riveté', 'medieval', 'carre', { kind: 'rect', r: 0.02 }, 14, '#4a4f57', ''],
  ['med-bouclier', 'Bouclier de chevalier', 'medieval', 'ecusson', { kind: 'shield' }, 14, '#b01e2a', 'R'],
  ['med-dragon', 'Dragon', 'medieval', 'cercle', { kind: 'ellipse' }, 15, '#b3241b', 'R'],
  ['med-royal', 'Royal médiéval', 'medieval', 'rect_v', { kind: 'rect', r: 0.04 }, 14, '#5a1a7a', 'R'],
  ['med-chateau', 'Château en pierre', 'medieval', 'carre', { kind: 'rect', r: 0 }, 15, '#9a9488', ''],
  ['med-lames', 'Guerrier à lames', 'medieval', 'octogone', OCTAGON, 14, '#8f99a6', ''],
  ['med-grimoire', 'Grimoire ancien', 'medieval', 'rect_v', { kind: 'rect', r: 0.03 }, 14, '#6b3a1e', 'R'],
  ['neon-rose', 'Double néon rose', 'neon', 'arrondi', { kind: 'rect', r: 0.2 }, 12, '#ff2bd6', 'RG'],
  ['neon-cyan', 'Tubes cyan', 'neon', 'rect_h', { kind: 'rect', r: 0.06 }, 10, '#22e6ff', 'RG'],
  ['neon-multi', 'Néon multicolore', 'neon', 'cercle', { kind: 'ellipse' }, 11, '#ff3b6b', 'G'],
  ['neon-futur', 'Cercle lumineux futuriste', 'neon', 'cercle', { kind: 'ellipse' }, 14, '#3d8bff', 'RG'],
  [
    'neon-violet',
    'Contours violets électriques',
    'neon',
    'fantaisie',
    { kind: 'zigzag', n: 26, amp: 0.035 },
    12,
    '#a83dff',
    'RG',
  ],
  ['neon-coins', 'Coins lumineux', 'neon', 'carre', { kind: 'rect', r: 0.03 }, 10, '#ffe14a', 'RG'],
  ['neon-synthwave', 'Synthwave', 'neon', 'rect_h', { kind: 'rect', r: 0.04 }, 13, '#ff5ec4', 'G'],
  ['neon-arcade', 'Néon arcade premium', 'neon', 'hexagone', HEXAGON, 13, '#3dff7a', 'RG'],
  ['bd-pop', 'Explosion POP', 'bd', 'fantaisie', { kind: 'burst', n: 16, depth: 0.16, seed: 3 }, 18, '#ffd21f', 'R'],
  ['bd-bulle', 'Bulle de BD', 'bd', 'fantaisie', { kind: 'bubble', tail: 'bl' }, 10, '#ffffff', ''],
  [
    'bd-encre',
    'Gros contours irréguliers',
    'bd',
    'carre',
    { kind: 'wobble', seed: 31, amp: 0.03, r: 0.02 },
    13,
    '#ffffff',
    '',
  ],
  ['bd-trame', 'Trame de points', 'bd', 'rect_h', { kind: 'rect', r: 0.02 }, 13, '#ff4f4f', 'R'],
  ['bd-angles', 'Angles cassés dynamiques', 'bd', 'fantaisie', { kind: 'skew', a: 0.07, b: 0.06 }, 13, '#3fb4ff', 'R'],
  ['bd-heros', 'Super-héros', 'bd', 'ecusson', { kind: 'shield' }, 15, '#e8222e', 'R'],
  ['bd-eclats', 'Étoiles et éclats', 'bd', 'cercle', { kind: 'ellipse' }, 13, '#ffd21f', 'R'],
  ['bd-vignette', 'Vignette de comics', 'bd', 'rect_v', { kind: 'rect', r: 0 }, 9, '#ffffff', ''],
  ['manga-nb', 'Noir et blanc', 'manga', 'carre', { kind: 'rect', r: 0 }, 11, '#000000', ''],
  ['manga-vitesse', 'Lignes de vitesse', 'manga', 'cercle', { kind: 'ellipse' }, 10, '#000000', ''],
  [
    'manga-energie',
    'Énergie de combat',
    'manga',
    'fantaisie',
    { kind: 'burst', n: 22, depth: 0.12, seed: 17 },
    15,
    '#4fc3ff',
    'RG',
  ],
  ['manga-eclairs', 'Éclairs shōnen', 'manga', 'rect_h', { kind: 'rect', r: 0.02 }, 12, '#ffe14a', 'R'],
  ['manga-encre', 'Encrage japonais', 'manga', 'arrondi', { kind: 'rect', r: 0.12 }, 13, '#c8102e', ''],
  [
    'manga-impact',
    'Impact manga',
    'manga',
    'fantaisie',
    { kind: 'burst', n: 11, depth: 0.28, seed: 29 },
    20,
    '#000000',
    '',
  ],
  ['manga-aura', 'Aura stylisée', 'manga', 'ovale', { kind: 'ellipse' }, 12, '#9b3dff', 'RG'],
  [
    'manga-panneau',
    'Panneau dynamique',
    'manga',
    'rect_v',
    {
      kind: 'poly',
      pts: [
        [0.08, 0],
        [1, 0.04],
        [0.93, 1],
        [0, 0.95],
      ],
    },
    11,
    '#000000',
    '',
  ],
  ['kawaii-rose', 'Rose pastel', 'kawaii', 'arrondi', { kind: 'scallop', n: 18, amp: 0.06 }, 14, '#ffb3d1', 'R'],
  ['kawaii-coeurs', 'Petits cœurs', 'kawaii', 'fantaisie', { kind: 'heart' }, 15, '#ff6fa5', 'R'],
  ['kawaii-nuages', 'Nuages', 'kawaii', 'rect_h', { kind: 'cloud', n: 14, amp: 0.09 }, 15, '#bfe3ff', 'R'],
  ['kawaii-bonbons', 'Bonbons', 'kawaii', 'cercle', { kind: 'ellipse' }, 13, '#ffd1f0', 'R'],
  [
    'kawaii-etoiles',
    'Étoiles kawaii',
    'kawaii',
    'fantaisie',
    { kind: 'star', n: 5, inner: 0.62, rounding: 0.28 },
    14,
    '#ffe27a',
    'R',
  ],
  ['kawaii-rubans', 'Rubans', 'kawaii', 'carre', { kind: 'rect', r: 0.1 }, 12, '#ff8fc0', 'R'],
  ['kawaii-peluche', 'Peluche cartoon', 'kawaii', 'ovale', { kind: 'ellipse' }, 14, '#d9a77a', 'R'],
  [
    'kawaii-arcenciel',
    'Pastel arc-en-ciel',
    'kawaii',
    'hexagone',
    {
      kind: 'poly',
      pts: [
        [0.25, 0.02],
        [0.75, 0.02],
        [1, 0.5],
        [0.75, 0.98],
        [0.25, 0.98],
        [0, 0.5],
      ],
    },
    16,
    '#ffb3c8',
    '',
  ],
  [
    'cyber-hacker',
    'Interface hacker',
    'cyberpunk',
    'rect_h',
    { kind: 'chamfer', c: [0.12, 0.04, 0.12, 0.04] },
    12,
    '#2bff88',
    'RG',
  ],
  ['cyber-holo', 'Holographique rose', 'cyberpunk', 'hexagone', HEXAGON, 13, '#ff4fd8', 'G'],
  ['cyber-circuit', 'Circuit électronique', 'cyberpunk', 'carre', { kind: 'rect', r: 0.02 }, 13, '#19d4ff', 'RG'],
  ['cyber-industriel', 'Cyber industriel', 'cyberpunk', 'octogone', OCTAGON, 14, '#ffd21f', ''],
  ['cyber-donnees', 'Données numériques', 'cyberpunk', 'rect_v', { kind: 'rect', r: 0.02 }, 12, '#22e6ff', 'RG'],
  ['cyber-urbain', 'Futur urbain', 'cyberpunk', 'carre', { kind: 'chamfer', c: [0.2, 0, 0.2, 0] }, 12, '#ff2b9a', 'G'],
  ['cyber-glitch', 'Glitch décoratif', 'cyberpunk', 'carre', { kind: 'rect', r: 0 }, 11, '#ffffff', ''],
  ['cyber-metal', 'Métal et néon', 'cyberpunk', 'cercle', { kind: 'ellipse' }, 14, '#ff2bd6', 'RG'],
  ['sf-spatial', 'Interface spatiale', 'scifi', 'rect_h', { kind: 'rect', r: 0.02 }, 10, '#4fc3ff', 'RG'],
  ['sf-robot', 'Robot', 'scifi', 'carre', { kind: 'rect', r: 0.06 }, 15, '#c9d1db', ''],
  ['sf-hud', 'HUD scientifique', 'scifi', 'cercle', { kind: 'ellipse' }, 12, '#5fffd2', 'RG'],
  ['sf-armure', 'Armure futuriste', 'scifi', 'ecusson', { kind: 'shield' }, 15, '#ff7a1f', 'R'],
  ['sf-cockpit', 'Cockpit', 'scifi', 'octogone', OCTAGON, 15, '#2d3640', ''],
  ['sf-labo', 'Laboratoire', 'scifi', 'rect_v', { kind: 'rect', r: 0.05 }, 13, '#7dff4f', 'R'],
  [
    'sf-alien',
    'Technologie extraterrestre',
    'scifi',
    'fantaisie',
    { kind: 'blob', seed: 52, amp: 0.14 },
    14,
    '#39ffb0',
    'RG',
  ],
  ['sf-station', 'Station orbitale', 'scifi', 'cercle', { kind: 'ellipse' }, 12, '#c9d1db', ''],
  ['pix-8bits', '8 bits', 'pixel', 'carre', { kind: 'steps', s: 0.05 }, 12, '#ff4f4f', 'R'],
  ['pix-16bits', '16 bits', 'pixel', 'arrondi', { kind: 'steps', s: 0.035 }, 13, '#3f7dff', 'R'],
  ['pix-borne', "Borne d'arcade", 'pixel', 'rect_v', { kind: 'steps', s: 0.04 }, 13, '#8a2be2', 'R'],
  ['pix-rpg', 'Fenêtre RPG pixel', 'pixel', 'rect_h', { kind: 'steps', s: 0.03 }, 11, '#1d2b8f', ''],
  ['pix-neon', 'Pixel néon', 'pixel', 'carre', { kind: 'steps', s: 0.06 }, 11, '#ff2bd6', 'RG'],
  ['pix-console', 'Console rétro', 'pixel', 'rect_h', { kind: 'rect', r: 0.05 }, 14, '#b8b3a8', ''],
  [
    'pix-dore',
    'Arcade doré',
    'pixel',
    'octogone',
    {
      kind: 'poly',
      pts: [
        [0.25, 0],
        [0.75, 0],
        [1, 0.25],
        [1, 0.75],
        [0.75, 1],
        [0.25, 1],
        [0, 0.75],
        [0, 0.25],
      ],
    },
    13,
    '#f5c542',
    '',
  ],
  ['pix-cyber', 'Cyber pixel', 'pixel', 'cercle', { kind: 'pixel', cells: 22 }, 13, '#22e6ff', 'RG'],
  [
    'graf-projete',
    'Peinture projetée',
    'graffiti',
    'fantaisie',
    { kind: 'blob', seed: 77, amp: 0.2 },
    15,
    '#ff3b6b',
    'R',
  ],
  ['graf-urbain', 'Graffiti urbain', 'graffiti', 'rect_h', { kind: 'blob', seed: 12, amp: 0.06 }, 15, '#ffd21f', 'R'],
  ['graf-sticker', 'Sticker', 'graffiti', 'arrondi', { kind: 'rect', r: 0.16 }, 13, '#2fd1ff', 'R'],
  ['graf-marqueur', 'Marqueur noir', 'graffiti', 'carre', { kind: 'rect', r: 0.03 }, 12, '#111111', ''],
  ['graf-spray', 'Spray multicolore', 'graffiti', 'cercle', { kind: 'ellipse' }, 13, '#ff3bd0', ''],
  ['graf-comic', 'Street comic', 'graffiti', 'octogone', OCTAGON, 14, '#7b3cff', 'R'],
  ['graf-degouline', 'Peinture dégoulinante', 'graffiti', 'rect_h', { kind: 'rect', r: 0.04 }, 13, '#2fd17a', 'R'],
  [
    'graf-typo',
    'Typographie urbaine',
    'graffiti',
    'rect_v',
    { kind: 'wobble', seed: 5, amp: 0.015, r: 0.04 },
    12,
    '#ff7a1f',
    'R',
  ],
  ['elem-flammes', 'Flammes', 'elements', 'carre', { kind: 'rect', r: 0.08 }, 13, '#ff5a1f', 'G'],
  ['elem-lave', 'Lave', 'elements', 'cercle', { kind: 'ellipse' }, 15, '#ff4a00', 'G'],
  ['elem-glace', 'Glace cristallisée', 'elements', 'rect_h', { kind: 'rect', r: 0.04 }, 13, '#8fe3ff', ''],
  ['elem-eclairs', 'Éclairs électriques', 'elements', 'hexagone', HEXAGON, 13, '#ffe14a', 'RG'],
  ['elem-eau', 'Eau', 'elements', 'ovale', { kind: 'ellipse' }, 14, '#1f8fff', 'R'],
  ['elem-foret', 'Forêt magique', 'elements', 'arrondi', { kind: 'rect', r: 0.18 }, 14, '#3f8a2a', ''],
  ['elem-magma', 'Roche et magma', 'elements', 'octogone', OCTAGON, 16, '#ff5a00', 'G'],
  ['elem-tempete', 'Tempête élémentaire', 'elements', 'cercle', { kind: 'ellipse' }, 14, '#7aa8ff', 'RG'],
  ['luxe-royal', 'Or royal sculpté', 'luxe', 'rect_v', { kind: 'rect', r: 0.03 }, 14, '#e3b440', ''],
  ['luxe-noir', 'Or et noir premium', 'luxe', 'carre', { kind: 'rect', r: 0.02 }, 14, '#0d0d0d', ''],
  ['luxe-diamant', 'Diamant', 'luxe', 'fantaisie', { kind: 'diamond' }, 14, '#dff6ff', ''],
  ['luxe-cristal', 'Cristal précieux', 'luxe', 'hexagone', HEXAGON, 14, '#c9a8ff', 'R'],
  ['luxe-platine', 'Platine', 'luxe', 'cercle', { kind: 'ellipse' }, 13, '#d9dde2', ''],
  ['luxe-baroque', 'Baroque doré', 'luxe', 'ovale', { kind: 'ellipse' }, 14, '#e3b440', ''],
  ['luxe-bijou', 'Bijou royal', 'luxe', 'ecusson', { kind: 'shield' }, 14, '#e3b440', ''],
  ['luxe-trophee', 'Trophée de prestige', 'luxe', 'cercle', { kind: 'ellipse' }, 12, '#e3b440', ''],
  ['fete-noel', 'Noël rouge et or', 'fetes', 'carre', { kind: 'rect', r: 0.06 }, 14, '#c8102e', ''],
  ['fete-glace', 'Noël glacé', 'fetes', 'cercle', { kind: 'ellipse' }, 13, '#8fd8ff', ''],
  ['fete-bonhomme', 'Bonhomme de neige', 'fetes', 'rect_v', { kind: 'rect', r: 0.08 }, 13, '#e8222e', 'R'],
  ['fete-sucre', "Sucre d'orge", 'fetes', 'arrondi', { kind: 'rect', r: 0.2 }, 12, '#e8222e', 'R'],
  ['fete-citrouille', 'Citrouille', 'fetes', 'fantaisie', { kind: 'cloud', n: 6, amp: 0.12 }, 15, '#ff8c1a', ''],
  ['fete-gothique', 'Halloween gothique', 'fetes', 'rect_v', { kind: 'arch' }, 14, '#5a1a7a', 'R'],
  ['fete-confettis', 'Fête à confettis', 'fetes', 'rect_h', { kind: 'rect', r: 0.06 }, 12, '#ff4fa5', 'R'],
  ['fete-lumieres', 'Célébration lumineuse', 'fetes', 'cercle', { kind: 'ellipse' }, 13, '#ffe14a', 'RG'],
];

export const LIBRARY_FRAMES = Object.freeze(
  FRAMES.map(([id, name, cat, forme, geo, t, main, flags]) =>
    Object.freeze({ id, name, cat, forme, geo, t, main, recolour: flags.includes('R'), glow: flags.includes('G') }),
  ),
);
const BY_ID = new Map(LIBRARY_FRAMES.map((f) => [f.id, f]));

// The library frame of an id, or null (an id of another shape never reaches a look).
export function libraryFrame(id) {
  return typeof id === 'string' ? BY_ID.get(id) || null : null;
}

// The forme of a frame ("carre" when missing).
export function formeOf(frame) {
  return LIBRARY_FORMES.find((f) => f.id === (frame && frame.forme)) || LIBRARY_FORMES[0];
}

// ---- Colours ------------------------------------------------------------------------------------

function channels(colour) {
  return [1, 3, 5].map((i) => parseInt(colour.slice(i, i + 2), 16));
}

// `a` mixed with `b` by `t` (0: a, 1: b), channel by channel.
export function mixColours(a, b, t) {
  const [x, y] = [channels(colourOr(a, '#000000')), channels(colourOr(b, '#000000'))];
  return `#${x
    .map((v, i) =>
      Math.min(255, Math.max(0, Math.round(v + (y[i] - v) * t)))
        .toString(16)
        .padStart(2, '0'),
    )
    .join('')}`;
}

// The main colour of a frame and its light and dark variants: the tint when the frame takes one
// and it is a colour, else the frame's own.
export function frameColours(frame, tint) {
  const checked = frame.recolour ? colourOr(tint, null) : null;
  const main = checked || frame.main;
  return { main, light: mixColours(main, '#ffffff', 0.45), dark: mixColours(main, '#000000', 0.45) };
}

// ---- Outlines -------------------------------------------------------------------------------------

const TAU = Math.PI * 2;

function subdivide(points, k) {
  if (k <= 1) return points;
  const out = [];
  for (let i = 0; i < points.length; i++) {
    const [ax, ay] = points[i];
    const [bx, by] = points[(i + 1) % points.length];
    for (let s = 0; s < k; s++) out.push([ax + ((bx - ax) * s) / k, ay + ((by - ay) * s) / k]);
  }
  return out;
}

// `k` points at equal distances along the closed outline, from `phase` of one spacing on.
export function resample(points, k, phase = 0) {
  const n = points.length;
  const lengths = [];
  let total = 0;
  for (let i = 0; i < n; i++) {
    const [ax, ay] = points[i];
    const [bx, by] = points[(i + 1) % n];
    const d = Math.hypot(bx - ax, by - ay);
    lengths.push(d);
    total += d;
  }
  if (!(total > 0) || k < 1) return points.slice(0, Math.max(0, k));
  const step = total / k;
  const out = [];
  let edge = 0;
  let walked = 0;
  for (let j = 0; j < k; j++) {
    const at = (phase + j) * step;
    while (edge < n - 1 && walked + lengths[edge] < at) {
      walked += lengths[edge];
      edge++;
    }
    const [ax, ay] = points[edge];
    const [bx, by] = points[(edge + 1) % n];
    const f = lengths[edge] > 0 ? Math.min(1, (at - walked) / lengths[edge]) : 0;
    out.push([ax + (bx - ax) * f, ay + (by - ay) * f]);
  }
  return out;
}

function rounded(x, y, w, h, radius) {
  const r = Math.min(radius, w / 2, h / 2);
  if (r < 0.5) {
    return [
      [x, y],
      [x + w, y],
      [x + w, y + h],
      [x, y + h],
    ];
  }
  const corners = [
    [x + w - r, y + r, -Math.PI / 2],
    [x + w - r, y + h - r, 0],
    [x + r, y + h - r, Math.PI / 2],
    [x + r, y + r, Math.PI],
  ];
  const out = [];
  for (const [cx, cy, from] of corners) {
    for (let i = 0; i < 9; i++) {
      const a = from + (i / 8) * (Math.PI / 2);
      out.push([cx + Math.cos(a) * r, cy + Math.sin(a) * r]);
    }
  }
  return out;
}

// `count` points of a closed curve: `at(t)` for t from 0 to one turn (excluded).
function around(count, at) {
  const out = [];
  for (let i = 0; i < count; i++) out.push(at((i / count) * TAU, i));
  return out;
}

// Points given in fractions of the box (0 to 1 on each side) placed in the box.
function inBox(points, x, y, w, h) {
  return points.map(([px, py]) => [x + px * w, y + py * h]);
}

function ellipse(x, y, w, h, count, radius = () => 1) {
  const cx = x + w / 2;
  const cy = y + h / 2;
  const out = [];
  for (let i = 0; i < count; i++) {
    const a = -Math.PI / 2 + (i / count) * TAU;
    const k = radius(a, i);
    out.push([cx + Math.cos(a) * (w / 2) * k, cy + Math.sin(a) * (h / 2) * k]);
  }
  return out;
}

function quadratic(from, control, to, steps, last = steps) {
  const out = [];
  for (let s = 1; s <= last; s++) {
    const t = s / steps;
    const u = 1 - t;
    out.push([
      u * u * from[0] + 2 * u * t * control[0] + t * t * to[0],
      u * u * from[1] + 2 * u * t * control[1] + t * t * to[1],
    ]);
  }
  return out;
}

function pushedFrom(points, centre, by) {
  return points.map(([px, py], i) => {
    const dx = px - centre[0];
    const dy = py - centre[1];
    const d = Math.hypot(dx, dy) || 1;
    const k = by(i);
    return [px + (dx / d) * k, py + (dy / d) * k];
  });
}

function centroid(points) {
  const sum = points.reduce((s, [px, py]) => [s[0] + px, s[1] + py], [0, 0]);
  return [sum[0] / points.length, sum[1] / points.length];
}

// The outline of `geo` for the box (x, y, w, h), as a closed list of points. `tail`: a bubble's
// tail is drawn (the outermost band only).
export function outline(geo, x, y, w, h, { tail = false } = {}) {
  const g = geo || {};
  const cx = x + w / 2;
  const cy = y + h / 2;
  const u = Math.min(w, h);
  if (w <= 1 || h <= 1) {
    return [
      [cx, cy],
      [cx + 1, cy],
      [cx, cy + 1],
    ];
  }
  switch (g.kind) {
    case 'rect':
      return rounded(x, y, w, h, (g.r || 0) * u);
    case 'squircle': {
      const power = (v) => Math.sign(v) * Math.abs(v) ** (2 / (g.n || 4));
      return around(160, (a) => [cx + power(Math.cos(a)) * (w / 2), cy + power(Math.sin(a)) * (h / 2)]);
    }
    case 'ellipse':
      return ellipse(x, y, w, h, 140);
    case 'poly':
      return subdivide(inBox(g.pts || [], x, y, w, h), 10);
    case 'shield': {
      const start = [x + w, y + 0.5 * h];
      const bottom = [cx, y + h];
      const end = [x, y + 0.5 * h];
      return subdivide(
        [
          [x, y + 0.07 * h],
          [cx, y],
          [x + w, y + 0.07 * h],
          start,
          ...quadratic(start, [x + w, y + 0.86 * h], bottom, 24),
          ...quadratic(bottom, [x, y + 0.86 * h], end, 24, 23),
          end,
        ],
        2,
      );
    }
    case 'burst': {
      const random = g.seed ? seededRandom(g.seed) : null;
      const points = ellipse(x, y, w, h, 2 * (g.n || 12), (a, i) =>
        i % 2 === 1 ? 1 - (g.depth || 0) * (random ? 0.85 + 0.3 * random() : 1) : 1,
      );
      return subdivide(points, 4);
    }
    case 'scallop':
    case 'cloud': {
      const amp = g.amp || 0;
      const inset = (amp * u) / 2;
      const base =
        g.kind === 'scallop'
          ? rounded(x + inset, y + inset, w - 2 * inset, h - 2 * inset, 0.12 * u)
          : ellipse(x + inset, y + inset, w - 2 * inset, h - 2 * inset, 120);
      const points = resample(base, 12 * (g.n || 8));
      return pushedFrom(points, centroid(base), (i) => inset * Math.sin((Math.PI * (i % 12)) / 12));
    }
    case 'blob': {
      const random = seededRandom(g.seed || 1);
      const [a, b, c] = [random(), random(), random()];
      const amp = g.amp || 0;
      return ellipse(
        x,
        y,
        w,
        h,
        160,
        (t) =>
          1 -
          amp +
          amp * (0.5 + 0.25 * Math.sin(3 * t + 6 * a) + 0.15 * Math.sin(5 * t + 6 * b) + 0.1 * Math.sin(2 * t + 6 * c)),
      );
    }
    case 'wobble': {
      const random = seededRandom(g.seed || 1);
      const points = resample(rounded(x, y, w, h, (g.r === undefined ? 0.06 : g.r) * u), 72);
      const offsets = points.map(() => (random() * 2 - 1) * (g.amp || 0) * u);
      const n = offsets.length;
      return pushedFrom(points, [cx, cy], (i) => (offsets[(i + n - 1) % n] + offsets[i] + offsets[(i + 1) % n]) / 3);
    }
    case 'steps': {
      const d = (g.s || 0) * u;
      return [
        [x + 2 * d, y],
        [x + w - 2 * d, y],
        [x + w - 2 * d, y + d],
        [x + w - d, y + d],
        [x + w - d, y + 2 * d],
        [x + w, y + 2 * d],
        [x + w, y + h - 2 * d],
        [x + w - d, y + h - 2 * d],
        [x + w - d, y + h - d],
        [x + w - 2 * d, y + h - d],
        [x + w - 2 * d, y + h],
        [x + 2 * d, y + h],
        [x + 2 * d, y + h - d],
        [x + d, y + h - d],
        [x + d, y + h - 2 * d],
        [x, y + h - 2 * d],
        [x, y + 2 * d],
        [x + d, y + 2 * d],
        [x + d, y + d],
        [x + 2 * d, y + d],
      ];
    }
    case 'pixel': {
      const cells = g.cells || 16;
      const k = cells / 2;
      const cw = w / cells;
      const ch = h / cells;
      const spans = [];
      for (let j = 0; j < cells; j++) {
        const q = k * k - (j + 0.5 - k) ** 2;
        spans.push(Math.floor(Math.sqrt(Math.max(0, q)) + 0.35));
      }
      const right = [];
      const left = [];
      spans.forEach((s, j) => {
        right.push([cx + s * cw, y + j * ch], [cx + s * cw, y + (j + 1) * ch]);
        left.push([cx - s * cw, y + j * ch], [cx - s * cw, y + (j + 1) * ch]);
      });
      return right.concat(left.reverse());
    }
    case 'chamfer': {
      const [c0, c1, c2, c3] = (g.c || [0, 0, 0, 0]).map((v) => v * u);
      return subdivide(
        [
          [x + c0, y],
          [x + w - c1, y],
          [x + w, y + c1],
          [x + w, y + h - c2],
          [x + w - c2, y + h],
          [x + c3, y + h],
          [x, y + h - c3],
          [x, y + c0],
        ],
        6,
      );
    }
    case 'bubble': {
      const body = rounded(x, y, w, 0.86 * h, 0.32 * u);
      if (!tail) return body;
      const left = g.tail === 'bl';
      const base = [x + (left ? 0.22 : 0.78) * w, y + 0.86 * h];
      let nearest = 0;
      body.forEach(([px, py], i) => {
        const [nx, ny] = body[nearest];
        if (Math.hypot(px - base[0], py - base[1]) < Math.hypot(nx - base[0], ny - base[1])) nearest = i;
      });
      const tip = [x + (left ? 0.08 : 0.92) * w, y + h];
      return [
        ...body.slice(0, nearest),
        [base[0] + 0.08 * w, base[1]],
        tip,
        [base[0] - 0.08 * w, base[1]],
        ...body.slice(nearest + 1),
      ];
    }
    case 'arch': {
      const ry = Math.min(w / 2, h / 2);
      const top = [];
      for (let s = 1; s <= 30; s++) {
        const a = Math.PI + (s / 30) * Math.PI;
        top.push([cx + Math.cos(a) * (w / 2), y + w / 2 + Math.sin(a) * ry]);
      }
      return subdivide([[x + w, y + h], [x, y + h], [x, y + w / 2], ...top, [x + w, y + w / 2]], 2);
    }
    case 'heart':
      return around(160, (t) => {
        const X = 16 * Math.sin(t) ** 3;
        const Y = 13 * Math.cos(t) - 5 * Math.cos(2 * t) - 2 * Math.cos(3 * t) - Math.cos(4 * t);
        return [cx + (X / 17) * (w / 2), cy - ((Y + 2) / 17) * (h / 2)];
      });
    case 'star': {
      const n = g.n || 5;
      const corners = [];
      for (let i = 0; i < 2 * n; i++) {
        const a = -Math.PI / 2 + (i / (2 * n)) * TAU;
        const k = i % 2 === 1 ? g.inner || 0.5 : 1;
        corners.push([cx + Math.cos(a) * (w / 2) * k, cy + Math.sin(a) * (h / 2) * k * 1.05 + 0.03 * h]);
      }
      const rounding = g.rounding || 0;
      if (!(rounding > 0)) return subdivide(corners, 6);
      const out = [];
      corners.forEach((corner, i) => {
        const previous = corners[(i + corners.length - 1) % corners.length];
        const next = corners[(i + 1) % corners.length];
        const from = [
          corner[0] + (previous[0] - corner[0]) * rounding,
          corner[1] + (previous[1] - corner[1]) * rounding,
        ];
        const to = [corner[0] + (next[0] - corner[0]) * rounding, corner[1] + (next[1] - corner[1]) * rounding];
        out.push(from, ...quadratic(from, corner, to, 6));
      });
      return out;
    }
    case 'gear': {
      const depth = g.depth || 0;
      return ellipse(x, y, w, h, 8 * (g.n || 8), (a, i) => (i % 8 < 4 ? 1 : 1 - depth));
    }
    case 'zigzag': {
      // Every other point pulled towards the centre.
      const points = resample(rounded(x, y, w, h, 0), 2 * (g.n || 12));
      return pushedFrom(points, [cx, cy], (i) => (i % 2 === 0 ? 0 : -(g.amp || 0) * u));
    }
    case 'diamond':
      return subdivide(
        inBox(
          [
            [0.5, 0],
            [1, 0.5],
            [0.5, 1],
            [0, 0.5],
          ],
          x,
          y,
          w,
          h,
        ),
        20,
      );
    case 'skew': {
      const a = g.a || 0;
      const b = g.b || 0;
      return subdivide(
        inBox(
          [
            [a, 0],
            [1, b],
            [1 - a, 1],
            [0, 1 - b],
          ],
          x,
          y,
          w,
          h,
        ),
        16,
      );
    }
    default:
      return rounded(x, y, w, h, 0);
  }
}

function number(v) {
  const r = Math.round(v * 10) / 10;
  return String(Object.is(r, -0) ? 0 : r);
}

// "M x y L x y … Z", numbers to one decimal without trailing zeros.
export function pathOf(points) {
  if (!points.length) return '';
  return `${points.map(([px, py], i) => `${i ? 'L' : 'M'}${number(px)} ${number(py)}`).join(' ')} Z`;
}

// The outline of a frame in a W × H box inset by `inset` units (one unit: 1 % of the smaller side).
export function frameOutline(frame, w, h, inset) {
  const unit = Math.min(w, h) / 100;
  const d = inset * unit;
  return outline(frame.geo, d, d, w - 2 * d, h - 2 * d, { tail: inset <= 0.01 });
}

// The outline that clips a case's background and picture inside a frame in a W × H box: the
// outline inset by the band's width less one pixel, so that no seam shows between the band and
// what it holds.
export function frameInnerOutline(frame, w, h) {
  const d = Math.max(0, (frame.t * Math.min(w, h)) / 100 - 1);
  return outline(frame.geo, d, d, w - 2 * d, h - 2 * d);
}
