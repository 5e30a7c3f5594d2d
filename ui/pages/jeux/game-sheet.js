// The sheet of one catalogue game: launching it, its state, its mod's settings, its install
// folder and its scenes. What needs the mods' or the game packs' back end shows as unavailable
// while this version lacks them. Catalogue texts and mod answers are shown as text only.
import { el, icon, addChildren } from '../../runtime/dom.js';
import { redraw } from '../../runtime/redraw.js';
import { inApp } from '../../runtime/shell.js';
import { NOT_BUILT } from '../../runtime/client.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { errorText } from '../../runtime/errors.js';
import { openFolder } from '../../runtime/files.js';
import { gameLabel } from '../../runtime/stores.js';
import { available, openLdplayer, openMumu, setGameFolder, setModForceSend } from '../../runtime/commands.gen.js';
import {
  IN_APP_ONLY,
  installAvailable,
  installButton,
  installProgress,
  installRunning,
  isGamePack,
  launchActions,
  modsAvailable,
  runLaunchAction,
  updateButton,
  versionText,
} from '../../components/games/launch.js';
import { modSettingsCard, noSettingsCard } from '../../components/games/mod-settings.js';
import { mountPackPanel } from '../../components/games/pack-panel.js';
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
// last failed read (or null). Returns {update(mod), unmount}.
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
  let shownFor = null; // what the launch and folder parts were drawn from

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
  const tabs = el('div', { class: 'gs-tabs', role: 'tablist' });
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

  const launchCard = el('div', { class: 'card gs-launch' });
  const stateCard = el('div', { class: 'card gs-state' });
  const folderCard = entry.own_game ? el('div', { class: 'card gs-folder' }) : null;
  const scenesButton = el(
    'button',
    { type: 'button', class: 'btn btn-secondary gs-scenes' },
    icon('fa-layer-group'),
    ' Configurer les scènes',
  );
  scenesButton.addEventListener('click', () => go && go('presets', game));
  addChildren(
    launchTab,
    launchCard,
    stateCard,
    folderCard,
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
    const buttons = [];
    for (const [id, ico, text] of [
      ['launch', 'fa-play', 'Lancer le jeu'],
      ['settings', 'fa-sliders', 'Réglages'],
    ]) {
      const b = el(
        'button',
        {
          type: 'button',
          role: 'tab',
          class: current === id ? 'gs-tab active' : 'gs-tab',
          'aria-selected': current === id ? 'true' : 'false',
          'data-tab': id,
          'data-key': id,
        },
        icon(ico),
        ' ',
        text,
      );
      b.addEventListener('click', () => openTab(id));
      buttons.push(b);
    }
    redraw(tabs, ...buttons);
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
    if (focus) focus.focus();
  }

  const items = entry.settings && Array.isArray(entry.settings.items) ? entry.settings.items : [];
  if (items.length) {
    settingsCard = modSettingsCard(entry);
    settingsTab.appendChild(settingsCard.el);
  } else {
    settingsTab.appendChild(
      noSettingsCard(entry, (choice) => {
        if (choice === 'folder') flash(folderCard);
        else flash(stateCard.querySelector('.gs-force'), stateCard.querySelector('.gs-force input'));
      }),
    );
  }

  function launchButton(action) {
    let title = null;
    let off = true;
    if (!modsAvailable()) title = NOT_BUILT;
    else if (!inApp) title = IN_APP_ONLY;
    else if (launching) title = `${launching} en cours…`;
    else if (action.disabled) title = action.disabled;
    else off = false;
    const cls = action.danger ? 'btn-danger' : action.primary ? 'btn-primary' : 'btn-secondary';
    const b = el(
      'button',
      { type: 'button', class: `btn ${cls} gs-launch-btn`, title, disabled: off, 'data-kind': action.kind },
      icon(action.icon),
      ' ',
      action.label,
    );
    b.addEventListener('click', async () => {
      if (launching) return;
      launching = action.label;
      drawLaunch();
      try {
        const message = await runLaunchAction(entry, action);
        if (left) return;
        refused = message;
      } finally {
        launching = null;
        if (!left) {
          drawLaunch();
          if (readMods) readMods();
        }
      }
    });
    return b;
  }

  function drawLaunch() {
    const settingsButton = el(
      'button',
      { type: 'button', class: 'btn btn-ghost gs-open-settings' },
      icon('fa-sliders'),
      ' Réglages',
    );
    settingsButton.addEventListener('click', () => openTab('settings'));
    const after = () => readMods && readMods();
    const emulator = EMULATORS[EMULATOR_OF.get(game)];
    const emulatorButton = emulator
      ? el(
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
        )
      : null;
    if (emulatorButton) emulatorButton.addEventListener('click', () => emulator.open().catch(errorToast));
    redraw(
      launchCard,
      el('div', { class: 'card-header' }, el('h3', null, icon('fa-play'), ' Lancement')),
      el(
        'div',
        { class: 'card-body' },
        el('div', { class: 'gs-launch-buttons' }, launchActions(entry, mod).map(launchButton), settingsButton),
        refused !== null ? el('div', { class: 'gs-refused', role: 'alert' }, icon('fa-lock'), ' ', refused) : null,
        installAvailable()
          ? el(
              'div',
              { class: 'gs-install' },
              updateButton(entry, mod, { after }),
              installButton(entry, mod, { after }),
            )
          : null,
        emulator ? el('p', { class: 'gs-emulator-text' }, emulator.text, ' ', emulatorButton) : null,
        packPanel(),
      ),
    );
  }

  // The game pack panel of an own game that installs as a game pack: made once, moved into the
  // launch card at each drawing so that it keeps its state.
  let pack = null;
  function packPanel() {
    if (!isGamePack(entry) || !entry.own_game) return null;
    if (!available('game_pack_status')) return el('div', { class: 'gs-pack' }, icon('fa-circle-info'), ' ', NOT_BUILT);
    if (!pack) pack = mountPackPanel(entry, { label, after: () => readMods && readMods() });
    return pack.el;
  }

  function chip({ text, level, title, icon: ico }) {
    return el(
      'span',
      { class: `gs-chip ${level}`, title: title || null },
      ico ? icon(ico) : null,
      ico ? ' ' : null,
      text,
    );
  }

  function drawState() {
    let chips;
    if (!modsAvailable()) chips = [chip({ text: NOT_BUILT, level: 'neutral' })];
    else if (!inApp) chips = [chip({ text: IN_APP_ONLY, level: 'neutral' })];
    else if (!mod) {
      const error = modError();
      chips = [
        error
          ? chip({ text: 'État indisponible', level: 'ko', title: error })
          : chip({ text: 'Vérification…', level: 'neutral' }),
      ];
    } else {
      chips = stateChips(entry, mod, label).map(chip);
      const error = modError();
      if (error) chips.push(chip({ text: 'Actualisation impossible', level: 'warn', title: error }));
    }
    // The switch shows the flag the mods list reads: without the list it has nothing to show.
    const forceBuilt = available('set_mod_force_send') && modsAvailable();
    const forceOff = !forceBuilt || !inApp || forceBusy;
    const force = el('input', { type: 'checkbox', disabled: forceOff, 'aria-label': "Forcer l'envoi" });
    force.checked = !!(mod && mod.force_send);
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
    const details = [];
    const detail = (name, value, cls = null) => {
      if (!value) return;
      details.push(el('dt', null, name), el('dd', { class: cls, title: value }, value));
    };
    if (mod) {
      detail('Dossier', mod.install_dir);
      detail('Version du mod', versionText(mod), mod.update_available ? 'ko' : null);
    }
    detail('Adresse Minecraft', typeof entry.connect_address === 'string' ? entry.connect_address : null);
    const last = mod ? lastDispatchText(mod.last_dispatch) : null;
    if (last) detail('Dernier envoi', last.text, last.ok ? 'ok' : 'ko');
    redraw(
      stateCard,
      el('div', { class: 'card-header' }, el('h3', null, icon('fa-plug'), ' État')),
      el(
        'div',
        { class: 'card-body' },
        el('div', { class: 'gs-chips' }, chips),
        forceRow,
        details.length ? el('dl', { class: 'gs-details' }, details) : null,
      ),
    );
  }

  async function setForce(on) {
    forceBusy = true;
    drawState();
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
      if (!left) errorToast(e);
    } finally {
      forceBusy = false;
      if (!left) drawState();
    }
  }

  let folderBusy = false;
  function drawFolder() {
    if (!folderCard) return;
    const file =
      typeof entry.install_check_path === 'string' && entry.install_check_path ? entry.install_check_path : 'main.js';
    const hint = isGamePack(entry)
      ? `Réglé tout seul par « Installer le jeu » (encadré Lancement). Ou choisis un dossier de ${label} déjà sur ton PC (il contient main.js, jeu_unity\\ et node_modules\\electron\\).`
      : `Le dossier du logiciel ${label} (il contient ${file} et node_modules\\electron\\). « Lancer le jeu » l'ouvre piloté par Trovalen ZEZA, et c'est lui qui lance le jeu.`;
    const chosen = mod && typeof mod.chosen_dir === 'string' && mod.chosen_dir ? mod.chosen_dir : null;
    const unbuilt = !available('set_game_folder');
    const title = unbuilt ? NOT_BUILT : !inApp ? IN_APP_ONLY : null;
    const choose = el(
      'button',
      { type: 'button', class: 'btn btn-secondary gs-choose', title, disabled: !!title || folderBusy },
      icon('fa-folder-open'),
      ' Choisir le dossier…',
    );
    const forget = el(
      'button',
      { type: 'button', class: 'btn btn-ghost gs-forget', title, disabled: !!title || folderBusy || !chosen },
      'Oublier',
    );
    choose.addEventListener('click', () => chooseFolder(`Dossier de ${label} (celui qui contient ${file})`, chosen));
    forget.addEventListener('click', () => saveFolder(null));
    let status = null;
    if (mod && mod.installed)
      status =
        '« Lancer le jeu » démarre le logiciel caché dans la zone de notification (piloté par Trovalen), puis le jeu Unity.';
    else if (chosen) status = `Ce dossier ne contient pas ${file} : choisis le dossier de ${label} qui le contient.`;
    redraw(
      folderCard,
      el('div', { class: 'card-header' }, el('h3', null, icon('fa-folder-open'), ' Dossier du jeu')),
      el(
        'div',
        { class: 'card-body' },
        el('p', { class: 'hint' }, hint),
        el('p', { class: 'gs-chosen' }, chosen || 'Aucun dossier choisi'),
        el('div', { class: 'form-row' }, choose, forget),
        status ? el('p', { class: 'gs-folder-status' }, status) : null,
      ),
    );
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

  async function saveFolder(folder) {
    if (folderBusy) return;
    folderBusy = true;
    drawFolder();
    try {
      await setGameFolder({ game, folder });
      if (!left) toast(folder ? `Dossier du jeu : ${folder}` : 'Dossier du jeu oublié.', 'success');
    } catch (e) {
      if (!left) toast(errorText(e), 'error');
    } finally {
      folderBusy = false;
      if (!left) {
        drawFolder();
        if (readMods) readMods();
      }
    }
  }

  drawTabs();
  drawLaunch();
  drawState();
  drawFolder();
  if (current === 'settings') refreshSettings();

  return {
    // A newer mod record (or the same after a failed read): the launch, state and folder parts
    // follow it; the settings card again when the game's running state changed while it is open.
    update(next) {
      if (left) return;
      const before = shownFor;
      mod = next || null;
      shownFor = JSON.stringify({ mod, progress: installProgress(game), running: installRunning() });
      if (!forceBusy) drawState();
      if (before !== shownFor) {
        drawLaunch();
        drawFolder();
      }
      if (current === 'settings' && (mod ? mod.game_running : undefined) !== lastRunning) refreshSettings();
    },
    unmount() {
      left = true;
      if (pack) pack.dispose();
    },
  };
}
