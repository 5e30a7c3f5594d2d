// The action rows of a rule card, its add buttons and its summary chips, made once per card and
// written in place. Rows mutate the rule in place and hand every change to the editor through
// `ctx.changed()`; a change that other parts of the card show (another action, one more or less)
// draws the card again through `ctx.draw()`.
import { el, icon, setChildren } from '../../runtime/dom.js';
import { changed, keyedRows, place, setAttrs, setText, showValue, typing } from '../../runtime/drawing.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { NOT_BUILT } from '../../runtime/client.js';
import { available, customGamesList } from '../../runtime/commands.gen.js';
import { editAction } from '../custom-games/action-editor.js';
import { fillOptions, showOptions } from './options.js';
import { pickerButton } from './picker.js';
import { paramFields } from './params.js';
import {
  chipOf,
  defaultParams,
  isObject,
  isOverlayAction,
  launchProblem,
  launchTargets,
  OVERLAY_GAME,
  parseScreenMedium,
  parseSeconds,
  secondsText,
  summaryText,
  TIMER_SECONDS,
  tileDescription,
  timerProblem,
  timerTargets,
} from './rules.js';
import { focusShown, isBusy, markBusy, whileBusy } from '../../runtime/focus.js';

const NEW_ACTION = '__new_action__';
const OVERLAY = '__overlay__';
const TIMER = '__timer__';
const TIMER_RESET = '__timer_reset__';
const OVERLAY_VALUES = { launch: OVERLAY, timer_add: TIMER, timer_reset: TIMER_RESET };
const GONE = "Cette action n'existe plus dans le jeu.";

// Overlay actions are offered only once this version can both list the overlays and launch them
// from a rule.
function overlaysBuilt() {
  return available('overlays_list') && available('overlays_launch');
}

function actionsOf(ctx) {
  return Array.isArray(ctx.rule.actions) ? ctx.rule.actions : [];
}

function catalogActions(ctx) {
  const c = ctx.catalog;
  return c && Array.isArray(c.actions) ? c.actions.filter((a) => a && typeof a.id === 'string') : [];
}

function findDef(ctx, id) {
  return catalogActions(ctx).find((a) => a.id === id) || null;
}

function timers(ctx) {
  return overlaysBuilt() ? timerTargets(ctx.overlays) : [];
}

function targets(ctx) {
  return overlaysBuilt() ? launchTargets(ctx.overlays, ctx.screens) : [];
}

function personalExists(ctx) {
  return !!ctx.personal && !!ctx.gameExists;
}

// The states of the three overlay options for `action`.
function overlayOptionStates(ctx, action) {
  const id = action && action.game === OVERLAY_GAME ? action.action_id : null;
  if (!overlaysBuilt()) {
    return [OVERLAY, TIMER, TIMER_RESET].map((value) => ({ value, disabled: true, title: NOT_BUILT }));
  }
  const canLaunch = id === 'launch' || targets(ctx).length > 0;
  const canTime = id === 'timer_add' || id === 'timer_reset' || timers(ctx).length > 0;
  return [
    {
      value: OVERLAY,
      disabled: !canLaunch,
      title: canLaunch
        ? 'Lance un overlay (média, roue, machine à sous) dans OBS (jamais un jeu)'
        : "Créez d'abord un overlay à lancer (média, roue, machine à sous)",
    },
    {
      value: TIMER,
      disabled: !canTime,
      title: canTime ? 'Ajoute X secondes à un timer' : "Créez d'abord un overlay Timer",
    },
    {
      value: TIMER_RESET,
      disabled: !canTime,
      title: canTime ? 'Remet le timer à sa durée de départ et le relance' : "Créez d'abord un overlay Timer",
    },
  ];
}

