// The settings editors of the alerts (one alert at a time for gifts, follows, subscriptions and
// shares, in one of the catalogue's designs) and of the auction.
import { el } from '../../../runtime/dom.js';
import {
  caption,
  fieldError,
  integerCheck,
  note,
  optionalIntegerCheck,
  warningLine,
} from '../../overlay-form/controls.js';
import { parseInteger, placeholderWarning, linkRecord } from '../../overlay-form/checks.js';
import { soundField } from '../../overlay-form/sound-field.js';
import { GAME_STATE_NOTE, linkedRuleField } from '../../overlay-form/rule-picker.js';
import { registerKindEditor } from './registry.js';
import { createDesignPicker } from './design-picker.js';
import { checkRow, intRow, need, reading, storedInt, textRow } from './form.js';
import { minutesText } from './kind-rules.js';

const TYPES = [
  ['gift', 'Cadeau', '{pseudo} {cadeau} {nombre} {pieces}'],
  ['follow', 'Follow', '{pseudo}'],
  ['subscribe', 'Abonnement', '{pseudo} {nombre}'],
  ['share', 'Partage', '{pseudo}'],
];

function alertsEditor(instance, context) {
  const s = instance.settings || {};
  let shownType = 'gift';
  let focusType = null;
  const typeButtons = TYPES.map(([id, label]) => {
    const b = el(
      'button',
      { type: 'button', class: 'ovf-seg-btn', 'data-type': id, 'aria-pressed': String(id === shownType) },
      label,
    );
    b.addEventListener('click', () => {
      shownType = id;
      for (const x of typeButtons) x.setAttribute('aria-pressed', String(x.dataset.type === id));
      picker.refresh();
    });
    return b;
  });
  const picker = createDesignPicker('alert', {
    value: s.alert_design,
    baseUrl: context.baseUrl,
    instanceId: instance.id,
    extra: () => (shownType === 'gift' ? '' : `&t=${shownType}`),
  });
  const boxes = TYPES.map(([id, label, placeholders]) => {
    const stored = s[id] && typeof s[id] === 'object' ? s[id] : {};
    const enabled = el('input', { type: 'checkbox', 'data-type': id });
    enabled.checked = stored.enabled !== false;
    const hint = `Disponibles : ${placeholders}`;
    const text = textRow('Texte', stored.text || '', 120, '', hint);
    const warn = warningLine();
    const duration = intRow(
      'Durée (secondes)',
      Number.isInteger(stored.duration_s) ? stored.duration_s : 5,
      2,
      20,
      'De 2 à 20 s.',
    );
    const sound = soundField('Son (joué sur ce PC)', stored.sound || null);
    const min =
      id === 'gift'
        ? intRow(
            'Minimum (pièces)',
            storedInt(s, 'min_diamonds', 0),
            0,
            10000000,
            'Valeur totale du cadeau (pièces × nombre). 0 = tous les cadeaux.',
          )
        : null;
    const body = el('div', { class: 'ovk-box-body' }, text.el, warn.el, duration.el, sound.el, min && min.el);
    const node = el(
      'fieldset',
      { class: 'ovf-box', 'data-type': id },
      el('legend', null, el('label', { class: 'ovf-check' }, enabled, el('span', null, label))),
      body,
    );
    const paint = () => {
      body.hidden = !enabled.checked;
      warn.set(placeholderWarning(text.input.value, undefined, `. ${hint}`));
    };
    enabled.addEventListener('change', paint);
    text.input.addEventListener('input', paint);
    for (const type of ['focusin', 'input', 'change']) node.addEventListener(type, () => (focusType = id));
    paint();
    return { id, label, stored, enabled, text, duration, sound, min, node };
  });
  return {
    el: el(
      'div',
      { class: 'ovk-form' },
      el(
        'div',
        { class: 'form-group ovf-group' },
        caption("Design de l'alerte"),
        el(
          'p',
          { class: 'hint ovf-hint' },
          "Le cadeau (ou la photo pour un follow, un abonnement, un partage) au centre, puis le pseudo, le texte, le nombre et la valeur. La pastille d'une miniature (Graphique, Relief, 3D) n'apparaît que dans cette galerie. Les couleurs, polices, tailles, l'entrée et « Sans fond » de « Style » s'appliquent par-dessus. « Designs de l'onglet Style (78) » : l'alerte d'avant.",
        ),
        picker.el,
        el('div', { class: 'ovf-seg ovk-types', role: 'group', 'aria-label': "Type d'alerte montré" }, typeButtons),
      ),
      boxes.map((b) => b.node),
      note(
        "Une alerte à la fois, dans l'ordre d'arrivée (30 en attente au plus). Un follow n'est annoncé qu'une fois par viewer et par live, un partage une fois par minute au plus.",
      ),
    ),
    previewFocus: () => {
      const box = boxes.find((b) => b.id === focusType);
      return box && box.enabled.checked ? box.id : null;
    },
    read: () =>
      reading(() => {
        if (!boxes.some((b) => b.enabled.checked))
          need(fieldError(boxes[0].enabled, "Cochez au moins un type d'alerte."));
        const out = {};
        for (const b of boxes) {
          const on = b.enabled.checked;
          const trimmed = b.text.input.value.trim();
          if (on && !trimmed) need(fieldError(b.text.input, `« ${b.label} » : texte requis.`));
          const duration = parseInteger(b.duration.input.value, 2, 20);
          if (on && duration === null)
            need(
              fieldError(
                b.duration.input,
                `« ${b.label} » : la durée doit être un nombre entier entre 2 et 20 secondes.`,
              ),
            );
          out[b.id] = {
            enabled: on,
            text: trimmed || b.stored.text || '',
            sound: b.sound.get(),
            duration_s: duration ?? (Number.isInteger(b.stored.duration_s) ? b.stored.duration_s : 5),
          };
        }
        const gift = boxes[0];
        let min = parseInteger(gift.min.input.value, 0, 10000000);
        if (min === null && gift.enabled.checked)
          need(fieldError(gift.min.input, '« Cadeau » : le minimum doit être un nombre entier entre 0 et 10 000 000.'));
        if (min === null) min = storedInt(s, 'min_diamonds', 0);
        const settings = {
          min_diamonds: min,
          gift: out.gift,
          follow: out.follow,
          subscribe: out.subscribe,
          share: out.share,
        };
        if (picker.get() !== 0) settings.alert_design = picker.get();
        return settings;
      }),
    close() {
      for (const b of boxes) b.sound.dispose();
      picker.dispose();
    },
  };
}

