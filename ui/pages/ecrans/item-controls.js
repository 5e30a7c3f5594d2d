// A media's controls on the Screens page: its trigger (with its count, command, viewer or gifts)
// and its display (place, size, quantity, duration, volume, effect, repeat, colour). They are made
// once with the media's card and written in place at each drawing; a trigger's own fields are
// made the first time its kind is chosen, and kept for when it comes back.
import { el, icon } from '../../runtime/dom.js';
import { keyedRows, place, setText, showChecked, showValue } from '../../runtime/drawing.js';
import { chooseGift } from '../../components/gift-choice.js';
import {
  EFFECTS,
  PLACES,
  TRIGGER_KINDS,
  fieldNumber,
  newTrigger,
  triggerLabel,
} from '../../components/screens/screens-rules.js';
import { viewerNameField } from './viewer-field.js';
import { field, giftName, loadDonors, select, setHidden, update } from './core.js';
import { focusShown } from '../../runtime/focus.js';

// A field of a trigger's count: coins or likes.
const countPart = (label, key) => (p, row, kind) => {
  const input = el('input', { type: 'number', min: 1, class: 'form-control', 'aria-label': label });
  input.addEventListener('change', () =>
    row.editTrigger(kind, (trigger) => {
      trigger[key] = fieldNumber(input.value, 1, Number.MAX_SAFE_INTEGER, 1);
    }),
  );
  const node = field(label, input, kind);
  return { nodes: () => node, draw: (t) => showValue(input, String(t[key] ?? 1)) };
};

const commandPart = (p, row, kind) => {
  const input = el('input', {
    type: 'text',
    maxlength: 31,
    placeholder: '!danse',
    class: 'form-control',
    'aria-label': 'Commande',
  });
  input.addEventListener('change', () =>
    row.editTrigger(kind, (trigger) => {
      trigger.word = input.value;
    }),
  );
  const node = field('Commande', input, kind);
  return { nodes: () => node, draw: (t) => showValue(input, `!${t.word || ''}`) };
};

const viewerPart = (p, row, kind) => {
  const viewer = viewerNameField(
    (text) =>
      row.editTrigger(kind, (trigger) => {
        trigger.pseudo = text;
      }),
    () => loadDonors(p),
  );
  const node = field('Pseudo', viewer.node, kind);
  return { nodes: () => node, draw: (t) => viewer.show(t.pseudo) };
};

const giftIds = (t) => (t && Array.isArray(t.gift_ids) ? t.gift_ids : []);

// The chosen gifts as chips, each with its remove button, and the button that adds one; the hint
// speaks only while there is none.
const giftsPart = (p, row, kind) => {
  const chips = el('div', { class: 'sc-chip-list' });
  const pick = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm' },
    icon('fa-gift'),
    ' Choisir un cadeau',
  );
  pick.addEventListener('click', async () => {
    const gift = await chooseGift({
      title: 'Choisir un cadeau',
      gifts: p.gifts,
      emptyText:
        "Aucun cadeau connu pour l'instant : connectez-vous à votre live ou rafraîchissez les cadeaux dans Paramètres.",
    });
    if (gift && !giftIds(row.item.trigger).includes(gift.id))
      await row.editTrigger(kind, (trigger) => {
        trigger.gift_ids = [...giftIds(trigger), gift.id];
      });
  });
  const box = el('div', { class: 'sc-chips', 'data-key': kind }, chips, pick);
  const hint = el('p', { class: 'hint' });
  const chip = (chipRow) => {
    chipRow.name = el('span');
    const remove = el(
      'button',
      { type: 'button', class: 'btn btn-ghost btn-sm', title: 'Retirer', 'aria-label': 'Retirer' },
      icon('fa-xmark'),
    );
    remove.addEventListener('click', () =>
      row.editTrigger(kind, (trigger) => {
        trigger.gift_ids = giftIds(trigger).filter((g) => g !== chipRow.item);
      }),
    );
    return el('span', { class: 'sc-chip' }, chipRow.name, remove);
  };
  let ids = [];
  return {
    nodes: () => [box, ids.length ? null : hint],
    draw: (t) => {
      ids = giftIds(t);
      keyedRows(chips, ids, {
        key: (id) => id,
        build: chip,
        update: (chipRow, id) => setText(chipRow.name, giftName(p, id) || `#${id}`),
      });
      // The last chip removed from under the keyboard: it goes on at the button that adds one.
      if (document.activeElement === chips) focusShown(pick);
      setHidden(chips, !ids.length);
      if (!ids.length)
        setText(
          hint,
          triggerLabel(t, (id) => giftName(p, id)),
        );
    },
  };
};

const TRIGGER_PARTS = {
  cadeau_min: countPart('Pièces', 'coins'),
  likes: countPart('Likes', 'every'),
  commande: commandPart,
  arrivee: viewerPart,
  cadeaux: giftsPart,
};

