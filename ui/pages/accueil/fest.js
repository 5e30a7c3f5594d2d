// The ZEZA Fest calendar and the gaming campaign window, as the home page shows them.
import { GIFT_TABS } from '../../components/gift-rules.js';

const DAY_MS = 86400000;

export const FEST_PHASES = [
  { label: 'Power League', start: Date.UTC(2026, 10, 20, 0, 0, 0), end: Date.UTC(2026, 11, 6, 23, 59, 59) },
  { label: 'Fandom et Talent League', start: Date.UTC(2026, 11, 9, 0, 0, 0), end: Date.UTC(2026, 11, 15, 23, 59, 59) },
  { label: 'Finale mondiale', start: Date.UTC(2026, 11, 17, 0, 0, 0), end: Date.UTC(2026, 11, 21, 23, 59, 59) },
];

export const FEST_GIFT_IDS = GIFT_TABS.find((t) => t.key === 'fest').ids;

function daysUntil(ms, now) {
  return Math.max(0, Math.ceil((ms - now) / DAY_MS));
}

// The first phase not over at `now`, running or coming, with its kicker line; null after the last.
export function festPhase(now) {
  const index = FEST_PHASES.findIndex((p) => p.end >= now);
  if (index < 0) return null;
  const phase = FEST_PHASES[index];
  const running = now >= phase.start;
  const days = daysUntil(running ? phase.end : phase.start, now);
  const kicker = running ? `${phase.label} en cours · ${days} j restant${days > 1 ? 's' : ''}` : `${phase.label} dans ${days} j`;
  return { index, phase, running, days, kicker };
}

const MONTHS = ['janv.', 'févr.', 'mars', 'avr.', 'mai', 'juin', 'juil.', 'août', 'sept.', 'oct.', 'nov.', 'déc.'];

// "20 nov." in UTC.
export function shortDay(ms) {
  const d = new Date(ms);
  return `${d.getUTCDate()} ${MONTHS[d.getUTCMonth()]}`;
}

// The gaming campaign's window belongs with the gift lists' rules.
export { CAMPAIGN_START, CAMPAIGN_END, campaignOpen, campaignCountdown } from '../../components/gift-rules.js';

// "2026-12-10" is shown as "10/12/2026"; any other text unchanged.
export function newsDate(text) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(text));
  return m ? `${m[3]}/${m[2]}/${m[1]}` : text;
}
