// Creating an overlay: the catalogue of kinds and presets with a frozen preview of each, then an
// optional built-in template, then the instance editor on the new overlay.
import { el, icon, addChildren } from '../../runtime/dom.js';
import { modal } from '../../runtime/dialog.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { overlaysCreate, overlaysDelete, overlaysUpdate, overlayTemplatesList } from '../../runtime/commands.gen.js';
import {
  CREATION_CATALOGUE,
  creationRequest,
  demoPageId,
  designOf,
  previewUrl,
  recommendedSize,
} from '../../components/overlay-editor/overlay-rules.js';
import { dropFrame, makeFrame, placeFrame, watchSize } from '../../components/overlay-editor/frames.js';
import { createTemplatePicker, SCRATCH } from '../../components/overlay-editor/style/template-picker.js';
import { normaliseStyle } from '../../components/overlay-editor/style/style-rules.js';
import { focusShown, markBusy } from '../../runtime/focus.js';

// The kind and preset the streamer chooses, or null.
function chooseEntry(baseUrl) {
  let chosen = null;
  const stops = [];
  const frames = [];
  const tiles = CREATION_CATALOGUE.map((entry) => {
    const thumb = el('div', { class: 'ov-create-thumb' });
    const tile = el(
      'button',
      { type: 'button', class: 'ov-create-tile', 'aria-pressed': 'false', 'data-id': entry.id },
      baseUrl ? thumb : null,
      el('span', { class: 'ov-create-title' }, icon(entry.icon), ` ${entry.label}`),
      el('span', { class: 'ov-create-desc' }, entry.description),
    );
    if (baseUrl) {
      const size = recommendedSize(entry.kind, { metric: entry.metric, vue: entry.vue }, {});
      const frame = makeFrame({
        title: `Aperçu ${entry.label}`,
        src: previewUrl(baseUrl, demoPageId(entry.id), 'still'),
        w: size.w,
        h: size.h,
      });
      frame.setAttribute('loading', 'lazy');
      addChildren(thumb, frame);
      frames.push(frame);
      const refit = () => placeFrame(frame, thumb, size.w, size.h);
      refit();
      stops.push(watchSize(thumb, refit));
    }
    tile.addEventListener('click', () => select(entry, tile));
    tile.addEventListener('dblclick', () => {
      select(entry, tile);
      const primary = tile.closest('.modal').querySelector('.modal-footer .btn-primary');
      if (primary) primary.click();
    });
    return tile;
  });
  function select(entry, tile) {
    chosen = entry;
    for (const t of tiles) t.setAttribute('aria-pressed', String(t === tile));
  }
  return modal({
    title: 'Créer un overlay',
    large: true,
    body: [
      el('p', { class: 'hint' }, "Choisis le type d'overlay. Tu régleras ensuite son nom, son design et ses options."),
      el('div', { class: 'ov-create-grid', role: 'group', 'aria-label': "Type d'overlay" }, tiles),
    ],
    buttons: [
      { label: 'Annuler', value: 'cancel', class: 'btn-ghost' },
      {
        label: 'Créer',
        value: 'ok',
        class: 'btn-primary',
        onClick: () => {
          if (chosen) return true;
          focusShown(tiles[0], { preventScroll: false });
          return false;
        },
      },
    ],
  }).then((value) => {
    for (const stop of stops) stop();
    for (const f of frames) dropFrame(f);
    return value === 'ok' ? chosen : null;
  });
}

// The template the streamer takes for a new instance: a template, SCRATCH, or null (cancelled).
function chooseTemplate(instance, templates, baseUrl) {
  let primary = null;
  let picker = null;
  picker = createTemplatePicker({
    instance,
    templates,
    baseUrl,
    scratch: true,
    loading: 2,
    onSelect: (t) => {
      if (!primary) return;
      primary.disabled = false;
      markBusy(primary, false);
      primary.textContent = t === SCRATCH ? 'Partir de zéro' : 'Utiliser ce modèle';
    },
    onUse: () => primary && primary.click(),
  });
  return modal({
    title: 'Choisir un modèle',
    large: true,
    body: [
      el(
        'p',
        { class: 'hint' },
        'Un look fini à partir duquel régler ton overlay (aperçus avec des exemples). Tu pourras tout modifier ensuite.',
      ),
      picker.el,
    ],
    buttons: [
      { label: 'Annuler', value: 'cancel', class: 'btn-ghost' },
      {
        label: 'Utiliser ce modèle',
        value: 'ok',
        class: 'btn-primary',
        disabled: true,
        onClick: () => !!picker.selected(),
      },
    ],
    onOpen: () => {
      primary = picker.el.closest('.modal').querySelector('.modal-footer .btn-primary');
    },
  }).then((value) => {
    const chosen = picker.selected();
    picker.dispose();
    return value === 'ok' ? chosen : null;
  });
}

// The whole flow; `page` gives baseUrl(), reload(), dialogOpened(), dialogClosed() and
// editInstance(instance, {quiet}).
export async function createOverlay(page) {
  const entry = await chooseEntry(page.base());
  if (!entry) return;
  const { create, patch } = creationRequest(entry);
  let made;
  try {
    made = await overlaysCreate(create);
    if (patch) made = await overlaysUpdate({ instance: { ...made, settings: { ...(made.settings || {}), ...patch } } });
  } catch (e) {
    errorToast(e);
    page.reload();
    return;
  }
  page.reload();

  let templates = [];
  try {
    const list = await overlayTemplatesList();
    templates = (Array.isArray(list) ? list : []).filter(
      (t) => t && Array.isArray(t.kinds) && t.kinds.includes(made.kind),
    );
  } catch (e) {
    console.warn('overlay_templates_list:', e);
  }
  let template = null;
  if (templates.length) {
    page.dialogOpened();
    try {
      template = await chooseTemplate(made, templates, page.base());
    } finally {
      page.dialogClosed();
    }
    if (!template) {
      try {
        await overlaysDelete({ id: made.id });
      } catch (e) {
        errorToast(e);
      }
      page.reload();
      return;
    }
  }
  if (template && template !== SCRATCH) {
    try {
      made = await overlaysUpdate({
        instance: { ...made, design: designOf(template.design), style: normaliseStyle(template.style) },
      });
    } catch (e) {
      errorToast(e);
    }
  }
  const withTemplate = template && template !== SCRATCH ? ` avec le modèle « ${template.name} »` : '';
  toast(`Overlay « ${made.name} » créé${withTemplate}.`, 'success');
  page.reload();
  page.edit(made, { quiet: true });
}