// What the picker says under the group "Overlays": an alerts overlay shows the live's gifts by
// itself, so no rule is needed for it.
function overlayNotes(ctx) {
  if (!overlaysBuilt()) return {};
  const alerts = (ctx.overlays || []).filter((o) => o && o.kind === 'alerts').map((o) => `« ${String(o.name ?? '')} »`);
  if (!alerts.length) return {};
  const text =
    alerts.length === 1
      ? `Ton overlay d'alertes ${alerts[0]} réagit déjà tout seul aux cadeaux : pas besoin d'action pour l'afficher.`
      : `Tes overlays d'alertes ${alerts.join(', ')} réagissent déjà tout seuls aux cadeaux : pas besoin d'action pour les afficher.`;
  return { Overlays: text };
}

// The options of a row's action select, in order.
function actionOptions(ctx, action) {
  const options = [];
  const overlay = isOverlayAction(action);
  const def = overlay ? null : findDef(ctx, action.action_id);
  if (!overlay && !def) {
    const id = String(action.action_id ?? '');
    options.push({ value: id, name: ctx.gameExists ? `Action supprimée : ${id}` : id, missing: true });
  }
  for (const a of catalogActions(ctx)) {
    if (a.hidden && (!def || a.id !== def.id)) continue;
    const name = typeof a.label === 'string' && a.label ? a.label : a.id;
    const title = typeof a.description === 'string' && a.description ? a.description : name;
    const group = typeof a.category === 'string' && a.category ? a.category : 'Autres';
    options.push({
      value: a.id,
      name,
      label: a.dangerous ? `${name} ⚠` : name,
      group,
      title,
      dangerous: !!a.dangerous,
      description: tileDescription(title, name),
    });
  }
  if (personalExists(ctx))
    options.push({ value: NEW_ACTION, name: '+ Nouvelle action…', group: null, title: '+ Nouvelle action…' });
  const names = {
    [OVERLAY]: "Lancer l'overlay…",
    [TIMER]: 'Ajouter / enlever du temps au timer…',
    [TIMER_RESET]: 'Relancer le timer…',
  };
  for (const s of overlayOptionStates(ctx, action)) {
    // A disabled option says why in its tile, not only in its title.
    options.push({
      value: s.value,
      name: names[s.value],
      group: 'Overlays',
      title: s.title,
      disabled: s.disabled,
      description: s.disabled ? s.title : tileDescription(s.title, names[s.value]),
    });
  }
  return options;
}

// ----- personal game actions ------------------------------------------------------------------------

// Opens the personal game's action editor on `actionId` (null: a new action). Resolves with the
// id of the saved action once the catalogues are read again, or null.
async function editPersonal(ctx, actionId) {
  let game;
  try {
    const list = await customGamesList();
    game = (Array.isArray(list) ? list : []).find((g) => g && g.id === ctx.scene.game);
  } catch (e) {
    errorToast(e);
    return null;
  }
  if (!game) {
    toast("Ce jeu personnalisé n'existe plus.", 'warning');
    return null;
  }
  const before = new Set((game.actions || []).map((a) => a && a.id));
  const edited = actionId === null ? null : (game.actions || []).find((a) => a && a.id === actionId);
  if (actionId !== null && !edited) {
    toast(GONE, 'error');
    return null;
  }
  const saved = await editAction(() => game, edited);
  if (!saved) return null;
  const savedActions = Array.isArray(saved.actions) ? saved.actions : [];
  const id = actionId !== null ? actionId : (savedActions.find((a) => a && !before.has(a.id)) || {}).id;
  try {
    await ctx.refreshCatalogs();
  } catch (e) {
    errorToast(e);
  }
  if (!id || !findDef(ctx, id)) {
    toast(GONE, 'error');
    return null;
  }
  return id;
}

function stillThere(ctx, action) {
  const rules = ctx.scene && Array.isArray(ctx.scene.rules) ? ctx.scene.rules : [ctx.rule];
  return rules.includes(ctx.rule) && actionsOf(ctx).includes(action);
}

