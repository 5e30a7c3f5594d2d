// The media library store (started once for the whole interface, then following every change)
// and the media picker: a large dialog over the library of images and videos shown by overlays,
// with search, import, renaming and deletion.
import { el, icon, clear, addChildren } from '../runtime/dom.js';
import { createStore } from '../runtime/store.js';
import { inApp, OUTSIDE_APP } from '../runtime/client.js';
import { modal, confirmPrompt, textPrompt } from '../runtime/dialog.js';
import { toast, errorToast } from '../runtime/toast.js';
import { openFile } from '../runtime/files.js';
import { registerMenuProvider, SEPARATOR } from '../runtime/menu.js';
import { fold } from '../runtime/fold.js';
import { mediaDelete, mediaImport, mediaList, mediaRename, mediaUsers } from '../runtime/commands.gen.js';
import { onMediaChanged } from '../runtime/events.gen.js';
import { mediaDescription } from './overlay-editor/kinds/kind-rules.js';

export const mediaLibrary = createStore([]);
let loaded = false;
let started = false;

export function mediaLoaded() {
  return loaded;
}

function setLibrary(list) {
  loaded = true;
  mediaLibrary.set(Array.isArray(list) ? list : []);
}

export function reloadMedia() {
  return mediaList().then(setLibrary);
}

export function startMediaLibrary() {
  if (started) return;
  started = true;
  onMediaChanged(setLibrary);
  reloadMedia().catch((e) => console.warn('media_list:', e));
}

export function mediaEntry(file, list = mediaLibrary.get()) {
  return (list || []).find((m) => m && m.file === file) || null;
}

const MEDIA_FILES = [{ name: 'Image ou vidéo', extensions: ['png', 'jpg', 'jpeg', 'webp', 'gif', 'mp4', 'webm'] }];

