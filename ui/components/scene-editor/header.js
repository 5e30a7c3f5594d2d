// The scene editor's header: back to the scenes, the scene's name, its game, and the tools (the
// game mod's settings and launch, a personal game's server, the scene's board, a new rule).
import { el, icon } from '../../runtime/dom.js';
import { changed, place, setAttrs, setText, settle } from '../../runtime/drawing.js';
import { inApp } from '../../runtime/shell.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { modal } from '../../runtime/dialog.js';
import * as stores from '../../runtime/stores.js';
import { customGamesList, getPresets, renamePreset } from '../../runtime/commands.gen.js';
import { createBoardPanel } from '../board-panel/board-panel.js';
import { IN_APP_ONLY, isLaunchable, launchControl, watchMods } from '../games/launch.js';
import { modSettingsCard } from '../games/mod-settings.js';
import { connectionDialog } from '../custom-games/connection-panel.js';
import { NAME_ERROR, checkSceneName } from './rules.js';
import { addRule } from './rule-edits.js';
import { leave } from './saving.js';
import { entry, findScene, label, personal } from './state.js';
import { focusShown, whileBusy } from '../../runtime/focus.js';

// The header's parts, kept in the state: the name field (renamed on leaving it), the game's line
// and the tools; the board panel opens in `s.boardSlot`, under the header.
export function buildHeader(s) {
  const backButton = el(
    'button',
    { type: 'button', class: 'btn btn-ghost scene-back' },
    icon('fa-arrow-left'),
    ' Scènes',
  );
  backButton.addEventListener('click', () => leave(s));
  s.nameInput = el('input', {
    type: 'text',
    class: 'form-control scene-name-input',
    'aria-label': 'Nom de la scène',
    spellcheck: 'false',
    autocomplete: 'off',
    title: inApp ? 'Cliquez pour renommer' : IN_APP_ONLY,
    disabled: !inApp,
  });
  s.nameInput.value = s.scene.name ?? '';
  // Enter renames and Escape gives the name back, the keyboard staying in the field.
  s.nameInput.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      rename(s);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      s.nameInput.value = s.scene.name;
    }
  });
  s.nameInput.addEventListener('blur', () => rename(s));
  // The field has a form of its own: the engine's look at a field it takes the keyboard (or gives
  // it up) otherwise goes over every element of the page outside a form, the whole list of rules
  // with it. The form sends nothing: Enter renames, as above.
  const nameForm = el(
    'form',
    { class: 'scene-name-form' },
    el('label', { class: 'scene-name' }, s.nameInput, icon('fa-pen')),
  );
  nameForm.addEventListener('submit', (e) => e.preventDefault());
  s.gameLine = el('div', { class: 'scene-game-line' });
  s.tools = el('div', { class: 'scene-tools' });
  buildGameLine(s);
  buildTools(s);
  return el(
    'div',
    { class: 'card scene-editor-head' },
    backButton,
    el('div', { class: 'scene-title' }, nameForm, s.gameLine),
    s.tools,
  );
}

async function rename(s) {
  if (s.renaming || !s.alive) return;
  const checked = checkSceneName(s.nameInput.value);
  if (checked.error) {
    toast(NAME_ERROR, 'error');
    s.nameInput.value = s.scene.name;
    settle(s.nameInput);
    return;
  }
  if (checked.name === s.scene.name) {
    s.nameInput.value = s.scene.name;
    settle(s.nameInput);
    return;
  }
  const old = s.scene.name;
  s.renaming = true;
  // Read-only rather than disabled while it is renamed: a disabled field loses the keyboard.
  s.nameInput.readOnly = true;
  try {
    await renamePreset({ id: s.scene.id, name: checked.name });
    if (!s.alive) return;
    // The back end stores the name cleaned (a pasted line break or control character goes): the
    // field shows the name as stored, not as typed.
    const stored = await storedName(s);
    if (!s.alive) return;
    s.scene.name = stored ?? checked.name;
    s.nameInput.value = s.scene.name;
    // The field, which keeps the keyboard, shows the stored name: nothing of it is typed in now.
    settle(s.nameInput);
  } catch (e) {
    if (!s.alive) return;
    errorToast(e);
    s.nameInput.value = old;
    settle(s.nameInput);
  } finally {
    s.renaming = false;
    s.nameInput.readOnly = false;
  }
}

// The scene's name as the back end stored it, null when the scenes cannot be read.
async function storedName(s) {
  try {
    const found = findScene(await getPresets(), s.scene.id);
    return found && typeof found.name === 'string' ? found.name : null;
  } catch {
    return null;
  }
}

// The game's line: written in place (its label, and its badges shown or hidden).
function buildGameLine(s) {
  s.gameLabel = el('span', { class: 'scene-game-label' });
  s.gameMissing = el(
    'span',
    {
      class: 'badge badge-warning scene-game-missing',
      title:
        "Ce jeu a été supprimé : la scène ne fait plus rien pendant le live. Elle reste modifiable, mais l'enregistrement des déclencheurs sera refusé tant que le jeu n'existe pas.",
      hidden: true,
    },
    'Jeu introuvable',
  );
  s.sceneActive = el(
    'span',
    { class: 'badge badge-gold scene-active', hidden: true },
    icon('fa-circle-check'),
    ' Scène active',
  );
  s.gameLine.append(icon('fa-gamepad'), s.gameLabel, s.gameMissing, s.sceneActive);
}

