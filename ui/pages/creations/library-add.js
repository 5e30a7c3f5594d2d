// Adding pictures to the image library (moderators): each chosen file read by the back end, made
// to fit the library's limit (PNG, else WebP at falling qualities, at the picture's size then
// smaller), then one dialog for one picture or a batch dialog for several, prepared and sent
// strictly one at a time. File names and server messages only ever go in as text.
import { el, icon, setChildren } from '../../runtime/dom.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { errorText } from '../../runtime/errors.js';
import { modal } from '../../runtime/dialog.js';
import { openEveryFile } from '../../runtime/files.js';
import { libraryAdd, libraryReadFile } from '../../runtime/commands.gen.js';
import {
  LIBRARY_BATCH_MAX,
  LIBRARY_NAME_MAX,
  LIBRARY_PICTURE_MAX,
  LIBRARY_WEBP_QUALITIES,
  addedToast,
  batchReadyText,
  batchSentTexts,
  libraryDefaultName,
  libraryPictureCheck,
  librarySides,
  sizeText,
  startGame,
  urlSafeBase64,
} from './gallery-rules.js';

const NO_SURFACE = 'Image impossible à préparer.';
const UNREADABLE = 'Image illisible.';
const FILTERS = [{ name: 'Image', extensions: ['png', 'jpg', 'jpeg', 'webp', 'gif'] }];

const blobOf = (canvas, type, quality) => new Promise((resolve) => canvas.toBlob(resolve, type, quality));
const dataUrlOf = (blob) =>
  new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(new Error(UNREADABLE));
    reader.readAsDataURL(blob);
  });

// One file made ready to send: {image (URL-safe Base64), width, height, bytes, preview}; throws
// the French reason otherwise.
export async function prepareLibraryImage(path) {
  let source;
  try {
    source = await libraryReadFile({ path });
  } catch (e) {
    throw new Error(errorText(e));
  }
  const img = new Image();
  img.src = String(source ?? '');
  try {
    await img.decode();
  } catch {
    throw new Error(UNREADABLE);
  }
  const w = img.naturalWidth;
  const h = img.naturalHeight;
  if (!(w > 0 && h > 0)) throw new Error(UNREADABLE);
  for (const side of librarySides(w, h)) {
    const k = Math.min(1, side / Math.max(w, h));
    const canvas = document.createElement('canvas');
    canvas.width = Math.max(1, Math.round(w * k));
    canvas.height = Math.max(1, Math.round(h * k));
    const ctx = canvas.getContext('2d');
    if (!ctx) throw new Error(NO_SURFACE);
    ctx.imageSmoothingEnabled = true;
    ctx.imageSmoothingQuality = 'high';
    ctx.drawImage(img, 0, 0, canvas.width, canvas.height);
    const tries = [['image/png', undefined], ...LIBRARY_WEBP_QUALITIES.map((q) => ['image/webp', q])];
    for (const [type, quality] of tries) {
      const blob = await blobOf(canvas, type, quality);
      if (!blob || blob.size > LIBRARY_PICTURE_MAX) continue;
      return {
        image: urlSafeBase64(await dataUrlOf(blob)),
        width: canvas.width,
        height: canvas.height,
        bytes: blob.size,
        preview: canvas.toDataURL('image/webp', 0.6),
      };
    }
  }
  throw new Error(libraryPictureCheck(Infinity, null, null));
}

const gameSelect = (games, chosen, label) => {
  const select = el(
    'select',
    { class: 'form-control lib-add-game', 'aria-label': label },
    games.map((g) => el('option', { value: g.game }, g.label)),
  );
  select.value = chosen;
  return select;
};
const nameField = (value) => {
  const input = el('input', {
    type: 'text',
    class: 'form-control lib-add-name',
    maxlength: String(LIBRARY_NAME_MAX),
    'aria-label': 'Nom',
  });
  input.value = value;
  return input;
};

// "Ajouter des images": the file dialog, then the dialog for one or for several. `games`: the
// game choices {game, label}; `current`: the library's game filter. Resolves with whether any
// image was added.
export async function addLibraryImages(games, current) {
  let paths;
  try {
    paths = await openEveryFile(FILTERS);
  } catch (e) {
    errorToast(e);
    return false;
  }
  if (!paths.length) return false;
  const game = startGame(games, current);
  if (paths.length === 1) return singleDialog(paths[0], games, game);
  return batchDialog(paths, games, game);
}

