// Starting, stopping, installing and updating the catalogue games the application drives: the
// launch actions of a game and the controls built from them, the mod install buttons with the
// install progress shared by the whole interface, the installed-mods watcher and the watch on a
// game's first start-up. Every page that shows a game (scenes, scene editor, games) uses these.
import { el, icon } from '../../runtime/dom.js';
import { place, setAttrs, setText } from '../../runtime/drawing.js';
import { inApp } from '../../runtime/shell.js';
import { NOT_BUILT } from '../../runtime/client.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { errorText } from '../../runtime/errors.js';
import { confirmPrompt } from '../../runtime/dialog.js';
import { gameLabel, settings } from '../../runtime/stores.js';
import { wordsFor } from '../../runtime/system.js';
import {
  available,
  installMod,
  launchModCompanion,
  launchModGame,
  launchOwnGame,
  listMods,
  stopModCompanion,
  stopModServer,
  uninstallMod,
  watchGameStartup,
} from '../../runtime/commands.gen.js';
import { onGameStartupHang, onModInstallProgress } from '../../runtime/events.gen.js';
import { isBusy, markBusy } from '../../runtime/focus.js';

export const IN_APP_ONLY = "Disponible dans l'application";
export const OTHER_INSTALL = 'Une autre installation est en cours';
export const NOT_INSTALLED = 'Mod non installé';
const CHECKING = "Vérification de l'installation…";

// The maker's own games installed as game packs even when their catalogue entry does not say so:
// the same list as the back end's (src/game_packs/pack_ids.h, kOwnGamePackIds), filled when the
// built-in catalogues ship; until then the catalogue's `pack` flag decides alone.
const GAME_PACKS = new Set();

// Whether the mods' back end answers the list and the launches: without it the launch controls
// and the mods' state show as unavailable.
export function modsAvailable() {
  return available('list_mods') && available('launch_mod_game');
}

// Whether it installs, updates and uninstalls mods too: without it no install control shows.
export function installAvailable() {
  return modsAvailable() && available('install_mod');
}

export function isLaunchable(entry) {
  if (!entry || typeof entry.game !== 'string') return false;
  const id = entry.game;
  if (id === 'overlay' || id === 'minecraft' || id.startsWith('custom-')) return false;
  return !!(entry.own_game || entry.steam_app_id || entry.installer_app_id || entry.uninstall_registry_key);
}

export function isGamePack(entry) {
  return !!entry && (entry.pack === true || GAME_PACKS.has(entry.game));
}

function labelOf(entry) {
  return gameLabel(entry && entry.game);
}

// Why a launch cannot start (or null).
export function disabledReason(entry, mod) {
  if (!mod) return CHECKING;
  if (mod.installed) return null;
  if (entry && entry.own_game)
    return isGamePack(entry)
      ? "Installez d'abord le jeu (ou choisissez son dossier)"
      : "Choisissez d'abord le dossier du jeu";
  return NOT_INSTALLED;
}

// The launch actions of a game in order: {kind, label, icon, primary, danger, disabled, confirm}.
export function launchActions(entry, mod) {
  const label = labelOf(entry);
  const reason = disabledReason(entry, mod);
  const runsAs = (mod && mod.runs_as) || (entry && entry.transport === 'rcon' ? 'server' : 'game');
  const companion =
    mod && typeof mod.has_companion === 'boolean' ? mod.has_companion : !!(entry && entry.companion_exe);
  const own = !!(entry && entry.own_game);
  const running = !!(mod && mod.game_running === true);
  const out = [];
  if (
    companion &&
    running &&
    mod &&
    !mod.companion_started_here &&
    mod.companion_running === false &&
    (mod.companion_required || own) &&
    !reason
  ) {
    return [
      {
        kind: 'companion',
        label: 'Relancer le compagnon',
        icon: 'fa-plug',
        primary: true,
        danger: false,
        disabled: null,
        confirm: null,
      },
    ];
  }
  if (own) {
    const busy = running && mod && (mod.companion_started_here || mod.companion_running);
    out.push({
      kind: 'own',
      label: 'Lancer le jeu',
      icon: 'fa-play',
      primary: true,
      danger: false,
      disabled: reason || (busy ? 'Déjà lancé' : null),
      confirm: null,
    });
  } else {
    const text = runsAs === 'server' ? 'Lancer le serveur' : runsAs === 'app' ? `Lancer ${label}` : 'Lancer le jeu';
    const ico = runsAs === 'server' ? 'fa-server' : 'fa-play';
    let disabled = reason;
    if (!disabled && mod.can_launch === false) disabled = 'Lancement non disponible pour ce mod';
    if (!disabled && running) disabled = runsAs === 'server' ? 'Serveur déjà démarré' : 'Déjà lancé';
    out.push({ kind: 'mod', label: text, icon: ico, primary: true, danger: false, disabled, confirm: null });
  }
  if (runsAs === 'server') {
    out.push({
      kind: 'stop_server',
      label: 'Arrêter le serveur',
      icon: 'fa-stop',
      primary: false,
      danger: true,
      disabled: !mod ? 'Vérification…' : mod.server_started_here ? null : 'Aucun serveur lancé par Trovalen ZEZA',
      confirm: `Le serveur ${label} va recevoir « stop » (sauvegarde du monde), puis être fermé s'il ne s'arrête pas sous 15 s.`,
    });
  } else if (companion && mod && mod.companion_started_here) {
    out.push({
      kind: 'stop_companion',
      label: 'Arrêter le compagnon',
      icon: 'fa-stop',
      primary: false,
      danger: false,
      disabled: null,
      confirm: null,
    });
  }
  return out;
}

