// The sound picker: the library picker over the sound library, with import, listening, renaming,
// deletion and the MyInstants search whose results join the library in one click.
import { el, icon } from '../../runtime/dom.js';
import { setAttrs, setText } from '../../runtime/drawing.js';
import { textPrompt } from '../../runtime/dialog.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { inApp, OUTSIDE_APP } from '../../runtime/client.js';
import { SEPARATOR } from '../../runtime/menu.js';
import { markBusy } from '../../runtime/focus.js';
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
        picker.draw();
      }
    }

    // A listen button made once: `key()` names what it plays and `start()` plays it, both read
    // when it is pressed; writeListen shows whether it plays now.
    function listenButton(row, key, start) {
      row.listenIcon = icon('fa-play');
      return el(
        'button',
        {
          type: 'button',
          class: 'ov-icon-btn',
          disabled: !inApp,
          onclick: () => (player.playing === key() ? player.stop() : start().catch(errorToast)),
        },
        row.listenIcon,
      );
    }

    function writeListen(row, key, label) {
      const on = player.playing === key;
      setAttrs(row.listen, { title: on ? 'Arrêter' : 'Écouter', 'aria-label': on ? 'Arrêter' : `Écouter ${label}` });
      setAttrs(row.listenIcon, { class: `fa-solid ${on ? 'fa-stop' : 'fa-play'}` });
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

    const playKey = (sound) => `picker:${sound.file}`;

    // A library sound's row, made once: its buttons and its menu act on the sound it shows now.
    function libraryRow(row) {
      const sound = () => row.item.sound;
      const play = () =>
        player.playSound(
          playKey(sound()),
          { file: sound().file, start_ms: 0, end_ms: null, volume: 80 },
          sound().duration_ms,
        );
      row.listen = listenButton(row, () => playKey(sound()), play);
      const renameButton = el(
        'button',
        {
          type: 'button',
          class: 'ov-icon-btn',
          title: 'Renommer',
          'aria-label': 'Renommer',
          disabled: !inApp,
          onclick: () => rename(sound()),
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
          onclick: () => remove(sound()),
        },
        icon('fa-trash'),
      );
      row.icon = icon('fa-music');
      row.name = el('span', { class: 'snd-name' });
      row.usedText = el('span');
      row.used = el('span', { class: 'snd-used', hidden: true }, icon('fa-triangle-exclamation'), row.usedText);
      row.duration = el('span', { class: 'snd-dur' });
      row.pick = el(
        'button',
        {
          type: 'button',
          class: 'snd-pick',
          onclick: () => picker.choose(sound().file),
          ondblclick: () => {
            picker.choose(sound().file);
            picker.press();
          },
        },
        row.icon,
        row.name,
        row.used,
        row.duration,
      );
      const node = el(
        'li',
        { class: 'snd-row' },
        row.pick,
        el('div', { class: 'snd-row-tools' }, row.listen, renameButton, deleteButton),
      );
      picker.menu(node, () => [
        {
          id: 'choose',
          label: 'Choisir ce son',
          icon: 'fa-circle-check',
          onSelect: () => picker.choose(sound().file),
        },
        {
          id: 'listen',
          label: player.playing === playKey(sound()) ? 'Arrêter' : 'Écouter',
          icon: player.playing === playKey(sound()) ? 'fa-stop' : 'fa-play',
          disabled: !inApp,
          onSelect: () => row.listen.click(),
        },
        { id: 'rename', label: 'Renommer', icon: 'fa-pen', disabled: !inApp, onSelect: () => rename(sound()) },
        SEPARATOR,
        {
          id: 'delete',
          label: 'Supprimer',
          icon: 'fa-trash',
          danger: true,
          disabled: !inApp,
          onSelect: () => remove(sound()),
        },
      ]);
      return node;
    }

    function writeLibraryRow(row, { sound }) {
      const on = sound.file === picker.chosen;
      const usedAt = sound.file !== current ? usedLabel(used, sound.file) : null;
      row.node.classList.toggle('on', on);
      setAttrs(row.pick, { 'aria-pressed': on ? 'true' : 'false', 'data-file': sound.file });
      setAttrs(row.icon, { class: `fa-solid ${on ? 'fa-circle-check' : 'fa-music'}` });
      setText(row.name, sound.name);
      row.used.hidden = !usedAt;
      setAttrs(row.used, { title: usedAt ? `Déjà utilisé (${usedAt})` : null });
      setText(row.usedText, usedAt ? ` Déjà utilisé · ${usedAt}` : '');
      setText(row.duration, durationText(sound.duration_ms));
      writeListen(row, playKey(sound), sound.name);
    }

    async function add(result) {
      if (adding !== null) return;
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

    const resultKey = (result) => `mi:${result.mp3_url_path}`;

    // A MyInstants result's row, made once: listened to or added as the result it shows now.
    function resultRow(row) {
      const result = () => row.item.result;
      row.listen = listenButton(
        row,
        () => resultKey(result()),
        () => player.playUrl(resultKey(result()), () => myinstantsPreview({ path: result().mp3_url_path })),
      );
      row.title = el('span', { class: 'snd-name mi-title' });
      row.addIcon = icon('fa-circle-check');
      row.addText = el('span');
      row.add = el(
        'button',
        {
          type: 'button',
          class: 'btn btn-primary btn-sm mi-add',
          title: 'Ajouter ce son à la bibliothèque et le choisir pour ce déclencheur',
          onclick: () => add(result()),
        },
        row.addIcon,
        row.addText,
      );
      return el('li', { class: 'snd-row mi-row' }, row.listen, row.title, row.add);
    }

    function writeResultRow(row, { result }) {
      const busy = adding === result.mp3_url_path;
      writeListen(row, resultKey(result), result.title);
      setText(row.title, result.title);
      setAttrs(row.title, { title: result.title });
      // Unusable while a sound is added, the buttons keep the keyboard.
      setAttrs(row.add, { disabled: !inApp });
      markBusy(row.add, adding !== null);
      setAttrs(row.addIcon, { class: `fa-solid ${busy ? 'fa-spinner fa-spin' : 'fa-circle-check'}` });
      setText(row.addText, busy ? ' Ajout…' : ' Choisir');
    }

    // A line of the list without a record: a section's title with its count, a message with its
    // icon and hint, the button asking for more results.
    const section = (key, title, count) => ({
      key,
      make: (row) => {
        row.count = el('span', { class: 'snd-section-count' });
        return el('li', { class: 'snd-section' }, title, row.count);
      },
      write: (row) => setText(row.count, count),
    });
    const emptyLine = (key, iconName, message, hint) => ({
      key,
      make: (row) => {
        row.message = el('span');
        return el(
          'li',
          { class: 'snd-empty' },
          icon(iconName),
          row.message,
          hint ? el('span', { class: 'hint' }, hint) : null,
        );
      },
      write: (row) => setText(row.message, message),
    });
    const moreLine = {
      key: 'more',
      make: (row) => {
        row.moreIcon = icon('fa-angles-down');
        row.moreText = el('span');
        row.more = el(
          'button',
          { type: 'button', class: 'btn btn-ghost btn-sm', onclick: () => ask(search.page + 1) },
          row.moreIcon,
          row.moreText,
        );
        return el('li', { class: 'snd-more' }, row.more);
      },
      write: (row) => {
        markBusy(row.more, search.loadingMore);
        setAttrs(row.moreIcon, { class: `fa-solid ${search.loadingMore ? 'fa-spinner fa-spin' : 'fa-angles-down'}` });
        setText(row.moreText, search.loadingMore ? ' Chargement…' : ' Plus de résultats');
      },
    };

    function rows(shown, library) {
      const text = picker.text;
      const out = [];
      if (text) out.push(section('section:library', 'Ma bibliothèque ', String(shown.length)));
      for (const sound of shown)
        out.push({ key: `sound:${sound.file}`, sound, make: libraryRow, write: writeLibraryRow });
      if (text) {
        out.push(section('section:myinstants', 'MyInstants ', soundCountText(search.results.length)));
        if (!inApp) out.push(emptyLine('empty:outside-search', 'fa-globe', OUTSIDE_APP));
        else if (search.loading) out.push(emptyLine('empty:loading', 'fa-spinner fa-spin', 'Recherche…'));
        else if (search.error) out.push(emptyLine('empty:error', 'fa-triangle-exclamation', search.error));
        else if (search.results.length) {
          for (const result of search.results)
            out.push({ key: resultKey(result), result, make: resultRow, write: writeResultRow });
          if (search.more) out.push(moreLine);
        } else {
          out.push(
            emptyLine(
              'empty:none',
              'fa-magnifying-glass',
              `Aucun son MyInstants pour « ${text} ». Essayez un autre mot (en anglais aussi).`,
            ),
          );
        }
      } else if (!library.length) {
        out.push(
          inApp
            ? emptyLine(
                'empty:start',
                'fa-magnifying-glass',
                'Tapez un mot pour trouver des sons sur MyInstants.',
                '…ou « Importer un son… » (mp3, ogg ou wav, 2 Mo maximum).',
              )
            : emptyLine('empty:outside', 'fa-magnifying-glass', OUTSIDE_APP),
        );
      }
      return out;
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
      rows,
      importFile,
      closing: cancelSearch,
      closed: () => {
        const key = player.playing;
        if (key && (key.startsWith('picker:') || key.startsWith('mi:'))) player.stop();
      },
    };
  });
}
