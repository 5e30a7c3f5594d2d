// The scene editor: one scene's rules ("déclencheurs"), each with its trigger, actions, options
// and sound, saved by themselves shortly after each change. Scene, rule, gift and action names and
// the back end's answers are only ever shown as text.
import { el, icon, clear, setChildren } from '../../runtime/dom.js';
import { inApp } from '../../runtime/shell.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { confirmPrompt, modal } from '../../runtime/dialog.js';
import { registerMenuProvider, SEPARATOR } from '../../runtime/menu.js';
import { createStore } from '../../runtime/store.js';
import * as stores from '../../runtime/stores.js';
import { soundLibrary, startSoundLibrary } from '../library/sounds.js';
import {
  available,
  customGameTestAction,
  customGamesList,
  getGifts,
  getPresets,
  overlaysList,
  renamePreset,
  savePresetRules,
  screensList,
  testAction,
} from '../../runtime/commands.gen.js';
import { onGiftsUpdated, onOverlaysChanged, onPresetsChanged, onScreensChanged } from '../../runtime/events.gen.js';
import { giftPicture } from '../gift-picker.js';
import { createBoardPanel } from '../board-panel/board-panel.js';
import { IN_APP_ONLY, isLaunchable, launchControl, watchMods } from '../games/launch.js';
import { modSettingsCard } from '../games/mod-settings.js';
import { connectionDialog } from '../custom-games/connection-panel.js';
import { countdown, keyTestHint } from '../custom-games/countdown.js';
import {
  actionAddButtons,
  actionChips,
  actionRows,
  dropMissingSounds,
  soundControl,
  targetsChanged,
} from '../rule-actions/index.js';
import { pickTrigger, triggerVisual } from './trigger-picker.js';
import {
  GIFTS_RELOAD_MS,
  KEY_TEST_DELAY_MS,
  NAME_ERROR,
  SAVE_DELAY_MS,
  UNREAD_RULE,
  actionCountText,
  canCarrySound,
  checkSceneName,
  copyJson,
  findGift,
  knownRule,
  newRule,
  newRuleId,
  sortByPrice,
  testAnswer,
  testParams,
  triggerLabel,
  usedSounds,
} from './rules.js';

// The tail of the chain of rule saves, shared by every editor mounted in this page's life.
let saveTail = Promise.resolve();
// Sends the mounted editor's waiting edit at once.
let flushMounted = null;

export function pendingRuleSave() {
  if (flushMounted) flushMounted();
  return saveTail;
}

const findScene = (file, id) =>
  (file && Array.isArray(file.presets) ? file.presets.find((p) => p && p.id === id) : null) || null;
const kindOf = (rule) => (rule && rule.trigger && typeof rule.trigger.kind === 'string' ? rule.trigger.kind : '');
const actionsOf = (rule) => (Array.isArray(rule.actions) ? rule.actions : []);

