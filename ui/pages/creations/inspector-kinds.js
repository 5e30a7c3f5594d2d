// The inspector's sections of images, gifts, decorations, WIN elements and of the page itself
// (nothing selected): an image's picture (replaced, without its background, at its picture's
// proportions), flips, crop and border; a gift's flips and border; a decoration's shape and
// colour; a WIN element's overlay, tuned or made new; the page's name, format, background look and
// the canvas's shortcuts. Each section reads the selected element (or the creation) again when
// its values are shown, and writes through the inspector's edit operations.
import { el, icon } from '../../runtime/dom.js';
import { settle, showValue } from '../../runtime/drawing.js';
import { errorToast, toast } from '../../runtime/toast.js';
import { markBusy } from '../../runtime/focus.js';
import { overlaysList } from '../../runtime/commands.gen.js';
import { openInstanceEditor } from '../../components/overlay-editor/editor/editor.js';
import { pageSize } from '../../../overlay-pages/shared/creation-model.js';
import { FITS } from './inspector-case.js';
import { removeBackground } from './inspector-cutout.js';
import {
  blurHasBackground,
  cropPercent,
  croppedSide,
  pageLook,
  radiusMax,
  uncropped,
  withFlip,
  withPageLook,
  withPictureRatio,
} from './inspector-rules.js';

const CREATION_PICTURE = /^f-[0-9a-f]{16}\.(png|jpg|webp|gif)$/;
// One background removal at a time, whichever editor asked for it.
let cutting = false;

const DECO_SHAPES = [
  ['etoile', 'Étoile'],
  ['coeur', 'Cœur'],
  ['badge', 'Badge'],
  ['cercle', 'Cercle'],
  ['fleche', 'Flèche'],
  ['ligne', 'Ligne'],
];
const CROP_SIDES = [
  ['t', 'Haut'],
  ['b', 'Bas'],
  ['l', 'Gauche'],
  ['r', 'Droite'],
];
const SHORTCUTS = [
  ['Flèches', '1 px'],
  ['Maj + flèches', '10 px'],
  ['Maj + coin', 'inverser les proportions'],
  ['Alt', 'sans aimant ; image : recadrer'],
  ['Double-clic image', 'recadrer'],
  ['Maj / Ctrl + clic', 'plusieurs'],
  ['Glisser sur le vide', 'sélection par zone'],
  ['Ctrl + A', 'tout sélectionner'],
  ['Ctrl + D', 'dupliquer'],
  ['Suppr', 'supprimer'],
  ['Ctrl + Z / Ctrl + Y', 'annuler / rétablir'],
  ['Ctrl + S', 'enregistrer'],
  ['Échap', 'désélectionner'],
];

const styleOf = (e) => (e && e.style) || {};

// A button that is pressed or not: `label()` and `on()` are read whenever values are shown.
function toggleButton(f, ic, label, title, on, onclick, cls = '') {
  const b = el('button', { type: 'button', class: `btn btn-secondary btn-sm ${cls}`.trim(), title, onclick });
  f.live(() => {
    const text = ` ${label()}`;
    if (b.textContent !== text) b.replaceChildren(icon(ic), text);
    const pressed = !!on();
    b.classList.toggle('active', pressed);
    b.setAttribute('aria-pressed', String(pressed));
  });
  return b;
}

