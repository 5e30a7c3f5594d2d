// The statistics page's header: its title, the period picker with the custom dates checked as
// they are typed, and the line that tells the range shown.
import { el, icon } from '../../runtime/dom.js';
import { setText } from '../../runtime/drawing.js';
import { writeLocal } from '../../runtime/storage.js';
import { dayKey } from '../../components/stats/index.js';
import { PERIODS, PERIOD_KEY, customDates, customError } from './stats-model.js';

export function statsHeader(sp) {
  const periodList = el(
    'select',
    { class: 'form-control stats-period', 'aria-label': 'Période' },
    PERIODS.map(([kind, label]) => el('option', { value: kind }, label)),
  );
  periodList.value = sp.period.kind;
  const first = customDates(sp.period);
  const du = el('input', { type: 'date', class: 'form-control', 'aria-label': 'Du', max: dayKey() });
  const au = el('input', { type: 'date', class: 'form-control', 'aria-label': 'au', max: dayKey() });
  du.value = first.du;
  au.value = first.au;
  const customLine = el('p', { class: 'stats-custom-error', role: 'alert', hidden: true });
  const custom = el(
    'div',
    { class: 'stats-custom', hidden: sp.period.kind !== 'perso' },
    el('label', null, 'Du ', du),
    el('label', null, ' au ', au),
    customLine,
  );
  const rangeLine = el('p', { class: 'stats-range' });
  const header = el(
    'div',
    { class: 'card stats-header' },
    el('span', { class: 'stats-header-icon' }, icon('fa-chart-line')),
    el(
      'div',
      { class: 'stats-header-text' },
      el('h1', null, 'Mes stats'),
      el('p', { class: 'subtitle' }, "Analysez vos performances et l'historique de vos lives"),
      // A simulated live never reaches the statistics: a test leaves the figures as they were.
      el(
        'p',
        { class: 'stats-simulations' },
        icon('fa-circle-info'),
        ' Les simulations ne comptent pas : seuls les vrais lives entrent dans ces stats.',
      ),
      rangeLine,
    ),
    el('div', { class: 'stats-picker' }, periodList, custom),
  );

  const apply = (next) => {
    sp.period = next;
    writeLocal(PERIOD_KEY, JSON.stringify(sp.period));
    sp.load();
  };
  const checkCustom = () => {
    const error = customError(du.value, au.value);
    setText(customLine, error || '');
    customLine.hidden = !error;
    for (const field of [du, au]) field.setAttribute('aria-invalid', error ? 'true' : 'false');
    if (!error) apply({ kind: 'perso', du: du.value, au: au.value });
  };
  periodList.addEventListener('change', () => {
    custom.hidden = periodList.value !== 'perso';
    if (periodList.value === 'perso') checkCustom();
    else apply({ kind: periodList.value });
  });
  du.addEventListener('change', checkCustom);
  au.addEventListener('change', checkCustom);

  return { header, rangeLine };
}
