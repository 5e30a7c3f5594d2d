// The case editor of a scene board's row: where its gift and text stand in the case (placed by
// dragging them in the preview), its second gift and a picture of its own. Its controls are made
// once when it opens and written in place as the case changes (a drag in the preview, a button, a
// saved view), so that the button just used and the text being typed stay the same elements.
import { el, icon } from '../../runtime/dom.js';
import { changed as differs, place, setAttrs, setText, showChecked, showValue } from '../../runtime/drawing.js';
import { errorToast } from '../../runtime/toast.js';
import { openFile } from '../../runtime/files.js';
import { inApp } from '../../runtime/shell.js';
import { modal } from '../../runtime/dialog.js';
import { sceneBoardClearImage, sceneBoardSetImage } from '../../runtime/commands.gen.js';
import { unavailableText } from '../../runtime/overlay-server.js';
import { clampNumber, giftScaleDefault, placeFields } from './board-rules.js';
import { button, keepCardText, rowPicture } from './controls.js';
import { card, changed, flush, rowOf, saveNow, takeRows } from './saving.js';
import { openSecondGift } from './second-gift.js';
import { markBusy } from '../../runtime/focus.js';

const IMAGE_FILTERS = [{ name: 'Image', extensions: ['png', 'jpg', 'jpeg', 'webp', 'gif'] }];
const blank = (v) => v === undefined || v === null || v === '';
const TEXT_PLACES = [
  ['', 'Comme le style'],
  ['premier', 'Premier plan'],
  ['dessus', 'Au-dessus'],
  ['dessous', 'En dessous'],
  ['gauche', 'À gauche'],
  ['droite', 'À droite'],
];

// A slider of the case's own card; `fallback()` gives the value shown while the card has none.
function cardSlider(p, rule, label, name, lo, hi, fallback, unit) {
  const valueOf = () => {
    const stored = card(p, rule)[name];
    return clampNumber(blank(stored) ? fallback() : stored, lo, hi, fallback());
  };
  const first = valueOf();
  const shown = el('span', { class: 'bp-value' }, `${first}${unit}`);
  const input = el('input', { type: 'range', min: lo, max: hi, step: 1, value: first, 'data-card': name });
  input.addEventListener('input', () => {
    const v = clampNumber(input.value, lo, hi, fallback());
    setText(shown, `${v}${unit}`);
    card(p, rule)[name] = v;
    changed(p);
  });
  return {
    node: el('label', { class: 'bp-field', 'data-key': name }, el('span', null, label, ' ', shown), input),
    show() {
      const value = valueOf();
      if (showValue(input, value)) setText(shown, `${value}${unit}`);
    },
  };
}

async function pickImage(p, row) {
  let path;
  try {
    path = await openFile(IMAGE_FILTERS);
  } catch (e) {
    errorToast(e);
    return;
  }
  if (!path) return;
  await flush(p);
  try {
    takeRows(p, await sceneBoardSetImage({ id: p.id, rule: row.rule, path }));
    p.drawRows();
  } catch (e) {
    errorToast(e);
  }
}

async function clearImage(p, row) {
  await flush(p);
  try {
    takeRows(p, await sceneBoardClearImage({ id: p.id, rule: row.rule }));
    p.drawRows();
  } catch (e) {
    errorToast(e);
  }
}

