// The pages' drawing: on an instance page each snapshot puts the design and the style on the page,
// then hands the snapshot to the renderer of its kind; on a page of a kind of its own (a top board,
// a gift board, a scene board) each picture of its stream goes to the renderer of that kind.
// Renderers register by kind; a kind without one draws nothing. A renderer is `draw(root, snapshot, context)`, with `context` holding `state` (its own
// memory, emptied when the kind changes or the instance is gone), `animScale` (the style's factor
// of animation durations and time-outs), `design` (the design kit's row that the snapshot names
// for the page, or null for the style tab's design; the renderer puts it on what wears it) and
// `fit()` (fits the texts again after a late change). A snapshot's `source` ("test" or "demo";
// absent: the live) numbers its items apart from the others: a change of source starts the
// renderer afresh, as a change of kind does, so that no item is taken for one played before.
import { applyElementRules, elementRules, elementSheet } from './elements.js';
import { fitTexts } from './fit-text.js';
import { snapshotDesign } from './gallery-model.js';
import { applyStyle } from './style-vars.js';

const renderers = new Map();
const views = new Set();

// Registers the renderer of a kind; a page already showing that kind draws its last snapshot.
export function registerRenderer(kind, draw) {
  renderers.set(kind, draw);
  for (const view of views) view.redraw(kind);
}

export function createView(doc, root) {
  const body = doc.body;
  const memo = { look: null, rules: null };
  let kind = null;
  let source = null;
  let last = null;
  let context = null;

  const draw = () => {
    const renderer = renderers.get(kind);
    if (!renderer) {
      root.replaceChildren();
      return;
    }
    renderer(root, last, context);
    fitTexts(root);
  };

  const apply = (snapshot) => {
    if (!snapshot || typeof snapshot !== 'object' || typeof snapshot.kind !== 'string') return;
    const from = typeof snapshot.source === 'string' ? snapshot.source : 'live';
    if (snapshot.kind !== kind || from !== source) {
      kind = snapshot.kind;
      source = from;
      root.replaceChildren();
      context = { state: {}, animScale: 1, design: null, fit: () => fitTexts(root) };
    }
    last = snapshot;
    context.design = snapshotDesign(snapshot);
    const look = applyStyle(
      body,
      memo,
      snapshot.style,
      snapshot.design,
      context.design ? context.design.palette : null,
    );
    context.animScale = look.animScale;
    const style = snapshot.style && typeof snapshot.style === 'object' ? snapshot.style : {};
    const rules = elementRules(style.elements, kind);
    const rulesKey = JSON.stringify(rules);
    const rulesChanged = rulesKey !== memo.rules;
    if (rulesChanged) {
      applyElementRules(elementSheet(doc), rules);
      memo.rules = rulesKey;
    }
    // A new look changes the texts' sizes as much as a new content does: the drawing fits them.
    draw();
  };

  const gone = () => {
    root.replaceChildren();
    kind = null;
    source = null;
    last = null;
    context = null;
  };

  const view = {
    apply,
    gone,
    redraw(registered) {
      if (last && registered === kind) draw();
    },
  };
  views.add(view);
  return view;
}

// The view of a page of a kind of its own: `apply(picture)` draws the stream's picture with the
// renderer registered for `kind` (the same `context`, without design or style: the page carries
// its own); `gone()` empties the page and the renderer's memory.
export function createPageView(root, kind) {
  let last = null;
  let context = null;

  const draw = () => {
    const renderer = renderers.get(kind);
    if (!renderer) return;
    renderer(root, last, context);
    fitTexts(root);
  };

  const view = {
    apply(picture) {
      if (!context) context = { state: {}, animScale: 1, design: null, fit: () => fitTexts(root) };
      last = picture;
      draw();
    },
    gone() {
      root.replaceChildren();
      last = null;
      context = null;
    },
    redraw(registered) {
      if (last && registered === kind) draw();
    },
  };
  views.add(view);
  return view;
}
