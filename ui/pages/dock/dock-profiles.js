// The Dock page's profiles section: create, rename, duplicate, export, import and delete a profile,
// open a stored one, and make one from the settings an old dock copied.
import { el, icon } from '../../runtime/dom.js';
import { keyedRows, setAttrs, setText } from '../../runtime/drawing.js';
import { inApp } from '../../runtime/client.js';
import { markBusy } from '../../runtime/focus.js';
import { confirmPrompt, textPrompt } from '../../runtime/dialog.js';
import { openFile, saveFile } from '../../runtime/files.js';
import { toast } from '../../runtime/toast.js';
import { dockProfileDelete, dockProfileExport, dockProfileReadFile } from '../../runtime/commands.gen.js';
import { designProfile, normalizeProfile, profileFromOldDock } from '../../../overlay-pages/shared/dock-profile.js';
import { designName, exportFileName, profileById } from './dock-rules.js';

const FILTERS = [{ name: 'Profil de dock Trovalen', extensions: ['json'] }];

// Answers the section's drawing.
export function dockProfiles(dp) {
  // `asked`: whether leaving the unsaved changes was already agreed.
  async function startNew(profile, message, asked = false) {
    if (!asked && !(await dp.mayDrop())) return;
    if (!dp.alive) return;
    dp.saved = null;
    dp.edited = normalizeProfile({ ...profile, id: '' });
    dp.schedulePreview();
    dp.drawEditor();
    if (message) toast(message, 'info');
  }

  async function create() {
    if (!(await dp.mayDrop())) return;
    const name = await textPrompt('Créer un profil', 'Nom du profil', 'Mon nouveau dock', 'Créer');
    if (name === null || !dp.alive) return;
    dp.saved = null;
    dp.edited = normalizeProfile(designProfile(dp.edited.design, { name }));
    dp.section = 'designs';
    dp.schedulePreview();
    dp.drawEditor();
  }

  async function rename() {
    const name = await textPrompt('Renommer le profil', 'Nom du profil', dp.edited.name, 'Renommer');
    if (name === null || name.trim() === '' || !dp.alive) return;
    dp.setEdited({ ...dp.edited, name });
  }

  function duplicate() {
    return startNew({ ...structuredClone(dp.edited), name: `${dp.edited.name} (copie)` });
  }

  function exportProfile() {
    if (!dp.saved) return;
    const id = dp.saved.id;
    return dp.run(async () => {
      const path = await saveFile(exportFileName(dp.saved.name), FILTERS);
      if (!path || !dp.alive) return;
      await dockProfileExport({ id, path });
      if (dp.alive) toast('Profil exporté.', 'success');
    });
  }

  async function importProfile() {
    if (!(await dp.mayDrop())) return;
    let profile = null;
    await dp.run(async () => {
      const path = await openFile(FILTERS);
      if (!path || !dp.alive) return;
      profile = await dockProfileReadFile({ path });
    });
    if (!profile || !dp.alive) return;
    const read = normalizeProfile(profile);
    await startNew(read, `« ${read.name} » importé : vérifie l'aperçu, puis « Enregistrer le profil ».`, true);
  }

  async function remove() {
    if (!dp.saved) return;
    if (dp.saved.id === dp.file.obs) {
      toast('Ce profil est appliqué au dock OBS : applique un autre profil avant de le supprimer.', 'info');
      return;
    }
    const { id, name } = dp.saved;
    if (
      !(await confirmPrompt(
        'Supprimer le profil',
        `Supprimer « ${name} » ? Cette action est définitive.`,
        'Supprimer',
        true,
      )) ||
      !dp.alive
    )
      return;
    await dp.run(async () => {
      dp.take(await dockProfileDelete({ id }));
      if (!dp.alive) return;
      dp.open(profileById(dp.file, dp.file.obs) || dp.file.profiles[0] || null);
    });
  }

  function fromOldDock(area) {
    const profile = profileFromOldDock(area.value);
    if (!profile) {
      toast("Ce texte ne vient pas de la roue dentée d'un dock Trovalen ZEZA.", 'error');
      return;
    }
    startNew(profile, null).then(() => {
      if (!dp.alive || dp.saved !== null || dp.edited.name !== profile.name) return;
      area.value = '';
      toast("Profil créé à partir de ton ancien dock : vérifie l'aperçu, puis enregistre-le.", 'success');
    });
  }

  // The section, made once; `show()` writes the profiles file and the edited profile into it.
  function profilesSection() {
    const buttons = [];
    // `disabled()`: whether the button waits for something besides the command running.
    const button = (label, ic, action, onclick, { danger = false, disabled = () => false } = {}) => {
      const node = el(
        'button',
        {
          type: 'button',
          class: `btn btn-sm ${danger ? 'btn-danger' : 'btn-secondary'}`,
          'data-action': action,
          onclick,
        },
        icon(ic),
        ` ${label}`,
      );
      // Busy while a command runs, or unable to act now (no saved profile, once it is deleted), a
      // button keeps the keyboard, marked unusable.
      buttons.push(() => {
        setAttrs(node, { disabled: !inApp });
        markBusy(node, inApp && (disabled() || dp.busy));
      });
      return node;
    };
    const needsSaved = () => !dp.saved;
    const area = el('textarea', {
      class: 'form-control dock-old',
      rows: 4,
      placeholder:
        'Colle ici les réglages copiés depuis la roue dentée de ton dock OBS (« Copier les réglages de ce dock »).',
    });
    const old = el(
      'details',
      { class: 'dock-group' },
      el('summary', null, "Importer les réglages d'un ancien dock"),
      el(
        'div',
        { class: 'dock-group-body' },
        el(
          'p',
          { class: 'hint' },
          "Ton dock OBS actuel garde ses réglages tant que tu n'appliques pas de profil. Pour les reprendre ici : dans OBS, ouvre la roue dentée du dock → « Copier les réglages de ce dock », puis colle-les ci-dessous.",
        ),
        area,
        el(
          'button',
          {
            type: 'button',
            class: 'btn btn-secondary btn-sm',
            'data-action': 'old-dock',
            onclick: () => fromOldDock(area),
          },
          icon('fa-wand-magic'),
          ' Créer un profil avec ces réglages',
        ),
      ),
    );
    const list = el('ul', { class: 'dock-profile-list' });
    const none = el('p', { class: 'hint dock-no-profile' }, "Aucun profil enregistré pour l'instant.");
    // A stored profile's row: its button opens the row's current profile.
    const rows = {
      key: (p) => p.id,
      build: (row) => {
        row.name = el('span', { class: 'dock-profile-name' });
        row.design = el('span', { class: 'hint' });
        row.obs = el('span', { class: 'badge badge-success', hidden: true }, icon('fa-tv'), ' Dock OBS');
        row.float = el(
          'span',
          { class: 'badge badge-muted', hidden: true },
          icon('fa-window-restore'),
          ' Dock flottant',
        );
        const open = el(
          'button',
          {
            type: 'button',
            class: 'dock-profile-item',
            onclick: async () =>
              row.item.id !== (dp.saved && dp.saved.id) && (await dp.mayDrop()) && dp.alive && dp.open(row.item),
          },
          row.name,
          row.design,
          row.obs,
          row.float,
        );
        return el('li', { 'data-id': row.key }, open);
      },
      update: (row, p) => {
        row.node.classList.toggle('on', p.id === dp.edited.id && !!dp.saved);
        setText(row.name, p.name);
        setText(row.design, designName(p.design));
        row.obs.hidden = p.id !== dp.file.obs;
        row.float.hidden = p.id !== dp.file.float;
      },
    };
    const node = el(
      'div',
      { class: 'dock-section' },
      el(
        'div',
        { class: 'dock-profile-actions' },
        button('Créer un profil', 'fa-plus', 'create', create),
        button('Renommer', 'fa-pen', 'rename', rename, { disabled: needsSaved }),
        button('Dupliquer', 'fa-copy', 'duplicate', duplicate),
        button('Exporter', 'fa-file-export', 'export', exportProfile, { disabled: () => needsSaved() || !inApp }),
        button('Importer', 'fa-file-import', 'import', importProfile, { disabled: () => !inApp }),
        button('Supprimer', 'fa-trash', 'delete', remove, { disabled: () => needsSaved() || !inApp, danger: true }),
      ),
      list,
      none,
      old,
    );
    function show() {
      for (const write of buttons) write();
      keyedRows(list, dp.file.profiles, rows);
      list.hidden = dp.file.profiles.length === 0;
      none.hidden = dp.file.profiles.length > 0;
    }
    return { node, show };
  }
  return { profilesSection };
}
