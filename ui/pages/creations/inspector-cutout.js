// The background removal of a creation picture: the engine and its model checked (the model
// installed once, with its progress), the picture laid over white on a 1024² canvas for the mask,
// the mask applied to the picture's alpha at its own size (at most 4096 on its longer side), and
// the result added to the creation's pictures. Every image showing the old picture then shows the
// new one, as one history step. It stops at the first failure and leaves the creation unchanged.
import { el, icon } from '../../runtime/dom.js';
import { confirmPrompt, modal } from '../../runtime/dialog.js';
import { toast, errorToast } from '../../runtime/toast.js';
import {
  creationsAddImageData,
  creationsImageData,
  cutoutInstall,
  cutoutMask,
  cutoutStatus,
  gamePackCancel,
} from '../../runtime/commands.gen.js';
import { onGamePackProgress } from '../../runtime/events.gen.js';
import {
  CUTOUT_SIDE,
  applyMask,
  cutoutProgress,
  cutoutSize,
  overWhite,
  withReplacedPicture,
} from './inspector-rules.js';

const NO_ENGINE =
  "Le moteur d'IA arrive avec les voix réalistes, encore en téléchargement : réessaie dans quelques minutes.";
// A build without the engine: nothing to wait for, and no download to offer.
const NOT_IN_BUILD = "La suppression de l'arrière-plan n'est pas disponible dans cette version de l'app.";

// A failure of the drawing itself, shown as its text.
class Refused extends Error {}

function toBase64(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
}
function fromBase64(text) {
  const raw = atob(String(text));
  const out = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i++) out[i] = raw.charCodeAt(i);
  return out;
}

// A 2D context of a new w × h canvas.
function canvas(w, h) {
  const node = document.createElement('canvas');
  node.width = w;
  node.height = h;
  const ctx = node.getContext('2d', { willReadFrequently: true });
  if (!ctx) throw new Refused('Dessin impossible.');
  return ctx;
}

// The model installed with its dialog: true once installed, false when refused, cancelled or
// failed (a failure other than the cancellation is shown).
async function install() {
  const ok = await confirmPrompt(
    "Supprimer l'arrière-plan",
    [
      "Le détourage utilise une IA qui tourne sur ton PC : rien n'est envoyé sur Internet.",
      'Elle se télécharge une seule fois (environ 220 Mo), puis chaque détourage prend quelques secondes.',
    ],
    "Télécharger l'IA",
  );
  if (!ok) return false;
  const line = el('p', { class: 'crt-cutout-status' }, 'Préparation…');
  const stop = onGamePackProgress((event) => {
    const text = cutoutProgress(event);
    if (text) line.textContent = text;
  });
  let cancelled = false;
  let result = null;
  try {
    await modal({
      title: "Téléchargement de l'IA de détourage",
      body: [el('p', null, icon('fa-spinner fa-spin'), ' Une seule fois.'), line],
      buttons: [{ label: 'Annuler', value: 'cancel', class: 'btn-ghost' }],
      onOpen: (close) => {
        result = cutoutInstall({ duringZeza: false }).then(
          () => ({ ok: true }),
          (error) => ({ ok: false, error }),
        );
        result.then(() => close('done'));
      },
    }).then((value) => {
      if (value !== 'done') {
        cancelled = true;
        return gamePackCancel().catch(() => {});
      }
      return null;
    });
    const end = await result;
    if (!end.ok && !cancelled) errorToast(end.error);
    return end.ok && !cancelled;
  } finally {
    stop();
  }
}

// The picture `file` of the creation `key`, decoded.
async function picture(key, file) {
  const data = await creationsImageData({ key, file });
  const img = new Image();
  img.src = typeof data === 'string' ? data : '';
  try {
    await img.decode();
  } catch {
    throw new Refused('Image illisible.');
  }
  if (!(img.naturalWidth > 0 && img.naturalHeight > 0)) throw new Refused('Image illisible.');
  return img;
}

// The picture without its background, as PNG bytes in Base64.
async function cutOut(img) {
  const side = CUTOUT_SIDE;
  const small = canvas(side, side);
  small.drawImage(img, 0, 0, side, side);
  const rgb = overWhite(small.getImageData(0, 0, side, side).data);
  const mask = fromBase64(await cutoutMask({ rgb: toBase64(rgb) }));
  if (mask.length !== side * side) throw new Refused('Masque de détourage invalide.');
  const grey = canvas(side, side);
  const greyData = grey.createImageData(side, side);
  for (let i = 0; i < mask.length; i++) {
    const at = i * 4;
    greyData.data[at] = greyData.data[at + 1] = greyData.data[at + 2] = mask[i];
    greyData.data[at + 3] = 255;
  }
  grey.putImageData(greyData, 0, 0);
  const { w, h } = cutoutSize(img.naturalWidth, img.naturalHeight);
  const scaled = canvas(w, h);
  scaled.imageSmoothingEnabled = true;
  scaled.imageSmoothingQuality = 'high';
  scaled.drawImage(grey.canvas, 0, 0, w, h);
  const out = canvas(w, h);
  out.drawImage(img, 0, 0, w, h);
  const pixels = out.getImageData(0, 0, w, h);
  applyMask(pixels.data, scaled.getImageData(0, 0, w, h).data);
  out.putImageData(pixels, 0, 0);
  const blob = await new Promise((resolve) => out.canvas.toBlob(resolve, 'image/png'));
  if (!blob) throw new Refused('Dessin impossible.');
  return toBase64(new Uint8Array(await blob.arrayBuffer()));
}

// Removes the background of the creation picture `file`. `working()` answers the editor's
// working copy (null once it closed) and `edit(after)` records the change as one step.
export async function removeBackground(key, file, working, edit) {
  let status;
  try {
    status = await cutoutStatus();
  } catch (e) {
    errorToast(e);
    return;
  }
  if (status && status.in_build === false) {
    toast(NOT_IN_BUILD, 'info', 10000);
    return;
  }
  if (!status || !status.engine) {
    toast(NO_ENGINE, 'warning', 10000);
    return;
  }
  if (!status.installed && !(await install())) return;
  const closeNote = toast("Suppression de l'arrière-plan…", 'info', 60000);
  try {
    const img = await picture(key, file);
    const png = await cutOut(img);
    const name = await creationsAddImageData({ key, png });
    const c = working();
    if (typeof name !== 'string' || !name || !c) return;
    edit(withReplacedPicture(c, file, name));
    toast("Arrière-plan supprimé. « Annuler » remet l'image d'origine.", 'success', 6000);
  } catch (e) {
    errorToast(e);
  } finally {
    closeNote();
  }
}
