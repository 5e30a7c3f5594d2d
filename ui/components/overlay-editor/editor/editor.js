// The overlay instance editor: a dialog with the instance's name and kind settings, its look
// ("Style") and its elements' looks ("Éléments"), beside a live preview that shows every change
// at once. The unsaved look and settings go to the preview pages only, so that OBS keeps showing
// the stored instance until "Enregistrer" succeeds. Look changes go into an undo history. What is
// typed is drawn first: the preview follows after the frame (see look-preview.js), and only
// when what it shows changed (the name is not in it).
import { el, icon } from '../../../runtime/dom.js';
import { errorText } from '../../../runtime/errors.js';
import { toast } from '../../../runtime/toast.js';
import { modal } from '../../../runtime/dialog.js';
import { overlaysUpdate } from '../../../runtime/commands.gen.js';
import { clearInvalid, fieldError, formGroup, quietRead, textField } from '../../overlay-form/controls.js';
import { stopFieldPreviews } from '../../overlay-form/sound-field.js';
import { kindInfo, recommendedSize } from '../overlay-rules.js';
import { createStyleTab } from '../style/style-tab.js';
import { createElementsTab } from '../style/elements-tab.js';
import { normaliseStyle } from '../style/style-rules.js';
import { createKindEditor } from '../kinds/index.js';
import { createHistory } from './edit-math.js';
import { createOnPreview } from './on-preview.js';
import { focusFollows } from '../../../runtime/focus.js';

export const SETTINGS_PUSH_MS = 150;
const TEXT_INPUTS = new Set(['text', 'search', 'number', 'email', 'url', 'password', 'tel', '']);

// Whether a key's target is a text entry, whose own undo the editor leaves alone.
function textEntry(t) {
  if (!t || t.nodeType !== 1) return false;
  if (t.isContentEditable || t.tagName === 'TEXTAREA') return true;
  return t.tagName === 'INPUT' && TEXT_INPUTS.has((t.getAttribute('type') || '').toLowerCase());
}

// Numbers given to the controls without an id, for the editor's life.
const controlNumbers = new WeakMap();
let nextNumber = 1;

// The history tag of the focused control: "ui:" + its id (or "ui:#" + a number), none for the page.
function focusTag() {
  const a = document.activeElement;
  if (!a || a === document.body || a === document.documentElement) return null;
  if (a.id) return `ui:${a.id}`;
  if (!controlNumbers.has(a)) controlNumbers.set(a, nextNumber++);
  return `ui:#${controlNumbers.get(a)}`;
}

