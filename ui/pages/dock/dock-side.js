// The Dock page's side panel: the preview frame at a chosen size, the test button, and how to
// install the dock's link in OBS.
import { el, icon, clear } from '../../runtime/dom.js';
import { redraw } from '../../runtime/redraw.js';
import { inApp } from '../../runtime/client.js';
import { readLocal, writeLocal } from '../../runtime/storage.js';
import { copyText } from '../../runtime/menu.js';
import { errorToast, toast } from '../../runtime/toast.js';
import { dockOpenInBrowser, dockTest } from '../../runtime/commands.gen.js';
import { appliedLine, previewLink } from './dock-rules.js';
import { LINK_KEY, SIZE_KEY } from './dock-state.js';

const WIDTHS = [
  ['Étroit', 280],
  ['Standard', 340],
  ['Large', 420],
];

// Builds the panel's node; answers its drawing.
export function dockSide(dp) {
  const side = el('aside', { class: 'dock-side' });
  const appliedNode = el('p', { class: 'dock-applied' });

  function drawApplied() {
    clear(appliedNode);
    appliedNode.append(icon(dp.file.obs ? 'fa-circle-check' : 'fa-circle-info'), appliedLine(dp.file));
  }

  function drawSide() {
    dp.frame = null;
    dp.lastSent = '';
    side.style.width = `${Math.max(360, dp.size.w + 30)}px`;
    const sizeOut = (v, unit) => el('span', { class: 'dock-slider-value' }, `${v} ${unit}`);
    const resize = (w, h) => {
      dp.size = { w, h };
      writeLocal(SIZE_KEY, JSON.stringify(dp.size));
      drawSide();
    };
    const widthInput = el('input', {
      type: 'range',
      min: 240,
      max: 640,
      step: 10,
      value: dp.size.w,
      'aria-label': 'Largeur',
    });
    const heightInput = el('input', {
      type: 'range',
      min: 300,
      max: 1000,
      step: 20,
      value: dp.size.h,
      'aria-label': 'Hauteur',
    });
    widthInput.addEventListener('change', () => resize(Number(widthInput.value), dp.size.h));
    heightInput.addEventListener('change', () => resize(dp.size.w, Number(heightInput.value)));
    let previewNode;
    if (dp.link) {
      dp.frame = el('iframe', { class: 'dock-preview', src: previewLink(dp.link), title: 'Aperçu du dock OBS' });
      dp.frameLoaded = false;
      dp.frame.style.width = `${dp.size.w}px`;
      dp.frame.style.height = `${dp.size.h}px`;
      dp.frame.addEventListener('load', () => {
        dp.frameLoaded = true;
        if (dp.alive) dp.sendPreview(true);
      });
      previewNode = dp.frame;
    } else {
      previewNode = el(
        'p',
        { class: 'dock-offline' },
        icon('fa-plug-circle-xmark'),
        " Aperçu indisponible : serveur d'overlays arrêté.",
      );
    }
    const copied = readLocal(LINK_KEY);
    const linkField = el('input', {
      type: 'text',
      class: 'form-control',
      readonly: true,
      value: dp.link,
      'aria-label': 'Lien du dock OBS',
      disabled: !dp.link,
    });
    const warning =
      dp.link && copied && copied !== dp.link
        ? el(
            'div',
            { class: 'dock-warning' },
            el('strong', null, 'Le lien du dock a changé (nouveau code secret ou nouveau port). '),
            "Ton dock OBS utilise peut-être encore l'ancien lien. Dans OBS → Docks → Docks de navigateur personnalisés, remplace-le par le nouveau lien ci-dessus.",
            el(
              'button',
              {
                type: 'button',
                class: 'btn btn-secondary btn-sm',
                onclick: () => (writeLocal(LINK_KEY, dp.link), drawSide()),
              },
              "C'est fait",
            ),
          )
        : null;
    const install = el(
      'details',
      { class: 'dock-group', open: true },
      el('summary', null, 'Installer dans OBS'),
      el(
        'div',
        { class: 'dock-group-body' },
        el('label', null, 'Lien du dock OBS'),
        linkField,
        el(
          'div',
          { class: 'dock-link-buttons' },
          el(
            'button',
            {
              type: 'button',
              class: 'btn btn-primary btn-sm',
              'data-action': 'copy-link',
              disabled: !dp.link,
              onclick: () => copyLink(),
            },
            icon('fa-copy'),
            ' Copier le lien OBS',
          ),
          el(
            'button',
            {
              type: 'button',
              class: 'btn btn-secondary btn-sm',
              'data-action': 'open-link',
              disabled: !dp.link,
              onclick: () => openLink(),
            },
            icon('fa-up-right-from-square'),
            ' Ouvrir dans le navigateur',
          ),
        ),
        warning,
        el(
          'ol',
          { class: 'dock-steps' },
          el('li', null, 'Dans OBS : menu ', el('strong', null, 'Docks → Docks de navigateur personnalisés…'), '.'),
          el(
            'li',
            null,
            'Donne-lui un nom, colle le lien dans ',
            el('strong', null, 'URL'),
            ', puis ',
            el('strong', null, 'Appliquer'),
            '.',
          ),
          el(
            'li',
            null,
            'Pour changer de design plus tard : « Appliquer » ici. Le dock change tout seul, garde le même lien.',
          ),
        ),
        appliedNode,
      ),
    );
    redraw(
      side,
      el(
        'div',
        { class: 'dock-side-head' },
        el('h3', null, 'Aperçu'),
        el('span', { class: 'hint' }, "données d'exemple, fictives"),
      ),
      el(
        'div',
        { class: 'dock-widths' },
        WIDTHS.map(([label, w]) =>
          el(
            'button',
            {
              type: 'button',
              class: `btn btn-ghost btn-sm${dp.size.w === w ? ' active' : ''}`,
              onclick: () => resize(w, dp.size.h),
            },
            `${label} ${w}`,
          ),
        ),
      ),
      el(
        'div',
        { class: 'form-group dock-field' },
        el('label', null, 'Largeur'),
        el('div', { class: 'dock-slider' }, widthInput, sizeOut(dp.size.w, 'px')),
      ),
      el(
        'div',
        { class: 'form-group dock-field' },
        el('label', null, 'Hauteur'),
        el('div', { class: 'dock-slider' }, heightInput, sizeOut(dp.size.h, 'px')),
      ),
      el('div', { class: 'dock-preview-box' }, previewNode),
      el(
        'button',
        {
          type: 'button',
          class: 'btn btn-secondary btn-sm',
          'data-action': 'test',
          disabled: !dp.link || !inApp,
          title: "Des faux messages et cadeaux (marqués TEST, jamais comptés) dans l'aperçu et dans ton dock OBS",
          onclick: () => test(),
        },
        icon('fa-play'),
        ' Tester',
      ),
      install,
    );
  }

  function copyLink() {
    if (!dp.link) return;
    copyText(dp.link, 'Lien du dock copié : colle-le dans OBS.');
    writeLocal(LINK_KEY, dp.link);
    drawSide();
  }

  async function openLink() {
    if (!dp.link) return;
    try {
      await dockOpenInBrowser({ url: dp.link });
    } catch (e) {
      if (dp.alive) errorToast(e);
    }
  }

  async function test() {
    try {
      const started = await dockTest();
      if (!dp.alive) return;
      if (started === false) toast('Un test est déjà en cours.', 'info');
      else toast("Test lancé : regarde l'aperçu (et ton dock OBS).", 'success');
    } catch (e) {
      if (dp.alive) errorToast(e);
    }
  }
  return { side, drawApplied, drawSide };
}
