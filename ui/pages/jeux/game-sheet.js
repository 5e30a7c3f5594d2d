// The sheet of one catalogue game: launching it, its state, its mod's settings, its install
// folder and its scenes. What needs the mods' or the game packs' back end shows as unavailable
// while this version lacks them. Catalogue texts and mod answers are shown as text only.
import { el, icon, addChildren } from '../../runtime/dom.js';
import { keyedRows, place, setAttrs, setText, showChecked } from '../../runtime/drawing.js';
import { inApp } from '../../runtime/shell.js';
import { NOT_BUILT } from '../../runtime/client.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { errorText, notSavedText } from '../../runtime/errors.js';
import { openFolder } from '../../runtime/files.js';
import { gameLabel } from '../../runtime/stores.js';
import { available, openLdplayer, openMumu, setGameFolder, setModForceSend } from '../../runtime/commands.gen.js';
import {
  IN_APP_ONLY,
  confirmLaunch,
  installAvailable,
  isGamePack,
  launchActions,
  modControls,
  modsAvailable,
  runLaunchAction,
  versionText,
} from '../../components/games/launch.js';
import { modSettingsCard, noSettingsCard } from '../../components/games/mod-settings.js';
import { mountPackPanel } from '../../components/games/pack-panel.js';
import { focusShown, markBusy } from '../../runtime/focus.js';
import { cardHue, cardPicture, lastDispatchText, sheetLine, stateChips } from '../../components/games/rules.js';

// The games that run in an Android emulator: game id to emulator (the catalogues that bring such
// a game name it here).
const EMULATOR_OF = new Map();
const EMULATORS = {
  ldplayer: {
    text: " Ce jeu tourne dans l'émulateur Android LDPlayer 9 — installe-le d'abord (prérequis).",
    button: 'Télécharger LDPlayer 9',
    title: 'Ouvre le site officiel de LDPlayer',
    open: () => openLdplayer(),
  },
  mumu: {
    text: " Ce jeu tourne dans l'émulateur Android MuMu Player — installe-le d'abord (prérequis).",
    button: 'Télécharger MuMu Player',
    title: 'Ouvre le site officiel de MuMu Player',
    open: () => openMumu(),
  },
};

// A modded game's coloured block: the hue is a number computed from the id.
export function moddedBlock(entry, large = false) {
  const block = el(
    'div',
    { class: large ? 'game-tile-block game-tile-block-large' : 'game-tile-block' },
    icon(entry.transport === 'rcon' ? 'fa-cube' : 'fa-gamepad'),
  );
  block.style.setProperty('--game-hue', String(cardHue(entry.game)));
  return block;
}

// One launch at a time over the whole interface: the label of the running one, or null.
let launching = null;

