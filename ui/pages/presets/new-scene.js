// The new-scene dialog: a name, a game of the catalogues or a new personal game ("+ Autre jeu…"),
// then the scene. A personal game made on the way stays even when no scene is made: the streamer
// is told so.
import { el, icon } from '../../runtime/dom.js';
import { inApp } from '../../runtime/shell.js';
import { OUTSIDE_APP } from '../../runtime/client.js';
import { enterPressesPrimary, modal } from '../../runtime/dialog.js';
import { toast } from '../../runtime/toast.js';
import { errorText } from '../../runtime/errors.js';
import { catalogues, reloadCatalogues } from '../../runtime/stores.js';
import { createPreset, customGameCreate } from '../../runtime/commands.gen.js';
import {
  OTHER_GAME,
  checkGameName,
  checkSceneName,
  defaultSceneName,
  initialGame,
  sceneGameGroups,
  trimName,
} from './rules.js';
import { focusShown } from '../../runtime/focus.js';

function field(id, label, input) {
  return el('div', { class: 'form-group' }, el('label', { for: id }, label), input);
}

function textField(id, placeholder) {
  return el('input', {
    type: 'text',
    class: 'form-control',
    id,
    placeholder,
    spellcheck: 'false',
    autocomplete: 'off',
  });
}

// Resolves with the new scene, or null.
export async function newSceneDialog({ count, filter }) {
  const groups = sceneGameGroups(catalogues.get());
  const name = textField('scene-new-name', null);
  name.value = defaultSceneName(count);
  const game = el(
    'select',
    { class: 'form-control', id: 'scene-new-game' },
    groups.map((g) =>
      el(
        'optgroup',
        { label: g.label },
        g.games.map((x) => el('option', { value: x.id }, x.label)),
      ),
    ),
    el('option', { value: OTHER_GAME }, '+ Autre jeu…'),
  );
  game.value = initialGame(groups, filter);
  const otherName = textField('scene-new-other-name', 'Ex. : Mon jeu de course');
  const otherExe = textField('scene-new-other-exe', 'Facultatif, ex. : MonJeu.exe');
  const other = el(
    'div',
    { class: 'scene-new-other', hidden: game.value !== OTHER_GAME },
    field('scene-new-other-name', 'Nom du jeu', otherName),
    field('scene-new-other-exe', 'Exécutable (facultatif)', otherExe),
    el(
      'p',
      { class: 'hint' },
      icon('fa-circle-info'),
      ' Le jeu est ajouté à vos jeux personnalisés (onglet Jeux). Ses actions (touche, webhook ou commande RCON) se créent ensuite depuis la scène.',
    ),
  );
  game.addEventListener('change', () => {
    other.hidden = game.value !== OTHER_GAME;
    if (!other.hidden) focusShown(otherName, { preventScroll: false });
  });
  const problem = el('p', { class: 'problem', role: 'alert', hidden: true });
  const fail = (text, focus) => {
    problem.textContent = text;
    problem.hidden = false;
    if (focus) focusShown(focus, { preventScroll: false });
    return false;
  };

  const made = []; // personal games made during this dialog: {id, name, typed, exe}
  let scene = null;
  const create = async () => {
    problem.hidden = true;
    const checked = checkSceneName(name.value);
    if (checked.error) return fail(checked.error, name);
    let gameId = game.value;
    if (gameId === OTHER_GAME) {
      const typed = trimName(otherName.value);
      const exe = trimName(otherExe.value) || null;
      const again = made.find((g) => g.typed === typed && g.exe === exe);
      if (again) gameId = again.id;
      else {
        const g = checkGameName(otherName.value);
        if (g.error) return fail(g.error, otherName);
        if (!inApp) return fail(OUTSIDE_APP);
        try {
          const saved = await customGameCreate({ name: g.name, exe });
          gameId = saved.id;
          made.push({
            id: saved.id,
            name: typeof saved.name === 'string' && saved.name ? saved.name : g.name,
            typed,
            exe,
          });
        } catch (e) {
          return fail(errorText(e));
        }
      }
    }
    try {
      scene = await createPreset({ game: gameId, name: checked.name });
      return true;
    } catch (e) {
      return fail(errorText(e));
    }
  };

  const value = await modal({
    title: 'Nouvelle scène',
    body: [
      field('scene-new-name', 'Nom (60 caractères maximum)', name),
      field('scene-new-game', 'Jeu', game),
      other,
      problem,
    ],
    buttons: [
      { label: 'Annuler', value: null, class: 'btn-ghost' },
      { label: 'Créer', value: 'created', class: 'btn-primary', onClick: create },
    ],
    onOpen: () => {
      name.select();
      enterPressesPrimary([name, otherName, otherExe]);
    },
  });
  const kept = value === 'created' && scene ? scene : null;
  if (made.length) reloadCatalogues().catch((e) => console.warn('get_catalogs:', e));
  for (const g of made) {
    if (!kept || kept.game !== g.id) toast(`Jeu « ${g.name} » ajouté à vos jeux personnalisés.`, 'info');
  }
  return kept;
}
