// The ZEZA Fest calendar: the one source of its dates for the sidebar entry, the home page's
// banner and the Fest page. The leagues end at 2026-12-15 23:00 UTC (midnight in France), the
// instant the sidebar and the Fest page count down to; the league phase of the calendar ends
// there too, and the world final that follows is still part of the Fest: "Terminé" only after it.

const DAY_MS = 86400000;

// The end of the leagues.
export const LEAGUES_END_MS = Date.UTC(2026, 11, 15, 23, 0, 0);

// The phases, in order; start and end inclusive (the league phase ends the last millisecond
// before the end of the leagues).
export const FEST_PHASES = [
  { label: 'Power League', start: Date.UTC(2026, 10, 20, 0, 0, 0), end: Date.UTC(2026, 11, 6, 23, 59, 59) },
  { label: 'Fandom et Talent League', start: Date.UTC(2026, 11, 9, 0, 0, 0), end: LEAGUES_END_MS - 1 },
  { label: 'Finale mondiale', start: Date.UTC(2026, 11, 17, 0, 0, 0), end: Date.UTC(2026, 11, 21, 23, 59, 59) },
];

function daysUntil(ms, now) {
  return Math.max(0, Math.ceil((ms - now) / DAY_MS));
}

// The whole days, rounded up, until the end of the leagues; 0 once they are over.
export function festDaysLeft(now = Date.now()) {
  return daysUntil(LEAGUES_END_MS, now);
}

// The first phase not over at `now`, running or coming, with its kicker line; null after the last.
export function festPhase(now) {
  const index = FEST_PHASES.findIndex((p) => p.end >= now);
  if (index < 0) return null;
  const phase = FEST_PHASES[index];
  const running = now >= phase.start;
  const days = daysUntil(running ? phase.end : phase.start, now);
  const kicker = running
    ? `${phase.label} en cours · ${days} j restant${days > 1 ? 's' : ''}`
    : `${phase.label} dans ${days} j`;
  return { index, phase, running, days, kicker };
}

// The sidebar entry's line: the leagues' countdown, then the phase that follows, then "Terminé".
export function festEntryText(now = Date.now()) {
  const days = festDaysLeft(now);
  if (days > 0) return `Ligues · fin dans ${days} j`;
  const selected = festPhase(now);
  if (!selected) return 'Terminé';
  return selected.running ? `${selected.phase.label} en cours` : `${selected.phase.label} dans ${selected.days} j`;
}

const MONTHS = ['janv.', 'févr.', 'mars', 'avr.', 'mai', 'juin', 'juil.', 'août', 'sept.', 'oct.', 'nov.', 'déc.'];

// "20 nov." in UTC.
export function shortDay(ms) {
  const d = new Date(ms);
  return `${d.getUTCDate()} ${MONTHS[d.getUTCMonth()]}`;
}
