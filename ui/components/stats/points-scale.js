// The point scale in use (points.json, read once by the back end at start-up) in words, for the
// ranking page's subtitle and its empty board, and the identity card editor's note on its coins.
import { pointsScale } from '../../runtime/commands.gen.js';
import { formatInt } from './format.js';

export const DEFAULT_SCALE = { diamond: 1, like: 0, follow: 0, share: 0, subscribe: 0, chat: 0 };

// What each factor earns, in the scale's order.
const FACTORS = [
  ['diamond', '1 pièce'],
  ['like', '1 like'],
  ['follow', 'un follow', ' (une fois par viewer)'],
  ['share', 'un partage'],
  ['subscribe', 'un abonnement'],
  ['chat', 'un message', ' (au plus un toutes les 10 s)'],
];

const factor = (scale, key) => {
  const n = scale && typeof scale === 'object' ? scale[key] : undefined;
  return Number.isInteger(n) && n > 0 ? n : 0;
};

export function isDefaultScale(scale) {
  return FACTORS.every(([key]) => factor(scale, key) === DEFAULT_SCALE[key]);
}

// "1 pièce = 3 points · 1 like = 1 point"; empty when nothing earns.
export function scaleText(scale) {
  return FACTORS.filter(([key]) => factor(scale, key) > 0)
    .map(([key, what, note = '']) => {
      const n = factor(scale, key);
      return `${what} = ${formatInt(n)} point${n > 1 ? 's' : ''}${note}`;
    })
    .join(' · ');
}

const NOTHING_EARNS = 'Aucun événement ne rapporte de points (barème de points.json)';

// The scale inside a sentence (the identity card editor's note on its coins).
export function scaleNote(scale) {
  return scaleText(scale) || 'aucun événement ne rapporte de points';
}

// The points tab's subtitle.
export function pointsSubtitle(scale) {
  const text = scaleText(scale);
  return text ? `${text} — gardés d'un live à l'autre` : NOTHING_EARNS;
}

// The sentence of an empty points board after its first words.
export function emptyBoardScale(scale) {
  if (isDefaultScale(scale)) return '1 pièce = 1 point : chaque diamant offert compte.';
  const text = scaleText(scale);
  return text ? `Barème : ${text}.` : `${NOTHING_EARNS}.`;
}

// The scale, asked once per page load: it cannot change while the program runs. A failed answer
// reads as the default scale.
let asked = null;
export function loadScale() {
  if (!asked) asked = pointsScale().catch(() => DEFAULT_SCALE);
  return asked;
}
