// The Dock page's side panel: the preview frame at a chosen size, the test button, and how to
// install the dock's link in OBS. Made once and written in place: the frame is made again when
// the dock's address changes, and loaded again when a load did not reach its page (dock-frame.js).
import { el, icon } from '../../runtime/dom.js';
import { changed, place, setAttrs, setText, showValue } from '../../runtime/drawing.js';
import { inApp } from '../../runtime/client.js';
import { readLocal, writeLocal } from '../../runtime/storage.js';
import { copyText } from '../../runtime/menu.js';
import { errorToast, toast } from '../../runtime/toast.js';
import { dockOpenInBrowser, dockTest } from '../../runtime/commands.gen.js';
import { appliedLine, previewLink } from './dock-rules.js';
import { LINK_KEY, SIZE_KEY } from './dock-state.js';
import { dockFrame } from './dock-frame.js';

const WIDTHS = [
  ['Étroit', 280],
  ['Standard', 340],
  ['Large', 420],
];

// Builds the panel's node; answers its drawing.
export function dockSide(dp) {
  const appliedIcon = icon('fa-circle-info');
  const appliedText = el('span');
  const appliedNode = el('p', { class: 'dock-applied' }, appliedIcon, appliedText);

  function drawApplied() {
    setAttrs(appliedIcon, { class: `fa-solid ${dp.file.obs ? 'fa-circle-check' : 'fa-circle-info'}` });
    setText(appliedText, appliedLine(dp.file));
  }

  const resize = (w, h) => {
    dp.size = { w, h };
    writeLocal(SIZE_KEY, JSON.stringify(dp.size));
    drawSide();
  };
  // A size slider and its figure.
  function sizeSlider(label, min, max, step, changeTo) {
    const input = el('input', { type: 'range', min, max, step, 'aria-label': label });
    const out = el('span', { class: 'dock-slider-value' });
    input.addEventListener('change', () => changeTo(Number(input.value)));
    const node = el(
      'div',
      { class: 'form-group dock-field' },
      el('label', null, label),
      el('div', { class: 'dock-slider' }, input, out),
    );
    return { node, show: (v) => showValue(input, String(v)) && setText(out, `${v} px`) };
  }
  const width = sizeSlider('Largeur', 240, 640, 10, (w) => resize(w, dp.size.h));
  const height = sizeSlider('Hauteur', 300, 1000, 20, (h) => resize(dp.size.w, h));
  const widths = WIDTHS.map(([label, w]) => ({
    w,
    node: el(
      'button',
      { type: 'button', class: 'btn btn-ghost btn-sm', onclick: () => resize(w, dp.size.h) },
      `${label} ${w}`,
    ),
  }));
  // Why there is no preview (nothing while the server's state is not known).
  const offlineWords = el('span');
  const offline = el('p', { class: 'dock-offline' }, icon('fa-plug-circle-xmark'), offlineWords);
  const unreachable = el(
    'p',
    { class: 'dock-offline' },
    icon('fa-plug-circle-xmark'),
    " Aperçu indisponible : la page du dock ne s'est pas chargée.",
  );
  const previewBox = el('div', { class: 'dock-preview-box' });
  const testButton = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-secondary btn-sm',
      'data-action': 'test',
      title: "Des faux messages et cadeaux (marqués TEST, jamais comptés) dans l'aperçu et dans ton dock OBS",
      onclick: () => test(),
    },
    icon('fa-play'),
    ' Tester',
  );
  const linkField = el('input', {
    type: 'text',
    class: 'form-control',
    readonly: true,
    'aria-label': 'Lien du dock OBS',
  });
  const copyButton = el(
    'button',
    { type: 'button', class: 'btn btn-primary btn-sm', 'data-action': 'copy-link', onclick: () => copyLink() },
    icon('fa-copy'),
    ' Copier le lien OBS',
  );
  const openButton = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm', 'data-action': 'open-link', onclick: () => openLink() },
    icon('fa-up-right-from-square'),
    ' Ouvrir dans le navigateur',
  );
  const warning = el(
    'div',
    { class: 'dock-warning', hidden: true },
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
  );
  const install = el(
    'details',
    { class: 'dock-group', open: true },
    el('summary', null, 'Installer dans OBS'),
    el(
      'div',
      { class: 'dock-group-body' },
      el('label', null, 'Lien du dock OBS'),
      linkField,
      el('div', { class: 'dock-link-buttons' }, copyButton, openButton),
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
  const side = el(
    'aside',
    { class: 'dock-side' },
    el(
      'div',
      { class: 'dock-side-head' },
      el('h3', null, 'Aperçu'),
      el('span', { class: 'hint' }, "données d'exemple, fictives"),
    ),
    el(
      'div',
      { class: 'dock-widths' },
      widths.map((b) => b.node),
    ),
    width.node,
    height.node,
    previewBox,
    testButton,
    install,
  );

  // The preview frame of the dock's current address; until its page says it listens, nothing is
  // sent to it (dock-state.js). A frame whose loads never reached the page gives way to a line.
  function makeFrame() {
    const frame = dockFrame(
      previewLink(dp.link),
      { class: 'dock-preview', title: 'Aperçu du dock OBS' },
      {
        ready: () => {
          if (dp.frame !== frame) return;
          dp.frameLoaded = true;
          dp.lastSent = '';
          if (dp.alive) dp.sendPreview(true);
        },
        gaveUp: () => {
          if (dp.frame !== frame || !dp.alive) return;
          dp.frame = null;
          dp.frameLoaded = false;
          place(previewBox, unreachable);
        },
      },
    );
    return frame;
  }

  function drawSide() {
    side.style.width = `${Math.max(360, dp.size.w + 30)}px`;
    for (const b of widths) b.node.classList.toggle('active', dp.size.w === b.w);
    width.show(dp.size.w);
    height.show(dp.size.h);
    if (changed(side, 'link', dp.link)) {
      dp.frame = dp.link ? makeFrame() : null;
      dp.frameLoaded = false;
      dp.lastSent = '';
      place(previewBox, dp.frame || offline);
    }
    setText(offlineWords, dp.offline);
    offline.hidden = !dp.offline;
    // The box keeps the frame's height whatever it shows (the frame, why there is none, or nothing
    // yet): a server that stops or comes back moves nothing below it.
    previewBox.style.height = `${dp.size.h}px`;
    if (dp.frame) {
      dp.frame.style.width = `${dp.size.w}px`;
      dp.frame.style.height = `${dp.size.h}px`;
    }
    const copied = readLocal(LINK_KEY);
    showValue(linkField, dp.link);
    linkField.disabled = !dp.link;
    setAttrs(copyButton, { disabled: !dp.link });
    setAttrs(openButton, { disabled: !dp.link });
    setAttrs(testButton, { disabled: !dp.link || !inApp });
    warning.hidden = !(dp.link && copied && copied !== dp.link);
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