// Resolves with the chosen media record, or null. `over`: opened from an open dialog.
export function pickMedia(current = null, { over = true } = {}) {
  startMediaLibrary();
  let chosen = current;
  let query = '';
  const stops = [];
  const field = el('input', {
    type: 'search',
    class: 'form-control',
    placeholder: 'Rechercher un média…',
    'aria-label': 'Rechercher un média',
    spellcheck: 'false',
  });
  const count = el('span', { class: 'hint med-count' });
  const importButton = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-secondary btn-sm',
      title: inApp ? 'Image (png, jpg, webp, gif) ou vidéo (mp4, webm), 100 Mo maximum' : OUTSIDE_APP,
      disabled: !inApp,
    },
    icon('fa-file-import'),
    ' Importer…',
  );
  const errorLine = el('p', { class: 'ove-error', hidden: true });
  const list = el('ul', { class: 'med-list', 'aria-label': 'Médias' });
  let press = () => {};

  function draw() {
    const all = mediaLibrary.get() || [];
    const q = fold(query.trim());
    const shown = q ? all.filter((m) => fold(m.name).includes(q)) : all;
    count.textContent = all.length ? `${shown.length} / ${all.length}` : '';
    for (const stop of stops.splice(0)) stop();
    clear(list);
    if (!all.length) {
      addChildren(
        list,
        el(
          'li',
          { class: 'empty-state med-empty' },
          el('p', null, "Aucun média pour l'instant."),
          el(
            'p',
            { class: 'hint' },
            inApp
              ? 'Cliquez sur « Importer… » : une image (png, jpg, webp, gif) ou une vidéo (mp4, webm), 100 Mo maximum.'
              : OUTSIDE_APP,
          ),
        ),
      );
      return;
    }
    if (!shown.length) {
      addChildren(
        list,
        el('li', { class: 'empty-state med-empty' }, el('p', null, 'Aucun média ne correspond à cette recherche.')),
      );
      return;
    }
    for (const m of shown) {
      const selected = m.file === chosen;
      const pickButton = el(
        'button',
        { type: 'button', class: 'med-pick', 'aria-pressed': String(selected) },
        icon(selected ? 'fa-check' : m.kind === 'video' ? 'fa-film' : 'fa-image'),
        el('span', { class: 'med-name' }, m.name),
        el('span', { class: 'hint med-desc' }, mediaDescription(m)),
      );
      pickButton.addEventListener('click', () => {
        chosen = m.file;
        errorLine.hidden = true;
        draw();
      });
      pickButton.addEventListener('dblclick', () => {
        chosen = m.file;
        press();
      });
      const rename = el(
        'button',
        { type: 'button', class: 'btn btn-ghost btn-sm', title: 'Renommer', 'aria-label': `Renommer ${m.name}` },
        icon('fa-pen'),
      );
      const remove = el(
        'button',
        { type: 'button', class: 'btn btn-ghost btn-sm', title: 'Supprimer', 'aria-label': `Supprimer ${m.name}` },
        icon('fa-trash'),
      );
      rename.addEventListener('click', () => renameMedia(m));
      remove.addEventListener('click', () => deleteMedia(m));
      const row = el('li', { class: 'med-row', 'data-file': m.file }, pickButton, rename, remove);
      stops.push(
        registerMenuProvider(row, () => [
          {
            id: 'pick',
            label: 'Choisir ce média',
            icon: 'fa-check',
            onSelect: () => {
              chosen = m.file;
              draw();
            },
          },
          { id: 'rename', label: 'Renommer', icon: 'fa-pen', onSelect: () => renameMedia(m) },
          SEPARATOR,
          { id: 'delete', label: 'Supprimer', icon: 'fa-trash', danger: true, onSelect: () => deleteMedia(m) },
        ]),
      );
      list.appendChild(row);
    }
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
        if (chosen === m.file) chosen = null;
      } else {
        toast("Le média n'a pas été supprimé.", 'warning');
      }
    } catch (e) {
      errorToast(e);
    }
    reloadMedia().catch(errorToast);
  }

  importButton.addEventListener('click', async () => {
    let path;
    try {
      path = await openFile(MEDIA_FILES);
    } catch (e) {
      errorToast(e);
      return;
    }
    if (!path) return;
    importButton.disabled = true;
    toast('Copie du média…', 'info');
    try {
      const made = await mediaImport({ path });
      chosen = made && made.file;
      query = '';
      field.value = '';
      await reloadMedia();
      toast(`Média « ${made && made.name} » importé.`, 'success');
    } catch (e) {
      errorToast(e);
    } finally {
      importButton.disabled = !inApp;
    }
  });
  field.addEventListener('input', () => {
    query = field.value;
    draw();
  });
  const stopLibrary = mediaLibrary.subscribe(() => draw());

  return modal({
    title: 'Choisir un média',
    large: true,
    over,
    body: [
      el('div', { class: 'med-toolbar' }, field, count, importButton),
      errorLine,
      list,
      el(
        'p',
        { class: 'hint' },
        "Les médias sont gardés sur ce PC et affichés par OBS (jamais envoyés ailleurs). « Tester » montre le média dans l'aperçu.",
      ),
    ],
    buttons: [
      { label: 'Annuler', value: 'cancel', class: 'btn-ghost' },
      {
        label: 'Choisir',
        value: 'ok',
        class: 'btn-primary',
        onClick: () => {
          if (chosen && mediaEntry(chosen)) return true;
          errorLine.textContent = (mediaLibrary.get() || []).length
            ? 'Choisissez un média dans la liste.'
            : "Importez d'abord un média.";
          errorLine.hidden = false;
          return false;
        },
      },
    ],
    onOpen: () => {
      const dialog = list.closest('.modal');
      press = () => {
        const b = dialog && dialog.querySelector('.modal-footer .btn-primary');
        if (b) b.click();
      };
    },
  }).then((value) => {
    stopLibrary();
    for (const stop of stops.splice(0)) stop();
    return value === 'ok' ? mediaEntry(chosen) : null;
  });
}
