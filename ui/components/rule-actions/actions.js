// The action rows of a rule card, its add buttons and its summary chips. Rows mutate the rule in
// place and hand every change to the editor through `ctx.changed()`; a change of action kind
// redraws the card through `ctx.rebuild()`.
import { el, icon } from '../../runtime/dom.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { NOT_BUILT } from '../../runtime/client.js';
import { available, customGamesList } from '../../runtime/commands.gen.js';
import { editAction } from '../custom-games/action-editor.js';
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

function selectOf(options, value, label) {
  const select = el('select', { class: 'ra-action-select', hidden: true, 'aria-label': label });
  let group = null;
  let box = null;
  for (const o of options) {
    const option = el('option', { value: o.value, title: o.title, disabled: !!o.disabled }, o.label || o.name);
    if (!o.group || o.missing) {
      select.append(option);
      group = null;
      continue;
    }
    if (o.group !== group || !box) select.append((box = el('optgroup', { label: o.group })));
    box.append(option);
    group = o.group;
  }
  select.value = value;
  return select;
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
    select.disabled = true;
    const id = await editPersonal(ctx, null);
    select.disabled = false;
    if (!id || !stillThere(ctx, action)) return false;
    setCatalogAction(ctx, action, id);
  } else {
    if (!findDef(ctx, value)) return false;
    setCatalogAction(ctx, action, value);
  }
  ctx.changed();
  ctx.rebuild();
  return true;
}

// ----- rows -----------------------------------------------------------------------------------------

function removeButton(ctx, action) {
  return el(
    'button',
    {
      type: 'button',
      class: 'btn-icon ra-remove',
      title: 'Retirer cette action',
      'aria-label': 'Retirer cette action',
      onclick: () => {
        const at = actionsOf(ctx).indexOf(action);
        if (at < 0) return;
        ctx.rule.actions.splice(at, 1);
        ctx.changed();
        ctx.rebuild();
      },
    },
    icon('fa-xmark'),
  );
}

function hint(text) {
  return el('div', { class: 'ra-hint' }, icon('fa-circle-info'), text);
}

function problemLine(text) {
  return text ? el('div', { class: 'ra-problem' }, icon('fa-triangle-exclamation'), ' ', text) : null;
}

function overlayName(ctx, id) {
  const o = (ctx.overlays || []).find((x) => x && x.id === id);
  return o && typeof o.name === 'string' ? o.name : null;
}

// The select of the chosen target: the known targets, and first the chosen one when it is not
// among them.
function targetSelect(ctx, list, chosen, label, missingText, emptyText, onPick) {
  const select = el('select', { class: 'form-control ra-target', 'aria-label': label });
  if (!chosen) select.append(el('option', { value: '', disabled: true }, emptyText));
  else if (!list.some((t) => t.id === chosen))
    select.append(
      el('option', { value: chosen }, overlayName(ctx, chosen) || (ctx.overlaysLoaded ? missingText(chosen) : '…')),
    );
  const groups = new Map();
  for (const t of list) {
    const option = el('option', { value: t.id, title: t.title || null }, t.label);
    if (!t.group) {
      select.append(option);
      continue;
    }
    if (!groups.has(t.group)) {
      const box = el('optgroup', { label: t.group });
      groups.set(t.group, box);
      select.append(box);
    }
    groups.get(t.group).append(option);
  }
  select.value = chosen || '';
  select.addEventListener('change', () => select.value && onPick(select.value));
  return select;
}

function launchRow(ctx, action, k, head) {
  const params = isObject(action.params) ? action.params : {};
  const id = typeof params.overlay_id === 'string' ? params.overlay_id : '';
  const select = targetSelect(
    ctx,
    targets(ctx),
    id,
    `Overlay à lancer (action ${k})`,
    (chosen) => (parseScreenMedium(chosen) ? "Média d'écran supprimé" : 'Overlay supprimé'),
    "— Choisir un overlay ou un média d'écran —",
    (value) => {
      action.params = { overlay_id: value };
      ctx.changed();
      ctx.rebuild();
    },
  );
  const medium = !!parseScreenMedium(id);
  return [
    el('div', { class: 'ra-line' }, head, select, removeButton(ctx, action)),
    hint(
      medium
        ? " Montre ce média sur son écran, dans sa file d'attente (comme ses autres déclencheurs). Aucun jeu ne reçoit cette action."
        : " Lance l'overlay dans OBS (un à la fois, 20 en attente au plus). Aucun jeu ne reçoit cette action.",
    ),
    ctx.overlaysLoaded ? problemLine(launchProblem(id, ctx.overlays, ctx.screens)) : null,
  ];
}

