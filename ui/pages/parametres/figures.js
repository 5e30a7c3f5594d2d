// The settings page's pure rules: compact figures, the output list, the gift cache bar.
import { frInt } from '../../runtime/dom.js';
import { systemWords } from '../../runtime/system.js';

function truncated(value, unit) {
  return (Math.floor(value * 10) / 10).toFixed(1).replace(/\.0$/, '').replace('.', ',') + unit;
}

// 9 999; 12,3 k; 1,2 M; empty for a negative or non-finite value.
export function compactFigure(n) {
  if (typeof n !== 'number' || !Number.isFinite(n) || n < 0) return '';
  if (n < 10000) return frInt(n);
  if (n < 1000000) return truncated(n / 1000, ' k');
  return truncated(n / 1000000, ' M');
}

// The options of the output list: [{value, label}], the default one named for `system`.
export function outputOptions(devices, stored, system = 'windows') {
  const list = Array.isArray(devices) ? devices : [];
  const def = list.find((d) => d && d.default);
  const first = systemWords(system).defaultOutput;
  const options = [{ value: '', label: def ? `${first} (${def.name})` : first }];
  const seen = new Map();
  for (const d of list) {
    if (!d || typeof d.id !== 'string' || d.id === '') continue;
    let label =
      String(d.name || '')
        .replace(/\s+/g, ' ')
        .trim() || 'Sortie sans nom';
    const n = (seen.get(label) || 0) + 1;
    seen.set(label, n);
    if (n > 1) label = `${label} (${n})`;
    options.push({ value: d.id, label });
  }
  if (stored && !list.some((d) => d && d.id === stored))
    options.push({ value: stored, label: 'Sortie choisie introuvable (débranchée ?)' });
  return options;
}

// The width of the gift image bar: 100 only when every image is there.
export function cachePercent(cached, total) {
  if (!(total > 0)) return 0;
  if (cached >= total) return 100;
  return Math.min(99, Math.max(0, Math.floor((cached * 100) / total)));
}