export function drawGameLine(s) {
  setText(s.gameLabel, label(s));
  s.gameMissing.hidden = !(stores.cataloguesLoaded && !entry(s));
  s.sceneActive.hidden = s.activeId !== s.scene.id;
}

function toolButton(cls, ico, text, title, onClick) {
  const b = el(
    'button',
    { type: 'button', class: `btn btn-secondary btn-sm ${cls}`, title: inApp ? title : IN_APP_ONLY, disabled: !inApp },
    icon(ico),
    ' ',
    text,
  );
  b.addEventListener('click', () => onClick(b));
  return b;
}

// The tools, made once: the game's settings and launch are shown for the game as the catalogues
// say it is now (the launch control is made again only for another game's entry).
function buildTools(s) {
  s.settingsButton = toolButton('scene-settings', 'fa-sliders', 'Réglages', null, () => {
    const e = entry(s);
    if (e) openSettings(s, e);
  });
  s.connectionButton = toolButton(
    'scene-connection',
    'fa-server',
    'Connexion au serveur',
    'Adresse, port et mot de passe du serveur RCON de ce jeu',
    (button) => openConnection(s, button),
  );
  s.boardButton = toolButton(
    'scene-board',
    'fa-table-list',
    'Overlay de la scène',
    'Un overlay qui montre les déclencheurs de la scène (cadeau → action) pendant le live',
    () => toggleBoard(s),
  );
  s.addButton = toolButton('scene-add-rule', 'fa-plus', 'Ajouter un déclencheur', null, () => addRule(s));
  s.addButton.classList.replace('btn-secondary', 'btn-primary');
  s.launch = null;
}

export function drawTools(s) {
  const e = entry(s);
  const settings = !!(e && e.settings && Array.isArray(e.settings.items) && e.settings.items.length);
  if (settings && inApp) setAttrs(s.settingsButton, { title: `Réglages du mod de ${label(s)}` });
  // Made again only when what it launches changed: a catalogue pushed with another label or count
  // keeps the button the streamer may be pressing.
  const launches = isLaunchable(e)
    ? [e.game, e.own_game, e.steam_app_id, e.installer_app_id, e.uninstall_registry_key, e.companion_exe, e.transport]
    : null;
  if (changed(s, 'launch', launches)) {
    if (s.launchStop) s.launchStop();
    s.launchStop = null;
    s.launch = null;
    if (isLaunchable(e)) {
      const control = launchControl(e, { small: true });
      s.launchStop = watchMods((map) => control.render(map.get(e.game) || null));
      s.launch = control.el;
    }
  }
  s.boardButton.classList.toggle('active', !!s.boardPanel);
  place(
    s.tools,
    settings ? s.settingsButton : null,
    s.launch,
    personal(s) && e ? s.connectionButton : null,
    s.boardButton,
    s.addButton,
  );
}

async function openSettings(s, e) {
  const card = modSettingsCard(e);
  card.refresh(undefined);
  const stop = watchMods((map) => {
    const mod = map.get(e.game);
    card.refresh(!!(mod && (mod.game_running || mod.reachable)));
  });
  s.closers.add(stop);
  await modal({
    title: `Réglages de ${label(s)}`,
    body: card.el,
    large: true,
    buttons: [{ label: 'Fermer', value: null, class: 'btn-secondary' }],
  });
  stop();
  s.closers.delete(stop);
}

// Busy until its dialog is closed, the button keeps the keyboard, which the dialog gives back to it.
function openConnection(s, button) {
  return whileBusy(button, async () => {
    try {
      const list = await customGamesList();
      if (!s.alive) return;
      const game = (Array.isArray(list) ? list : []).find((g) => g && g.id === s.scene.game);
      if (!game) toast("Ce jeu personnalisé n'existe plus.", 'warning');
      else await connectionDialog(game);
    } catch (e) {
      if (s.alive) errorToast(e);
    }
  });
}

// The scene's board panel, opened beside the rules by "Overlay de la scène". Closed with the
// keyboard in it (its own close button), the keyboard goes back to the button that opened it.
export function closeBoard(s) {
  if (!s.boardPanel) return;
  const held = s.boardSlot.contains(document.activeElement);
  s.boardPanel.destroy();
  s.boardPanel = null;
  place(s.boardSlot);
  drawTools(s);
  if (held && s.alive && s.boardButton.isConnected) focusShown(s.boardButton);
}

function toggleBoard(s) {
  if (s.boardPanel) {
    closeBoard(s);
    return;
  }
  s.boardPanel = createBoardPanel({ id: s.id, onClose: () => closeBoard(s), full: true });
  place(s.boardSlot, s.boardPanel.element);
  drawTools(s);
}