function timerRow(ctx, action, k, head) {
  const params = isObject(action.params) ? action.params : {};
  const id = typeof params.overlay_id === 'string' ? params.overlay_id : '';
  const list = timers(ctx).map((t) => ({ id: t.id, label: String(t.name ?? '') }));
  const select = targetSelect(
    ctx,
    list,
    id,
    `Timer (action ${k})`,
    () => 'Timer supprimé',
    '— Choisir un timer —',
    (value) => {
      if (!isObject(action.params)) action.params = {};
      action.params.overlay_id = value;
      ctx.changed();
    },
  );
  const line = el('div', { class: 'ra-line' }, head, select);
  let secondsLine = null;
  if (action.action_id === 'timer_add') {
    const mode = el(
      'select',
      { class: 'form-control ra-timer-mode', 'aria-label': 'Ajouter ou enlever' },
      el('option', { value: 'add' }, '+ Ajouter'),
      el('option', { value: 'remove' }, '− Enlever'),
    );
    mode.value = params.remove === true ? 'remove' : 'add';
    mode.addEventListener('change', () => {
      if (!isObject(action.params)) action.params = {};
      if (mode.value === 'remove') action.params.remove = true;
      else delete action.params.remove;
      ctx.changed();
    });
    const seconds = el('input', {
      type: 'text',
      inputmode: 'decimal',
      class: 'form-control ra-seconds',
      'aria-label': 'Secondes',
    });
    seconds.value = secondsText(params.seconds);
    secondsLine = el(
      'div',
      { class: 'ra-problem ra-seconds-problem', hidden: parseSeconds(seconds.value) !== null },
      icon('fa-triangle-exclamation'),
      " Le temps doit être un nombre d'au moins 0,01 s.",
    );
    seconds.addEventListener('input', () => {
      const n = parseSeconds(seconds.value);
      secondsLine.hidden = n !== null;
      if (n === null) return;
      if (!isObject(action.params)) action.params = {};
      action.params.seconds = n;
      ctx.changed();
    });
    line.append(mode, seconds, el('span', { class: 'ra-unit' }, 'secondes'));
  }
  line.append(removeButton(ctx, action));
  return [
    line,
    secondsLine,
    hint(
      action.action_id === 'timer_reset'
        ? ' Remet le timer à sa durée de départ et le relance, à chaque déclenchement. Aucun jeu ne reçoit cette action.'
        : " Ajoute (ou enlève) ce temps au timer à chaque déclenchement. Ajouté : en pause aussi, à 0 ou après la fin (il repart), dans la limite du plafond. Enlevé : jamais sous 0 (tout enlever termine le timer) ; un cadeau qui enlève du temps ici n'en ajoute jamais par les réglages du timer (« +X s par cadeau ») : il ne fait qu'enlever. Aucun jeu ne reçoit cette action.",
    ),
    ctx.overlaysLoaded ? problemLine(timerProblem(id, ctx.overlays)) : null,
  ];
}

function catalogRow(ctx, action, def, head) {
  const line = el('div', { class: 'ra-line' }, head);
  if (def && typeof def.description === 'string' && def.description) {
    line.append(el('span', { class: 'ra-info', title: def.description, tabindex: '0' }, icon('fa-circle-info')));
  }
  if (def && personalExists(ctx)) {
    const edit = el(
      'button',
      {
        type: 'button',
        class: 'btn-icon ra-edit',
        title: 'Modifier cette action (adresse du webhook, corps, touche…)',
        'aria-label': 'Modifier cette action',
      },
      icon('fa-pen'),
    );
    edit.addEventListener('click', async () => {
      edit.disabled = true;
      const id = await editPersonal(ctx, action.action_id);
      edit.disabled = false;
      if (id && stillThere(ctx, action)) ctx.rebuild();
    });
    line.append(edit);
  }
  // Parameters that are not an object are kept as they are and get no fields.
  if (def && isObject(action.params))
    line.append(
      el(
        'span',
        { class: 'ra-params' },
        paramFields(action.params, def, () => ctx.changed()),
      ),
    );
  line.append(removeButton(ctx, action));
  let note = null;
  if (def && def.hidden)
    note = hint(
      ' Ancienne action, gardée pour cette scène : elle marche toujours, mais la liste propose maintenant la même action avec la quantité à choisir.',
    );
  else if (!def && ctx.catalogsLoaded && ctx.gameExists)
    note = hint(
      " Cette action n'existe plus : elle ne fera rien pendant le live. Choisissez-en une autre ou retirez-la.",
    );
  return [line, note];
}

function actionRow(ctx, action, index) {
  const k = index + 1;
  const overlay = isOverlayAction(action);
  const options = actionOptions(ctx, action);
  const value = overlay ? OVERLAY_VALUES[action.action_id] : String(action.action_id ?? '');
  const select = selectOf(options, value, `Action ${k}`);
  select.addEventListener('change', async () => {
    if (!(await choose(ctx, action, select.value, select))) select.value = value;
  });
  const current = options.find((o) => o.value === value) || null;
  // The dialog reads the options when it opens: the overlays may have changed since the row was
  // drawn.
  const button = pickerButton(
    () => ({ options: actionOptions(ctx, action), notes: overlayNotes(ctx) }),
    current && !current.missing ? current : current ? { ...current, group: null } : null,
    (v) => {
      select.value = v;
      select.dispatchEvent(new Event('change'));
    },
  );
  const head = el('span', { class: 'ra-picker' }, button, select);
  const def = overlay ? null : findDef(ctx, action.action_id);
  const parts = overlay
    ? action.action_id === 'launch'
      ? launchRow(ctx, action, k, head)
      : timerRow(ctx, action, k, head)
    : catalogRow(ctx, action, def, head);
  return el(
    'div',
    {
      class: 'ra-row',
      'data-index': String(index),
      'data-action': overlay ? action.action_id : String(action.action_id ?? ''),
    },
    parts,
  );
}

