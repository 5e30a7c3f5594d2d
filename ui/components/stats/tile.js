// The indicator tile: a label, a value and its change against the previous period.
import { el, icon } from '../../runtime/dom.js';
import { setAttrs, setText } from '../../runtime/drawing.js';
import { formatChange, changeDirection } from './format.js';

export const TONES = {
  amber: '#ffb020',
  pink: '#ff4fa3',
  green: '#25e39a',
  blue: '#4f8cff',
  cyan: '#22d3ee',
  gold: '#f0cf6b',
};

// kpiTile({label, icon, tone, compact}) -> {el, set(valueText, change, comparisonText)}, written in place.
export function kpiTile({ label, icon: iconName, tone = 'gold', compact = false }) {
  const value = el('div', { class: 'kpi-value' }, '—');
  const change = el('span', { class: 'kpi-change flat', hidden: true });
  const comparison = el('span', { class: 'kpi-compare', hidden: true });
  const node = el(
    'div',
    { class: `kpi-card tone-${TONES[tone] ? tone : 'gold'}${compact ? ' compact' : ''}` },
    el('div', { class: 'kpi-head' }, iconName ? icon(iconName) : null, el('span', { class: 'kpi-label' }, label)),
    value,
    el('div', { class: 'kpi-foot' }, change, comparison),
  );
  return {
    el: node,
    set(valueText, delta, comparisonText = 'vs période précédente') {
      setText(value, valueText === null || valueText === undefined || valueText === '' ? '—' : String(valueText));
      const text = compact ? '' : formatChange(delta);
      change.hidden = comparison.hidden = text === '';
      setText(change, text);
      setAttrs(change, { class: `kpi-change ${changeDirection(delta)}` });
      setText(comparison, text === '' ? '' : comparisonText);
    },
  };
}