function setCatalogAction(ctx, action, id) {
  action.game = ctx.scene.game;
  action.action_id = id;
  action.params = defaultParams(findDef(ctx, id));
}

// ----- choosing an action ---------------------------------------------------------------------------

// Applies the select's value to `action`; false when nothing changed (the select goes back).
async function choose(ctx, action, value, select) {
  const was = action.game === OVERLAY_GAME ? action.action_id : null;
  const kept =
    (was === 'timer_add' || was === 'timer_reset') && isObject(action.params) ? action.params.overlay_id : null;
  if (value === TIMER || value === TIMER_RESET) {
    const wanted = value === TIMER ? 'timer_add' : 'timer_reset';
    if (!overlaysBuilt() || was === wanted) return false;
    const timer = kept || (timers(ctx)[0] || {}).id;
    if (!timer) return false;
    action.game = OVERLAY_GAME;
    action.action_id = wanted;
    action.params = wanted === 'timer_add' ? { overlay_id: timer, seconds: TIMER_SECONDS } : { overlay_id: timer };
  } else if (value === OVERLAY) {
    if (!overlaysBuilt() || was === 'launch') return false;
    const target = targets(ctx)[0];
    if (!target) return false;
    action.game = OVERLAY_GAME;
    action.action_id = 'launch';
    action.params = { overlay_id: target.id };
  } else if (value === NEW_ACTION) {
    // The select stays on: the dialog covers it while it is open, and gives it the keyboard back.
    if (isBusy(select)) return false;
    const id = await whileBusy(select, () => editPersonal(ctx, null));
    if (!id || !stillThere(ctx, action)) return false;
    setCatalogAction(ctx, action, id);
  } else {
    if (!findDef(ctx, value)) return false;
    setCatalogAction(ctx, action, value);
  }
  ctx.changed();
  ctx.draw();
  return true;
}

// ----- the part of a card ---------------------------------------------------------------------------

// Each action object's number, its row's key: a row is made once per action and written in place
// whatever the action becomes (another catalogue action, an overlay launch, a timer).
const serials = new WeakMap();
let nextSerial = 1;
function serial(action) {
  if (!serials.has(action)) serials.set(action, nextSerial++);
  return serials.get(action);
}

function hintPart() {
  const text = el('span');
  return { element: el('div', { class: 'ra-hint' }, icon('fa-circle-info'), text), text };
}

function problemPart(cls = '') {
  const text = el('span');
  return {
    element: el('div', { class: `ra-problem${cls ? ` ${cls}` : ''}` }, icon('fa-triangle-exclamation'), ' ', text),
    text,
  };
}

function overlayName(ctx, id) {
  const o = (ctx.overlays || []).find((x) => x && x.id === id);
  return o && typeof o.name === 'string' ? o.name : null;
}

// The options of the chosen target's select: the known targets, and first the chosen one when it
// is not among them.
function targetItems(ctx, list, chosen, missingText, emptyText) {
  const items = [];
  if (!chosen) items.push({ value: '', label: emptyText, disabled: true });
  else if (!list.some((t) => t.id === chosen))
    items.push({
      value: chosen,
      label: overlayName(ctx, chosen) || (ctx.overlaysLoaded ? missingText(chosen) : '…'),
    });
  // Options of one group together, in the order their group first comes.
  const order = [];
  const byGroup = new Map();
  for (const t of list) {
    const item = { value: t.id, label: t.label, title: t.title || null, group: t.group || null };
    if (!item.group) order.push([item]);
    else if (byGroup.has(item.group)) byGroup.get(item.group).push(item);
    else {
      const bucket = [item];
      byGroup.set(item.group, bucket);
      order.push(bucket);
    }
  }
  return items.concat(order.flat());
}

const LAUNCH_HINT =
  " Lance l'overlay dans OBS (un à la fois, 20 en attente au plus). Aucun jeu ne reçoit cette action.";
const MEDIUM_HINT =
  " Montre ce média sur son écran, dans sa file d'attente (comme ses autres déclencheurs). Aucun jeu ne reçoit cette action.";
