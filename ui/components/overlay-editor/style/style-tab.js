// The "Style" tab of the instance editor: templates, saved styles, the 78 designs, sizes,
// background, border, shadow, animations, text, colours and fonts. It holds the instance's design
// and raw style; every change runs the editor's look change (repaint, size line, push, listeners).
// Each group is a module of its own (style-*.js) that receives the tab's state and adds its
// operations to it; the rules they apply are in style-rules.js.
import { el } from '../../../runtime/dom.js';
import { errorToast } from '../../../runtime/toast.js';
import { designOf } from '../overlay-rules.js';
import { createLookPreview } from '../editor/look-preview.js';
import { effectiveStyle, mergeEffective, normaliseStyle } from './style-rules.js';
import { styleRows } from './style-rows.js';
import { styleTemplates } from './style-templates.js';
import { styleSaved } from './style-saved.js';
import { styleDesign, swatchOf } from './style-design.js';
import { styleGroups } from './style-groups.js';

export { swatchOf };

// createStyleTab({instance, baseUrl, sizeLine(), pushInfo(), sizeOf(style)}) -> the tab:
// `sizeLine` repaints the editor's size line, `pushInfo()` gives the tried settings and focus key
// that go with each push, `sizeOf(style)` the page's recommended size with the current settings.
export function createStyleTab({ instance, baseUrl, sizeLine, pushInfo, sizeOf }) {
  // The tab's state, which every group receives.
  const st = {
    instance,
    baseUrl,
    kind: instance.kind,
    design: designOf(instance.design),
    raw: normaliseStyle(instance.style),
    lookListeners: [],
    templates: null,
    templatePicker: null,
    styles: [],
    stylesRead: false,
    stylesBusy: false,
    shownOnce: false,
    rows: [], // {paint(style, eff), keys}
    groups: [],
  };

  const effective = () => effectiveStyle(st.kind, st.raw);

  const preview = createLookPreview({
    instance: st.instance,
    baseUrl: st.baseUrl,
    look: () => ({ design: st.design, style: effective(), ...pushInfo() }),
    size: () => sizeOf(effective()),
  });

  // Every change of the look: repaint, the size line, the push, then the look listeners (the
  // current template's mark first).
  function change(meta = {}) {
    st.raw = normaliseStyle(st.raw);
    paint();
    sizeLine();
    preview.push(meta);
    for (const fn of st.lookListeners) fn(meta);
  }

  function setKey(key, value, meta = {}) {
    const next = { ...st.raw };
    if (value === undefined || value === null || value === '') delete next[key];
    else next[key] = value;
    st.raw = normaliseStyle(next);
    change(meta);
  }
  Object.assign(st, { effective, preview, change, setKey });

  // In this order: the groups are shown in the order they are made.
  Object.assign(st, styleRows(st));
  styleTemplates(st);
  Object.assign(st, styleSaved(st));
  styleDesign(st);
  Object.assign(st, styleGroups(st));

  const node = el(
    'div',
    { class: 'ovs-tab' },
    st.groups.map((g) => g.node),
    el('div', { class: 'ovs-block' }, st.resetAll, st.resetHint),
  );

  function paint() {
    const eff = effective();
    for (const r of st.rows) r.paint(eff);
    st.paintGroups(eff);
  }
  paint();

  return {
    el: node,
    preview: preview.el,
    look: preview,
    get design() {
      return st.design;
    },
    get style() {
      return effective();
    },
    get rawStyle() {
      return st.raw;
    },
    // Shown for the first time: the saved styles are read, and their group opens when there are some.
    shown() {
      if (st.shownOnce) return;
      st.shownOnce = true;
      st.readStyles('').then(
        () => {
          if (st.styles.length) st.sGroup.node.open = true;
        },
        (e) => {
          st.stylesRead = false;
          errorToast(e);
        },
      );
    },
    get stylesRead() {
      return st.stylesRead;
    },
    setStyle(eff, meta) {
      st.raw = mergeEffective(st.kind, st.raw, eff);
      change(meta);
    },
    setLook(nextDesign, nextRaw, meta) {
      st.design = designOf(nextDesign);
      st.raw = normaliseStyle(nextRaw);
      change(meta);
    },
    onLook: (fn) => st.lookListeners.push(fn),
    listeners: st.lookListeners,
    close() {
      if (st.templatePicker) st.templatePicker.dispose();
      preview.close();
    },
  };
}
