// A media's controls on the Screens page: its trigger (with its count, command, viewer or gifts)
// and its display (place, size, quantity, duration, volume, effect, repeat, colour).
import { el, icon } from '../../runtime/dom.js';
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
import { field, giftName, loadDonors, select, update } from './core.js';

// A viewer name field's state, kept across the drawings of its media.
const viewerMemo = (p, screen, item) => {
  p.viewerFields ||= new Map();
  const key = `${screen.id}:${item.id}`;
  if (!p.viewerFields.has(key)) p.viewerFields.set(key, {});
  return p.viewerFields.get(key);
};

export const triggerControls = (p, screen, item) => {
  const t = item.trigger || { kind: 'manuel' };
  const set = (change) => update(p, screen, item, (copy) => change(copy.trigger));
  const kind = select(TRIGGER_KINDS, t.kind, 'Déclencheur', (value) =>
    update(p, screen, item, (copy) => {
      copy.trigger = newTrigger(value);
    }),
  );
  kind.dataset.key = `${item.id}:Déclencheur`;
  const extra = [];
  if (t.kind === 'cadeau_min' || t.kind === 'likes') {
    const key = t.kind === 'likes' ? 'every' : 'coins';
    const input = el('input', {
      type: 'number',
      min: 1,
      class: 'form-control',
      'aria-label': t.kind === 'likes' ? 'Likes' : 'Pièces',
    });
    input.value = String(t[key] ?? 1);
    input.addEventListener('change', () =>
      set((trigger) => {
        trigger[key] = fieldNumber(input.value, 1, Number.MAX_SAFE_INTEGER, 1);
      }),
    );
    extra.push(field(t.kind === 'likes' ? 'Likes' : 'Pièces', input));
  } else if (t.kind === 'commande') {
    const input = el('input', {
      type: 'text',
      maxlength: 31,
      placeholder: '!danse',
      class: 'form-control',
      'aria-label': 'Commande',
    });
    input.value = `!${t.word || ''}`;
    input.addEventListener('change', () =>
      set((trigger) => {
        trigger.word = input.value;
      }),
    );
    extra.push(field('Commande', input));
  } else if (t.kind === 'arrivee') {
    const viewer = viewerNameField(
      t.pseudo,
      (text) =>
        set((trigger) => {
          trigger.pseudo = text;
        }),
      () => loadDonors(p),
      viewerMemo(p, screen, item),
    );
    extra.push(field('Pseudo', viewer));
  } else if (t.kind === 'cadeaux') {
    const ids = Array.isArray(t.gift_ids) ? t.gift_ids : [];
    const chips = ids.map((id) =>
      el(
        'span',
        { class: 'sc-chip' },
        giftName(p, id) || `#${id}`,
        el(
          'button',
          {
            type: 'button',
            class: 'btn btn-ghost btn-sm',
            title: 'Retirer',
            'aria-label': 'Retirer',
            onclick: () =>
              set((trigger) => {
                trigger.gift_ids = trigger.gift_ids.filter((g) => g !== id);
              }),
          },
          icon('fa-xmark'),
        ),
      ),
    );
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
      if (gift && !ids.includes(gift.id))
        await set((trigger) => {
          trigger.gift_ids = [...trigger.gift_ids, gift.id];
        });
    });
    // The chips name the chosen gifts; the hint speaks only while there is none.
    extra.push(
      el('div', { class: 'sc-chips' }, ...chips, pick),
      ids.length
        ? null
        : el(
            'p',
            { class: 'hint' },
            triggerLabel(t, (id) => giftName(p, id)),
          ),
    );
  }
  return el('div', { class: 'sc-trigger' }, field('Déclencheur', kind), ...extra);
};

export const displayControls = (p, screen, item) => {
  const d = item.display || {};
  const k = item.kind;
  const number = (label, key, lo, hi, shown = d[key], title = null) => {
    const input = el('input', {
      type: 'number',
      min: lo,
      max: hi,
      class: 'form-control',
      'aria-label': label,
      title,
    });
    input.value = String(shown ?? lo);
    input.dataset.key = `${item.id}:${label}`;
    input.addEventListener('change', () =>
      update(p, screen, item, (copy) => {
        copy.display[key] = fieldNumber(input.value, lo, hi, 0);
      }),
    );
    return field(label, input);
  };
  const check = (label, key) => {
    const input = el('input', { type: 'checkbox', 'aria-label': label });
    input.checked = !!d[key];
    input.addEventListener('change', () =>
      update(p, screen, item, (copy) => {
        copy.display[key] = input.checked;
      }),
    );
    return el('label', { class: 'sc-check' }, input, ' ', label);
  };
  const visual = k !== 'audio' && k !== 'sticker';
  const durationTitle =
    k === 'tiktok'
      ? "0 : la durée de l'animation"
      : k === 'sticker'
        ? 'Temps où le sticker reste collé (0 : 4 s)'
        : '0 : la durée de la vidéo / du son, 5 s pour une image';
  return el(
    'div',
    { class: 'sc-display' },
    visual
      ? field(
          'Position',
          select(PLACES, d.place || 'centre', 'Position', (v) =>
            update(p, screen, item, (copy) => {
              copy.display.place = v;
            }),
          ),
        )
      : null,
    d.place === 'libre' && k !== 'audio' ? [number('X %', 'x', 0, 100), number('Y %', 'y', 0, 100)] : null,
    k !== 'audio' ? number('Taille %', 'size', 5, 100) : null,
    k === 'sticker'
      ? number(
          'Quantité',
          'copies',
          1,
          200,
          d.copies ?? 1,
          'Stickers collés par cadeau (un combo de 50 roses × 1 = 50 stickers, sans limite)',
        )
      : null,
    number('Durée (s)', 'duration_s', 0, 120, d.duration_s, durationTitle),
    k !== 'image' ? number('Volume', 'volume', 0, 100) : null,
    visual
      ? field(
          'Effet',
          select(EFFECTS, d.effect || 'fondu', 'Effet', (v) =>
            update(p, screen, item, (copy) => {
              copy.display.effect = v;
            }),
          ),
        )
      : null,
    k !== 'sticker' ? check('Cadeau ×N : rejouer', 'repeat') : null,
    visual ? check('Couleur au hasard', 'hue_random') : null,
  );
};