// ----- start-up watch ---------------------------------------------------------------------------

const hangToasts = new Map();
let startupFollowed = false;

function followStartups() {
  if (startupFollowed) return;
  startupFollowed = true;
  onGameStartupHang((e) => {
    if (!e || typeof e !== 'object') return;
    const close = hangToasts.get(e.game);
    if (close) {
      close();
      hangToasts.delete(e.game);
    }
    const name = (typeof e.label === 'string' && e.label) || (typeof e.game === 'string' && e.game) || 'Le jeu';
    if (e.state === 'hung') {
      hangToasts.set(
        e.game,
        toast(
          `${name} : premier démarrage après ${wordsFor(settings.get()).systemUpdate} ou de l'antivirus. Patiente jusqu'à 2 minutes, ne ferme pas le jeu.`,
          'warning',
          300000,
        ),
      );
    } else if (e.state === 'recovered') {
      toast(`${name} a fini de démarrer.`, 'success');
    } else if (e.state === 'closed') {
      toast(`${name} a été fermé pendant son démarrage. Relance-le et patiente jusqu'à 2 minutes.`, 'info');
    }
  });
}

export function watchStartup(game) {
  followStartups();
  watchGameStartup({ game }).catch((e) => console.warn('watch_game_startup:', e));
}

// Asks for the confirmation of a launch action that has one; resolves true to go on.
export async function confirmLaunch(action) {
  return !action.confirm || confirmPrompt(action.label, action.confirm, action.label, true);
}

// Runs one launch action, with its confirmation. Resolves with the message of a refused launch
// (a page may keep it in view), else null.
export async function runLaunchAction(entry, action) {
  const game = entry.game;
  const label = labelOf(entry);
  if (!(await confirmLaunch(action))) return null;
  try {
    if (action.kind === 'own') toast(String(await launchOwnGame({ game })), 'success');
    else if (action.kind === 'mod') {
      const mods = await Promise.race([
        listMods().catch(() => null),
        new Promise((r) => setTimeout(() => r(null), 1000)),
      ]);
      const mod = Array.isArray(mods) ? mods.find((m) => m && m.id === game) : null;
      if (mod && mod.build_check === 'unverified') {
        toast(`${label} a été mis à jour par Steam : le mod n'est pas encore vérifié pour cette version.`, 'warning');
      }
      const answer = (await launchModGame({ game })) || {};
      if (answer.refused) {
        toast(`Lancement refusé : ${answer.message}`, 'error');
        return String(answer.message ?? '');
      }
      toast(String(answer.message ?? ''), 'success');
      watchStartup(game);
    } else if (action.kind === 'companion') toast(String(await launchModCompanion({ game })), 'success');
    else if (action.kind === 'stop_server') toast(String(await stopModServer({ game })), 'success');
    else if (action.kind === 'stop_companion') toast(String(await stopModCompanion({ game })), 'success');
  } catch (e) {
    errorToast(e);
  }
  return null;
}

// ----- install progress ---------------------------------------------------------------------------

