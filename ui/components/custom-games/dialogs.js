// The personal games' name dialog and deletion confirmations.
import { el } from '../../runtime/dom.js';
import { modal, confirmPrompt, enterPressesPrimary } from '../../runtime/dialog.js';
import { errorText } from '../../runtime/errors.js';
import { customGameCreate, customGameUpdate, getPresets } from '../../runtime/commands.gen.js';
import { checkName, countText } from './rules.js';

// New game (no `game`) or rename of `game`. Resolves with the stored game, or null.
export function nameDialog(game = null) {
  let saved = null;
  const name = el('input', {
    type: 'text',
    class: 'form-control',
    id: 'cg-name',
    placeholder: 'Ex. : Mon jeu de course',
    spellcheck: 'false',
    autocomplete: 'off',
  });
  const exe = el('input', {
    type: 'text',
    class: 'form-control',
    id: 'cg-exe',
    placeholder: 'Facultatif, ex. : MonJeu.exe',
    spellcheck: 'false',
    autocomplete: 'off',
  });
  name.value = game ? game.name : '';
  exe.value = game && game.exe ? game.exe : '';
  const problem = el('div', { class: 'problem', role: 'alert', hidden: true });
  const fail = (text) => {
    problem.textContent = text;
    problem.hidden = false;
    return false;
  };
  const save = async () => {
    problem.hidden = true;
    const n = checkName(name.value, 'Donnez un nom au jeu.');
    if (n.error) return fail(n.error);
    const file = exe.value.trim() || null;
    try {
      saved = game
        ? await customGameUpdate({ game: { ...game, name: n.name, exe: file } })
        : await customGameCreate({ name: n.name, exe: file });
      return true;
    } catch (e) {
      return fail(errorText(e));
    }
  };
  const accept = game ? 'Enregistrer' : 'Créer le jeu';
  return modal({
    title: game ? `Renommer « ${game.name} »` : 'Nouveau jeu personnalisé',
    body: [
      el('div', { class: 'form-group' }, el('label', { for: 'cg-name' }, 'Nom du jeu'), name),
      el(
        'div',
        { class: 'form-group' },
        el('label', { for: 'cg-exe' }, 'Exécutable du jeu'),
        exe,
        el(
          'small',
          { class: 'hint' },
          "S'il est renseigné, les touches ne sont envoyées que lorsque ce jeu est au premier plan, et les actions attendent qu'il soit lancé. Un chemin collé ne garde que le nom du fichier. Laissé vide, aucune touche n'est envoyée (les webhooks et les commandes serveur partent quand même).",
        ),
      ),
      problem,
    ],
    buttons: [
      { label: 'Annuler', value: null, class: 'btn-ghost' },
      { label: accept, value: 'saved', class: 'btn-primary', onClick: save },
    ],
    onOpen: () => enterPressesPrimary([name, exe]),
  }).then((v) => (v === 'saved' ? saved : null));
}

// Asks before a game is deleted; resolves true to delete.
export async function confirmGameDeletion(game) {
  const n = Array.isArray(game.actions) ? game.actions.length : 0;
  const first = n
    ? `Le jeu « ${game.name} » et ses ${countText(n, 'action', 'actions')} seront supprimés.`
    : `Le jeu « ${game.name} » seront supprimés.`;
  let scenes = 0;
  try {
    const presets = await getPresets();
    scenes = (presets && Array.isArray(presets.presets) ? presets.presets : []).filter(
      (p) => p && p.game === game.id,
    ).length;
  } catch {
    scenes = 0;
  }
  const second =
    scenes > 1
      ? `Ses ${scenes} scènes restent, marquées « Jeu introuvable » : elles ne feront plus rien pendant le live.`
      : scenes === 1
        ? 'Sa scène reste, marquée « Jeu introuvable » : elle ne fera plus rien pendant le live.'
        : "Aucune scène n'utilise ce jeu.";
  return confirmPrompt('Supprimer le jeu', [first, second], 'Supprimer', true);
}

export function confirmActionDeletion(action) {
  return confirmPrompt(
    "Supprimer l'action",
    [
      `L'action « ${action.name} » sera supprimée de ce jeu.`,
      "Les scènes qui l'utilisent la garderont, marquée « Action supprimée » : elle ne fera plus rien pendant le live.",
    ],
    'Supprimer',
    true,
  );
}