export function actionRows(ctx) {
  const list = actionsOf(ctx);
  if (!list.length) return el('div', { class: 'ra-rows ra-empty' }, 'Aucune action : ce déclencheur ne fait rien.');
  return el(
    'div',
    { class: 'ra-rows' },
    list.map((a, i) => (a && typeof a === 'object' ? actionRow(ctx, a, i) : null)),
  );
}

// ----- add buttons ----------------------------------------------------------------------------------------

function append(ctx, action) {
  if (!Array.isArray(ctx.rule.actions)) ctx.rule.actions = [];
  ctx.rule.actions.push(action);
  ctx.changed();
  ctx.rebuild();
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

export function actionAddButtons(ctx) {
  const state = addButtonState(ctx);
  const add = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-secondary btn-sm ra-add',
      disabled: !!state.disabled,
      title: state.title || null,
    },
    icon('fa-plus'),
    ' ',
    state.label,
  );
  if (state.run) {
    add.addEventListener('click', async () => {
      add.disabled = true;
      try {
        await state.run();
      } finally {
        add.disabled = false;
      }
    });
  }
  const buttons = [add];
  const timer = timers(ctx)[0];
  if (!overlaysBuilt()) {
    buttons.push(
      el(
        'button',
        { type: 'button', class: 'btn btn-secondary btn-sm ra-add-time', disabled: true, title: NOT_BUILT },
        icon('fa-hourglass-half'),
        ' Ajouter du temps',
      ),
    );
  } else if (timer) {
    buttons.push(
      el(
        'button',
        {
          type: 'button',
          class: 'btn btn-secondary btn-sm ra-add-time',
          title: 'Ajoute du temps à un timer quand ce déclencheur arrive',
          onclick: () =>
            append(ctx, {
              game: OVERLAY_GAME,
              action_id: 'timer_add',
              params: { overlay_id: timer.id, seconds: TIMER_SECONDS },
            }),
        },
        icon('fa-hourglass-half'),
        ' Ajouter du temps',
      ),
    );
  }
  return buttons;
}

// ----- chips ------------------------------------------------------------------------------------------------

export function actionChips(ctx) {
  return actionsOf(ctx)
    .filter((a) => a && typeof a === 'object')
    .map((action) => {
      if (action.game === OVERLAY_GAME) {
        const text = summaryText(action, null, ctx.overlays);
        return el('span', { class: 'rule-chip fam-overlay', title: `Overlays : ${text}` }, text);
      }
      const def = findDef(ctx, action.action_id);
      const chip = chipOf(action, def);
      const capped = chip.values.some((v) => v.capped);
      return el(
        'span',
        { class: `rule-chip ${chip.family}${capped ? ' rule-chip-capped' : ''}`, title: chip.title },
        chip.label,
        chip.values.length ? [' ', el('b', null, chip.values.map((v) => v.text).join(' · '))] : null,
        capped ? [' ', icon('fa-triangle-exclamation')] : null,
      );
    });
}

// The summary lines of a rule's actions (the title of the card's summary).
export function actionTexts(ctx) {
  return actionsOf(ctx)
    .filter((a) => a && typeof a === 'object')
    .map((a) => summaryText(a, a.game === OVERLAY_GAME ? null : findDef(ctx, a.action_id), ctx.overlays));
}

// ----- keeping targets current ------------------------------------------------------------------------------

export function targetsChanged(card, ctx) {
  for (const select of card.querySelectorAll('select.ra-action-select')) {
    const row = select.closest('.ra-row');
    const action = row ? actionsOf(ctx)[Number(row.dataset.index)] : null;
    if (!action) continue;
    for (const s of overlayOptionStates(ctx, action)) {
      const option = Array.from(select.options).find((o) => o.value === s.value);
      if (!option) continue;
      // Written only when it changed: every card is looked at for each change of the lists.
      if (option.disabled !== s.disabled) option.disabled = s.disabled;
      if (option.title !== s.title) option.title = s.title;
    }
  }
  const hasTime = !!card.querySelector('.ra-add-time:not([disabled])');
  const wantsTime = overlaysBuilt() && timers(ctx).length > 0;
  const holdsOverlay = actionsOf(ctx).some((a) => a && a.game === OVERLAY_GAME);
  const noCatalogue = !catalogActions(ctx).some((a) => !a.hidden);
  return hasTime !== wantsTime || holdsOverlay || noCatalogue;
}