const RESET_HINT =
  ' Remet le timer à sa durée de départ et le relance, à chaque déclenchement. Aucun jeu ne reçoit cette action.';
const TIMER_HINT =
  " Ajoute (ou enlève) ce temps au timer à chaque déclenchement. Ajouté : en pause aussi, à 0 ou après la fin (il repart), dans la limite du plafond. Enlevé : jamais sous 0 (tout enlever termine le timer) ; un cadeau qui enlève du temps ici n'en ajoute jamais par les réglages du timer (« +X s par cadeau ») : il ne fait qu'enlever. Aucun jeu ne reçoit cette action.";
const HIDDEN_HINT =
  ' Ancienne action, gardée pour cette scène : elle marche toujours, mais la liste propose maintenant la même action avec la quantité à choisir.';
const GONE_HINT =
  " Cette action n'existe plus : elle ne fera rien pendant le live. Choisissez-en une autre ou retirez-la.";

// The value of a row's action select for `action`.
function selectValue(action) {
  return isOverlayAction(action) ? OVERLAY_VALUES[action.action_id] : String(action.action_id ?? '');
}

// One action's row, made once: every control it may show is made here and put in place by
// `drawRow` for what the action is now. Its listeners read the row's current action.
function buildRow(ctx, row) {
  const action = () => row.item.action;
  const params = () => {
    const a = action();
    if (!isObject(a.params)) a.params = {};
    return a.params;
  };
  row.select = el('select', { class: 'ra-action-select', hidden: true });
  row.select.addEventListener('change', async () => {
    const before = selectValue(action());
    if (!(await choose(ctx, action(), row.select.value, row.select))) row.select.value = before;
  });
  // The dialog reads the options when it opens: the overlays may have changed since the row was
  // drawn.
  row.picker = pickerButton(
    () => {
      const a = action();
      const options = actionOptions(ctx, a);
      const current = options.find((o) => o.value === selectValue(a)) || null;
      return { options, notes: overlayNotes(ctx), current: current && !current.missing ? current : null };
    },
    (v) => {
      row.select.value = v;
      row.select.dispatchEvent(new Event('change'));
    },
  );
  row.head = el('span', { class: 'ra-picker' }, row.picker.element, row.select);
  row.line = el('div', { class: 'ra-line' });
  row.remove = el(
    'button',
    {
      type: 'button',
      class: 'btn-icon ra-remove',
      title: 'Retirer cette action',
      'aria-label': 'Retirer cette action',
    },
    icon('fa-xmark'),
  );
  row.remove.addEventListener('click', () => {
    const at = actionsOf(ctx).indexOf(action());
    if (at < 0) return;
    ctx.rule.actions.splice(at, 1);
    ctx.changed();
    ctx.draw();
  });
  row.target = el('select', { class: 'form-control ra-target' });
  row.target.addEventListener('change', () => {
    const value = row.target.value;
    if (!value) return;
    const a = action();
    if (a.action_id === 'launch') {
      a.params = { overlay_id: value };
      ctx.changed();
      ctx.draw();
    } else {
      params().overlay_id = value;
      ctx.changed();
    }
  });
  row.hint = hintPart();
  row.problem = problemPart();
  row.node = el('div', { class: 'ra-row' }, row.line);
  return row.node;
}

