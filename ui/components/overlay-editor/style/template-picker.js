// The template picker: a tile per built-in template (and an optional tile to start from scratch),
// each with a frozen preview of the instance in that template's look; the chosen tile's preview
// plays. Only a few frames load at once, in template order.
import { el, icon, addChildren } from '../../../runtime/dom.js';
import { previewUrl, recommendedSize, templatePageId } from '../overlay-rules.js';
import { dropFrame, makeFrame, placeFrame, watchSize } from '../frames.js';
import { normaliseStyle } from './style-rules.js';

export const SCRATCH = Object.freeze({ scratch: true });
const SETTLE_MS = 700;

// createTemplatePicker({instance, templates, baseUrl, scratch, onSelect, onUse, loading}) ->
// {el, selected(), markCurrent(id), dispose()}.
export function createTemplatePicker({
  instance,
  templates,
  baseUrl,
  scratch = false,
  onSelect = () => {},
  onUse = () => {},
  loading = 2,
}) {
  const grid = el('div', { class: 'ov-templates', role: 'group', 'aria-label': 'Modèles' });
  const tiles = [];
  let selected = null;
  let disposed = false;

  function tile(template) {
    const thumb = el('div', { class: 'ov-template-thumb' });
    const mark = el('span', { class: 'ov-template-current', hidden: true }, 'Actuel');
    const name = template === SCRATCH ? 'Partir de zéro' : template.name;
    const tag = template === SCRATCH ? 'Vierge' : template.tag;
    const button = el(
      'button',
      {
        type: 'button',
        class: 'ov-template',
        'aria-pressed': 'false',
        title: template === SCRATCH ? null : `${template.name} · ${template.tag}`,
        'data-id': template === SCRATCH ? '' : template.id,
      },
      thumb,
      mark,
      el('span', { class: 'ov-template-name' }, name),
      el('span', { class: 'ov-template-tag' }, tag),
    );
    const t = { template, button, thumb, mark, frame: null, state: 'waiting', timer: null, stopFit: null, size: null };
    if (template === SCRATCH) {
      addChildren(
        thumb,
        el('span', { class: 'ov-template-scratch' }, icon('fa-wand-magic-sparkles'), ' Design par défaut'),
      );
      t.state = 'none';
    } else if (!baseUrl) {
      addChildren(thumb, el('span', { class: 'ov-offline' }, 'Aperçu indisponible'));
      t.state = 'none';
    } else {
      t.size = recommendedSize(instance.kind, instance.settings, normaliseStyle(template.style));
    }
    button.addEventListener('click', () => choose(t));
    button.addEventListener('dblclick', () => {
      choose(t);
      onUse(t.template);
    });
    return t;
  }

  function unload(t) {
    clearTimeout(t.timer);
    if (t.stopFit) t.stopFit();
    t.stopFit = null;
    dropFrame(t.frame);
    t.frame = null;
  }

  function load(t, animated) {
    unload(t);
    t.state = 'loading';
    const mode = animated ? 'live' : 'still';
    const frame = makeFrame({
      title: `Aperçu du modèle ${t.template.name}`,
      src: previewUrl(baseUrl, templatePageId(t.template.id, instance.id), mode),
      w: t.size.w,
      h: t.size.h,
    });
    frame.style.visibility = 'hidden';
    frame.addEventListener('load', () => {
      if (t.frame !== frame) return;
      frame.style.visibility = '';
      const settled = () => {
        if (t.frame !== frame) return;
        t.state = 'loaded';
        pump();
      };
      if (animated) settled();
      else t.timer = setTimeout(settled, SETTLE_MS);
    });
    t.frame = frame;
    addChildren(t.thumb, frame);
    const refit = () => placeFrame(frame, t.thumb, t.size.w, t.size.h);
    refit();
    t.stopFit = watchSize(t.thumb, refit);
  }

  // Starts the waiting frames, in template order, while fewer than `loading` are loading.
  function pump() {
    if (disposed) return;
    let busy = tiles.filter((t) => t.state === 'loading').length;
    for (const t of tiles) {
      if (busy >= loading) break;
      if (t.state !== 'waiting') continue;
      load(t, t === selected);
      busy++;
    }
  }

  function choose(t) {
    if (selected === t) return;
    const before = selected;
    selected = t;
    for (const x of tiles) x.button.setAttribute('aria-pressed', String(x === t));
    // The tile left goes back to the waiting list, to load frozen again.
    if (before && before.state !== 'none') {
      unload(before);
      before.state = 'waiting';
    }
    if (t.state !== 'none') load(t, true);
    onSelect(t.template);
    pump();
  }

  if (scratch) tiles.push(tile(SCRATCH));
  for (const template of templates) tiles.push(tile(template));
  for (const t of tiles) grid.appendChild(t.button);
  pump();

  return {
    el: grid,
    selected: () => (selected ? selected.template : null),
    markCurrent(id) {
      for (const t of tiles) t.mark.hidden = t.template === SCRATCH || t.template.id !== id;
    },
    dispose() {
      disposed = true;
      for (const t of tiles) unload(t);
    },
  };
}