const progress = new Map(); // game -> {game, phase, percent}
const progressListeners = new Set();
let progressFollowed = false;
const IN_PROGRESS = new Set(['download', 'install', 'check', 'uninstall']);

function tellProgress() {
  for (const fn of Array.from(progressListeners)) {
    try {
      fn(progress);
    } catch (e) {
      console.error('install progress:', e);
    }
  }
}

function setProgress(entry) {
  if (entry && IN_PROGRESS.has(entry.phase)) progress.set(entry.game, entry);
  else if (entry) progress.delete(entry.game);
  tellProgress();
}

export function onInstallProgress(fn) {
  if (!progressFollowed) {
    progressFollowed = true;
    onModInstallProgress((e) => {
      if (e && typeof e.game === 'string') setProgress({ game: e.game, phase: e.phase, percent: e.percent });
    });
  }
  progressListeners.add(fn);
  return () => progressListeners.delete(fn);
}

// The game holding the install in progress, or null.
export function installRunning() {
  const first = progress.keys().next();
  return first.done ? null : first.value;
}

export function progressText(entry) {
  if (!entry) return '';
  switch (entry.phase) {
    case 'download':
      return typeof entry.percent === 'number' ? `Téléchargement… ${entry.percent} %` : 'Téléchargement…';
    case 'install':
      return `Installation… (accepte ${wordsFor(settings.get()).installPrompt} si elle s'affiche)`;
    case 'check':
      return 'Vérification…';
    case 'uninstall':
      return 'Désinstallation…';
    case 'done':
      return 'Terminé';
    case 'failed':
      return 'Échec';
    default:
      return '';
  }
}

// The install actions of a mod: {update, main} (each an action or null).
export function installActions(entry, mod) {
  const none = { update: null, main: null };
  if (!entry || entry.own_game || !mod || mod.can_install === false) return none;
  const label = labelOf(entry);
  const out = { ...none };
  if (mod.installed && mod.can_uninstall) {
    out.main = {
      kind: 'uninstall',
      label: 'Désinstaller le mod',
      icon: 'fa-trash-can',
      confirm: `Le mod ${label} va être retiré de ce PC (le jeu lui-même reste installé).`,
    };
  } else if (!mod.installed) {
    out.main = { kind: 'install', label: 'Installer le mod', icon: 'fa-download', confirm: null };
  }
  if (mod.installed && mod.update_available && mod.latest_version) {
    out.update = {
      kind: 'update',
      label: `Mettre à jour (version ${mod.latest_version})`,
      icon: 'fa-circle-up',
      confirm: null,
    };
  }
  return out;
}

export function versionText(mod) {
  if (!mod || !mod.installed_version) return '';
  if (mod.update_available && mod.latest_version)
    return `${mod.installed_version} installée · ${mod.latest_version} disponible`;
  return mod.latest_version ? `${mod.installed_version} (à jour)` : String(mod.installed_version);
}

export async function runInstallAction(entry, action, after) {
  const game = entry.game;
  const label = labelOf(entry);
  if (!inApp) return toast("Disponible dans l'application Trovalen ZEZA.", 'info');
  if (installRunning()) return toast("Une installation est déjà en cours : attends qu'elle se termine.", 'warning');
  if (action.confirm && !(await confirmPrompt(action.label, action.confirm, action.label, true))) return;
  setProgress(
    action.kind === 'uninstall' ? { game, phase: 'uninstall', percent: null } : { game, phase: 'download', percent: 0 },
  );
  if (action.kind === 'install') toast(`Installation du mod ${label} : téléchargement en cours…`, 'info');
  if (action.kind === 'update') toast(`Mise à jour du mod ${label} : téléchargement en cours…`, 'info');
  try {
    const text = action.kind === 'uninstall' ? await uninstallMod({ game }) : await installMod({ game });
    toast(String(text), 'success');
  } catch (e) {
    errorToast(e);
  } finally {
    progress.delete(game);
    tellProgress();
    if (after) after();
  }
}

function unavailableTitle() {
  if (!installAvailable()) return NOT_BUILT;
  if (!inApp) return IN_APP_ONLY;
  return null;
}