// The parts only a timer's "add time" shows, made the first time one does.
function timerParts(ctx, row) {
  if (row.mode) return;
  const params = () => {
    const a = row.item.action;
    if (!isObject(a.params)) a.params = {};
    return a.params;
  };
  row.mode = el(
    'select',
    { class: 'form-control ra-timer-mode', 'aria-label': 'Ajouter ou enlever' },
    el('option', { value: 'add' }, '+ Ajouter'),
    el('option', { value: 'remove' }, '− Enlever'),
  );
  row.mode.addEventListener('change', () => {
    if (row.mode.value === 'remove') params().remove = true;
    else delete params().remove;
    ctx.changed();
  });
  row.seconds = el('input', {
    type: 'text',
    inputmode: 'decimal',
    class: 'form-control ra-seconds',
    'aria-label': 'Secondes',
  });
  row.secondsLine = el(
    'div',
    { class: 'ra-problem ra-seconds-problem', hidden: true },
    icon('fa-triangle-exclamation'),
    " Le temps doit être un nombre d'au moins 0,01 s.",
  );
  row.seconds.addEventListener('input', () => {
    const n = parseSeconds(row.seconds.value);
    row.secondsLine.hidden = n !== null;
    if (n === null) return;
    params().seconds = n;
    ctx.changed();
  });
  row.unit = el('span', { class: 'ra-unit' }, 'secondes');
}

// The parts only a catalogue action shows, made the first time one does.
function catalogParts(ctx, row) {
  if (row.params) return;
  row.info = el('span', { class: 'ra-info', tabindex: '0' }, icon('fa-circle-info'));
  row.edit = el(
    'button',
    {
      type: 'button',
      class: 'btn-icon ra-edit',
      title: 'Modifier cette action (adresse du webhook, corps, touche…)',
      'aria-label': 'Modifier cette action',
    },
    icon('fa-pen'),
  );
  row.edit.addEventListener('click', async () => {
    const a = row.item.action;
    const id = await whileBusy(row.edit, () => editPersonal(ctx, a.action_id));
    if (id && stillThere(ctx, a)) ctx.draw();
  });
  row.params = el('span', { class: 'ra-params' });
}

function drawRow(ctx, row, { action, index }) {
  const k = index + 1;
  const overlay = isOverlayAction(action);
  const value = selectValue(action);
  const options = actionOptions(ctx, action);
  setAttrs(row.node, { 'data-index': String(index), 'data-action': overlay ? action.action_id : value });
  setAttrs(row.select, { 'aria-label': `Action ${k}` });
  fillOptions(
    row.select,
    options.map((o) => ({
      value: o.value,
      label: o.label || o.name,
      title: o.title,
      disabled: o.disabled,
      group: o.group && !o.missing ? o.group : null,
    })),
    value,
  );
  const current = options.find((o) => o.value === value) || null;
  row.picker.show(current && !current.missing ? current : current ? { ...current, group: null } : null);
  const p = isObject(action.params) ? action.params : {};
  const id = typeof p.overlay_id === 'string' ? p.overlay_id : '';
  if (overlay && action.action_id === 'launch') {
    setAttrs(row.target, { 'aria-label': `Overlay à lancer (action ${k})` });
    showOptions(
      row.target,
      targetItems(
        ctx,
        targets(ctx),
        id,
        (chosen) => (parseScreenMedium(chosen) ? "Média d'écran supprimé" : 'Overlay supprimé'),
        "— Choisir un overlay ou un média d'écran —",
      ),
      id,
    );
    place(row.line, row.head, row.target, row.remove);
    setText(row.hint.text, parseScreenMedium(id) ? MEDIUM_HINT : LAUNCH_HINT);
    const problem = ctx.overlaysLoaded ? launchProblem(id, ctx.overlays, ctx.screens) : null;
    setText(row.problem.text, problem);
    place(row.node, row.line, row.hint.element, problem ? row.problem.element : null);
    return;
  }
  if (overlay) {
    setAttrs(row.target, { 'aria-label': `Timer (action ${k})` });
    const list = timers(ctx).map((t) => ({ id: t.id, label: String(t.name ?? '') }));
    showOptions(
      row.target,
      targetItems(ctx, list, id, () => 'Timer supprimé', '— Choisir un timer —'),
      id,
    );
    const adding = action.action_id === 'timer_add';
    if (adding) {
      timerParts(ctx, row);
      showValue(row.mode, p.remove === true ? 'remove' : 'add');
      showValue(row.seconds, secondsText(p.seconds));
      if (!typing(row.seconds)) row.secondsLine.hidden = parseSeconds(row.seconds.value) !== null;
    }
    place(row.line, row.head, row.target, adding ? [row.mode, row.seconds, row.unit] : null, row.remove);
    setText(row.hint.text, adding ? TIMER_HINT : RESET_HINT);
    const problem = ctx.overlaysLoaded ? timerProblem(id, ctx.overlays) : null;
    setText(row.problem.text, problem);
    place(row.node, row.line, adding ? row.secondsLine : null, row.hint.element, problem ? row.problem.element : null);
    return;
  }
  catalogParts(ctx, row);
  const def = findDef(ctx, action.action_id);
  const described = !!(def && typeof def.description === 'string' && def.description);
  if (described) setAttrs(row.info, { title: def.description });
  // Parameters that are not an object are kept as they are and get no fields.
  const fields = !!def && isObject(action.params);
  if (fields) paramFields(row.params, action, def, () => ctx.changed());
  place(
    row.line,
    row.head,
    described ? row.info : null,
    def && personalExists(ctx) ? row.edit : null,
    fields ? row.params : null,
    row.remove,
  );
  let note = null;
  if (def && def.hidden) note = HIDDEN_HINT;
  else if (!def && ctx.catalogsLoaded && ctx.gameExists) note = GONE_HINT;
  setText(row.hint.text, note);
  place(row.node, row.line, note ? row.hint.element : null);
}