// Opens the editor on `instance`; resolves with the stored instance, or null when cancelled.
// `context`: {baseUrl, gifts}.
export function openInstanceEditor(instance, context = {}) {
  const kind = instance.kind;
  const info = kindInfo(kind);
  const baseUrl = context.baseUrl || '';
  const ctx = { baseUrl, gifts: context.gifts ?? null };
  const history = createHistory();
  let tried = null;
  let focusKey = null;
  let sizeSettings = instance.settings || {};
  let pushTimer = null;
  // The settings and preview focus the preview shows (as one JSON text): a change that leaves
  // them as they are (the name) pushes nothing.
  let shownSettings = null;
  let previous = null;
  let lastDesign = null;
  let applying = false;
  let dialogNode = null;
  let closed = false;

  const name = textField(instance.name || '', 60, '', { 'aria-label': 'Nom' });
  // The fields are in forms: at each letter typed (or choice made) in a field outside a form the
  // engine goes over every element of the page (the whole editor, its hidden tabs, the page under
  // it) before the frame that draws the letter; in a form, over that form's fields. The name has a
  // form of its own, the kind's settings, the style and the elements one each. They send nothing:
  // Enter is the dialog's or the field's own.
  const fieldForm = (cls, ...children) => {
    const form = el('form', { class: cls }, children);
    form.addEventListener('submit', (e) => e.preventDefault());
    return form;
  };
  const nameForm = fieldForm('ove-name-form', formGroup('Nom', name));
  const sizeText = el('span');
  const sizeLineNode = el('p', { class: 'hint ove-size' }, icon('fa-ruler-combined'), ' ', sizeText);
  const errorLine = el('p', { class: 'ove-error', role: 'alert', hidden: true });

  const sizeLine = () => {
    const s = recommendedSize(kind, sizeSettings, styleTab.style);
    sizeText.textContent = `Taille conseillée dans OBS (source navigateur) : ${s.w} × ${s.h}.`;
  };
  const currentLook = () => ({
    design: styleTab.design,
    style: styleTab.rawStyle,
    extra: kindEditor.history ? kindEditor.history.get() : undefined,
  });

  const styleTab = createStyleTab({
    instance,
    baseUrl,
    sizeLine: () => sizeLine(),
    pushInfo: () => ({ settings: tried, focus: focusKey }),
    sizeOf: (style) => recommendedSize(kind, tried || instance.settings || {}, style),
  });

  // The timer's editor records its band settings in the history and can reset the colours.
  const timerOptions = {
    baseUrl,
    onHistory: () => {
      if (applying || !previous) return;
      const now = currentLook();
      history.record(previous, now, focusTag(), performance.now());
      previous = now;
      onPreview.paint();
    },
    resetColors: () => {
      const raw = { ...styleTab.rawStyle };
      for (const k of ['accent', 'text', 'secondary', 'card']) delete raw[k];
      styleTab.setLook(styleTab.design, raw);
    },
  };
  const kindEditor = createKindEditor(
    kind,
    instance,
    ctx,
    (settings) => {
      sizeSettings = settings || {};
      sizeLine();
    },
    timerOptions,
  );

  const elementsTab = createElementsTab({
    kind,
    style: () => styleTab.style,
    setStyle: (style) => styleTab.setStyle(style),
    design: () => styleTab.design,
    giftsNote: () =>
      el(
        'div',
        { class: 'ovf-note' },
        icon('fa-gift'),
        " Les cadeaux du WIN se choisissent dans l'onglet Réglages. ",
        (() => {
          const b = el('button', { type: 'button', class: 'btn btn-secondary btn-sm' }, 'Choisir les cadeaux');
          b.addEventListener('click', () => {
            showTab('settings');
            const section = panes.settings.querySelector('[data-section="manual"]');
            if (section) section.scrollIntoView({ block: 'center' });
          });
          return b;
        })(),
      ),
  });

  function applyLook(look) {
    if (!look) return;
    applying = true;
    try {
      if (kindEditor.history && look.extra !== undefined) kindEditor.history.set(look.extra);
      styleTab.setLook(look.design, look.style, { history: true });
    } finally {
      applying = false;
    }
  }
  const undo = () => applyLook(history.undo());
  const redo = () => applyLook(history.redo());

  const onPreview = createOnPreview({
    kind,
    preview: styleTab.look,
    style: () => styleTab.style,
    setStyle: (style, meta) => styleTab.setStyle(style, meta),
    selected: (id) => elementsTab.select(id),
    openElements: () => showTab('elements'),
    undo,
    redo,
    history,
  });
  styleTab.look.editing(() => onPreview.active());
  elementsTab.onSelect((id) => onPreview.select(id));

  // The look listeners after the style tab's own: the elements tab, then the history step.
  styleTab.onLook(() => elementsTab.paint());
  styleTab.onLook((meta = {}) => {
    const fromHistory = meta.history === true;
    if (!fromHistory && styleTab.design !== lastDesign) {
      lastDesign = styleTab.design;
      if (kindEditor.styleDesignPicked) {
        kindEditor.styleDesignPicked();
        pushSettings();
      }
    }
    const now = currentLook();
    if (!fromHistory && previous)
      history.record(
        previous,
        now,
        Object.prototype.hasOwnProperty.call(meta, 'tag') ? meta.tag : focusTag(),
        performance.now(),
      );
    previous = now;
    onPreview.paint();
  });

  // ----- settings pushes ----------------------------------------------------------------------

  function pushSettings() {
    clearTimeout(pushTimer);
    pushTimer = null;
    if (closed) return;
    const result = quietRead(() => kindEditor.read());
    if (!result || !result.ok) return;
    const focus = kindEditor.previewFocus ? kindEditor.previewFocus() : null;
    const shown = JSON.stringify([result.settings, focus]);
    if (shown === shownSettings) return;
    shownSettings = shown;
    tried = result.settings;
    focusKey = focus;
    sizeLine();
    styleTab.look.push();
  }
  const schedulePush = () => {
    clearTimeout(pushTimer);
    pushTimer = setTimeout(pushSettings, SETTINGS_PUSH_MS);
  };

  // ----- the dialog ---------------------------------------------------------------------------

  const TABS = [
    ['settings', 'Réglages', 'fa-sliders'],
    ['style', 'Style', 'fa-palette'],
    ['elements', 'Éléments', 'fa-layer-group'],
  ];
  const panes = {
    settings: el(
      'div',
      { class: 'ove-pane', role: 'tabpanel', 'data-tab': 'settings' },
      nameForm,
      fieldForm('ove-fields', kindEditor.el),
    ),
    style: el(
      'div',
      { class: 'ove-pane', role: 'tabpanel', 'data-tab': 'style', hidden: true },
      fieldForm('ove-fields', styleTab.el),
    ),
    elements: el(
      'div',
      { class: 'ove-pane', role: 'tabpanel', 'data-tab': 'elements', hidden: true },
      fieldForm('ove-fields', elementsTab.el),
    ),
  };
  for (const type of ['input', 'change', 'click', 'focusin']) panes.settings.addEventListener(type, schedulePush);
  const tabButtons = TABS.map(([id, label, iconName]) => {
    const b = el(
      'button',
      { type: 'button', role: 'tab', class: 'ove-tab-btn', 'data-tab': id, 'aria-selected': 'false' },
      icon(iconName),
      ` ${label}`,
    );
    b.addEventListener('click', () => showTab(id));
    return b;
  });
  const tabList = el('div', { class: 'ove-tabs', role: 'tablist', 'aria-label': "Réglages de l'overlay" }, tabButtons);
  tabList.addEventListener('keydown', (e) => {
    const at = TABS.findIndex(([id]) => !panes[id].hidden);
    const n = TABS.length;
    const go = { ArrowRight: (at + 1) % n, ArrowLeft: (at - 1 + n) % n, Home: 0, End: n - 1 }[e.key];
    if (go === undefined) return;
    e.preventDefault();
    showTab(TABS[go][0]);
    focusFollows(tabButtons[go]);
  });

  function showTab(id) {
    for (const [tab] of TABS) panes[tab].hidden = tab !== id;
    tabButtons.forEach((b, i) => {
      b.setAttribute('aria-selected', String(TABS[i][0] === id));
      b.tabIndex = TABS[i][0] === id ? 0 : -1;
    });
    if (id === 'style') styleTab.shown();
    if (id === 'elements') elementsTab.paint();
    styleTab.look.refit();
  }

  const previewColumn = styleTab.preview;
  previewColumn.insertBefore(onPreview.bar, styleTab.look.bottomBar);
  const body = el(
    'div',
    { class: 'ove-editor', 'data-kind': kind },
    el(
      'div',
      { class: 'ove-main' },
      el('div', { class: 'ove-top' }, el('span', { class: 'ove-kind' }, icon(info.icon), ` ${info.label}`), tabList),
      el('div', { class: 'ove-panes' }, panes.settings, panes.style, panes.elements),
      sizeLineNode,
      errorLine,
    ),
    previewColumn,
  );

  function showError(text) {
    errorLine.textContent = text;
    errorLine.hidden = false;
    errorLine.scrollIntoView({ block: 'nearest' });
  }

  async function save() {
    errorLine.hidden = true;
    clearInvalid(body);
    const trimmed = name.value.trim();
    if (!trimmed) {
      showTab('settings');
      fieldError(name, 'Nom requis.');
      showError('Nom requis.');
      return false;
    }
    const read = kindEditor.read();
    if (!read.ok) {
      showTab('settings');
      showError(read.error);
      return false;
    }
    const next = {
      ...instance,
      name: trimmed,
      design: styleTab.design,
      style: styleTab.style,
      settings: read.settings,
    };
    try {
      stored = await overlaysUpdate({ instance: next });
      return true;
    } catch (e) {
      const text = errorText(e) || 'Enregistrement impossible.';
      showError(`Pas enregistré : ${text}`);
      toast(`L'overlay n'a pas été enregistré : ${text}`, 'error', 8000);
      return false;
    }
  }
  let stored = null;

  // Ctrl+Z undoes, Ctrl+Y or Ctrl+Shift+Z redoes, outside text entries and drags, while this
  // editor is the topmost dialog.
  function onKey(e) {
    if (!(e.ctrlKey || e.metaKey) || e.altKey) return;
    const key = e.key.toLowerCase();
    if (key !== 'z' && key !== 'y') return;
    if (textEntry(e.target) || onPreview.dragging()) return;
    const dialogs = document.querySelectorAll('.modal');
    if (!dialogNode || dialogs[dialogs.length - 1] !== dialogNode) return;
    e.preventDefault();
    if (key === 'y' || e.shiftKey) redo();
    else undo();
  }

  previous = currentLook();
  lastDesign = styleTab.design;
  // What the preview starts with: the stored settings, as the kind's editor reads them.
  const opened = quietRead(() => kindEditor.read());
  if (opened && opened.ok)
    shownSettings = JSON.stringify([opened.settings, kindEditor.previewFocus ? kindEditor.previewFocus() : null]);
  showTab('settings');
  sizeLine();
  const stored0 = instance.design;
  const pushNow =
    !(Number.isInteger(stored0) && stored0 >= 1 && stored0 <= 78) ||
    Object.keys(normaliseStyle(instance.style)).length > 0;

  return modal({
    title: `Réglages · ${instance.name || ''}`,
    large: true,
    body,
    buttons: [
      { label: 'Annuler', value: 'cancel', class: 'btn-ghost' },
      { label: 'Enregistrer', value: 'save', class: 'btn-primary', onClick: save },
    ],
    onOpen: () => {
      dialogNode = body.closest('.modal');
      if (dialogNode) dialogNode.classList.add('ove-modal');
      document.addEventListener('keydown', onKey);
      requestAnimationFrame(() => styleTab.look.start(pushNow || tried !== null));
    },
  }).then((value) => {
    closed = true;
    clearTimeout(pushTimer);
    document.removeEventListener('keydown', onKey);
    onPreview.close();
    if (kindEditor.close) kindEditor.close();
    stopFieldPreviews();
    styleTab.close();
    return value === 'save' ? stored : null;
  });
}