export function mountSceneEditor(container, { id, file, back }) {
  const stored = findScene(file, id);
  if (!stored) {
    toast("Cette scène n'existe plus.", 'warning');
    let gone = false;
    Promise.resolve().then(() => !gone && back());
    return () => {
      gone = true;
    };
  }

  let alive = true;
  const scene = copyJson(stored);
  if (!Array.isArray(scene.rules)) scene.rules = [];
  let activeId = file.active ?? null;
  const open = new Set(); // the unfolded rules
  const cards = new Map(); // rule -> {node, head, body, sound, stopMenu, carries, follow, hadSound}
  const testing = new Set();
  const gifts = createStore([]);
  const stops = [];
  const closers = new Set(); // watchers of open dialogs
  let dirty = false;
  let timer = null;
  let epoch = 0; // a failed save drops the saves queued before its reload
  let giftTimer = null;
  let giftLoads = 0;
  let dragged = null;
  let launchStop = null;
  // The overlays and screens that rule actions launch: each list is asked for with a sequence
  // number, so that an answer older than a change event never replaces what the event brought.
  let overlays = [];
  let overlaysLoaded = false;
  let overlayLoads = 0;
  let screens = [];
  let screenLoads = 0;

  const entry = () => (stores.catalogues.get() || []).find((e) => e && e.game === scene.game) || null;
  const personal = () => typeof scene.game === 'string' && scene.game.startsWith('custom-');
  const label = () => stores.gameLabel(scene.game);
  const present = (rule) => alive && scene.rules.includes(rule);
  const isOpen = (rule) => scene.rules.length === 1 || open.has(rule);

  // ----- saving -----------------------------------------------------------------------------------

  function markDirty() {
    dirty = true;
    clearTimeout(timer);
    timer = setTimeout(flush, SAVE_DELAY_MS);
  }

  function flush() {
    clearTimeout(timer);
    timer = null;
    if (!dirty) return;
    dirty = false;
    const rules = copyJson(scene.rules);
    const sceneId = scene.id;
    const mine = epoch;
    saveTail = saveTail.then(() => {
      if (mine !== epoch) return undefined;
      return savePresetRules({ id: sceneId, rules }).then(() => undefined, saveFailed);
    });
  }

  // The edit is lost: the streamer is told even after leaving, and an editor still mounted shows
  // the rules as stored.
  function saveFailed(e) {
    errorToast(e);
    epoch += 1;
    if (!alive) return undefined;
    return getPresets().then(
      (f) => alive && follow(f, true),
      (err) => alive && errorToast(err),
    );
  }

  function dropEdits() {
    dirty = false;
    clearTimeout(timer);
    timer = null;
  }

  // ----- following the stored scenes -------------------------------------------------------------

  function follow(next, replaceRules) {
    const found = findScene(next, scene.id);
    if (!found) {
      dropEdits();
      toast('Cette scène a été supprimée.', 'warning');
      leave();
      return;
    }
    activeId = next.active ?? null;
    if (typeof found.name === 'string' && found.name !== scene.name) {
      scene.name = found.name;
      if (document.activeElement !== nameInput && !renaming) nameInput.value = found.name;
    }
    drawGameLine();
    if (!replaceRules) return;
    dropEdits();
    const openIds = new Set(scene.rules.filter((r) => open.has(r)).map((r) => r.id));
    scene.rules = Array.isArray(found.rules) ? copyJson(found.rules) : [];
    open.clear();
    for (const r of scene.rules) if (openIds.has(r.id)) open.add(r);
    drawRules();
  }

  function leave() {
    if (!alive) return;
    flush();
    back();
  }

  // ----- header -----------------------------------------------------------------------------------

  const backButton = el(
    'button',
    { type: 'button', class: 'btn btn-ghost scene-back' },
    icon('fa-arrow-left'),
    ' Scènes',
  );
  backButton.addEventListener('click', leave);
  const nameInput = el('input', {
    type: 'text',
    class: 'form-control scene-name-input',
    'aria-label': 'Nom de la scène',
    spellcheck: 'false',
    autocomplete: 'off',
    title: inApp ? 'Cliquez pour renommer' : IN_APP_ONLY,
    disabled: !inApp,
  });
  nameInput.value = scene.name ?? '';
  let renaming = false;
  nameInput.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      nameInput.blur();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      nameInput.value = scene.name;
      nameInput.blur();
    }
  });
  nameInput.addEventListener('blur', rename);

  async function rename() {
    if (renaming || !alive) return;
    const checked = checkSceneName(nameInput.value);
    if (checked.error) {
      toast(NAME_ERROR, 'error');
      nameInput.value = scene.name;
      return;
    }
    if (checked.name === scene.name) {
      nameInput.value = scene.name;
      return;
    }
    const old = scene.name;
    renaming = true;
    nameInput.disabled = true;
    try {
      await renamePreset({ id: scene.id, name: checked.name });
      if (!alive) return;
      scene.name = checked.name;
      nameInput.value = checked.name;
    } catch (e) {
      if (!alive) return;
      errorToast(e);
      nameInput.value = old;
    } finally {
      renaming = false;
      nameInput.disabled = false;
    }
  }

  const gameLine = el('div', { class: 'scene-game-line' });
  const tools = el('div', { class: 'scene-tools' });
  const header = el(
    'div',
    { class: 'card scene-editor-head' },
    backButton,
    el('div', { class: 'scene-title' }, el('label', { class: 'scene-name' }, nameInput, icon('fa-pen')), gameLine),
    tools,
  );

  function drawGameLine() {
    const gone = stores.cataloguesLoaded && !entry();
    setChildren(
      gameLine,
      icon('fa-gamepad'),
      el('span', { class: 'scene-game-label' }, label()),
      gone
        ? el(
            'span',
            {
              class: 'badge badge-warning scene-game-missing',
              title:
                "Ce jeu a été supprimé : la scène ne fait plus rien pendant le live. Elle reste modifiable, mais l'enregistrement des déclencheurs sera refusé tant que le jeu n'existe pas.",
            },
            'Jeu introuvable',
          )
        : null,
      activeId === scene.id
        ? el('span', { class: 'badge badge-gold scene-active' }, icon('fa-circle-check'), ' Scène active')
        : null,
    );
  }

  function toolButton(cls, ico, text, title, onClick, disabled = false) {
    const b = el(
      'button',
      { type: 'button', class: `btn btn-secondary btn-sm ${cls}`, title, disabled: disabled || !inApp },
      icon(ico),
      ' ',
      text,
    );
    if (!inApp) b.title = IN_APP_ONLY;
    b.addEventListener('click', () => onClick(b));
    return b;
  }

  function drawTools() {
    if (launchStop) launchStop();
    launchStop = null;
    const e = entry();
    const items = [];
    if (e && e.settings && Array.isArray(e.settings.items) && e.settings.items.length) {
      items.push(
        toolButton('scene-settings', 'fa-sliders', 'Réglages', `Réglages du mod de ${label()}`, () => openSettings(e)),
      );
    }
    if (isLaunchable(e)) {
      const control = launchControl(e, { small: true });
      launchStop = watchMods((map) => control.render(map.get(e.game) || null));
      items.push(control.el);
    }
    if (personal() && e) {
      items.push(
        toolButton(
          'scene-connection',
          'fa-server',
          'Connexion au serveur',
          'Adresse, port et mot de passe du serveur RCON de ce jeu',
          openConnection,
        ),
      );
    }
    const board = toolButton(
      'scene-board',
      'fa-table-list',
      'Overlay de la scène',
      'Un overlay qui montre les déclencheurs de la scène (cadeau → action) pendant le live',
      toggleBoard,
    );
    board.classList.toggle('active', !!boardPanel);
    items.push(board);
    const add = toolButton('scene-add-rule', 'fa-plus', 'Ajouter un déclencheur', null, addRule);
    add.classList.replace('btn-secondary', 'btn-primary');
    items.push(add);
    setChildren(tools, ...items);
  }

  async function openSettings(e) {
    const card = modSettingsCard(e);
    const stop = watchMods((map) => {
      const mod = map.get(e.game);
      card.refresh(!!(mod && (mod.game_running || mod.reachable)));
    });
    closers.add(stop);
    card.refresh(undefined);
    await modal({
      title: `Réglages de ${label()}`,
      body: card.el,
      large: true,
      buttons: [{ label: 'Fermer', value: null, class: 'btn-secondary' }],
    });
    stop();
    closers.delete(stop);
  }

  async function openConnection(button) {
    button.disabled = true;
    try {
      const list = await customGamesList();
      if (!alive) return;
      const game = (Array.isArray(list) ? list : []).find((g) => g && g.id === scene.game);
      if (!game) toast("Ce jeu personnalisé n'existe plus.", 'warning');
      else await connectionDialog(game);
    } catch (e) {
      if (alive) errorToast(e);
    } finally {
      button.disabled = false;
    }
  }

  // ----- rule list --------------------------------------------------------------------------------

  const toolbar = el('div', { class: 'rules-toolbar' });
  const list = el('div', { class: 'rules-list' });
  // The scene's board panel, opened beside the rules by "Overlay de la scène".
  const boardSlot = el('div', { class: 'scene-board-slot' });
  let boardPanel = null;
  function closeBoard() {
    if (!boardPanel) return;
    boardPanel.destroy();
    boardPanel = null;
    setChildren(boardSlot);
    drawTools();
  }
  function toggleBoard() {
    if (boardPanel) {
      closeBoard();
      return;
    }
    boardPanel = createBoardPanel({ id, onClose: closeBoard, full: true });
    setChildren(boardSlot, boardPanel.element);
    drawTools();
  }
  const view = el('div', { class: 'scene-editor', 'data-id': id }, header, boardSlot, toolbar, list);
  container.appendChild(view);

  function drawToolbar() {
    const rules = scene.rules;
    toolbar.hidden = rules.length < 2;
    if (toolbar.hidden) return setChildren(toolbar);
    const allOpen = rules.every((r) => open.has(r));
    const fold = el(
      'button',
      {
        type: 'button',
        class: 'btn btn-ghost btn-sm rules-fold',
        title: allOpen ? 'Replier tous les déclencheurs sur une ligne' : 'Ouvrir tous les déclencheurs',
      },
      icon(allOpen ? 'fa-angles-up' : 'fa-angles-down'),
      allOpen ? ' Tout replier' : ' Tout ouvrir',
    );
    fold.addEventListener('click', () => {
      if (allOpen) open.clear();
      else rules.forEach((r) => open.add(r));
      drawRules();
    });
    const sort = el(
      'button',
      {
        type: 'button',
        class: 'btn btn-ghost btn-sm rules-sort',
        title: 'Classer les déclencheurs du cadeau le moins cher au plus cher',
      },
      icon('fa-arrow-down-short-wide'),
      ' Trier par prix',
    );
    sort.addEventListener('click', sortRules);
    setChildren(
      toolbar,
      el('span', { class: 'rules-count' }, `${rules.length} déclencheurs`),
      fold,
      el('span', { class: 'hint rules-drag-hint' }, icon('fa-grip-vertical'), ' Glisse pour réordonner'),
      sort,
    );
  }

  function drawRules() {
    for (const c of cards.values()) destroyCard(c);
    cards.clear();
    drawToolbar();
    if (!scene.rules.length) {
      const add = el(
        'button',
        {
          type: 'button',
          class: 'btn btn-primary rules-empty-add',
          disabled: !inApp,
          title: inApp ? null : IN_APP_ONLY,
        },
        icon('fa-plus'),
        ' Ajouter un déclencheur',
      );
      add.addEventListener('click', addRule);
      setChildren(
        list,
        el(
          'div',
          { class: 'card empty-state rules-empty' },
          icon('fa-bolt'),
          el('h4', null, 'Aucun déclencheur.'),
          el(
            'p',
            null,
            "Quand un viewer envoie un cadeau, like, suit, partage ou s'abonne, le jeu exécute les actions choisies (et peut lancer un overlay).",
          ),
          add,
        ),
      );
      return;
    }
    setChildren(
      list,
      ...scene.rules.map((r) => {
        const card = buildCard(r);
        cards.set(r, card);
        return card.node;
      }),
    );
  }

  function rebuildCard(rule) {
    const old = cards.get(rule);
    if (!old || !present(rule)) return;
    const card = buildCard(rule);
    cards.set(rule, card);
    old.node.replaceWith(card.node);
    destroyCard(old);
  }

  function destroyCard(card) {
    if (card.sound) card.sound.destroy();
    card.stopMenu();
  }

  // ----- one rule card ----------------------------------------------------------------------------

  function ctxOf(rule) {
    const ctx = {
      rule,
      scene,
      catalog: entry(),
      catalogsLoaded: stores.cataloguesLoaded,
      personal: personal(),
      gameExists: !!entry(),
      get overlays() {
        return overlays;
      },
      get screens() {
        return screens;
      },
      get overlaysLoaded() {
        return overlaysLoaded;
      },
      changed: () => ruleChanged(rule),
      rebuild: () => rebuildCard(rule),
      refreshCatalogs: () =>
        stores.reloadCatalogues().then(() => {
          ctx.catalog = entry();
          ctx.gameExists = !!ctx.catalog;
        }),
    };
    return ctx;
  }

  function ruleChanged(rule) {
    if (!present(rule)) return;
    markDirty();
    const card = cards.get(rule);
    if (!card) return;
    if (card.hadSound !== !!rule.sound) rebuildCard(rule);
    else drawHead(card);
  }

  function buildCard(rule) {
    const kind = kindOf(rule);
    const card = {
      rule,
      node: el('div', { class: 'card rule-card', 'data-id': rule.id }),
      head: el('div', { class: 'rule-head' }),
      body: el('div', { class: 'rule-body' }),
      carries: canCarrySound(kind),
      follow: kind === 'follow',
      hadSound: !!rule.sound,
      sound: null,
      ctx: ctxOf(rule),
    };
    if (card.carries) {
      card.sound = soundControl({
        rule,
        changed: () => ruleChanged(rule),
        alive: () => present(rule),
        usedSounds: usedSounds(scene.rules, rule),
      });
    }
    const folded = !isOpen(rule);
    card.node.classList.toggle('off', rule.enabled === false);
    card.node.classList.toggle('collapsed', folded);
    drawHead(card);
    if (!folded) drawBody(card);
    card.body.hidden = folded;
    card.node.append(card.head, card.body);
    card.head.addEventListener('click', (e) => {
      if (!card.node.classList.contains('collapsed') || e.target.closest('button, input, select, a, label, .rule-drag'))
        return;
      openRule(rule);
    });
    dragEvents(card);
    card.stopMenu = registerMenuProvider(card.node, () => ruleMenu(rule));
    return card;
  }

  function drawHead(card) {
    const { rule, ctx } = card;
    const k = scene.rules.indexOf(rule) + 1;
    const folded = !isOpen(rule);
    const actions = actionsOf(rule);
    const kind = kindOf(rule);
    const gift = kind === 'gift_exact' ? findGift(gifts.get(), rule.trigger) : null;
    const trigger = el(
      'button',
      { type: 'button', class: 'trig-btn', title: 'Changer le déclencheur' },
      gift ? giftPicture(gift, 'trig-gift') : triggerVisual(kind),
      el('span', { class: 'trig-label' }, triggerLabel(rule.trigger, gifts.get())),
      icon('fa-pen'),
    );
    trigger.addEventListener('click', () => (isOpen(rule) ? editTrigger(rule) : openRule(rule)));
    const off =
      rule.enabled === false && !knownRule(rule)
        ? el(
            'span',
            { class: 'badge badge-warning rule-unread', title: UNREAD_RULE },
            icon('fa-triangle-exclamation'),
            ' Illisible',
          )
        : rule.enabled === false
          ? el(
              'button',
              {
                type: 'button',
                class: 'badge badge-muted rule-off',
                title:
                  'Ce déclencheur est désactivé : il ne se déclenche pas pendant le live. Cliquez pour le réactiver.',
                'aria-label': 'Réactiver ce déclencheur',
              },
              icon('fa-eye-slash'),
              ' Désactivé',
            )
          : null;
    if (off && knownRule(rule)) off.addEventListener('click', () => setEnabled(rule, true));
    const titles = actions.map((a) => stores.actionLabel(a && a.game, a && a.action_id)).join('\n');
    const summary = el(
      'span',
      { class: 'rule-summary', title: titles || null },
      actions.length ? actionChips(ctx) : 'Ne fait rien',
    );
    const busy = testing.has(rule);
    const test = el(
      'button',
      {
        type: 'button',
        class: 'btn btn-ghost btn-sm rule-test',
        title: inApp ? 'Tester : envoie les actions au jeu maintenant (sans TikTok)' : IN_APP_ONLY,
        'aria-label': 'Tester',
        disabled: busy || !inApp,
      },
      icon(busy ? 'fa-spinner fa-spin' : 'fa-play'),
    );
    test.addEventListener('click', () => runTest(rule));
    const remove = el(
      'button',
      {
        type: 'button',
        class: 'btn btn-ghost btn-sm rule-delete',
        title: 'Supprimer ce déclencheur',
        'aria-label': 'Supprimer ce déclencheur',
      },
      icon('fa-trash'),
    );
    remove.addEventListener('click', () => deleteRule(rule));
    const foldTitle = folded ? 'Ouvrir ce déclencheur' : 'Replier ce déclencheur sur une ligne';
    const fold = el(
      'button',
      {
        type: 'button',
        class: 'btn btn-ghost btn-sm rule-fold',
        title: foldTitle,
        'aria-label': foldTitle,
        disabled: scene.rules.length === 1,
      },
      icon('fa-chevron-down'),
    );
    fold.addEventListener('click', () => toggleFold(rule));
    setChildren(
      card.head,
      el(
        'span',
        {
          class: 'rule-drag',
          title: 'Glisser pour réordonner ce déclencheur',
          'aria-label': 'Déplacer ce déclencheur',
          draggable: 'true',
        },
        icon('fa-grip-vertical'),
      ),
      el('span', { class: 'rule-num', title: `Déclencheur ${k}` }, `#${k}`),
      trigger,
      off,
      summary,
      el(
        'div',
        { class: 'rule-head-tools' },
        actionAddButtons(ctx),
        el('span', { class: 'rule-count' }, actionCountText(actions.length)),
        card.sound && !rule.sound ? card.sound.element : null,
        test,
        remove,
        fold,
      ),
    );
  }

  function drawBody(card) {
    const { rule, ctx } = card;
    const parts = [actionRows(ctx)];
    if (card.sound && rule.sound) parts.push(card.sound.element);
    if (kindOf(rule) === 'follow') {
      const box = el('input', { type: 'checkbox', class: 'rule-follow-once' });
      box.checked = !!(rule.options && rule.options.follow_once_per_zeza === true);
      box.addEventListener('change', () => {
        if (!present(rule)) return;
        rule.options = rule.options && typeof rule.options === 'object' ? rule.options : {};
        if (box.checked) rule.options.follow_once_per_zeza = true;
        else delete rule.options.follow_once_per_zeza;
        ruleChanged(rule);
      });
      parts.push(
        el(
          'label',
          {
            class: 'rule-option',
            title: 'Un spectateur qui se désabonne puis se réabonne pendant le même live ne relance pas les actions.',
          },
          box,
          ' Une seule fois par spectateur et par live',
        ),
      );
    }
    setChildren(card.body, ...parts);
  }

  function dragEvents(card) {
    const { node, rule } = card;
    node.addEventListener('dragstart', (e) => {
      if (!e.target.closest || !e.target.closest('.rule-drag')) return;
      dragged = rule;
      e.dataTransfer.effectAllowed = 'move';
      e.dataTransfer.setData('text/plain', String(rule.id));
    });
    node.addEventListener('dragover', (e) => {
      if (!dragged || dragged === rule) return;
      e.preventDefault();
      node.classList.add('drag-over');
    });
    node.addEventListener('dragleave', () => node.classList.remove('drag-over'));
    node.addEventListener('drop', (e) => {
      node.classList.remove('drag-over');
      if (!dragged || dragged === rule) return;
      e.preventDefault();
      const moving = dragged;
      dragged = null;
      const rules = scene.rules;
      const from = rules.indexOf(moving);
      const to = rules.indexOf(rule);
      if (from < 0 || to < 0) return;
      rules.splice(from, 1);
      rules.splice(to, 0, moving);
      markDirty();
      drawRules();
    });
    node.addEventListener('dragend', () => {
      dragged = null;
      for (const c of cards.values()) c.node.classList.remove('drag-over');
    });
  }

  function ruleMenu(rule) {
    const folded = !isOpen(rule);
    const on = rule.enabled !== false;
    return [
      { label: 'Modifier le déclencheur', icon: 'fa-pen', onSelect: () => openRule(rule, true) },
      {
        label: folded ? 'Ouvrir' : 'Replier',
        icon: folded ? 'fa-angles-down' : 'fa-angles-up',
        disabled: scene.rules.length === 1,
        onSelect: () => toggleFold(rule),
      },
      { label: 'Dupliquer', icon: 'fa-clone', onSelect: () => duplicateRule(rule) },
      {
        label: on ? 'Désactiver' : 'Activer',
        icon: on ? 'fa-toggle-off' : 'fa-toggle-on',
        disabled: !knownRule(rule),
        onSelect: () => setEnabled(rule, !on),
      },
      { label: 'Tester', icon: 'fa-play', disabled: testing.has(rule) || !inApp, onSelect: () => runTest(rule) },
      SEPARATOR,
      { label: 'Supprimer', icon: 'fa-trash', danger: true, onSelect: () => deleteRule(rule) },
    ];
  }

  // ----- rule edits -------------------------------------------------------------------------------

  function openRule(rule, picker = false) {
    if (!present(rule)) return;
    if (!isOpen(rule)) {
      open.add(rule);
      rebuildCard(rule);
      drawToolbar();
    }
    if (picker) editTrigger(rule);
  }

  function toggleFold(rule) {
    if (!present(rule) || scene.rules.length === 1) return;
    if (open.has(rule)) open.delete(rule);
    else open.add(rule);
    rebuildCard(rule);
    drawToolbar();
  }

  function setEnabled(rule, on) {
    if (!present(rule)) return;
    rule.enabled = on;
    markDirty();
    rebuildCard(rule);
  }

  function addRule() {
    if (!alive) return;
    const rule = newRule(entry(), newRuleId());
    scene.rules.push(rule);
    open.add(rule);
    markDirty();
    drawRules();
    const card = cards.get(rule);
    if (card) card.node.scrollIntoView({ block: 'nearest' });
    editTrigger(rule);
  }

  function duplicateRule(rule) {
    if (!present(rule)) return;
    const copy = copyJson(rule);
    copy.id = newRuleId();
    copy.enabled = true;
    scene.rules.splice(scene.rules.indexOf(rule) + 1, 0, copy);
    open.add(copy);
    markDirty();
    drawRules();
    toast('Déclencheur dupliqué.', 'success');
  }

  async function deleteRule(rule) {
    const text = triggerLabel(rule.trigger, gifts.get());
    if (
      !(await confirmPrompt('Supprimer le déclencheur', `Supprimer « ${text} » ?`, 'Supprimer', true)) ||
      !present(rule)
    )
      return;
    scene.rules.splice(scene.rules.indexOf(rule), 1);
    open.delete(rule);
    markDirty();
    drawRules();
  }

  function sortRules() {
    const sorted = sortByPrice(scene.rules, gifts.get());
    if (sorted.every((r, i) => r === scene.rules[i])) {
      toast('Les déclencheurs sont déjà triés par prix.', 'info');
      return;
    }
    scene.rules = sorted;
    markDirty();
    drawRules();
    toast('Déclencheurs triés par prix du cadeau.', 'success');
  }

  async function editTrigger(rule) {
    const trigger = await pickTrigger({ rule, rules: scene.rules, gifts, inApp });
    if (!trigger || !present(rule)) return;
    const card = cards.get(rule);
    rule.trigger = trigger;
    if (rule.sound && !canCarrySound(trigger.kind)) {
      delete rule.sound;
      toast('Son retiré : seuls les déclencheurs « cadeau précis » et « follow » jouent un son.', 'info');
    }
    markDirty();
    if (
      !card ||
      card.carries !== canCarrySound(trigger.kind) ||
      card.follow !== (trigger.kind === 'follow') ||
      card.hadSound !== !!rule.sound
    )
      rebuildCard(rule);
    else drawHead(card);
  }

  // ----- testing ----------------------------------------------------------------------------------

  async function runTest(rule) {
    if (!present(rule) || testing.has(rule)) return;
    if (!actionsOf(rule).length) {
      toast('Ajoutez une action à tester.', 'info');
      return;
    }
    testing.add(rule);
    redrawHead(rule);
    try {
      let game = null;
      if (personal()) {
        try {
          const games = await customGamesList();
          game = (Array.isArray(games) ? games : []).find((g) => g && g.id === scene.game) || null;
        } catch (e) {
          if (present(rule)) errorToast(e);
          return;
        }
      }
      for (const action of actionsOf(rule).slice()) {
        if (!present(rule)) return;
        await testOne(action || {}, game);
      }
    } finally {
      testing.delete(rule);
      redrawHead(rule);
    }
  }

  function redrawHead(rule) {
    const card = cards.get(rule);
    if (card && present(rule)) drawHead(card);
  }

  async function testOne(action, game) {
    const name = stores.actionLabel(action.game, action.action_id);
    const catalog = entry();
    const def =
      action.game !== 'overlay' && catalog && Array.isArray(catalog.actions)
        ? catalog.actions.find((a) => a && a.id === action.action_id)
        : null;
    if (def && def.dangerous) {
      const go = await confirmPrompt(
        'Action destructrice',
        `« ${name} » peut détruire des éléments dans le jeu. L'envoyer quand même ?`,
        'Envoyer',
        true,
      );
      if (!go || !alive) return;
    }
    const own =
      game && action.game === game.id && Array.isArray(game.actions)
        ? game.actions.find((a) => a && a.id === action.action_id)
        : null;
    const key = !!(own && own.kind && own.kind.type === 'key');
    const layer = key ? countdown(KEY_TEST_DELAY_MS, keyTestHint(game.exe)) : null;
    try {
      const ack = key
        ? await customGameTestAction({ gameId: game.id, actionId: action.action_id, delayMs: KEY_TEST_DELAY_MS })
        : await testAction({
            game: action.game,
            action: action.action_id,
            count: 1,
            params: testParams(action.params),
          });
      if (!alive) return;
      const { text, level } = testAnswer(name, ack);
      toast(text, level);
    } catch (e) {
      if (alive) errorToast(e);
    } finally {
      if (layer) layer.close();
    }
  }

  // ----- what the editor follows -----------------------------------------------------------------

  function loadGifts() {
    giftTimer = null;
    const mine = ++giftLoads;
    getGifts().then(
      (next) => alive && mine === giftLoads && gifts.set(Array.isArray(next) ? next : []),
      (e) => console.warn('get_gifts:', e),
    );
  }

  function redrawHeads() {
    for (const card of cards.values()) drawHead(card);
  }

  // Every card's overlay options follow the lists; a card whose buttons or rows depend on them is
  // drawn again, but not while the focus is inside it: then once the focus leaves it.
  function targetsMoved() {
    for (const card of Array.from(cards.values())) {
      if (!targetsChanged(card.node, card.ctx)) continue;
      if (!card.node.contains(document.activeElement)) {
        rebuildCard(card.rule);
        continue;
      }
      if (card.waiting) continue;
      card.waiting = true;
      card.node.addEventListener('focusout', function leftCard(e) {
        if (card.node.contains(e.relatedTarget)) return;
        card.node.removeEventListener('focusout', leftCard);
        card.waiting = false;
        if (cards.get(card.rule) === card) rebuildCard(card.rule);
      });
    }
  }

  function takeOverlays(list) {
    overlays = Array.isArray(list) ? list : [];
    overlaysLoaded = true;
    targetsMoved();
  }

  function loadOverlays() {
    if (!available('overlays_list')) return;
    const mine = ++overlayLoads;
    overlaysList({ legacy: null }).then(
      (list) => alive && mine === overlayLoads && takeOverlays(list),
      (e) => console.warn('overlays_list:', e),
    );
  }

  function loadScreens() {
    if (!available('screens_list')) return;
    const mine = ++screenLoads;
    screensList().then(
      (list) => {
        if (!alive || mine !== screenLoads) return;
        screens = Array.isArray(list) ? list : [];
        targetsMoved();
      },
      (e) => console.warn('screens_list:', e),
    );
  }

  drawGameLine();
  drawTools();
  drawRules();
  flushMounted = flush;
  loadGifts();
  loadOverlays();
  loadScreens();
  startSoundLibrary();

  let giftCalls = 0;
  stops.push(gifts.subscribe(() => giftCalls++ > 0 && alive && redrawHeads()));
  let catalogueCalls = 0;
  stops.push(
    stores.catalogues.subscribe(() => {
      if (catalogueCalls++ === 0 || !alive) return;
      drawGameLine();
      drawTools();
      drawRules();
    }),
  );
  let soundCalls = 0;
  stops.push(
    soundLibrary.subscribe(() => {
      if (soundCalls++ === 0 || !alive) return;
      // A rule this version cannot read goes back as it was stored.
      if (dropMissingSounds(scene.rules.filter(knownRule))) {
        markDirty();
        drawRules();
        return;
      }
      for (const card of cards.values()) if (card.sound) card.sound.refresh();
    }),
  );
  stops.push(onPresetsChanged((next) => alive && follow(next, false)));
  stops.push(
    onOverlaysChanged((list) => {
      if (!alive) return;
      overlayLoads++;
      takeOverlays(list);
    }),
  );
  stops.push(onScreensChanged(() => alive && loadScreens()));
  stops.push(
    onGiftsUpdated((payload) => {
      if (!alive || (payload && payload.partial)) return;
      clearTimeout(giftTimer);
      giftTimer = setTimeout(loadGifts, GIFTS_RELOAD_MS);
    }),
  );

  return () => {
    if (!alive) return;
    flush();
    closeBoard();
    alive = false;
    if (flushMounted === flush) flushMounted = null;
    clearTimeout(giftTimer);
    if (launchStop) launchStop();
    for (const stop of closers) stop();
    stops.forEach((stop) => stop());
    for (const card of cards.values()) destroyCard(card);
    cards.clear();
  };
}
