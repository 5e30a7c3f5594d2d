// The card "Mises à jour": the update service's state, the manual check and its preferences.
// Built once and updated in place: a redraw must not take the focus from the control in use.
import { el, icon, dayAndTime } from '../../runtime/dom.js';
import { changed, place, setAttrs, setText, showChecked } from '../../runtime/drawing.js';
import { inApp } from '../../runtime/shell.js';
import { longLabel } from '../../runtime/version.js';
import { updates, checkForUpdate, showNotes, setAutoCheck, setAutoInstall } from '../../frame/updates.js';
import { notesBody } from '../../frame/update-texts.js';
import { markBusy } from '../../runtime/focus.js';
import { toggle } from './controls.js';

export function createUpdatesCard() {
  const body = el('div', { class: 'card-body' });
  const node = el(
    'div',
    { class: 'card', id: 'updates-card' },
    el('div', { class: 'card-header' }, el('h3', null, icon('fa-circle-up'), ' Mises à jour')),
    body,
  );
  if (!inApp) {
    body.appendChild(el('p', { class: 'hint' }, "Disponible dans l'application."));
    return { el: node, destroy() {} };
  }
  const current = el('dd');
  const lastCheck = el('dd');
  const availableText = el('span');
  const available = el('p', { class: 'upd-available' }, icon('fa-gift'), availableText);
  const notes = el('div');
  const installText = el('span');
  const install = el(
    'button',
    { type: 'button', class: 'btn btn-primary', onclick: () => showNotes() },
    icon('fa-download'),
    installText,
  );
  const errorText = el('span');
  const error = el('p', { class: 'upd-error' }, icon('fa-triangle-exclamation'), ' ', errorText);
  const checkIcon = icon('fa-rotate');
  const checkText = el('span');
  const check = el(
    'button',
    { type: 'button', class: 'btn btn-secondary', onclick: () => checkForUpdate(true) },
    checkIcon,
    checkText,
  );
  const auto = toggle(
    'upd-auto',
    'Vérifier automatiquement (au démarrage puis toutes les heures)',
    'Vérifier automatiquement',
    true,
    false,
    (on) => setAutoCheck(on),
  );
  const autoInstall = toggle(
    'upd-auto-install',
    'Installer automatiquement (jamais pendant un live)',
    'Installer automatiquement',
    true,
    false,
    (on) => setAutoInstall(on),
  );
  body.append(
    el(
      'dl',
      { class: 'facts' },
      el('dt', null, 'Version installée'),
      current,
      el('dt', null, 'Dernière vérification'),
      lastCheck,
    ),
    available,
    notes,
    install,
    error,
    check,
    auto.el,
    autoInstall.el,
    el(
      'p',
      { class: 'hint' },
      "Les mises à jour sont signées : l'app n'installe que celles de Trovalen ZEZA. L'ancienne version est remplacée, rien ne s'accumule. Pendant un live, rien ne s'installe : la mise à jour attend la fin du live. Les nouveautés restent lisibles dans Accueil.",
    ),
  );
  const stop = updates.subscribe((u) => {
    setText(current, u.current ? longLabel(u.current) : '…');
    setText(lastCheck, dayAndTime(u.last_check));
    available.hidden = !u.available;
    install.hidden = !u.available;
    setText(availableText, u.available ? ` ${longLabel(u.available)} disponible.` : '');
    // The notes are text only: made again when they change.
    const wanted = u.available ? u.notes || '' : '';
    if (changed(notes, 'notes', wanted)) place(notes, wanted ? notesBody(wanted) : null);
    // Unusable while the update installs, it keeps the keyboard the dialog that asked gave back.
    markBusy(install, !!u.installing);
    setText(installText, u.installing ? 'Installation…' : 'Voir les nouveautés et installer');
    error.hidden = !u.error;
    setText(errorText, u.error || '');
    // Marked unusable rather than disabled: a disabled button loses the keyboard's focus while a
    // check runs, and the check refuses a second run by itself. Its icon is written in place: one
    // made again under a press would take the click away.
    markBusy(check, !!(u.checking || u.installing));
    setAttrs(checkIcon, { class: `fa-solid ${u.checking ? 'fa-rotate fa-spin' : 'fa-rotate'}` });
    setText(checkText, u.checking ? 'Vérification…' : 'Vérifier maintenant');
    showChecked(auto.input, u.auto);
    showChecked(autoInstall.input, u.autoInstall);
    autoInstall.input.disabled = !u.auto;
  });
  return { el: node, destroy: stop };
}
