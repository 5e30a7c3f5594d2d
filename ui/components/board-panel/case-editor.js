// The case editor of a scene board's row: where its gift and text stand in the case (placed by
// dragging them in the preview), its second gift and a picture of its own.
import { el, icon, setChildren } from '../../runtime/dom.js';
import { redraw } from '../../runtime/redraw.js';
import { errorToast } from '../../runtime/toast.js';
import { openFile } from '../../runtime/files.js';
import { inApp } from '../../runtime/shell.js';
import { modal } from '../../runtime/dialog.js';
import { sceneBoardClearImage, sceneBoardSetImage } from '../../runtime/commands.gen.js';
import { clampNumber, giftScaleDefault, placeFields } from './board-rules.js';
import { button, field, keepCardText, rowPicture } from './controls.js';
import { card, changed, flush, rowOf, saveNow, takeRows } from './saving.js';
import { openSecondGift } from './second-gift.js';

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

function cardSlider(p, rule, label, name, lo, hi, fallback, unit) {
  const stored = card(p, rule)[name];
  const value = clampNumber(blank(stored) ? fallback : stored, lo, hi, fallback);
  const shown = el('span', { class: 'bp-value' }, `${value}${unit}`);
  const input = el('input', { type: 'range', min: lo, max: hi, step: 1, value, 'data-card': name });
  input.addEventListener('input', () => {
    const v = clampNumber(input.value, lo, hi, fallback);
    setChildren(shown, `${v}${unit}`);
    card(p, rule)[name] = v;
    changed(p);
  });
  return el('label', { class: 'bp-field' }, el('span', null, label, ' ', shown), input);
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
  const side = el('div', { class: 'bp-case-side' });
  const frame = p.previewAddress
    ? el('iframe', {
        class: 'bp-case-frame',
        src: `${p.previewAddress}&case=${encodeURIComponent(rule)}`,
        title: `Aperçu de la case ${row.name}`,
      })
    : el('p', { class: 'hint' }, "Aperçu indisponible (serveur d'overlays arrêté).");
  const listen = (e) => {
    if (!frame.contentWindow || e.source !== frame.contentWindow) return;
    const fields = placeFields(e.data, rule);
    if (!fields) return;
    Object.assign(card(p, rule), fields);
    changed(p);
    draw();
  };

  function draw() {
    const current = rowOf(p, rule) || row;
    const own = card(p, rule);
    const clearFields = (...names) => {
      for (const n of names) delete own[n];
    };
    const text = el('textarea', {
      class: 'form-control',
      maxlength: 80,
      rows: Math.max(1, String(own.text || '').split('\n').length),
      placeholder: current.default_text || '',
      'aria-label': 'Texte de la case (Entrée : une ligne de plus)',
    });
    text.value = own.text || '';
    text.addEventListener('input', () => {
      card(p, rule).text = keepCardText(text);
      changed(p);
    });
    const place = typeof own.text_pos === 'string' ? own.text_pos : '';
    const second = current.gift2;
    const hasSecond = !blank(own.gift2);
    // The button just used and the text being typed stay in the page through the drawing.
    redraw(
      side,
      el(
        'section',
        { class: 'bp-case-part', 'data-part': 'gift' },
        el('h5', null, `Cadeau : ${current.name}`),
        cardSlider(
          p,
          rule,
          'Taille du cadeau',
          'gift_scale',
          10,
          100,
          giftScaleDefault(p.settings, !!current.custom),
          ' %',
        ),
        button(
          'Remettre à sa place',
          () => {
            clearFields('gift_x', 'gift_y', 'gift_scale');
            changed(p);
            draw();
          },
          {
            class: 'btn btn-secondary btn-sm bp-reset-gift',
            disabled: blank(own.gift_x) && blank(own.gift_y) && blank(own.gift_scale),
          },
        ),
      ),
      el(
        'section',
        { class: 'bp-case-part', 'data-part': 'text' },
        el('h5', null, 'Texte de la case'),
        text,
        el('p', { class: 'hint' }, 'Entrée : une ligne de plus (3 au plus), empilées et centrées.'),
        field(
          'Place par rapport au cadeau',
          el(
            'div',
            { class: 'bp-segments' },
            TEXT_PLACES.map(([value, label]) =>
              button(
                label,
                () => {
                  own.text_pos = value;
                  clearFields('text_x', 'text_y');
                  changed(p);
                  draw();
                },
                { class: `btn btn-sm ${value === place ? 'btn-primary' : 'btn-secondary'}`, 'data-place': value },
              ),
            ),
          ),
        ),
        el(
          'p',
          { class: 'hint' },
          'Attrape le texte dans l’aperçu et pose-le où tu veux ; puis les flèches du clavier le décalent (Maj : plus vite).',
        ),
        button(
          'Remettre le texte à sa place',
          () => {
            clearFields('text_x', 'text_y');
            changed(p);
            draw();
          },
          { class: 'btn btn-secondary btn-sm bp-reset-text', disabled: blank(own.text_x) && blank(own.text_y) },
        ),
      ),
      el(
        'section',
        { class: 'bp-case-part', 'data-part': 'gift2' },
        el('h5', null, '2ᵉ cadeau sur la même case'),
        hasSecond && second
          ? el(
              'div',
              { class: 'bp-gift2-now' },
              rowPicture(second.image, () => icon('fa-gift')),
              el('span', null, ` ${second.name || ''}`),
            )
          : null,
        el(
          'div',
          { class: 'bp-row-tools' },
          button(
            hasSecond ? 'Changer' : 'Choisir un cadeau… (images de tous les cadeaux)',
            async () => {
              if (await openSecondGift(p, rule)) draw();
            },
            { class: 'btn btn-secondary btn-sm bp-gift2-choose', disabled: !inApp },
          ),
          hasSecond
            ? button(
                'Retirer',
                async () => {
                  clearFields('gift2_x', 'gift2_y', 'gift2_scale');
                  own.gift2 = '';
                  await saveNow(p);
                  draw();
                },
                { class: 'btn btn-secondary btn-sm bp-gift2-clear', disabled: !inApp },
              )
            : null,
        ),
        hasSecond
          ? cardSlider(
              p,
              rule,
              'Taille du 2ᵉ cadeau',
              'gift2_scale',
              10,
              100,
              giftScaleDefault(p.settings, false),
              ' %',
            )
          : null,
        el(
          'p',
          { class: 'hint' },
          'Un déclencheur de la scène : sa propre case disparaît de l’overlay, il s’affiche ici. Un autre cadeau : juste son image.',
        ),
      ),
      el(
        'section',
        { class: 'bp-case-part', 'data-part': 'image' },
        el('h5', null, "Image de l'action"),
        el(
          'p',
          { class: 'hint' },
          current.custom
            ? 'Elle s’adapte toute seule à la case ; le cadeau devient un petit logo.'
            : 'Une image à toi (PNG, JPG, WebP, GIF) : elle remplit la case, le cadeau devient un petit logo.',
        ),
        el(
          'div',
          { class: 'bp-row-tools' },
          button(
            current.custom ? "Changer l'image…" : 'Choisir une image…',
            async () => {
              await pickImage(p, current);
              draw();
            },
            { class: 'btn btn-secondary btn-sm bp-image', disabled: !inApp },
          ),
          current.custom
            ? button(
                'Retirer',
                async () => {
                  await clearImage(p, current);
                  draw();
                },
                { class: 'btn btn-secondary btn-sm bp-clear', disabled: !inApp },
              )
            : null,
        ),
        current.custom ? cardSlider(p, rule, "Taille de l'image", 'image_scale', 20, 200, 100, ' %') : null,
        current.custom
          ? (() => {
              const input = el('input', { type: 'checkbox', 'data-card': 'image_outline' });
              input.checked = own.image_outline === true;
              input.addEventListener('change', () => {
                own.image_outline = input.checked;
                changed(p);
                draw();
              });
              return el('label', { class: 'bp-check' }, input, " Contour de l'image");
            })()
          : null,
        current.custom && own.image_outline === true
          ? (() => {
              const input = el('input', {
                type: 'color',
                'data-card': 'image_outline_color',
                value: own.image_outline_color || '#ffffff',
              });
              input.addEventListener('input', () => {
                own.image_outline_color = input.value;
                changed(p);
              });
              return field('Couleur', input);
            })()
          : null,
        current.custom && own.image_outline === true
          ? cardSlider(p, rule, 'Épaisseur', 'image_outline_px', 1, 12, 4, ' px')
          : null,
      ),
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
