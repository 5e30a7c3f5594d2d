// The media library (the images and videos shown by overlays; started once for the whole
// interface, then following every change) and its picker, with search, import, renaming and
// deletion.
import { el, icon } from '../../runtime/dom.js';
import { setAttrs, setText } from '../../runtime/drawing.js';
import { inApp, OUTSIDE_APP } from '../../runtime/client.js';
import { confirmPrompt, textPrompt } from '../../runtime/dialog.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { openFile } from '../../runtime/files.js';
import { SEPARATOR } from '../../runtime/menu.js';
import { mediaDelete, mediaImport, mediaList, mediaRename, mediaUsers } from '../../runtime/commands.gen.js';
import { onMediaChanged } from '../../runtime/events.gen.js';
import { mediaDescription } from '../overlay-editor/kinds/kind-rules.js';
import { createLibrary, openLibraryPicker } from './library-picker.js';

const media = createLibrary({ list: mediaList, onChanged: onMediaChanged, name: 'media_list' });

export const mediaLibrary = media.store;
export const mediaLoaded = media.loaded;
export const reloadMedia = media.reload;
export const startMediaLibrary = media.start;
// The record of `file` in `list` (the library by default), or null.
export const mediaEntry = media.entry;

const MEDIA_FILES = [{ name: 'Image ou vidéo', extensions: ['png', 'jpg', 'jpeg', 'webp', 'gif', 'mp4', 'webm'] }];

// Resolves with the chosen media record, or null. `over`: opened from an open dialog.
export function pickMedia(current = null, { over = true } = {}) {
  return openLibraryPicker(media, { current, over }, (picker) => {
    const emptyRow = (key, ...lines) => ({ key, make: () => el('li', { class: 'empty-state med-empty' }, lines) });
    function rows(shown, all) {
      if (!all.length)
        return [
          emptyRow(
            'empty:none',
            el('p', null, "Aucun média pour l'instant."),
            el(
              'p',
              { class: 'hint' },
              inApp
                ? 'Cliquez sur « Importer… » : une image (png, jpg, webp, gif) ou une vidéo (mp4, webm), 100 Mo maximum.'
                : OUTSIDE_APP,
            ),
          ),
        ];
      if (!shown.length)
        return [emptyRow('empty:search', el('p', null, 'Aucun média ne correspond à cette recherche.'))];
      return shown.map((m) => ({ key: `media:${m.file}`, media: m, make: mediaRow, write: writeMediaRow }));
    }

    // A media's row, made once: its buttons and its menu act on the record it shows now.
    function mediaRow(row) {
      const media = () => row.item.media;
      row.icon = icon('fa-image');
      row.name = el('span', { class: 'med-name' });
      row.desc = el('span', { class: 'hint med-desc' });
      row.pick = el('button', { type: 'button', class: 'med-pick' }, row.icon, row.name, row.desc);
      row.pick.addEventListener('click', () => picker.choose(media().file));
      row.pick.addEventListener('dblclick', () => {
        picker.chosen = media().file;
        picker.press();
      });
      row.rename = el('button', { type: 'button', class: 'btn btn-ghost btn-sm', title: 'Renommer' }, icon('fa-pen'));
      row.remove = el(
        'button',
        { type: 'button', class: 'btn btn-ghost btn-sm', title: 'Supprimer' },
        icon('fa-trash'),
      );
      row.rename.addEventListener('click', () => renameMedia(media()));
      row.remove.addEventListener('click', () => deleteMedia(media()));
      const node = el('li', { class: 'med-row', 'data-file': row.item.media.file }, row.pick, row.rename, row.remove);
      picker.menu(node, () => [
        {
          id: 'pick',
          label: 'Choisir ce média',
          icon: 'fa-check',
          onSelect: () => {
            picker.chosen = media().file;
            picker.draw();
          },
        },
        { id: 'rename', label: 'Renommer', icon: 'fa-pen', onSelect: () => renameMedia(media()) },
        SEPARATOR,
        { id: 'delete', label: 'Supprimer', icon: 'fa-trash', danger: true, onSelect: () => deleteMedia(media()) },
      ]);
      return node;
    }

    function writeMediaRow(row, { media: m }) {
      const selected = m.file === picker.chosen;
      setAttrs(row.pick, { 'aria-pressed': String(selected) });
      setAttrs(row.icon, { class: `fa-solid ${selected ? 'fa-check' : m.kind === 'video' ? 'fa-film' : 'fa-image'}` });
      setText(row.name, m.name);
      setText(row.desc, mediaDescription(m));
      setAttrs(row.rename, { 'aria-label': `Renommer ${m.name}` });
      setAttrs(row.remove, { 'aria-label': `Supprimer ${m.name}` });
    }

    async function renameMedia(m) {
      const typed = await textPrompt('Renommer le média', 'Nom', m.name, 'Renommer', { over: true });
      if (typed === null || typed === m.name) return;
      if (!typed.trim()) {
        toast('Donnez un nom au média.', 'error');
        return;
      }
      try {
        await mediaRename({ file: m.file, name: typed });
      } catch (e) {
        errorToast(e);
      }
      reloadMedia().catch(errorToast);
    }

    async function deleteMedia(m) {
      try {
        const users = await mediaUsers({ file: m.file });
        const used = Array.isArray(users) && users.length;
        const body = used
          ? [
              `« ${m.name} » est affiché par :`,
              el(
                'ul',
                null,
                users.map((u) => el('li', null, `Overlay « ${u.overlay} »`)),
              ),
              "Ces overlays n'auront plus de média. Le fichier est supprimé de ce PC.",
            ]
          : `« ${m.name} » sera supprimé de ce PC. Cette action est définitive.`;
        if (!(await confirmPrompt('Supprimer le média', body, 'Supprimer', true, { over: true }))) return;
        const answer = await mediaDelete({ file: m.file, force: true });
        if (answer && answer.deleted === true) {
          toast(`Média « ${m.name} » supprimé.`, 'success');
          if (picker.chosen === m.file) picker.chosen = null;
        } else {
          toast("Le média n'a pas été supprimé.", 'warning');
        }
      } catch (e) {
        errorToast(e);
      }
      reloadMedia().catch(errorToast);
    }

    async function importFile() {
      let path;
      try {
        path = await openFile(MEDIA_FILES);
      } catch (e) {
        errorToast(e);
        return;
      }
      if (!path) return;
      toast('Copie du média…', 'info');
      try {
        const made = await mediaImport({ path });
        picker.chosen = made && made.file;
        picker.clearSearch();
        await reloadMedia();
        toast(`Média « ${made && made.name} » importé.`, 'success');
      } catch (e) {
        errorToast(e);
      }
    }

    return {
      title: 'Choisir un média',
      hint: "Les médias sont gardés sur ce PC et affichés par OBS (jamais envoyés ailleurs). « Tester » montre le média dans l'aperçu.",
      field: { class: 'form-control', placeholder: 'Rechercher un média…', 'aria-label': 'Rechercher un média' },
      clean: (value) => value.trim(),
      toolbar: (field, count, importButton) => el('div', { class: 'med-toolbar' }, field, count, importButton),
      count: 'hint med-count',
      importLabel: ' Importer…',
      importTitle: 'Image (png, jpg, webp, gif) ou vidéo (mp4, webm), 100 Mo maximum',
      error: ['p', 'ove-error'],
      missing: ['Choisissez un média dans la liste.', "Importez d'abord un média."],
      list: { class: 'med-list', 'aria-label': 'Médias' },
      rows,
      importFile,
    };
  });
}
