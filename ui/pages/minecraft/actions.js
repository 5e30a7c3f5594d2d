// The Minecraft page's action library: the list with its test, edit and delete buttons, the
// restore of the built-in actions and the action editor.
import { el, icon } from '../../runtime/dom.js';
import { keyedRows, rowOf, setAttrs, setText } from '../../runtime/drawing.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { confirmPrompt, modal } from '../../runtime/dialog.js';
import { errorText } from '../../runtime/errors.js';
import { inApp, OUTSIDE_APP } from '../../runtime/client.js';
import {
  minecraftDeleteAction,
  minecraftRestoreDefaults,
  minecraftSaveAction,
  minecraftTestAction,
} from '../../runtime/commands.gen.js';
import { dispatchToast } from '../../runtime/dispatch.js';
import { focusShown, markBusy } from '../../runtime/focus.js';
import { PLACEHOLDERS, LIMITS, actionIcon, actionSummary, checkActionForm } from './rules.js';

const EMPTY = 'Aucune action. Créez-en une ou restaurez les actions de base.';
const NOTES = [
  '{joueur} est votre pseudo Minecraft (carte « Connexion au serveur ») : pratique pour viser le streamer, ex. execute at {joueur} run …',
  'Un combo ×N envoie les commandes N fois, sauf si une commande utilise {quantite} : elles sont alors envoyées une seule fois avec la quantité.',
  '{pseudo} et {cadeau} ne gardent que lettres, chiffres, _ . - : ils restent un seul mot et ne peuvent pas ajouter de commande.',
  "Le / au début d'une commande est retiré. Testez l'action après l'avoir enregistrée : la réponse du serveur est indicative.",
];

function text(value) {
  return typeof value === 'string' ? value : '';
}

