// The texts of a countdown: the time left, and the time an event added or took off. Pure.

const pad = (n) => String(n).padStart(2, '0');

// The clock text of `ms` left: whole seconds rounded up, so "00:00" shows only at the very end.
// "auto" prints minutes and seconds under an hour ("04:05") and hours from an hour on
// ("01:00:00"); "hms" always prints hours.
export function clockText(ms, format = 'auto') {
  const total = Math.ceil(Math.max(0, Number.isFinite(ms) ? ms : 0) / 1000);
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const seconds = total % 60;
  if (format !== 'hms' && hours === 0) return `${pad(minutes)}:${pad(seconds)}`;
  return `${pad(hours)}:${pad(minutes)}:${pad(seconds)}`;
}

// The text of an addition: its sign, then hours, minutes and seconds as far as they go ("+30s",
// "+2m05s", "-1h00m10s"); a part of a second counts as a second.
export function addText(ms) {
  const value = Number.isFinite(ms) ? ms : 0;
  const sign = value < 0 ? '-' : '+';
  const total = Math.ceil(Math.abs(value) / 1000);
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const seconds = total % 60;
  if (hours > 0) return `${sign}${hours}h${pad(minutes)}m${pad(seconds)}s`;
  if (minutes > 0) return `${sign}${minutes}m${pad(seconds)}s`;
  return `${sign}${seconds}s`;
}

// The fill of the timer's bar, 0 to 1: the time left over the time a full bar stands for.
export function barShare(leftMs, totalMs) {
  if (!Number.isFinite(leftMs) || !Number.isFinite(totalMs) || totalMs <= 0) return 0;
  return Math.min(1, Math.max(0, leftMs / totalMs));
}

// Whether the countdown is in its last stretch (the page makes it pulse): running, and under
// ten seconds left.
export function isUrgent(leftMs, running) {
  return Boolean(running) && leftMs > 0 && leftMs <= 10000;
}
