// The timer editor's form: its fields in the order the streamer reads them, with their hints.
import { el } from '../../../runtime/dom.js';
import { caption, formGroup, note } from '../../overlay-form/controls.js';

// The form's node.
export function timerLayout(te) {
  return el(
    'div',
    { class: 'ovk-form' },
    te.title.el,
    te.start.el,
    formGroup('Temps ajouté par un cadeau', te.mode.el),
    te.perCoinGroup,
    te.perGiftGroup,
    el(
      'div',
      { class: 'form-group ovf-group' },
      el('label', null, 'Tel cadeau = +X secondes'),
      el(
        'p',
        { class: 'hint ovf-hint' },
        "Choisis un cadeau et le temps qu'il ajoute — prioritaire sur le réglage global ci-dessus. Ex. Rose = +1 s. Un combo compte chaque cadeau.",
      ),
      te.rowsNode,
      te.addGift,
    ),
    caption('Temps ajouté par les autres événements (0 : rien)'),
    formGroup('Follow (s)', te.follow),
    formGroup('Partage (s)', te.share),
    formGroup('Abonnement (s)', te.sub),
    el(
      'div',
      { class: 'form-group ovf-group' },
      el('label', null, 'Likes'),
      el(
        'div',
        { class: 'ovf-row' },
        te.likesS,
        el('span', { class: 'ovf-unit' }, 's tous les'),
        te.likesEvery,
        el('span', { class: 'ovf-unit' }, 'likes'),
      ),
      el(
        'p',
        { class: 'hint ovf-hint' },
        'Secondes avec décimales permises (0,5). Un follow compte une fois par viewer et par live, un partage au plus une fois par minute.',
      ),
    ),
    te.capOn.el,
    te.cap.el,
    note(
      'Les cadeaux ajoutent toujours du temps une fois le timer démarré : en pause aussi, et même à 0 ou après la fin, où il repart.',
      'fa-hourglass-half',
    ),
    note(
      "Un cadeau qui enlève du temps dans la scène active (action « Ajouter du temps au timer » réglée sur « − Enlever » pour ce timer) n'en ajoute jamais : il ne fait qu'enlever. Exemple : Rose = +1 s ici, mais une règle « Rose → − 10 s » dans la scène : chaque Rose enlève 10 s, sans le +1 s.",
      'fa-minus',
    ),
    te.format.el,
    te.showBar.el,
    te.showAdds.el,
    te.showWho.el,
    el(
      'div',
      { class: 'form-group ovf-group' },
      caption('Design du timer'),
      te.picker.el,
      te.resetColours,
      el(
        'p',
        { class: 'hint ovf-hint' },
        'Changer de design garde tous les réglages. Polices, couleurs, tailles et « Sans fond » : onglet Style.',
      ),
    ),
    te.band,
    te.endText.el,
    el(
      'div',
      { class: 'form-group ovf-group' },
      caption('Actions de scène à la fin du timer'),
      te.endLinks.el,
      te.endLinks.add,
      el(
        'p',
        { class: 'hint ovf-hint' },
        "Les actions de chaque règle choisie s'exécutent une seule fois, quand le timer arrive à 0 (ou avec « Fin immédiate »). Déclencheur, sons et délais de la règle ignorés ; « Tester » ne les exécute jamais.",
      ),
    ),
    te.endSound.el,
    te.autoStart.el,
    te.reset.el,
    note(
      'Au début du live, le timer démarre tout seul. À la fin du live, il se met en pause et garde le temps restant : au live suivant, il reprend là où il en était (ex. 200 h à faire : on ne repart pas à la durée de départ). Coche « Nouveau timer à chaque live » pour repartir de la durée de départ à chaque live. Pour remettre à zéro à la main : « Remettre à la durée de départ » sur la carte.',
      'fa-tower-broadcast',
    ),
    note(
      "Démarrer, Pause, Reprendre, +1 min, +5 min, temps libre et Fin immédiate : sur la carte et dans le clic droit. L'état est gardé par l'application, même après un redémarrage.",
      'fa-floppy-disk',
    ),
  );
}