// ----- add buttons ----------------------------------------------------------------------------------------

function append(ctx, action) {
  if (!Array.isArray(ctx.rule.actions)) ctx.rule.actions = [];
  ctx.rule.actions.push(action);
  ctx.changed();
  ctx.draw();
}

function addButtonState(ctx) {
  const first = catalogActions(ctx).find((a) => !a.hidden);
  if (first)
    return {
      label: 'Ajouter une action',
      run: () => append(ctx, { game: ctx.scene.game, action_id: first.id, params: defaultParams(first) }),
    };
  if (personalExists(ctx)) {
    return {
      label: 'Créer une action',
      run: async () => {
        const id = await editPersonal(ctx, null);
        const rules = ctx.scene && Array.isArray(ctx.scene.rules) ? ctx.scene.rules : [ctx.rule];
        if (id && rules.includes(ctx.rule))
          append(ctx, { game: ctx.scene.game, action_id: id, params: defaultParams(findDef(ctx, id)) });
      },
    };
  }
  const target = targets(ctx)[0];
  if (target)
    return {
      label: 'Ajouter une action',
      run: () => append(ctx, { game: OVERLAY_GAME, action_id: 'launch', params: { overlay_id: target.id } }),
    };
  return {
    label: 'Ajouter une action',
    disabled: true,
    title: overlaysBuilt() ? "Créez d'abord un overlay à lancer (média, roue, machine à sous)" : NOT_BUILT,
  };
}

// ----- chips ------------------------------------------------------------------------------------------------

// What the chips show, as plain data: they are made again only when it changed.
function chipData(ctx) {
  return actionsOf(ctx)
    .filter((a) => a && typeof a === 'object')
    .map((action) => {
      if (action.game === OVERLAY_GAME) {
        const text = summaryText(action, null, ctx.overlays);
        return { cls: 'rule-chip fam-overlay', title: `Overlays : ${text}`, label: text, values: null, capped: false };
      }
      const chip = chipOf(action, findDef(ctx, action.action_id));
      const capped = chip.values.some((v) => v.capped);
      return {
        cls: `rule-chip ${chip.family}${capped ? ' rule-chip-capped' : ''}`,
        title: chip.title,
        label: chip.label,
        values: chip.values.length ? chip.values.map((v) => v.text).join(' · ') : null,
        capped,
      };
    });
}