export function openCaseEditor(p, row) {
  const rule = row.rule;
  const current = () => rowOf(p, rule) || row;
  const own = () => card(p, rule);
  const clearFields = (...names) => {
    const o = own();
    for (const n of names) delete o[n];
  };
  const frame = p.previewAddress
    ? el('iframe', {
        class: 'bp-case-frame',
        src: `${p.previewAddress}&case=${encodeURIComponent(rule)}`,
        title: `Aperçu de la case ${row.name}`,
      })
    : el('p', { class: 'hint' }, unavailableText(p.status, "Aperçu indisponible (serveur d'overlays arrêté)."));
  const listen = (e) => {
    if (!frame.contentWindow || e.source !== frame.contentWindow) return;
    const fields = placeFields(e.data, rule);
    if (!fields) return;
    Object.assign(own(), fields);
    changed(p);
    draw();
  };
  // What a button does, then the case drawn again (a button that goes with it, « Retirer », leaves
  // the keyboard on its tools, from where Tab reaches « Choisir »: never on a button the next key
  // would press).
  const act = (fn) => async () => {
    await fn();
    draw();
  };

  // The gift: its size and its place.
  const giftTitle = el('h5');
  const giftScale = cardSlider(p, rule, 'Taille du cadeau', 'gift_scale', 10, 100, () =>
    giftScaleDefault(p.settings, !!current().custom),
  );
  const resetGift = button(
    'Remettre à sa place',
    act(() => {
      clearFields('gift_x', 'gift_y', 'gift_scale');
      changed(p);
    }),
    { class: 'btn btn-secondary btn-sm bp-reset-gift' },
  );
  const giftPart = el('section', { class: 'bp-case-part', 'data-part': 'gift' }, giftTitle, giftScale.node, resetGift);

  // The text: what it says, its place beside the gift or where it was dragged.
  const text = el('textarea', {
    class: 'form-control',
    maxlength: 80,
    'aria-label': 'Texte de la case (Entrée : une ligne de plus)',
  });
  text.addEventListener('input', () => {
    own().text = keepCardText(text);
    changed(p);
  });
  const places = TEXT_PLACES.map(([value, label]) =>
    button(
      label,
      act(() => {
        own().text_pos = value;
        clearFields('text_x', 'text_y');
        changed(p);
      }),
      { class: 'btn btn-sm btn-secondary', 'data-place': value },
    ),
  );
  const resetText = button(
    'Remettre le texte à sa place',
    act(() => {
      clearFields('text_x', 'text_y');
      changed(p);
    }),
    { class: 'btn btn-secondary btn-sm bp-reset-text' },
  );
  const textPart = el(
    'section',
    { class: 'bp-case-part', 'data-part': 'text' },
    el('h5', null, 'Texte de la case'),
    text,
    el('p', { class: 'hint' }, 'Entrée : une ligne de plus (3 au plus), empilées et centrées.'),
    el(
      'label',
      { class: 'bp-field' },
      el('span', null, 'Place par rapport au cadeau'),
      el('div', { class: 'bp-segments' }, places),
    ),
    el(
      'p',
      { class: 'hint' },
      'Attrape le texte dans l’aperçu et pose-le où tu veux ; puis les flèches du clavier le décalent (Maj : plus vite).',
    ),
    resetText,
  );

  // The second gift in the same case: the one chosen, the buttons to change or remove it, its size.
  const secondName = el('span');
  const secondNow = el('div', { class: 'bp-gift2-now' });
  const chooseSecond = button(
    '',
    act(() => openSecondGift(p, rule)),
    { class: 'btn btn-secondary btn-sm bp-gift2-choose', disabled: !inApp },
  );
  const clearSecond = button(
    'Retirer',
    act(async () => {
      clearFields('gift2_x', 'gift2_y', 'gift2_scale');
      own().gift2 = '';
      await saveNow(p);
    }),
    { class: 'btn btn-secondary btn-sm bp-gift2-clear', disabled: !inApp },
  );
  const secondTools = el('div', { class: 'bp-row-tools' });
  const secondScale = cardSlider(p, rule, 'Taille du 2ᵉ cadeau', 'gift2_scale', 10, 100, () =>
    giftScaleDefault(p.settings, false),
  );
  const secondHint = el(
    'p',
    { class: 'hint' },
    'Un déclencheur de la scène : sa propre case disparaît de l’overlay, il s’affiche ici. Un autre cadeau : juste son image.',
  );
  const secondHead = el('h5', null, '2ᵉ cadeau sur la même case');
  const secondPart = el('section', { class: 'bp-case-part', 'data-part': 'gift2' });

  // A picture of the case's own: chosen, removed, its size and outline.
  const imageHint = el('p', { class: 'hint' });
  const chooseImage = button(
    '',
    act(() => pickImage(p, current())),
    { class: 'btn btn-secondary btn-sm bp-image', disabled: !inApp },
  );
  const clearImageButton = button(
    'Retirer',
    act(() => clearImage(p, current())),
    { class: 'btn btn-secondary btn-sm bp-clear', disabled: !inApp },
  );
  const imageTools = el('div', { class: 'bp-row-tools' });
  const imageScale = cardSlider(p, rule, "Taille de l'image", 'image_scale', 20, 200, () => 100, ' %');
  const outline = el('input', { type: 'checkbox', 'data-card': 'image_outline' });
  outline.addEventListener('change', () => {
    own().image_outline = outline.checked;
    changed(p);
    draw();
  });
  const outlineField = el('label', { class: 'bp-check', 'data-key': 'image_outline' }, outline, " Contour de l'image");
  const outlineColour = el('input', { type: 'color', 'data-card': 'image_outline_color' });
  outlineColour.addEventListener('input', () => {
    own().image_outline_color = outlineColour.value;
    changed(p);
  });
  const outlineColourField = el(
    'label',
    { class: 'bp-field', 'data-key': 'image_outline_color' },
    el('span', null, 'Couleur'),
    outlineColour,
  );
  const outlinePx = cardSlider(p, rule, 'Épaisseur', 'image_outline_px', 1, 12, () => 4, ' px');
  const imageHead = el('h5', null, "Image de l'action");
  const imagePart = el('section', { class: 'bp-case-part', 'data-part': 'image' });

  const side = el('div', { class: 'bp-case-side' }, giftPart, textPart, secondPart, imagePart);

  function draw() {
    const now = current();
    const o = own();
    setText(giftTitle, `Cadeau : ${now.name}`);
    giftScale.show();
    // Once back in place, the reset buttons keep the keyboard, marked unusable.
    markBusy(resetGift, blank(o.gift_x) && blank(o.gift_y) && blank(o.gift_scale));

    showValue(text, o.text || '');
    setAttrs(text, {
      rows: Math.max(1, String(o.text || '').split('\n').length),
      placeholder: now.default_text || '',
    });
    const at = typeof o.text_pos === 'string' ? o.text_pos : '';
    for (const b of places)
      setAttrs(b, { class: `btn btn-sm ${b.dataset.place === at ? 'btn-primary' : 'btn-secondary'}` });
    markBusy(resetText, blank(o.text_x) && blank(o.text_y));

    const second = now.gift2;
    const hasSecond = !blank(o.gift2);
    if (second && differs(secondNow, 'picture', second.image || null)) {
      place(
        secondNow,
        rowPicture(second.image, () => icon('fa-gift')),
        secondName,
      );
    }
    setText(secondName, ` ${(second && second.name) || ''}`);
    setText(chooseSecond, hasSecond ? 'Changer' : 'Choisir un cadeau… (images de tous les cadeaux)');
    place(secondTools, chooseSecond, hasSecond ? clearSecond : null);
    if (hasSecond) secondScale.show();
    place(
      secondPart,
      secondHead,
      hasSecond && second ? secondNow : null,
      secondTools,
      hasSecond ? secondScale.node : null,
      secondHint,
    );

    const custom = !!now.custom;
    const outlined = custom && o.image_outline === true;
    setText(
      imageHint,
      custom
        ? 'Elle s’adapte toute seule à la case ; le cadeau devient un petit logo.'
        : 'Une image à toi (PNG, JPG, WebP, GIF) : elle remplit la case, le cadeau devient un petit logo.',
    );
    setText(chooseImage, custom ? "Changer l'image…" : 'Choisir une image…');
    place(imageTools, chooseImage, custom ? clearImageButton : null);
    if (custom) imageScale.show();
    showChecked(outline, o.image_outline === true);
    if (outlined) {
      showValue(outlineColour, o.image_outline_color || '#ffffff');
      outlinePx.show();
    }
    place(
      imagePart,
      imageHead,
      imageHint,
      imageTools,
      custom ? imageScale.node : null,
      custom ? outlineField : null,
      outlined ? outlineColourField : null,
      outlined ? outlinePx.node : null,
    );
  }

  draw();
  window.addEventListener('message', listen);
  modal({
    title: `Personnaliser la case « ${row.name} »`,
    large: true,
    body: [
      el('p', { class: 'hint' }, 'Attrape un cadeau dans l’aperçu et pose-le où tu veux. Tout s’enregistre tout seul.'),
      el('div', { class: 'bp-case' }, frame, side),
    ],
    buttons: [{ label: 'Terminé', value: true, class: 'btn-primary' }],
  }).then(() => {
    window.removeEventListener('message', listen);
    flush(p);
    p.drawRows();
  });
}