function auctionEditor(instance, onSize) {
  const s = instance.settings || {};
  const item = textRow('Lot', s.item || '', 60, 'Enchère', 'Ce qui est mis aux enchères.');
  const duration = intRow('Durée (s)', storedInt(s, 'duration_s', 120), 30, 1800, '');
  const durationHint = el('p', { class: 'hint ovf-hint', 'aria-live': 'polite' });
  duration.el.appendChild(durationHint);
  const min = intRow(
    'Minimum par offre (pièces)',
    storedInt(s, 'min_coins', 1),
    1,
    100000,
    'De 1 à 100 000 : valeur du cadeau × le combo.',
  );
  const extend = checkRow('Prolonger si une offre arrive dans les dernières secondes', s.extend === true);
  const extendS = intRow(
    'Dernières secondes (N)',
    storedInt(s, 'extend_s', 15),
    5,
    60,
    'De 5 à 60 : une offre dans les N dernières secondes remet le temps restant à N (30 min de prolongation au plus).',
  );
  const rows = intRow(
    'Enchérisseurs affichés',
    storedInt(s, 'rows', 5),
    3,
    10,
    'De 3 à 10. Chaque viewer cumule ses pièces ; égalité : le premier arrivé à ce total.',
  );
  const reset = checkRow('Remettre à zéro à chaque live', s.reset_each_zeza === true);
  const link = linkedRuleField('Règle liée « gagnant »', linkRecord(s.link), 'Gagnant');
  const sound = soundField('Son de victoire', s.win_sound || null);
  const paint = () => {
    const n = parseInteger(duration.input.value, 30, 1800);
    durationHint.textContent = n === null ? 'De 30 à 1 800 secondes.' : `${minutesText(n)}.`;
    extendS.el.hidden = !extend.input.checked;
  };
  const size = () => onSize && onSize({ ...s, rows: parseInteger(rows.input.value, 3, 10) ?? storedInt(s, 'rows', 5) });
  duration.input.addEventListener('input', paint);
  extend.input.addEventListener('change', paint);
  rows.input.addEventListener('input', size);
  paint();
  size();
  return {
    el: el(
      'div',
      { class: 'ovk-form' },
      item.el,
      duration.el,
      min.el,
      extend.el,
      extendS.el,
      rows.el,
      reset.el,
      link.el,
      sound.el,
      note("L'enchère démarre avec « Démarrer » sur la carte.", 'fa-gavel'),
      note(GAME_STATE_NOTE, 'fa-floppy-disk'),
    ),
    read: () =>
      reading(() => {
        const duration_s = need(integerCheck(duration.input, 30, 1800, 'La durée', 'secondes'));
        const min_coins = need(integerCheck(min.input, 1, 100000, 'Le minimum par offre', 'pièces'));
        const extend_s = need(
          optionalIntegerCheck(
            extend.input.checked,
            extendS.input,
            5,
            60,
            'Les dernières secondes',
            null,
            storedInt(s, 'extend_s', 15),
          ),
        );
        const rowsValue = need(integerCheck(rows.input, 3, 10, "Le nombre d'enchérisseurs affichés"));
        const problem = link.picker.problem();
        if (problem) need(fieldError(link.picker.el, `Règle liée : ${problem}`));
        return {
          item: item.input.value.trim(),
          duration_s,
          min_coins,
          extend: extend.input.checked,
          extend_s,
          rows: rowsValue,
          reset_each_zeza: reset.input.checked,
          link: link.picker.get(),
          win_sound: sound.get(),
        };
      }),
    close() {
      link.picker.dispose();
      sound.dispose();
    },
  };
}

registerKindEditor('alerts', alertsEditor);
registerKindEditor('auction', (instance, context, onSize) => auctionEditor(instance, onSize));