function chipOfData(c) {
  return el(
    'span',
    { class: c.cls, title: c.title },
    c.label,
    c.values !== null ? [' ', el('b', null, c.values)] : null,
    c.capped ? [' ', icon('fa-triangle-exclamation')] : null,
  );
}

// The summary lines of a rule's actions (the title of the card's summary).
export function actionTexts(ctx) {
  return actionsOf(ctx)
    .filter((a) => a && typeof a === 'object')
    .map((a) => summaryText(a, a.game === OVERLAY_GAME ? null : findDef(ctx, a.action_id), ctx.overlays));
}

// ----- the part ------------------------------------------------------------------------------------------------

// A rule card's actions, made once per card: `rows` (the rows and the hint shown when there are
// none) go in the card's body, `adds` (the add buttons shown, once drawAdds or draw wrote them)
// in its head, and `drawChips(summary)`
// writes the summary chips into the head's summary. `draw()` writes the rule's actions as they are
// now into all of them, in place: a row is made once per action, and the control being used in
// it (focused, pressed, typed in) stays the same element through every draw.
export function actionsPart(ctx) {
  const list = el('div', { class: 'ra-rows', role: 'group', 'aria-label': 'Actions' });
  const empty = el('div', { class: 'ra-rows ra-empty', hidden: true }, 'Aucune action : ce déclencheur ne fait rien.');
  const addText = el('span');
  const add = el('button', { type: 'button', class: 'btn btn-secondary btn-sm ra-add' }, icon('fa-plus'), ' ', addText);
  let adding = false;
  add.addEventListener('click', async () => {
    const state = addButtonState(ctx);
    if (!state.run || adding) return;
    // Busy while the action is added, it keeps the keyboard.
    adding = true;
    drawAdds();
    try {
      await state.run();
    } finally {
      adding = false;
      drawAdds();
    }
  });
  const addTime = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm ra-add-time' },
    icon('fa-hourglass-half'),
    ' Ajouter du temps',
  );
  addTime.addEventListener('click', () => {
    const timer = timers(ctx)[0];
    if (!overlaysBuilt() || !timer) return;
    append(ctx, {
      game: OVERLAY_GAME,
      action_id: 'timer_add',
      params: { overlay_id: timer.id, seconds: TIMER_SECONDS },
    });
  });

  let timeShown = false;
  function drawAdds() {
    const state = addButtonState(ctx);
    setText(addText, state.label);
    setAttrs(add, { title: state.title || null });
    markBusy(add, adding || !!state.disabled);
    const built = overlaysBuilt();
    timeShown = !built || !!timers(ctx)[0];
    setAttrs(addTime, {
      disabled: !built,
      title: built ? 'Ajoute du temps à un timer quand ce déclencheur arrive' : NOT_BUILT,
    });
  }

  function drawRows() {
    const items = [];
    actionsOf(ctx).forEach((action, index) => {
      if (action && typeof action === 'object') items.push({ action, index });
    });
    keyedRows(list, items, {
      key: (i) => serial(i.action),
      build: (row) => buildRow(ctx, row),
      update: (row, item) => drawRow(ctx, row, item),
    });
    const none = !items.length;
    const held = list.contains(document.activeElement);
    list.hidden = none;
    empty.hidden = !none;
    // The last row removed with the keyboard on it: the keyboard goes to the line that says the
    // list is empty (the list is hidden), never to a button that would act on the next key.
    if (none && held) {
      empty.setAttribute('tabindex', '-1');
      focusShown(empty);
    }
  }

  function drawChips(summary) {
    const data = chipData(ctx);
    if (changed(summary, 'chips', data)) setChildren(summary, ...data.map(chipOfData));
    return data.length;
  }

  return {
    rows: [empty, list],
    // The add buttons to put in the head, as the last drawAdds found them.
    get adds() {
      return [add, timeShown ? addTime : null];
    },
    drawChips,
    draw() {
      drawAdds();
      drawRows();
    },
    drawAdds,
  };
}