// The update and install buttons of a mod, made once and written in place: `draw(entry, mod)`
// writes into them what the record and the install progress say, and gives the buttons to show
// ({update, install}, each a button or null). A part that follows the mods' records keeps the
// same buttons through every read, so that a press and its release straddling a read click once;
// a click acts on the record last drawn.
export function modControls({ small = false, after } = {}) {
  let entry = null;
  let mod = null;
  const make = () => {
    const ico = icon('fa-download');
    const text = el('span');
    return { button: el('button', { type: 'button' }, ico, ' ', text), ico, text };
  };
  const update = make();
  const install = make();
  const busyNow = () => progress.has(entry.game) || !!(mod && mod.install_busy);
  // The button pressed is busy while its install runs (marked unusable, it keeps the keyboard).
  const run = (action) => runInstallAction(entry, action, after);
  update.button.addEventListener('click', (e) => {
    e.stopPropagation();
    const action = installActions(entry, mod).update;
    if (action && !busyNow()) run(action);
  });
  install.button.addEventListener('click', (e) => {
    e.stopPropagation();
    const { main } = installActions(entry, mod);
    if (main && !busyNow()) run(main);
  });

  function drawUpdate() {
    const action = installActions(entry, mod).update;
    if (!action || busyNow()) return null;
    const other = installRunning();
    const title =
      unavailableTitle() ||
      (other
        ? OTHER_INSTALL
        : `Télécharge la version ${mod.latest_version} du mod ${labelOf(entry)} et l'installe à la place de la ${mod.installed_version}`);
    setAttrs(update.button, {
      class: `btn btn-secondary${small ? ' btn-sm' : ''} mod-update`,
      title,
      disabled: !!unavailableTitle(),
    });
    markBusy(update.button, !!other);
    setAttrs(update.ico, { class: `fa-solid ${action.icon}` });
    setText(update.text, small ? 'Mettre à jour' : action.label);
    return update.button;
  }

  function drawInstall() {
    const { main } = installActions(entry, mod);
    const entryProgress = progress.get(entry.game);
    if (!main && !entryProgress) return null;
    const busy = !!entryProgress || !!(mod && mod.install_busy);
    const other = installRunning();
    const blocked = unavailableTitle() || (other && other !== entry.game ? OTHER_INSTALL : null);
    const ghost = main && main.kind === 'uninstall';
    setAttrs(install.button, {
      class: `btn ${ghost ? 'btn-ghost' : 'btn-secondary'}${small ? ' btn-sm' : ''} mod-install`,
      title: blocked,
      disabled: !!unavailableTitle(),
    });
    // Busy while its install runs, or while another one does, the button keeps the keyboard.
    markBusy(install.button, busy || !!blocked);
    setAttrs(install.ico, { class: `fa-solid ${busy ? 'fa-spinner fa-spin' : main.icon}` });
    setText(install.text, entryProgress ? progressText(entryProgress) : busy ? 'Installation en cours…' : main.label);
    return install.button;
  }

  return {
    draw(nextEntry, nextMod) {
      entry = nextEntry;
      mod = nextMod || null;
      return { update: drawUpdate(), install: drawInstall() };
    },
  };
}

// The update button of a mod, or null.
export function updateButton(entry, mod, options = {}) {
  return modControls(options).draw(entry, mod).update;
}

// The install or uninstall button of a mod, or null.
export function installButton(entry, mod, options = {}) {
  return modControls(options).draw(entry, mod).install;
}

// The launch control of a game: {el, render(mod)}; `done` runs after each launch. Its buttons are
// made once and written at each render, so that a record read while one is pressed loses no click.
export function launchControl(entry, { small = false, done } = {}) {
  const root = el('div', { class: 'scene-launch' });
  let mod = null;
  let running = false;
  const ico = icon('fa-play');
  const text = el('span');
  const button = el('button', { type: 'button' }, ico, ' ', text);
  const installs = modControls({ small: true, after: done });
  button.addEventListener('click', async (e) => {
    e.stopPropagation();
    const action = launchActions(entry, mod)[0];
    if (!action || running || isBusy(button)) return;
    running = true;
    render();
    try {
      await runLaunchAction(entry, action);
    } finally {
      running = false;
      render();
      if (done) done();
    }
  });
  function render(next) {
    if (next !== undefined) mod = next;
    const action = launchActions(entry, mod)[0];
    if (!action) {
      place(root);
      return;
    }
    const label = labelOf(entry);
    let title;
    if (running) title = `${action.label} en cours…`;
    else if (!modsAvailable()) title = NOT_BUILT;
    else if (!inApp) title = IN_APP_ONLY;
    else if (action.disabled === NOT_INSTALLED)
      title = `Le mod ${label} n'est pas installé : clique sur « Installer le mod ».`;
    else if (action.disabled) title = action.disabled;
    else title = `${action.label} : ${label}`;
    // Busy while it launches, or unable to launch now (the server it started already running),
    // the button keeps the keyboard, marked unusable.
    setAttrs(button, {
      class: `btn btn-secondary${small ? ' btn-sm' : ''} launch-btn`,
      title,
      disabled: !modsAvailable() || !inApp,
      'data-kind': action.kind,
    });
    markBusy(button, running || !!action.disabled);
    setAttrs(ico, { class: `fa-solid ${running ? 'fa-spinner fa-spin' : action.icon}` });
    setText(text, action.label);
    const install =
      installAvailable() && (action.disabled === NOT_INSTALLED || progress.has(entry.game))
        ? installs.draw(entry, mod).install
        : null;
    place(root, button, install);
  }
  render();
  return { el: root, render };
}

