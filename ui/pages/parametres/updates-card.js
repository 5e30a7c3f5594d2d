// The card "Mises à jour": the update service's state, the manual check and its preferences.
import { el, icon, clear, dayAndTime } from '../../runtime/dom.js';
import { inApp } from '../../runtime/shell.js';
import { longLabel } from '../../runtime/version.js';
import { updates, checkForUpdate, showNotes, setAutoCheck, setAutoInstall } from '../../frame/updates.js';
import { notesBody } from '../../frame/update-texts.js';
import { toggle } from './controls.js';

export function createUpdatesCard() {
  const body = el('div', { class: 'card-body' });
  const node = el('div', { class: 'card', id: 'updates-card' }, el('div', { class: 'card-header' }, el('h3', null, icon('fa-circle-up'), ' Mises à jour')), body);
  if (!inApp) {
    body.appendChild(el('p', { class: 'hint' }, 'Disponible dans l\'application.'));
    return { el: node, destroy() {} };
  }
  const stop = updates.subscribe((u) => {
    clear(body);
    body.appendChild(
      el(
        'dl',
        { class: 'facts' },
        el('dt', null, 'Version installée'),
        el('dd', null, u.current ? longLabel(u.current) : '…'),
        el('dt', null, 'Dernière vérification'),
        el('dd', null, dayAndTime(u.last_check)),
      ),
    );
    if (u.available) {
      body.appendChild(el('p', { class: 'upd-available' }, icon('fa-gift'), ` ${longLabel(u.available)} disponible.`));
      if (u.notes) body.appendChild(notesBody(u.notes));
      body.appendChild(
        el('button', { type: 'button', class: 'btn btn-primary', disabled: u.installing, onclick: () => showNotes() }, icon('fa-download'), u.installing ? 'Installation…' : 'Voir les nouveautés et installer'),
      );
    }
    if (u.error) body.appendChild(el('p', { class: 'upd-error' }, icon('fa-triangle-exclamation'), ' ', u.error));
    body.appendChild(
      el(
        'button',
        { type: 'button', class: 'btn btn-secondary', disabled: u.checking || u.installing, onclick: () => checkForUpdate(true) },
        u.checking ? icon('fa-rotate fa-spin') : icon('fa-rotate'),
        u.checking ? 'Vérification…' : 'Vérifier maintenant',
      ),
    );
    body.appendChild(toggle('upd-auto', 'Vérifier automatiquement (au démarrage puis toutes les heures)', 'Vérifier automatiquement', u.auto, false, (on) => setAutoCheck(on)).el);
    body.appendChild(toggle('upd-auto-install', 'Installer automatiquement (jamais pendant un live)', 'Installer automatiquement', u.autoInstall, !u.auto, (on) => setAutoInstall(on)).el);
    body.appendChild(
      el(
        'p',
        { class: 'hint' },
        'Les mises à jour sont signées : l\'app n\'installe que celles de Trovalen ZEZA. L\'ancienne version est remplacée, rien ne s\'accumule. Pendant un live, rien ne s\'installe : la mise à jour attend la fin du live. Les nouveautés restent lisibles dans Accueil.',
      ),
    );
  });
  return { el: node, destroy: stop };
}