// Mounts the sheet of `entry` in `root`. `back()` returns to the list, `go` switches pages,
// `readMods()` asks the page to read the mod records again, `modError()` gives the text of the
// last failed read (or null). Returns {update(mod), unmount}. Every part is made once and written in place from the record, so that
// a button pressed or focused as the records are read again stays the one the click lands on.
export function mountGameSheet(root, { entry, tab = 'launch', back, go, readMods, modError = () => null }) {
  const game = entry.game;
  const label = gameLabel(game);
  let mod = null;
  let left = false;
  let current = tab;
  let refused = null;
  let forceBusy = false;
  let lastRunning;
  let settingsCard = null;
  let pack = null; // the game pack panel, made once
  let folderBusy = false;
  const after = () => readMods && readMods();

  const picture = cardPicture(entry);
  const backButton = el('button', { type: 'button', class: 'btn btn-ghost gs-back' }, icon('fa-arrow-left'), ' Jeux');
  backButton.addEventListener('click', () => back());
  const description = typeof entry.description === 'string' && entry.description ? entry.description : null;
  const head = el(
    'div',
    { class: 'gs-head' },
    picture ? null : moddedBlock(entry, true),
    el(
      'div',
      { class: 'gs-title' },
      el('h1', null, label),
      el('div', { class: 'gs-line' }, sheetLine(entry)),
      description ? el('p', { class: 'gs-description' }, description) : null,
    ),
  );
  const tabButtons = [
    ['launch', 'fa-play', 'Lancer le jeu'],
    ['settings', 'fa-sliders', 'Réglages'],
  ].map(([id, ico, text]) => {
    const b = el(
      'button',
      { type: 'button', role: 'tab', class: 'gs-tab', 'data-tab': id, 'data-key': id },
      icon(ico),
      ' ',
      text,
    );
    b.addEventListener('click', () => openTab(id));
    return b;
  });
  const tabs = el('div', { class: 'gs-tabs', role: 'tablist' }, tabButtons);
  const launchTab = el('div', { class: 'gs-launch-tab' });
  const settingsTab = el('div', { class: 'gs-settings-tab' });
  const page = el(
    'div',
    { class: 'page game-sheet', 'data-game': game },
    backButton,
    picture ? el('img', { class: 'gs-banner', src: picture, alt: '' }) : null,
    head,
    tabs,
    launchTab,
    settingsTab,
  );
  root.appendChild(page);

  const launch = launchPart();
  const state = statePart();
  const folder = entry.own_game ? folderPart() : null;
  const scenesButton = el(
    'button',
    { type: 'button', class: 'btn btn-secondary gs-scenes' },
    icon('fa-layer-group'),
    ' Configurer les scènes',
  );
  scenesButton.addEventListener('click', () => go && go('presets', game));
  addChildren(
    launchTab,
    launch.card,
    state.card,
    folder && folder.card,
    el(
      'div',
      { class: 'card gs-scenes-card' },
      el('div', { class: 'card-header' }, el('h3', null, icon('fa-layer-group'), ' Scènes')),
      el(
        'div',
        { class: 'card-body' },
        el('p', null, 'Choisissez quelles actions de ce jeu réagissent aux cadeaux, likes, follows…'),
        scenesButton,
      ),
    ),
  );

  function drawTabs() {
    for (const b of tabButtons) {
      const on = b.dataset.tab === current;
      b.classList.toggle('active', on);
      setAttrs(b, { 'aria-selected': on ? 'true' : 'false' });
    }
    launchTab.hidden = current !== 'launch';
    settingsTab.hidden = current !== 'settings';
  }

  function openTab(id) {
    current = id;
    drawTabs();
    if (id === 'settings') refreshSettings();
  }

  function refreshSettings() {
    lastRunning = mod ? mod.game_running : undefined;
    if (settingsCard) settingsCard.refresh(lastRunning);
  }

  // The buttons for mods without settings lead to the launch tab's row or card.
  function flash(target, focus) {
    openTab('launch');
    if (!target) return;
    target.scrollIntoView({ block: 'center' });
    target.classList.remove('flash-target');
    void target.offsetWidth;
    target.classList.add('flash-target');
    if (focus) focusShown(focus, { preventScroll: false });
  }

  const items = entry.settings && Array.isArray(entry.settings.items) ? entry.settings.items : [];
  if (items.length) {
    settingsCard = modSettingsCard(entry);
    settingsTab.appendChild(settingsCard.el);
  } else {
    settingsTab.appendChild(
      noSettingsCard(entry, (choice) => {
        if (choice === 'folder') flash(folder && folder.card);
        else flash(state.forceRow, state.force);
      }),
    );
  }

  // The launch card: one button per launch action (known by its kind), the settings button, the
  // refusal, the mod's install controls, the emulator's note and the game pack panel.
  function launchPart() {
    const buttons = el('div', { class: 'gs-launch-buttons' });
    const refusedText = el('span');
    const refusedLine = el('div', { class: 'gs-refused', role: 'alert' }, icon('fa-lock'), ' ', refusedText);
    const installs = modControls({ after });
    const install = el('div', { class: 'gs-install' });
    const emulator = EMULATORS[EMULATOR_OF.get(game)];
    let emulatorLine = null;
    if (emulator) {
      const emulatorButton = el(
        'button',
        {
          type: 'button',
          class: 'btn btn-secondary gs-emulator',
          title: inApp ? emulator.title : IN_APP_ONLY,
          disabled: !inApp,
        },
        icon('fa-download'),
        ' ',
        emulator.button,
      );
      emulatorButton.addEventListener('click', () => emulator.open().catch(errorToast));
      emulatorLine = el('p', { class: 'gs-emulator-text' }, emulator.text, ' ', emulatorButton);
    }
    const pack = packPanel();
    const body = el('div', { class: 'card-body' });
    const card = el(
      'div',
      { class: 'card gs-launch' },
      el('div', { class: 'card-header' }, el('h3', null, icon('fa-play'), ' Lancement')),
      body,
    );
    const buildButton = (row) => {
      if (row.item.kind === 'settings') {
        const b = el(
          'button',
          { type: 'button', class: 'btn btn-ghost gs-open-settings' },
          icon('fa-sliders'),
          ' Réglages',
        );
        b.addEventListener('click', () => openTab('settings'));
        return b;
      }
      row.ico = icon('fa-play');
      row.text = el('span');
      const b = el('button', { type: 'button' }, row.ico, ' ', row.text);
      b.addEventListener('click', () => runAction(row.item));
      return b;
    };
    const updateButton = (row, action) => {
      if (action.kind === 'settings') return;
      let title = null;
      if (!modsAvailable()) title = NOT_BUILT;
      else if (!inApp) title = IN_APP_ONLY;
      else if (launching) title = `${launching} en cours…`;
      else if (action.disabled) title = action.disabled;
      const cls = action.danger ? 'btn-danger' : action.primary ? 'btn-primary' : 'btn-secondary';
      // Busy while an action runs, or unable to act now (« Serveur déjà démarré » once it is), a
      // button keeps the keyboard, marked unusable.
      const off = !modsAvailable() || !inApp;
      setAttrs(row.node, { class: `btn ${cls} gs-launch-btn`, title, disabled: off, 'data-kind': action.kind });
      markBusy(row.node, !off && (!!launching || !!action.disabled));
      setAttrs(row.ico, { class: `fa-solid ${action.icon}` });
      setText(row.text, action.label);
    };
    function draw() {
      keyedRows(buttons, [...launchActions(entry, mod), { kind: 'settings' }], {
        key: (a) => a.kind,
        build: buildButton,
        update: updateButton,
      });
      setText(refusedText, refused);
      let shownInstall = null;
      if (installAvailable() && !entry.own_game) {
        const shown = installs.draw(entry, mod);
        // The mod's update comes after its install button: offered once an install has ended, it
        // moves nothing the streamer may be aiming at.
        place(install, shown.install, shown.update);
        // The record that brings the buttons may come after the sheet is drawn, and a read may take
        // them away: the row keeps its room, unseen while it has nothing to offer, so that nothing
        // below it moves then.
        install.classList.toggle('unsaid', !shown.install && !shown.update);
        shownInstall = install;
      }
      place(body, buttons, refused !== null ? refusedLine : null, shownInstall, emulatorLine, pack);
    }
    return { card, draw };
  }

  // A launch action as the latest record has it: one launch at a time over the whole interface.
  async function runAction(action) {
    if (launching || left) return;
    // The confirmation comes first, so that it gives the focus back to the button it was opened
    // from; then the buttons are busy while the action runs (marked unusable, they keep the
    // keyboard).
    if (!(await confirmLaunch(action)) || launching || left) return;
    launching = action.label;
    launch.draw();
    try {
      const message = await runLaunchAction(entry, { ...action, confirm: null });
      if (left) return;
      refused = message;
    } finally {
      launching = null;
      if (!left) {
        launch.draw();
        if (readMods) readMods();
      }
    }
  }

  // The game pack panel of an own game that installs as a game pack: made once, kept in the launch
  // card so that it keeps its state.
  function packPanel() {
    if (!isGamePack(entry) || !entry.own_game) return null;
    if (!available('game_pack_status')) return el('div', { class: 'gs-pack' }, icon('fa-circle-info'), ' ', NOT_BUILT);
    pack = mountPackPanel(entry, { label, after });
    return pack.el;
  }

  // The state card: the chips of the record, the force-send switch and the record's details.
  function statePart() {
    const chips = el('div', { class: 'gs-chips' });
    // The switch shows the flag the mods list reads: without the list it has nothing to show.
    const forceBuilt = available('set_mod_force_send') && modsAvailable();
    const force = el('input', { type: 'checkbox', 'aria-label': "Forcer l'envoi" });
    force.addEventListener('change', () => setForce(force.checked));
    const forceRow = el(
      'div',
      { class: 'gs-force setting-row', title: !forceBuilt ? NOT_BUILT : null },
      el(
        'div',
        { class: 'setting-text' },
        el('strong', null, "Forcer l'envoi"),
        el('div', { class: 'hint' }, 'Envoie les actions même si Trovalen ZEZA ne détecte pas le jeu'),
      ),
      el('label', { class: 'toggle' }, force, el('span', { class: 'toggle-slider' })),
    );
    const NAMES = ['Dossier', 'Version du mod', 'Adresse Minecraft', 'Dernier envoi'];
    const pairs = new Map(NAMES.map((name) => [name, { dt: el('dt', null, name), dd: el('dd') }]));
    const details = el('dl', { class: 'gs-details' });
    // The details keep the room of every line the sheet may show: the record's (its folder, its
    // version, its last dispatch) come with its reads, after the sheet is drawn and as the game
    // is found or an action sent, and would push the cards below under the pointer. A line with
    // nothing to say is an unseen one after those shown.
    const recordLines = inApp && modsAvailable() ? ['Dossier', 'Version du mod', 'Dernier envoi'] : [];
    const rooms = recordLines.length + (typeof entry.connect_address === 'string' ? 1 : 0);
    const spare = Array.from({ length: rooms }, () => [
      el('dt', { class: 'gs-room', 'aria-hidden': 'true' }, '\u00a0'),
      el('dd', { class: 'gs-room', 'aria-hidden': 'true' }, '\u00a0'),
    ]);
    const body = el('div', { class: 'card-body' });
    const card = el(
      'div',
      { class: 'card gs-state' },
      el('div', { class: 'card-header' }, el('h3', null, icon('fa-plug'), ' État')),
      body,
    );
    const buildChip = (row) => {
      row.ico = el('i', { 'aria-hidden': 'true' });
      row.space = document.createTextNode(' ');
      row.text = el('span');
      return el('span', null, row.text);
    };
    const updateChip = (row, c) => {
      setAttrs(row.node, { class: `gs-chip ${c.level}`, title: c.title || null });
      if (c.icon) setAttrs(row.ico, { class: `fa-solid ${c.icon}` });
      place(row.node, c.icon ? [row.ico, row.space] : null, row.text);
      setText(row.text, c.text);
    };
    function draw() {
      let list;
      if (!modsAvailable()) list = [{ text: NOT_BUILT, level: 'neutral' }];
      else if (!inApp) list = [{ text: IN_APP_ONLY, level: 'neutral' }];
      else if (!mod) {
        const error = modError();
        list = [
          error
            ? { text: 'État indisponible', level: 'ko', title: error }
            : { text: 'Vérification…', level: 'neutral' },
        ];
      } else {
        list = stateChips(entry, mod, label);
        const error = modError();
        if (error) list.push({ text: 'Actualisation impossible', level: 'warn', title: error });
      }
      keyedRows(
        chips,
        list.map((c, i) => ({ ...c, at: i })),
        { key: (c) => c.at, build: buildChip, update: updateChip },
      );
      setAttrs(force, { disabled: !forceBuilt || !inApp });
      markBusy(force, forceBusy);
      showChecked(force, !!(mod && mod.force_send));
      const shown = [];
      const detail = (name, value, cls = null) => {
        if (!value) return;
        const { dt, dd } = pairs.get(name);
        setAttrs(dd, { class: cls, title: value });
        setText(dd, value);
        shown.push(dt, dd);
      };
      if (mod) {
        detail('Dossier', mod.install_dir);
        detail('Version du mod', versionText(mod), mod.update_available ? 'ko' : null);
      }
      detail('Adresse Minecraft', typeof entry.connect_address === 'string' ? entry.connect_address : null);
      const last = mod ? lastDispatchText(mod.last_dispatch) : null;
      if (last) detail('Dernier envoi', last.text, last.ok ? 'ok' : 'ko');
      place(details, shown, spare.slice(shown.length / 2));
      place(body, chips, forceRow, shown.length || rooms ? details : null);
    }
    return { card, draw, force, forceRow };
  }

  async function setForce(on) {
    forceBusy = true;
    state.draw();
    try {
      await setModForceSend({ game, on });
      if (left) return;
      if (mod) mod = { ...mod, force_send: on };
      toast(
        on
          ? 'Les actions seront envoyées même si le jeu semble arrêté.'
          : 'Les actions ne sont envoyées que si le jeu est détecté (ou inconnu).',
        'info',
      );
    } catch (e) {
      if (!left) errorToast(notSavedText("Réglage « Forcer l'envoi » non enregistré", e));
    } finally {
      forceBusy = false;
      if (!left) state.draw();
    }
  }

  // The folder card of an own game: the folder chosen, its buttons and what the record says of it.
  function folderPart() {
    const file =
      typeof entry.install_check_path === 'string' && entry.install_check_path ? entry.install_check_path : 'main.js';
    const hint = isGamePack(entry)
      ? `Réglé tout seul par « Installer le jeu » (encadré Lancement). Ou choisis un dossier de ${label} déjà sur ton PC (il contient main.js, jeu_unity\\ et node_modules\\electron\\).`
      : `Le dossier du logiciel ${label} (il contient ${file} et node_modules\\electron\\). « Lancer le jeu » l'ouvre piloté par Trovalen ZEZA, et c'est lui qui lance le jeu.`;
    const chosenLine = el('p', { class: 'gs-chosen' });
    const status = el('p', { class: 'gs-folder-status' });
    const choose = el(
      'button',
      { type: 'button', class: 'btn btn-secondary gs-choose' },
      icon('fa-folder-open'),
      ' Choisir le dossier…',
    );
    const forget = el('button', { type: 'button', class: 'btn btn-ghost gs-forget' }, 'Oublier');
    const chosen = () => (mod && typeof mod.chosen_dir === 'string' && mod.chosen_dir ? mod.chosen_dir : null);
    choose.addEventListener('click', () => chooseFolder(`Dossier de ${label} (celui qui contient ${file})`, chosen()));
    forget.addEventListener('click', () => saveFolder(null));
    const body = el('div', { class: 'card-body' });
    const row = el('div', { class: 'form-row' }, choose, forget);
    const hintLine = el('p', { class: 'hint' }, hint);
    const card = el(
      'div',
      { class: 'card gs-folder' },
      el('div', { class: 'card-header' }, el('h3', null, icon('fa-folder-open'), ' Dossier du jeu')),
      body,
    );
    function draw() {
      const dir = chosen();
      const unbuilt = !available('set_game_folder');
      const title = unbuilt ? NOT_BUILT : !inApp ? IN_APP_ONLY : null;
      // Busy while a folder is saved, and « Oublier » once there is none, they keep the keyboard.
      setAttrs(choose, { title, disabled: !!title });
      setAttrs(forget, { title, disabled: !!title });
      markBusy(choose, folderBusy);
      markBusy(forget, folderBusy || !dir);
      setText(chosenLine, dir || 'Aucun dossier choisi');
      let text = null;
      if (mod && mod.installed)
        text =
          '« Lancer le jeu » démarre le logiciel caché dans la zone de notification (piloté par Trovalen), puis le jeu Unity.';
      else if (dir) text = `Ce dossier ne contient pas ${file} : choisis le dossier de ${label} qui le contient.`;
      // What the record says of the folder comes with its reads, after the card is drawn: its
      // line keeps its room, empty while there is nothing to say.
      setText(status, text);
      place(body, hintLine, chosenLine, row, status);
    }
    return { card, draw };
  }

  async function chooseFolder(title, start) {
    let folder;
    try {
      folder = await openFolder(title, start);
    } catch (e) {
      toast(errorText(e), 'error');
      return;
    }
    if (folder && !left) saveFolder(folder);
  }

  async function saveFolder(chosen) {
    if (folderBusy) return;
    folderBusy = true;
    folder.draw();
    try {
      await setGameFolder({ game, folder: chosen });
      if (!left) toast(chosen ? `Dossier du jeu : ${chosen}` : 'Dossier du jeu oublié.', 'success');
    } catch (e) {
      if (!left) toast(notSavedText('Dossier du jeu non enregistré', e), 'error');
    } finally {
      folderBusy = false;
      if (!left) {
        folder.draw();
        if (readMods) readMods();
      }
    }
  }

  // A switch being sent keeps what the streamer set until its answer.
  function draw() {
    launch.draw();
    if (!forceBusy) state.draw();
    if (folder) folder.draw();
  }

  drawTabs();
  draw();
  if (current === 'settings') refreshSettings();

  return {
    // A newer mod record (or the same after a failed read): the launch, state and folder parts
    // follow it; the settings card again when the game's running state changed while it is open.
    update(next) {
      if (left) return;
      mod = next || null;
      draw();
      if (current === 'settings' && (mod ? mod.game_running : undefined) !== lastRunning) refreshSettings();
    },
    unmount() {
      left = true;
      if (pack) pack.dispose();
    },
  };
}