// The trigger's part of a media's card, made with the card. A trigger's field saves only while
// the media still has that kind of trigger (a change pushed meanwhile may have switched it).
export const buildTrigger = (p, row) => {
  row.editTrigger = (kind, change) => {
    const t = row.item.trigger;
    if (!t || t.kind !== kind) return null;
    return update(p, row.screenId, row.item, (copy) => change(copy.trigger));
  };
  row.kind = select(TRIGGER_KINDS, 'Déclencheur', (value) =>
    update(p, row.screenId, row.item, (copy) => {
      copy.trigger = newTrigger(value);
    }),
  );
  row.kindField = field('Déclencheur', row.kind, 'déclencheur');
  row.triggerParts = {};
  row.trigger = el('div', { class: 'sc-trigger' }, row.kindField);
  return row.trigger;
};

export const drawTrigger = (p, row, item) => {
  const t = item.trigger || { kind: 'manuel' };
  showValue(row.kind, t.kind);
  const make = Object.prototype.hasOwnProperty.call(TRIGGER_PARTS, t.kind) ? TRIGGER_PARTS[t.kind] : null;
  const part = make ? (row.triggerParts[t.kind] ||= make(p, row, t.kind)) : null;
  if (part) part.draw(t);
  place(row.trigger, row.kindField, part ? part.nodes() : null);
};

// The display's part of a media's card, made with the card for its kind of media (which is in the
// card's key: a media never changes kind).
export const buildDisplay = (p, row) => {
  const k = row.item.kind;
  const edit = (change) =>
    update(p, row.screenId, row.item, (copy) => {
      copy.display ||= {};
      change(copy.display);
    });
  const number = (label, key, lo, hi, title = null) => {
    const input = el('input', { type: 'number', min: lo, max: hi, class: 'form-control', 'aria-label': label, title });
    input.addEventListener('change', () =>
      edit((display) => {
        display[key] = fieldNumber(input.value, lo, hi, 0);
      }),
    );
    return { node: field(label, input, key), draw: (d) => showValue(input, String(d[key] ?? lo)) };
  };
  const check = (label, key) => {
    const input = el('input', { type: 'checkbox', 'aria-label': label });
    input.addEventListener('change', () =>
      edit((display) => {
        display[key] = input.checked;
      }),
    );
    return {
      node: el('label', { class: 'sc-check', 'data-key': key }, input, ' ', label),
      draw: (d) => showChecked(input, d[key]),
    };
  };
  const choice = (label, key, options, fallback) => {
    const input = select(options, label, (v) =>
      edit((display) => {
        display[key] = v;
      }),
    );
    return { node: field(label, input, key), draw: (d) => showValue(input, d[key] || fallback) };
  };
  const visual = k !== 'audio' && k !== 'sticker';
  const durationTitle =
    k === 'tiktok'
      ? "0 : la durée de l'animation"
      : k === 'sticker'
        ? 'Temps où le sticker reste collé (0 : 4 s)'
        : '0 : la durée de la vidéo / du son, 5 s pour une image';
  row.displayParts = {
    place: visual ? choice('Position', 'place', PLACES, 'centre') : null,
    x: k !== 'audio' ? number('X %', 'x', 0, 100) : null,
    y: k !== 'audio' ? number('Y %', 'y', 0, 100) : null,
    size: k !== 'audio' ? number('Taille %', 'size', 5, 100) : null,
    copies:
      k === 'sticker'
        ? number(
            'Quantité',
            'copies',
            1,
            200,
            'Stickers collés par cadeau (un combo de 50 roses × 1 = 50 stickers, sans limite)',
          )
        : null,
    duration: number('Durée (s)', 'duration_s', 0, 120, durationTitle),
    volume: k !== 'image' ? number('Volume', 'volume', 0, 100) : null,
    effect: visual ? choice('Effet', 'effect', EFFECTS, 'fondu') : null,
    repeat: k !== 'sticker' ? check('Cadeau ×N : rejouer', 'repeat') : null,
    hue: visual ? check('Couleur au hasard', 'hue_random') : null,
  };
  row.display = el('div', { class: 'sc-display' });
  return row.display;
};

export const drawDisplay = (row, item) => {
  const d = item.display || {};
  const parts = row.displayParts;
  for (const part of Object.values(parts)) if (part) part.draw(d);
  const free = d.place === 'libre';
  const node = (part) => (part ? part.node : null);
  place(
    row.display,
    node(parts.place),
    free ? [node(parts.x), node(parts.y)] : null,
    node(parts.size),
    node(parts.copies),
    node(parts.duration),
    node(parts.volume),
    node(parts.effect),
    node(parts.repeat),
    node(parts.hue),
  );
};