async function singleDialog(path, games, game) {
  let ready;
  try {
    ready = await prepareLibraryImage(path);
  } catch (e) {
    errorToast(e);
    return false;
  }
  const name = nameField(libraryDefaultName(path));
  const select = gameSelect(games, game, 'Jeu');
  const alert = el('p', { class: 'form-error lib-add-error', role: 'alert' });
  let added = false;
  await modal({
    title: 'Ajouter à la bibliothèque',
    body: [
      el('div', { class: 'lib-add-preview' }, el('img', { src: ready.preview, alt: '' })),
      el('label', { class: 'form-group' }, el('span', null, 'Nom'), name),
      el('label', { class: 'form-group' }, el('span', null, 'Jeu'), select),
      el(
        'p',
        { class: 'hint' },
        `${ready.width} × ${ready.height} px · ${sizeText(ready.bytes)} (WebP). Tous les streamers pourront l'utiliser sur leurs overlays.`,
      ),
      alert,
    ],
    buttons: [
      { label: 'Annuler', value: 'cancel', class: 'btn-ghost' },
      {
        label: 'Ajouter',
        value: 'ok',
        class: 'btn-primary',
        onClick: async () => {
          alert.textContent = 'Envoi…';
          try {
            await libraryAdd({ name: name.value.trim(), game: select.value, image: ready.image });
          } catch (e) {
            alert.textContent = errorText(e);
            return false;
          }
          added = true;
          return true;
        },
      },
    ],
  });
  if (added) toast('Image ajoutée à la bibliothèque', 'success');
  return added;
}

async function batchDialog(chosen, games, game) {
  let open = true;
  const paths = chosen.slice(0, LIBRARY_BATCH_MAX);
  const select = gameSelect(games, game, 'Jeu (pour toutes les images)');
  const progress = el('p', { class: 'hint lib-batch-progress', 'aria-live': 'polite' });
  const alert = el('p', { class: 'form-error lib-add-error', role: 'alert' });
  const rows = paths.map((path) => {
    const thumb = el('span', { class: 'lib-batch-thumb' }, icon('fa-image'));
    const name = nameField(libraryDefaultName(path));
    const status = el('span', { class: 'hint lib-batch-status' }, 'En attente…');
    return {
      path,
      ready: null,
      sent: false,
      thumb,
      name,
      status,
      node: el('div', { class: 'lib-batch-row' }, thumb, name, status),
    };
  });
  // Prepared one after the other while the dialog is open.
  const preparing = (async () => {
    for (let i = 0; i < rows.length && open; i++) {
      progress.textContent = `Préparation des images… ${i + 1} / ${rows.length}`;
      const row = rows[i];
      try {
        row.ready = await prepareLibraryImage(row.path);
        setChildren(row.thumb, el('img', { src: row.ready.preview, alt: '' }));
        row.status.textContent = sizeText(row.ready.bytes);
      } catch (e) {
        row.status.textContent = errorText(e);
        row.status.classList.add('form-error');
        row.name.disabled = true;
      }
    }
    const ready = rows.filter((r) => r.ready).length;
    progress.textContent = batchReadyText(ready, rows.length - ready, chosen.length);
  })();
  let added = 0;
  const sendAll = async () => {
    await preparing;
    alert.textContent = '';
    const waiting = rows.filter((r) => r.ready && !r.sent);
    let failed = 0;
    for (let i = 0; i < waiting.length && open; i++) {
      const row = waiting[i];
      progress.textContent = `Envoi… ${i + 1} / ${waiting.length}`;
      setChildren(row.status, icon('fa-spinner fa-spin'));
      row.status.classList.remove('form-error');
      try {
        await libraryAdd({ name: row.name.value.trim(), game: select.value, image: row.ready.image });
        row.sent = true;
        added += 1;
        setChildren(row.status, icon('fa-check'));
        row.name.disabled = true;
      } catch (e) {
        failed += 1;
        setChildren(row.status, errorText(e));
        row.status.classList.add('form-error');
      }
    }
    if (!failed) return true;
    const texts = batchSentTexts(added, failed);
    progress.textContent = texts.progress;
    alert.textContent = texts.error;
    return false;
  };
  await modal({
    title: `Ajouter ${rows.length} images à la bibliothèque`,
    large: true,
    body: [
      el('label', { class: 'form-group' }, el('span', null, 'Jeu (pour toutes les images)'), select),
      el(
        'p',
        { class: 'hint' },
        "Chaque image prend le nom de son fichier : tu peux le changer avant d'ajouter. Tous les streamers pourront les utiliser sur leurs overlays.",
      ),
      el(
        'div',
        { class: 'lib-batch' },
        rows.map((r) => r.node),
      ),
      progress,
      alert,
    ],
    buttons: [
      { label: 'Fermer', value: 'close', class: 'btn-ghost' },
      { label: 'Tout ajouter', value: 'ok', class: 'btn-primary', onClick: sendAll },
    ],
  });
  open = false;
  if (added > 0) toast(addedToast(added), 'success');
  return added > 0;
}
