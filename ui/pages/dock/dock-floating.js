// The Dock page's floating dock tab: which profile the floating window shows. Its card is made
// once; the profiles are the select's options, kept per profile and written in place.
import { el, icon } from '../../runtime/dom.js';
import { keyedRows, setText, showValue } from '../../runtime/drawing.js';
import { inApp } from '../../runtime/client.js';
import { markBusy } from '../../runtime/focus.js';
import { toast } from '../../runtime/toast.js';
import { dockProfileSetFloat } from '../../runtime/commands.gen.js';
import { floatHint } from './dock-rules.js';

const SAME = { id: '', name: 'Le même que le dock OBS' };

// Answers the tab's card and its drawing.
export function dockFloating(dp) {
  const select = el('select', {
    class: 'form-control',
    'aria-label': 'Profil affiché par la fenêtre flottante',
    'data-action': 'float',
  });
  const hint = el('p', { class: 'hint dock-float-hint' });
  select.addEventListener('change', () =>
    dp
      .run(async () => {
        dp.take(await dockProfileSetFloat({ id: select.value || null }));
        if (dp.alive) toast('Profil du Dock flottant changé.', 'success');
      })
      .then(() => dp.alive && dp.part === 'flottant' && dp.drawPart()),
  );
  const floatingCard = el(
    'div',
    { class: 'card dock-float-card' },
    el('div', { class: 'card-header' }, el('h3', null, icon('fa-user-gear'), ' Profil du Dock flottant')),
    el(
      'div',
      { class: 'card-body' },
      el('div', { class: 'form-group' }, el('label', null, 'Profil affiché par la fenêtre flottante'), select),
      hint,
    ),
  );
  const options = {
    key: (p) => p.id,
    build: (row) => el('option', { value: row.key }),
    update: (row, p) => setText(row.node, p.name),
  };

  function drawFloating() {
    // Busy while a command runs, the list keeps the keyboard, marked unusable.
    select.disabled = !inApp;
    markBusy(select, dp.busy);
    keyedRows(select, [SAME, ...dp.file.profiles], options);
    showValue(select, dp.file.float || '');
    setText(hint, floatHint(dp.file));
  }
  return { floatingCard, drawFloating };
}