// The menu entries of a game: its launch actions, then the update and install actions.
export function gameMenuEntries(entry, mod) {
  const off = !inApp || !modsAvailable();
  const hint = !modsAvailable() ? NOT_BUILT : null;
  const items = launchActions(entry, mod).map((a) => ({
    label: a.label,
    icon: a.icon,
    danger: a.danger,
    disabled: off || !!a.disabled,
    hint,
    onSelect: () => runLaunchAction(entry, a),
  }));
  const { update, main } = installActions(entry, mod);
  for (const a of [update, main]) {
    if (!a) continue;
    const installOff = off || !installAvailable();
    items.push({
      label: a.label,
      icon: a.icon,
      danger: a.kind === 'uninstall',
      disabled: installOff || !!installRunning(),
      hint: !installAvailable() ? NOT_BUILT : null,
      onSelect: () => runInstallAction(entry, a),
    });
  }
  return items;
}

// The installed-mods watcher: `callback` receives the map from game id to mod record, and the
// text of the last read when it failed (else null). Returns its stop function. Does nothing
// outside the application or without the mods' back end.
// The records of the last read that answered, in the window ({map, failure}; null before it): a
// watch starts from them, so that a page drawn again shows the mods as the program knew them at
// once instead of drawing them late, moved under the pointer.
let lastRead = null;

export function watchMods(callback) {
  if (!inApp || !modsAvailable()) return () => {};
  let stopped = false;
  let reading = false;
  let map = lastRead ? lastRead.map : new Map();
  let failure = lastRead ? lastRead.failure : null;
  // Until a read has answered, the watch knows no record: what it would give then says that no
  // game has a mod, and a part drawn from it would lose its buttons (with the keyboard one of them
  // holds) until the answer comes.
  let answered = !!lastRead;
  if (answered) callback(map, failure);
  const read = async () => {
    if (stopped || reading) return;
    reading = true;
    try {
      const list = await listMods();
      map = new Map(
        (Array.isArray(list) ? list : []).filter((m) => m && typeof m.id === 'string').map((m) => [m.id, m]),
      );
      failure = null;
    } catch (e) {
      failure = errorText(e);
      console.warn('list_mods:', failure);
    } finally {
      reading = false;
    }
    answered = true;
    lastRead = { map, failure };
    if (!stopped) callback(map, failure);
  };
  const timer = setInterval(() => {
    if (document.visibilityState === 'visible') read();
  }, 5000);
  const onVisible = () => {
    if (document.visibilityState === 'visible') read();
  };
  const stopProgress = onInstallProgress(() => {
    if (stopped) return;
    if (answered) callback(map, failure);
    read();
  });
  document.addEventListener('visibilitychange', onVisible);
  window.addEventListener('focus', read);
  read();
  return () => {
    stopped = true;
    clearInterval(timer);
    stopProgress();
    document.removeEventListener('visibilitychange', onVisible);
    window.removeEventListener('focus', read);
  };
}

// The Steam build notice of a record whose mod is not checked for the game's new build.
export function buildBadge(mod) {
  if (!mod || mod.build_check !== 'unverified') return null;
  return el(
    'span',
    {
      class: 'badge badge-warning',
      title:
        'Le jeu a été mis à jour par Steam depuis la dernière vérification du mod. Il peut ne plus marcher : teste-le avant ton live.',
    },
    'Mis à jour par Steam',
  );
}