// `alive()` tells whether the page is still shown. Returns {card, setActions(list)}.
export function createActionsCard(alive) {
  let actions = null; // null until read
  let shownJson = null;
  let busy = false;

  const count = el('span', { class: 'badge badge-muted mc-count', hidden: true });
  const restore = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-secondary btn-sm',
      title: 'Remet les actions de base supprimées (vos actions et vos modifications sont gardées)',
    },
    icon('fa-rotate-left'),
    ' Restaurer les actions de base',
  );
  const create = el('button', { type: 'button', class: 'btn btn-primary btn-sm' }, icon('fa-plus'), ' Nouvelle action');
  const list = el('div', { class: 'mc-actions', role: 'group', 'aria-label': 'Actions Minecraft' });
  const loading = el('p', { class: 'hint' }, 'Chargement…');
  const empty = el('p', { class: 'hint mc-empty', hidden: true }, EMPTY);

  // The row buttons take the card's state as the header's do: off while one runs, and outside
  // the application. While one runs they are marked unusable rather than disabled: a disabled
  // button loses the keyboard to the page's body, and a row deleted meanwhile could then not hand
  // it to the list (run refuses a second action by itself).
  function drawButton(b) {
    setAttrs(b, { disabled: !inApp });
    markBusy(b, busy && inApp);
    if (!inApp) setAttrs(b, { title: OUTSIDE_APP });
  }
  function drawControls() {
    for (const b of [restore, create]) drawButton(b);
    for (const node of list.children) {
      const row = rowOf(list, node.dataset.key);
      if (row) for (const b of row.buttons) drawButton(b);
    }
  }
  // Each row is made once per action and written in place: a button pressed or focused as the
  // list is read again or pushed stays the element its click lands on, and acts on the row's
  // latest action.
  function buildRow(row) {
    row.ico = el('i', { 'aria-hidden': 'true' });
    row.name = el('b', { class: 'mc-action-name' });
    row.line = el('span', { class: 'hint mc-action-line' });
    const test = el(
      'button',
      {
        type: 'button',
        class: 'btn btn-secondary btn-sm mc-test-action',
        title: 'Envoyer cette action au serveur une fois',
        onclick: () => testAction(row.item),
      },
      icon('fa-play'),
      ' Tester',
    );
    const edit = el(
      'button',
      { type: 'button', class: 'btn btn-ghost btn-sm mc-edit-action', onclick: () => editAction(row.item) },
      icon('fa-pen'),
      ' Modifier',
    );
    const remove = el(
      'button',
      {
        type: 'button',
        class: 'btn btn-ghost btn-sm mc-delete-action',
        title: 'Supprimer',
        'aria-label': 'Supprimer',
        onclick: () => deleteAction(row.item),
      },
      icon('fa-trash-can'),
    );
    row.buttons = [test, edit, remove];
    return el(
      'div',
      { class: 'mc-action', 'data-id': row.key },
      el('span', { class: 'mc-action-icon' }, row.ico),
      el('div', { class: 'mc-action-text' }, row.name, row.line),
      el('div', { class: 'mc-action-buttons' }, row.buttons),
    );
  }
  function updateRow(row, action) {
    setAttrs(row.ico, { class: `fa-solid ${actionIcon(action.icon)}` });
    setText(row.name, text(action.name));
    setText(row.line, actionSummary(action));
    for (const b of row.buttons) drawButton(b);
  }
  function draw() {
    count.hidden = actions === null;
    setText(count, actions === null ? '' : String(actions.length));
    loading.hidden = actions !== null;
    empty.hidden = actions === null || actions.length > 0;
    keyedRows(list, actions || [], { key: (a) => text(a.id), build: buildRow, update: updateRow });
    drawControls();
  }

  // Replaces the shown list; the rows are drawn again only when the list itself changed.
  function setActions(next) {
    if (!Array.isArray(next)) return;
    const json = JSON.stringify(next);
    actions = next.filter((a) => a && typeof a === 'object');
    if (json === shownJson) return;
    shownJson = json;
    draw();
  }

  // `ask` (a dialog) comes first, so that the dialog gives the focus back to the button it was
  // opened from; then the work runs with the buttons busy.
  async function run(work, ask = null) {
    if (busy || !inApp) return;
    if (ask && (!(await ask()) || busy || !alive())) return;
    busy = true;
    drawControls();
    try {
      await work();
    } catch (e) {
      if (alive()) errorToast(e);
    } finally {
      busy = false;
      if (alive()) drawControls();
    }
  }

  const testAction = (action) =>
    run(async () => {
      const answer = await minecraftTestAction({ id: action.id });
      if (!alive()) return;
      dispatchToast(text(action.name), answer);
    });

  const deleteAction = (action) => {
    const name = text(action.name);
    return run(
      async () => {
        const next = await minecraftDeleteAction({ id: action.id });
        if (!alive()) return;
        setActions(next);
        toast(`Action « ${name} » supprimée.`, 'success');
      },
      () =>
        confirmPrompt(
          "Supprimer l'action",
          `« ${name} » sera retirée de la bibliothèque. Les règles des Scènes qui l'utilisent ne feront plus rien.`,
          'Supprimer',
          true,
        ),
    );
  };

  const restoreDefaults = () =>
    run(async () => {
      const before = actions ? actions.length : 0;
      const next = await minecraftRestoreDefaults();
      if (!alive()) return;
      setActions(next);
      const n = (Array.isArray(next) ? next.length : 0) - before;
      if (n > 0) toast(n > 1 ? `${n} actions de base restaurées.` : `${n} action de base restaurée.`, 'success');
      else toast('Toutes les actions de base sont déjà là.', 'success');
    });

  // The editor is a dialog of its own, which keeps the page out of reach while it is open: the
  // buttons stay on, so that it gives the focus back to the one it was opened from.
  const editAction = (action) => {
    if (!busy && inApp) openEditor(action);
  };

  // The editor dialog for `action`, or for a new one when null. Resolves when it closes.
  async function openEditor(action) {
    const name = el('input', {
      type: 'text',
      id: 'mca-name',
      class: 'form-control',
      placeholder: 'Ex. : Pluie de TNT, Armure en diamant',
      spellcheck: 'false',
      autocomplete: 'off',
    });
    const commands = el('textarea', {
      id: 'mca-commands',
      class: 'form-control mc-commands',
      rows: '6',
      spellcheck: 'false',
      placeholder:
        'say Merci {pseudo} pour {quantite} {cadeau} !\nexecute at {joueur} run summon tnt ~ ~1 ~\ngive {joueur} diamond 5',
    });
    const delay = el('input', {
      type: 'number',
      id: 'mca-delay',
      class: 'form-control',
      min: '0',
      max: String(LIMITS.delayMs),
      step: '100',
    });
    const description = el('input', {
      type: 'text',
      id: 'mca-desc',
      class: 'form-control',
      placeholder: 'Facultatif, ex. : Minecraft 1.20.5 et plus',
      autocomplete: 'off',
    });
    const problem = el('p', { class: 'mc-editor-problem', role: 'alert', hidden: true });
    if (action) {
      name.value = text(action.name);
      commands.value = Array.isArray(action.commands)
        ? action.commands.filter((c) => typeof c === 'string').join('\n')
        : '';
      delay.value = String(Number.isInteger(action.delay_ms) ? action.delay_ms : 0);
      description.value = text(action.description);
    } else {
      delay.value = '0';
    }
    const chips = PLACEHOLDERS.map((p) =>
      el(
        'button',
        {
          type: 'button',
          class: 'mc-chip',
          title: `${p.label}. ${p.hint}`,
          onclick: () => {
            focusShown(commands, { preventScroll: false });
            commands.setRangeText(`{${p.name}}`, commands.selectionStart, commands.selectionEnd, 'end');
          },
        },
        `{${p.name}}`,
      ),
    );
    const showProblem = (message) => {
      problem.textContent = message;
      problem.hidden = false;
    };
    const body = el(
      'div',
      { class: 'mc-editor' },
      el('div', { class: 'form-group' }, el('label', { for: 'mca-name' }, "Nom de l'action"), name),
      el(
        'div',
        { class: 'form-group' },
        el('label', { for: 'mca-commands' }, 'Commandes (une par ligne, sans / au début, 20 au maximum)'),
        commands,
        el('div', { class: 'mc-chips' }, el('span', { class: 'hint' }, 'Insérer :'), chips),
      ),
      el(
        'div',
        { class: 'form-group' },
        el('label', { for: 'mca-delay' }, 'Pause entre deux commandes (ms, 0 à 10000)'),
        delay,
      ),
      el('div', { class: 'form-group' }, el('label', { for: 'mca-desc' }, 'Description (facultative)'), description),
      el(
        'ul',
        { class: 'hint mc-notes' },
        NOTES.map((n) => el('li', null, n)),
      ),
      problem,
    );
    const save = async () => {
      const checked = checkActionForm({
        name: name.value,
        description: description.value,
        commands: commands.value,
        delay: delay.value,
        delayInvalid: delay.validity.badInput,
      });
      if (checked.error) {
        showProblem(checked.error);
        return false;
      }
      problem.hidden = true;
      const record = {
        id: action ? text(action.id) : '',
        name: checked.action.name,
        icon: action ? text(action.icon) : '',
        description: checked.action.description,
        commands: checked.action.commands,
        delay_ms: checked.action.delay_ms,
      };
      let saved;
      try {
        saved = await minecraftSaveAction({ action: record });
      } catch (e) {
        showProblem(errorText(e));
        return false;
      }
      if (!alive()) return true;
      if (saved && typeof saved === 'object') {
        const list = (actions || []).slice();
        const at = list.findIndex((a) => a.id === saved.id);
        if (at >= 0) list[at] = saved;
        else list.push(saved);
        setActions(list);
      }
      const shownName = saved && typeof saved.name === 'string' ? saved.name : record.name;
      toast(action ? `Action « ${shownName} » enregistrée.` : `Action « ${shownName} » créée.`, 'success');
      return true;
    };
    await modal({
      title: action ? `Modifier « ${text(action.name)} »` : 'Nouvelle action Minecraft',
      body,
      large: true,
      buttons: [
        { label: 'Annuler', value: 'cancel', class: 'btn-ghost' },
        { label: 'Enregistrer', value: 'ok', class: 'btn-primary', onClick: save },
      ],
    });
  }

  restore.addEventListener('click', restoreDefaults);
  create.addEventListener('click', () => editAction(null));

  const card = el(
    'div',
    { class: 'card mc-actions-card' },
    el(
      'div',
      { class: 'card-header' },
      el('h3', null, icon('fa-terminal'), ' Actions Minecraft ', count),
      el('div', { class: 'mc-buttons' }, restore, create),
    ),
    el(
      'div',
      { class: 'card-body' },
      el(
        'p',
        { class: 'hint mc-actions-hint' },
        'Chaque action envoie une ou plusieurs commandes à votre serveur (RCON ou ServerTap). Créez les vôtres ici, puis choisissez-les dans les Scènes (jeu « Minecraft »).',
      ),
      loading,
      empty,
      list,
    ),
  );
  drawControls();
  return { card, setActions };
}
