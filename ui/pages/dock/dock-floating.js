// The Dock page's floating dock tab: which profile the floating window shows.
import { el, icon } from '../../runtime/dom.js';
import { inApp } from '../../runtime/client.js';
import { toast } from '../../runtime/toast.js';
import { dockProfileSetFloat } from '../../runtime/commands.gen.js';
import { floatHint } from './dock-rules.js';

// Answers the tab's drawing.
export function dockFloating(dp) {
  function floatingPart() {
    const select = el(
      'select',
      {
        class: 'form-control',
        'aria-label': 'Profil affiché par la fenêtre flottante',
        'data-action': 'float',
        disabled: !inApp || dp.busy,
      },
      el('option', { value: '' }, 'Le même que le dock OBS'),
      dp.file.profiles.map((p) => el('option', { value: p.id }, p.name)),
    );
    select.value = dp.file.float || '';
    select.addEventListener('change', () =>
      dp
        .run(async () => {
          dp.take(await dockProfileSetFloat({ id: select.value || null }));
          if (dp.alive) toast('Profil du Dock flottant changé.', 'success');
        })
        .then(() => dp.alive && dp.part === 'flottant' && dp.drawPart()),
    );
    return el(
      'div',
      { class: 'card dock-float-card' },
      el('div', { class: 'card-header' }, el('h3', null, icon('fa-user-gear'), ' Profil du Dock flottant')),
      el(
        'div',
        { class: 'card-body' },
        el('div', { class: 'form-group' }, el('label', null, 'Profil affiché par la fenêtre flottante'), select),
        el('p', { class: 'hint dock-float-hint' }, floatHint(dp.file)),
      ),
    );
  }
  return { floatingPart };
}
