// The links dialog: the two half-page links that TikTok ZEZA Studio needs for a page taller than
// it keeps sharp, and the whole page for OBS. The overlay, screens and creations pages open it
// with their own sizes and note.
import { el, icon } from '../runtime/dom.js';
import { modal } from '../runtime/dialog.js';
import { copyText } from '../runtime/menu.js';

// The page's link with `moitie` set to `half` ("haut" or "bas"); empty for an empty link.
export function halfLink(link, half) {
  if (!link) return '';
  return `${link}${link.includes('?') ? '&' : '?'}moitie=${half}`;
}

function row(label, sub, link, copied) {
  const field = el('input', {
    type: 'text',
    class: 'form-control',
    readonly: true,
    'aria-label': label,
    spellcheck: 'false',
  });
  field.value = link;
  const copy = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm', disabled: !link },
    icon('fa-copy'),
    ' Copier',
  );
  copy.addEventListener('click', () => copyText(link, copied));
  requestAnimationFrame(() => {
    field.scrollLeft = field.scrollWidth;
  });
  return el(
    'div',
    { class: 'links-row' },
    el('div', { class: 'links-label' }, el('b', null, label), el('span', { class: 'hint' }, `source ${sub}`)),
    el('div', { class: 'form-row' }, field, copy),
  );
}

// The dialog's body for `link`, with the whole and half sizes as texts and an optional note.
export function linksBody({ link, whole, half, note = null }) {
  return [
    el('h4', { class: 'links-heading' }, icon('fa-video'), ' TikTok ZEZA Studio : deux sources'),
    el(
      'p',
      { class: 'hint' },
      "ZEZA Studio réduit toute source plus haute que ton écran à chaque redémarrage. Avec ces deux moitiés, l'overlay garde sa taille et reste net, sans jamais rien refaire.",
    ),
    row('Moitié du haut', half, halfLink(link, 'haut'), 'Lien du haut copié'),
    row('Moitié du bas', half, halfLink(link, 'bas'), 'Lien du bas copié'),
    el(
      'p',
      { class: 'hint' },
      `Dans ZEZA Studio : ajoute un « Lien » par moitié, réglé sur ${half}. Colle la moitié du haut contre le bord du haut et la moitié du bas juste en dessous, toutes les deux sur la même largeur.`,
    ),
    el('h4', { class: 'links-heading' }, icon('fa-display'), ' OBS : une seule source'),
    row('Page entière', whole, link || '', 'Lien copié'),
    note ? el('p', { class: 'hint' }, note) : null,
  ];
}

// Opens the links dialog titled after `name`.
export function linksDialog({ name, link, whole, half, note = null, over = false }) {
  return modal({
    title: `Liens de « ${name} »`,
    body: el('div', { class: 'links-dialog' }, linksBody({ link, whole, half, note })),
    over,
    buttons: [{ label: 'Fermer', value: 'close', class: 'btn-primary' }],
  });
}