// `ctx`: {api, editElement(field, change), setKindStep(field), setStyle(field), format()}, as
// the inspector has them.
export function kindSections(f, ctx) {
  const { api, editElement, setKindStep, setStyle, format } = ctx;
  const one = () => api.selected();

  // "Contour et ombre": the border's colour and width, and the shadow.
  const borderSection = () =>
    f.section(
      'Contour et ombre',
      f.colourRow('Contour', () => styleOf(one()).border || '#f5c542', setStyle('border')),
      f.numberRow('Épaisseur', 'px', 0, 20, () => styleOf(one()).border_px ?? 0, setStyle('border_px')),
      f.checkRow('Ombre', () => styleOf(one()).shadow, setStyle('shadow')),
    );

  // "Retourner": each flip set or removed, a step of its own.
  const flipSection = () =>
    f.section(
      'Retourner',
      el(
        'div',
        { class: 'crt-button-row' },
        [
          ['flip_x', 'Horizontal', 'Retourner horizontalement', 'fa-arrows-left-right'],
          ['flip_y', 'Vertical', 'Retourner verticalement', 'fa-arrows-up-down'],
        ].map(([field, label, title, ic]) =>
          toggleButton(
            f,
            ic,
            () => label,
            title,
            () => one()[field] === true,
            () => editElement(null, (x) => withFlip(x, field, x[field] !== true)),
            `crt-flip crt-${field}`,
          ),
        ),
      ),
    );

  // "Image": the picture replaced or without its background, the box at the picture's
  // proportions (once the preview told them), how the picture fills it and its corners.
  const imageSection = () => {
    const cut = f.action(
      'fa-wand-magic-sparkles',
      "Supprimer l'arrière-plan",
      "Garde le sujet et rend le fond transparent (IA sur ton PC, rien n'est envoyé)",
      async () => {
        const c = api.working();
        const x = one();
        if (cutting || !c || !x || !CREATION_PICTURE.test(x.kind.file || '')) return;
        cutting = true;
        ctx.show();
        try {
          await removeBackground(
            c.key,
            x.kind.file,
            () => api.working(),
            (after) => api.edit(after, null),
          );
        } finally {
          cutting = false;
          ctx.show();
        }
      },
    );
    cut.classList.add('crt-cutout');
    // Busy while the background is taken away (its dialogs give the keyboard back to it).
    f.live(() => {
      cut.disabled = !CREATION_PICTURE.test(one().kind.file || '');
      markBusy(cut, cutting);
    });
    const ratioOf = () => (api.pictureRatio ? api.pictureRatio(one().kind.file) : undefined);
    const proportions = f.action(
      'fa-expand',
      "Proportions de l'image",
      "La hauteur suit la largeur selon les proportions de l'image",
      () => {
        const ratio = ratioOf();
        if (ratio > 0) editElement(null, (x) => withPictureRatio(x, ratio, format()));
      },
    );
    proportions.classList.add('crt-picture-ratio');
    f.live(() => (proportions.disabled = !(ratioOf() > 0)));
    return f.section(
      'Image',
      f.action('fa-image', "Remplacer l'image", "Remplacer l'image", async () => {
        const file = await ctx.importPicture();
        if (file) setKindStep('file')(file);
      }),
      cut,
      proportions,
      f.segmentRow('Cadrage', FITS, () => one().kind.fit || 'remplir', setKindStep('fit')),
      f.numberRow(
        'Coins arrondis',
        'px',
        0,
        () => radiusMax(one()),
        () => styleOf(one()).radius ?? 0,
        (v) => editElement('radius', (x) => ({ ...x, style: { ...styleOf(x), radius: Math.min(v, radiusMax(x)) } })),
      ),
    );
  };

  // "Recadrage": the editor's crop mode, each side in percent, and the whole picture back.
  const cropSection = () => {
    const mode = toggleButton(
      f,
      'fa-crop-simple',
      () => (api.cropping && api.cropping() ? 'Terminer le recadrage' : 'Recadrer'),
      'Recadrer',
      () => api.cropping && api.cropping(),
      () => api.setCrop && api.setCrop(!api.cropping()),
      'crt-crop-mode',
    );
    f.live(() => {
      const on = !!(api.cropping && api.cropping());
      mode.classList.toggle('btn-primary', on);
      mode.classList.toggle('btn-secondary', !on);
    });
    const reset = f.action('fa-rotate-left', 'Annuler le recadrage', 'Annuler le recadrage', () =>
      editElement(null, uncropped),
    );
    reset.classList.add('crt-crop-reset');
    // Once the whole picture is back, the button keeps the keyboard, marked unusable.
    f.live(() => markBusy(reset, !one().crop));
    return f.section(
      'Recadrage',
      mode,
      CROP_SIDES.map(([side, label]) =>
        f.numberRow(
          label,
          '%',
          0,
          90,
          () => cropPercent(one(), side),
          (v) => editElement(`crop_${side}`, (x) => croppedSide(x, side, v)),
        ),
      ),
      reset,
      f.note(
        "Tirez le milieu d'un côté pour ne couper que ce côté (Alt ou « Recadrer » : les coins aussi). L'image ne bouge pas.",
      ),
    );
  };

  // "Élément": a decoration's shape and colour.
  const decoSection = () =>
    f.section(
      'Élément',
      f.selectRow('Forme', DECO_SHAPES, () => one().kind.shape || 'etoile', setKindStep('shape')),
      f.colourRow('Couleur', () => styleOf(one()).color || '#ffffff', setStyle('color')),
    );

  // "WIN": the element's WIN overlay chosen, tuned in the overlay editor or made new.
  const winSection = () => {
    // The WIN overlays as they are listed now (read while they load, then as they are pushed).
    const loading = () => !!(api.winsLoading && api.winsLoading());
    const options = () => {
      if (loading()) return [['', 'Chargement…']];
      const wins = api.wins ? api.wins() : [];
      const overlay = one().kind.overlay;
      const list = [['', 'Choisir un WIN'], ...wins.map((x) => [x.id, x.name])];
      if (overlay && !wins.some((x) => x.id === overlay)) list.push([overlay, 'WIN supprimé']);
      return list;
    };
    const select = f.selectRow(
      'Overlay WIN',
      options,
      () => (loading() ? '' : one().kind.overlay || ''),
      setKindStep('overlay'),
    );
    const field = select.querySelector('select');
    f.live(() => (field.disabled = loading()));
    const tune = f.action('fa-sliders', 'Régler le WIN…', 'Régler le WIN…', async () => {
      const id = one().kind.overlay;
      if (!id) return;
      let found;
      try {
        const list = await overlaysList({ legacy: null });
        found = (Array.isArray(list) ? list : []).find((o) => o && o.id === id && o.kind === 'win');
      } catch (error) {
        errorToast(error);
        return;
      }
      if (!found) {
        toast("Ce WIN n'existe plus : choisis-en un autre ou crée-en un nouveau.", 'info');
        return;
      }
      await openInstanceEditor(found, { baseUrl: api.overlayBase ? api.overlayBase() : '' });
    });
    tune.classList.add('crt-win-tune');
    f.live(() => (tune.disabled = !one().kind.overlay));
    const create = f.action('fa-plus', 'Nouveau WIN', 'Nouveau WIN', async () => {
      const id = one().id;
      const entry = api.createWin ? await api.createWin() : null;
      const c = api.working();
      if (!entry || !c || !c.elements.some((x) => x.id === id)) return;
      api.edit(
        {
          ...c,
          elements: c.elements.map((x) => (x.id === id ? { ...x, kind: { ...x.kind, overlay: entry.id } } : x)),
        },
        null,
      );
    });
    create.classList.add('crt-win-new');
    return f.section(
      'WIN',
      select,
      tune,
      create,
      f.note(
        "Les 10 designs, la scène lue (+ / −), le compteur et les cadeaux se règlent dans « Régler le WIN… ». Le WIN s'ajuste tout seul à la taille de son cadre.",
      ),
    );
  };

  // The page (nothing selected): its name and format, its background look, the shortcuts, as
  // [name, make] pairs.
  const pageSections = () => [
    ['creation', pageSection],
    ['background', backgroundSection],
    ['shortcuts', shortcutsSection],
  ];
  const pageSection = () => {
    const name = el('input', {
      type: 'text',
      class: 'form-control',
      maxlength: '40',
      spellcheck: 'false',
      'aria-label': 'Nom',
    });
    name.addEventListener('input', () => {
      const v = name.value.trim();
      if (v) api.edit({ ...api.working(), name: v.slice(0, 40) }, 'prop:creation:name');
    });
    // Enter keeps the name typed (the stored one, trimmed) and the keyboard.
    name.addEventListener('keydown', (e) => {
      if (e.key !== 'Enter') return;
      settle(name);
      showValue(name, api.working().name);
      ctx.show();
    });
    name.addEventListener('blur', () => ctx.show());
    f.live(() => {
      showValue(name, api.working().name);
    });
    const size = el('p', { class: 'hint crt-page-size' });
    f.live(() => {
      const { w, h } = pageSize(format());
      const text = `${w} × ${h} px · les positions sont en pixels du format.`;
      if (size.textContent !== text) size.textContent = text;
    });
    return f.section(
      'Création',
      el('label', { class: 'crt-field crt-field-text' }, el('span', null, 'Nom'), name),
      f.segmentRow(
        'Format',
        [
          ['paysage', 'Paysage'],
          ['portrait', 'Portrait'],
        ],
        () => format(),
        (value) => api.setFormat && api.setFormat(value),
      ),
      size,
    );
  };
  const backgroundSection = () => {
    const look = (field) => (v) => api.edit(withPageLook(api.working(), field, v), `page:${field}`);
    const blurNote = f.note(
      "Le flou s'applique à l'image tout en bas des calques (le fond). Mettez une image en dernier calque pour l'utiliser.",
      'fa-circle-info',
    );
    blurNote.classList.add('crt-blur-note');
    f.live(() => (blurNote.hidden = blurHasBackground(api.working())));
    const vignetteSize = f.sliderRow(
      'Taille',
      '%',
      0,
      100,
      () => pageLook(api.working()).vignette_size,
      look('vignette_size'),
    );
    f.live(() => (vignetteSize.hidden = pageLook(api.working()).vignette === 0));
    return f.section(
      'Arrière-plan',
      f.sliderRow('Flou du fond', 'px', 0, 40, () => pageLook(api.working()).bg_blur, look('bg_blur')),
      blurNote,
      f.sliderRow('Vignettage', '%', 0, 100, () => pageLook(api.working()).vignette, look('vignette')),
      vignetteSize,
      f.note('0 = désactivé. Le vignettage assombrit les bords de la page, sous vos éléments.'),
    );
  };
  const shortcutsSection = () =>
    f.section(
      'Raccourcis',
      el(
        'dl',
        { class: 'crt-shortcuts' },
        SHORTCUTS.map(([keys, meaning]) => [el('dt', null, keys), el('dd', null, meaning)]),
      ),
    );

  return { borderSection, flipSection, imageSection, cropSection, decoSection, winSection, pageSections };
}
