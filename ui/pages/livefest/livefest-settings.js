// The ZEZA Fest page's settings dialog of one overlay: its fields by kind, each change sent to the
// back end (typing after a pause, choices at once), the page drawn again once it closes.
import { el } from '../../runtime/dom.js';
import { errorToast } from '../../runtime/toast.js';
import { modal } from '../../runtime/dialog.js';
import { livefestUpdate } from '../../runtime/commands.gen.js';
import { boundedNumber, festLinks, kindLabel, prizeLines } from './fest-rules.js';
import { box, previewPart, segments } from './livefest-parts.js';

export function livefestSettings(lf) {
  async function openSettings(key) {
    const found = lf.snapshot?.overlays.find((o) => o.key === key);
    if (!found) return;
    let copy = structuredClone(found);
    let waiting = null; // the timer of a change still to send
    let sending = Promise.resolve();
    const send = () => {
      waiting = null;
      const overlay = structuredClone(copy);
      sending = sending.then(async () => {
        try {
          lf.apply(await livefestUpdate({ overlay }));
        } catch (e) {
          errorToast(e);
        }
      });
    };
    const now = (change) => {
      copy = { ...copy, ...change };
      if (waiting) clearTimeout(waiting);
      send();
    };
    const later = (change) => {
      copy = { ...copy, ...change };
      if (waiting) clearTimeout(waiting);
      waiting = setTimeout(send, 500);
    };
    const text = (label, field, { max = 80, hint = null } = {}) => {
      const input = el('input', {
        type: 'text',
        class: 'form-control',
        maxlength: String(max),
        'aria-label': label,
        'data-field': field,
        value: copy[field] ?? '',
      });
      input.addEventListener('input', () => later({ [field]: input.value }));
      return el(
        'label',
        { class: 'lf-field' },
        el('span', { class: 'lf-field-label' }, label),
        input,
        hint ? el('small', { class: 'hint' }, hint) : null,
      );
    };
    const number = (label, field, min, max, unit) => {
      const input = el('input', {
        type: 'number',
        class: 'form-control',
        min: String(min),
        max: String(max),
        'aria-label': label,
        'data-field': field,
        value: String(copy[field] ?? ''),
      });
      input.addEventListener('input', () => {
        const value = boundedNumber(input.value, min, max);
        if (value !== null) later({ [field]: value });
      });
      return el(
        'label',
        { class: 'lf-field' },
        el('span', { class: 'lf-field-label' }, label),
        el('span', { class: 'lf-number' }, input, ` ${unit}`),
      );
    };
    const fields = [
      text('Nom', 'name'),
      segments(
        'Couleur',
        [
          ['fest', 'Fest'],
          ['rose', 'Rose'],
          ['cyan', 'Cyan'],
        ],
        copy.couleur,
        (couleur) => now({ couleur }),
      ),
      box('Titre', copy.titre, (titre) => now({ titre })),
    ];
    if (copy.kind === 'rang') {
      fields.push(
        segments(
          'Alignement',
          [
            ['gauche', 'Gauche'],
            ['centre', 'Centre'],
            ['droite', 'Droite'],
          ],
          copy.align,
          (align) => now({ align }),
        ),
        box('Écart avec la place suivante', copy.ecart, (ecart) => now({ ecart })),
        box('Trait de progression', copy.trait_progression, (v) => now({ trait_progression: v })),
      );
    } else if (copy.kind === 'records') {
      fields.push(
        box('Photos de profil', copy.photos, (photos) => now({ photos })),
        box('Annoncer chaque nouveau record', copy.annonce, (annonce) => now({ annonce })),
        text("Annonce d'un nouveau record", 'annonce_texte'),
      );
    } else if (copy.kind === 'guide') {
      fields.push(
        segments(
          'Contour des cadeaux',
          [
            ['ronde', 'Bulle ronde'],
            ['carree', 'Bulle carrée'],
            ['aucune', 'Sans fond'],
          ],
          copy.forme,
          (forme) => now({ forme }),
        ),
        segments(
          'Orientation',
          [
            ['ligne', 'En ligne'],
            ['colonne', 'En colonne'],
          ],
          copy.orientation,
          (orientation) => now({ orientation }),
        ),
        number('Taille des cadeaux', 'taille', 40, 160, 'px'),
        box('Prix', copy.prix, (prix) => now({ prix })),
        box('Photo du dernier donateur', copy.donateur, (donateur) => now({ donateur })),
      );
    } else if (copy.kind === 'pop') {
      const lots = el('textarea', {
        class: 'form-control',
        rows: '3',
        'aria-label': 'Lots à gagner (un est tiré au hasard)',
        'data-field': 'lots',
        placeholder: 'Un lot par ligne (ex. Choisir la musique)',
      });
      lots.value = (copy.lots || []).join('\n');
      lots.addEventListener('input', () => later({ lots: prizeLines(lots.value) }));
      fields.push(
        number('Charge pour éclater', 'seuil', 10, 10000000, 'pièces'),
        segments(
          'Cadeaux comptés',
          [
            ['fest', 'Ceux du Fest'],
            ['tous', 'Tous'],
          ],
          copy.comptes,
          (comptes) => now({ comptes }),
        ),
        number('Multiplicateur des cadeaux du Fest', 'multiplicateur', 1, 10, '×'),
        box('Anneau de progression', copy.anneau, (anneau) => now({ anneau })),
        number('Durée de la victoire', 'duree_victoire_s', 3, 30, 's'),
        box('Photo du gagnant', copy.photo_gagnant, (v) => now({ photo_gagnant: v })),
        text('Message', 'message', {
          hint: '{pseudo} = le gagnant (tiré au sort parmi ceux qui ont chargé la boule, selon leurs pièces)',
        }),
        el(
          'label',
          { class: 'lf-field' },
          el('span', { class: 'lf-field-label' }, 'Lots à gagner (un est tiré au hasard)'),
          lots,
        ),
      );
    }
    // The dialog's preview follows the server's status while it is open (the page under it is
    // drawn again only once it closes).
    const preview = previewPart();
    const showPreview = () => preview.show(festLinks(lf.status, key).preview, copy.name, lf.status);
    showPreview();
    lf.dialogOpen = true;
    lf.dialogPreview = showPreview;
    try {
      await modal({
        title: `Réglages · ${kindLabel(copy.kind)}`,
        large: true,
        body: el('div', { class: 'lf-settings' }, preview.node, el('div', { class: 'lf-form' }, fields)),
        buttons: [{ label: 'Fermer', value: 'close', class: 'btn-primary' }],
      });
    } finally {
      if (waiting) {
        clearTimeout(waiting);
        send();
      }
      await sending;
      lf.dialogOpen = false;
      lf.dialogPreview = null;
      lf.draw();
    }
  }

  return { openSettings };
}
