// The numbers and texts of the contest games (battle, race, throne, auction) as their pages
// print them. Pure: no page, no clock of its own.
import { formatCount, ratio } from './game-math.js';

// The status tag of a game; a running game shows none.
export function statusText(status) {
  return { idle: 'En attente', paused: 'En pause', finished: 'Terminé' }[status] || '';
}

// The first team's share of the battle's bar, 0 to 1: half and half before any point.
export function battleShare(first, second) {
  const a = Number.isFinite(first) && first > 0 ? first : 0;
  const b = Number.isFinite(second) && second > 0 ? second : 0;
  return a + b > 0 ? a / (a + b) : 0.5;
}

// The battle's result as the banner tells it: no result (null), a tie, or the winning team's
// index and name. A winner index that names no team is no result.
export function battleResult(winner, teams) {
  const list = Array.isArray(teams) ? teams : [];
  if (winner === -1) return { tie: true, index: -1, text: 'Égalité !' };
  if (!Number.isInteger(winner) || winner < 0 || winner >= list.length) return null;
  const team = list[winner] || {};
  const name = typeof team.name === 'string' && team.name ? team.name : `Équipe ${winner + 1}`;
  return { tie: false, index: winner, text: `Victoire : ${name}` };
}

// A runner's place on the track, 0 to 1; what is not a number stands at the start.
export function laneShare(progress) {
  return Number.isFinite(progress) ? Math.min(1, Math.max(0, progress)) : 0;
}

// The delay before the next round, under the result ("Nouvelle manche dans 5 s"): whole seconds
// rounded up; nothing once it has run out or when none is planned.
export function restartText(ms, what) {
  if (!Number.isFinite(ms) || ms <= 0) return '';
  return `Nouvelle ${what} dans ${Math.ceil(ms / 1000)} s`;
}

// The goal line of a battle played to a score.
export function goalText(goal) {
  return `Objectif : ${formatCount(goal)}`;
}

// How far a score is towards the battle's goal, 0 to 1.
export function goalShare(score, goal) {
  return ratio(score, goal);
}
