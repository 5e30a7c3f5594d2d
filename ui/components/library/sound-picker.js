// The sound picker: the library picker over the sound library, with import, listening, renaming,
// deletion and the MyInstants search whose results join the library in one click.
import { el, icon } from '../../runtime/dom.js';
import { textPrompt } from '../../runtime/dialog.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { inApp, OUTSIDE_APP } from '../../runtime/client.js';
import { SEPARATOR } from '../../runtime/menu.js';
import {
  myinstantsAdd,
  myinstantsPreview,
  myinstantsSearch,
  soundsImport,
  soundsRename,
} from '../../runtime/commands.gen.js';
import { openSoundFile } from '../../runtime/files.js';
import { openLibraryPicker } from './library-picker.js';
import { deleteSound, player, reloadSounds, sounds } from './sounds.js';
import { cleanQuery, durationText, mergeResults, moreOffered, queryAccepted, soundCountText } from './sound-rules.js';

const SEARCH_DELAY_MS = 350;

function usedLabel(used, file) {
  if (!used) return null;
  if (used instanceof Map) return used.get(file) || null;
  return Object.prototype.hasOwnProperty.call(used, file) ? used[file] : null;
}

// Resolves with the chosen library sound, or null. `current` is the file chosen so far; `used`
// maps files to where they are already used; `over`: asked from an open dialog, whose step the
// picker is.
export function pickSound(current = null, used = null, { over = false } = {}) {
  return openLibraryPicker(sounds, { current, over }, (picker) => {
    let adding = null; // the MyInstants path being added
    const search = {
      gen: 0,
      timer: null,
      query: '',
      results: [],
      page: 0,
      more: false,
      loading: false,
      loadingMore: false,
      error: null,
    };

    function cancelSearch() {
      clearTimeout(search.timer);
      search.gen++;
      Object.assign(search, { results: [], page: 0, more: false, loading: false, loadingMore: false, error: null });
    }

    function ask(page) {
      const gen = ++search.gen;
      const query = search.query;
      if (page === 1) Object.assign(search, { results: [], page: 0, more: false, error: null, loading: true });
      else search.loadingMore = true;
      picker.draw();
      myinstantsSearch({ query, page })
        .then(
          (found) => {
            if (gen !== search.gen) return;
            const merged = mergeResults(search.results, found);
            Object.assign(search, { results: merged.list, page, more: moreOffered(page, merged.added), error: null });
          },
          (e) => {
            if (gen !== search.gen) return;
            search.error = typeof e === 'string' ? e : 'Recherche MyInstants impossible.';
            if (page === 1) Object.assign(search, { results: [], more: false });
          },
        )
        .finally(() => {
          if (gen !== search.gen) return;
          search.loading = false;
          search.loadingMore = false;
          picker.draw();
        });
    }

    function onSearch(text) {
      cancelSearch();
      if (inApp && queryAccepted(text)) {
        search.query = text;
        search.loading = true;
        search.timer = setTimeout(() => ask(1), SEARCH_DELAY_MS);
      }
    }

    async function importFile() {
      const importButton = picker.importButton;
      importButton.disabled = true;
      try {
        const path = await openSoundFile();
        if (!path) return;
        const item = await soundsImport({ path });
        picker.chosen = item.file;
        picker.clearSearch();
        await reloadSounds();
        toast(`Son « ${item.name} » importé.`, 'success');
      } catch (e) {
        errorToast(e);
      } finally {
        importButton.disabled = !inApp;
        picker.draw();
      }
    }

    function listenButton(key, label, start) {
      const on = player.playing === key;
      return el(
        'button',
        {
          type: 'button',
          class: 'ov-icon-btn',
          title: on ? 'Arrêter' : 'Écouter',
          'aria-label': on ? 'Arrêter' : `Écouter ${label}`,
          disabled: !inApp,
          onclick: () => (player.playing === key ? player.stop() : start().catch(errorToast)),
        },
        icon(on ? 'fa-stop' : 'fa-play'),
      );
    }

    async function rename(sound) {
      try {
        const answer = await textPrompt('Renommer le son', 'Nom', sound.name, 'Renommer', { over: true });
        if (answer === null || answer.trim() === sound.name) return;
        await soundsRename({ file: sound.file, name: answer.trim() });
        await reloadSounds();
      } catch (e) {
        errorToast(e);
      }
    }

    async function remove(sound) {
      if (!(await deleteSound(sound, { over: true }))) return;
      if (picker.chosen === sound.file) picker.chosen = null;
      await reloadSounds().catch(errorToast);
      picker.draw();
    }

    function libraryRow(sound) {
      const on = sound.file === picker.chosen;
      const key = `picker:${sound.file}`;
      const usedAt = sound.file !== current ? usedLabel(used, sound.file) : null;
      const play = () =>
        player.playSound(key, { file: sound.file, start_ms: 0, end_ms: null, volume: 80 }, sound.duration_ms);
      const listen = listenButton(key, sound.name, play);
      const renameButton = el(
        'button',
        {
          type: 'button',
          class: 'ov-icon-btn',
          title: 'Renommer',
          'aria-label': 'Renommer',
          disabled: !inApp,
          onclick: () => rename(sound),
        },
        icon('fa-pen'),
      );
      const deleteButton = el(
        'button',
        {
          type: 'button',
          class: 'ov-icon-btn snd-del',
          title: 'Supprimer',
          'aria-label': 'Supprimer',
          disabled: !inApp,
          onclick: () => remove(sound),
        },
        icon('fa-trash'),
      );
      const pick = el(
        'button',
        {
          type: 'button',
          class: 'snd-pick',
          'aria-pressed': on ? 'true' : 'false',
          'data-file': sound.file,
          onclick: () => picker.choose(sound.file),
          ondblclick: () => {
            picker.choose(sound.file);
            picker.press();
          },
        },
        icon(on ? 'fa-circle-check' : 'fa-music'),
        el('span', { class: 'snd-name' }, sound.name),
        usedAt
          ? el(
              'span',
              { class: 'snd-used', title: `Déjà utilisé (${usedAt})` },
              icon('fa-triangle-exclamation'),
              ` Déjà utilisé · ${usedAt}`,
            )
          : null,
        el('span', { class: 'snd-dur' }, durationText(sound.duration_ms)),
      );
      const row = el(
        'li',
        { class: on ? 'snd-row on' : 'snd-row' },
        pick,
        el('div', { class: 'snd-row-tools' }, listen, renameButton, deleteButton),
      );
      picker.menu(row, () => [
        {
          id: 'choose',
          label: 'Choisir ce son',
          icon: 'fa-circle-check',
          onSelect: () => picker.choose(sound.file),
        },
        {
          id: 'listen',
          label: player.playing === key ? 'Arrêter' : 'Écouter',
          icon: player.playing === key ? 'fa-stop' : 'fa-play',
          disabled: !inApp,
          onSelect: () => listen.click(),
        },
        { id: 'rename', label: 'Renommer', icon: 'fa-pen', disabled: !inApp, onSelect: () => rename(sound) },
        SEPARATOR,
        {
          id: 'delete',
          label: 'Supprimer',
          icon: 'fa-trash',
          danger: true,
          disabled: !inApp,
          onSelect: () => remove(sound),
        },
      ]);
      return row;
    }

    async function add(result) {
      adding = result.mp3_url_path;
      picker.draw();
      try {
        const item = await myinstantsAdd({ path: result.mp3_url_path, title: result.title });
        picker.chosen = item.file;
        await reloadSounds();
        toast(`Son « ${item.name} » ajouté à la bibliothèque.`, 'success');
        picker.press();
      } catch (e) {
        errorToast(e);
      } finally {
        adding = null;
        picker.draw();
      }
    }

    function resultRow(result) {
      const key = `mi:${result.mp3_url_path}`;
      const busy = adding === result.mp3_url_path;
      return el(
        'li',
        { class: 'snd-row mi-row' },
        listenButton(key, result.title, () =>
          player.playUrl(key, () => myinstantsPreview({ path: result.mp3_url_path })),
        ),
        el('span', { class: 'snd-name mi-title', title: result.title }, result.title),
        el(
          'button',
          {
            type: 'button',
            class: 'btn btn-primary btn-sm mi-add',
            title: 'Ajouter ce son à la bibliothèque et le choisir pour ce déclencheur',
            disabled: !inApp || adding !== null,
            onclick: () => add(result),
          },
          icon(busy ? 'fa-spinner fa-spin' : 'fa-circle-check'),
          busy ? ' Ajout…' : ' Choisir',
        ),
      );
    }

    const emptyLine = (iconName, message, hint) =>
      el(
        'li',
        { class: 'snd-empty' },
        icon(iconName),
        el('span', null, message),
        hint ? el('span', { class: 'hint' }, hint) : null,
      );

    function fill(shown, library) {
      const list = picker.list;
      const text = picker.text;
      if (text)
        list.appendChild(
          el(
            'li',
            { class: 'snd-section' },
            'Ma bibliothèque ',
            el('span', { class: 'snd-section-count' }, String(shown.length)),
          ),
        );
      for (const s of shown) list.appendChild(libraryRow(s));
      if (text) {
        list.appendChild(
          el(
            'li',
            { class: 'snd-section' },
            'MyInstants ',
            el('span', { class: 'snd-section-count' }, soundCountText(search.results.length)),
          ),
        );
        if (!inApp) list.appendChild(emptyLine('fa-globe', OUTSIDE_APP));
        else if (search.loading) list.appendChild(emptyLine('fa-spinner fa-spin', 'Recherche…'));
        else if (search.error) list.appendChild(emptyLine('fa-triangle-exclamation', search.error));
        else if (search.results.length) {
          for (const r of search.results) list.appendChild(resultRow(r));
          if (search.more) {
            list.appendChild(
              el(
                'li',
                { class: 'snd-more' },
                el(
                  'button',
                  {
                    type: 'button',
                    class: 'btn btn-ghost btn-sm',
                    disabled: search.loadingMore,
                    onclick: () => ask(search.page + 1),
                  },
                  icon(search.loadingMore ? 'fa-spinner fa-spin' : 'fa-angles-down'),
                  search.loadingMore ? ' Chargement…' : ' Plus de résultats',
                ),
              ),
            );
          }
        } else {
          list.appendChild(
            emptyLine(
              'fa-magnifying-glass',
              `Aucun son MyInstants pour « ${text} ». Essayez un autre mot (en anglais aussi).`,
            ),
          );
        }
      } else if (!library.length) {
        list.appendChild(
          inApp
            ? emptyLine(
                'fa-magnifying-glass',
                'Tapez un mot pour trouver des sons sur MyInstants.',
                '…ou « Importer un son… » (mp3, ogg ou wav, 2 Mo maximum).',
              )
            : emptyLine('fa-magnifying-glass', OUTSIDE_APP),
        );
      }
    }

    return {
      title: 'Choisir un son',
      hint: "Les sons sont joués sur ce PC (« Sortie audio » dans Paramètres), un seul à la fois, dans l'ordre.",
      field: {
        class: 'ov-search-input snd-search',
        placeholder: 'Rechercher un son sur MyInstants…',
        'aria-label': 'Rechercher un son sur MyInstants',
        maxlength: '100',
      },
      clean: cleanQuery,
      toolbar: (field, count, importButton) =>
        el(
          'div',
          { class: 'snd-toolbar' },
          el('label', { class: 'ov-search snd-search-box' }, icon('fa-magnifying-glass'), field),
          count,
          importButton,
        ),
      count: 'snd-count',
      importLabel: ' Importer un son…',
      importTitle: 'mp3, ogg ou wav, 2 Mo maximum',
      error: ['div', 'trig-error'],
      missing: ['Choisissez un son dans la liste.', "Importez d'abord un son."],
      list: { class: 'snd-list', 'aria-label': 'Bibliothèque de sons' },
      follow: [player],
      onSearch,
      fill,
      importFile,
      closing: cancelSearch,
      closed: () => {
        const key = player.playing;
        if (key && (key.startsWith('picker:') || key.startsWith('mi:'))) player.stop();
      },
    };
  });
}
