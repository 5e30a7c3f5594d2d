// The Gift animations page's actions: a gift tested on the overlay, switched on or off (alone or
// all at once), previewed in a dialog and assigned to another gift on a screen; and the buttons
// of the downloads, the cache, the queue, the link and the grid's search and filters.
import { el, icon } from '../../runtime/dom.js';
import { setAttrs } from '../../runtime/drawing.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { modal, confirmPrompt } from '../../runtime/dialog.js';
import { copyText } from '../../runtime/menu.js';
import { isBusy, markBusy, whileBusy } from '../../runtime/focus.js';
import { createGiftPicker } from '../../components/gift-picker.js';
import { coinsText, doubleAnimationText, isFxPreviewPath } from '../../components/screens/screens-rules.js';
import {
  getGifts,
  giftFxClearCache,
  giftFxClearQueue,
  giftFxPreview,
  giftFxRetry,
  giftFxSetAll,
  giftFxSetGift,
  giftFxTest,
  screensAddEffect,
} from '../../runtime/commands.gen.js';
import { serverState, unavailableText } from '../../runtime/overlay-server.js';
import { clearCacheQuestion, clearedText, giftTitle, previewBase } from './animations-rules.js';
import { current, drawChips, drawGrid, drawProgress, markTile } from './draw.js';
import { loadList, readCache, readQueue } from './reading.js';

const NO_SCREEN = "Crée d'abord un écran dans l'onglet « Écrans ».";
const NO_PREVIEW = "Serveur d'overlays indisponible : aperçu impossible.";

// Busy while the test is sent, its button keeps the keyboard.
export async function testGift(a, g, button) {
  const send = async () => {
    try {
      await giftFxTest({ giftId: g.id });
      toast("Animation envoyée à l'overlay", 'success');
    } catch (error) {
      errorToast(error);
    }
  };
  await (button ? whileBusy(button, send) : send());
}

// A gift's switch sets the gift and then each gift that shares its animation, one after another.
export async function setGift(a, t, on) {
  const g = t.gift;
  const ids = [g.id, ...(Array.isArray(g.same) ? g.same : [])];
  try {
    for (const id of ids) await giftFxSetGift({ giftId: id, on });
  } catch (error) {
    errorToast(error);
    if (a.alive) await loadList(a);
    return;
  }
  if (!a.alive) return;
  for (const id of ids) {
    const other = a.gifts.find((x) => x.id === id);
    if (other) other.enabled = on;
  }
  if (a.filter === 'actives' && !on) drawGrid(a);
  else {
    for (const id of ids) {
      const other = a.tiles.get(id);
      if (other) markTile(a, other);
    }
    drawChips(a);
  }
}

export async function setAll(a, on) {
  try {
    await giftFxSetAll({ on });
    for (const g of a.gifts) g.enabled = on;
  } catch (error) {
    errorToast(error);
  }
  if (a.alive) drawGrid(a);
}

export async function preview(a, t) {
  if (serverState(a.status) === 'unknown') await a.firstStatus;
  if (!a.alive) return;
  const base = previewBase(a.status);
  if (!base) {
    // While another program holds the port, the server's words and its coming back.
    toast(unavailableText(a.status, NO_PREVIEW) || NO_PREVIEW, 'error');
    return;
  }
  const g = t.gift;
  // The button's icon is written in place: one made again under a press takes the click away.
  if (t.busy) return;
  const busy = (on) => {
    t.busy = on;
    markBusy(t.play, on);
    setAttrs(t.playIcon, { class: `fa-solid ${on ? 'fa-spinner fa-spin' : 'fa-play'}` });
    markTile(a, t);
  };
  busy(true);
  let answer = null;
  a.downloadsAsked += 1;
  try {
    answer = await giftFxPreview({ effectId: g.effect_id });
  } catch (error) {
    errorToast(error);
  } finally {
    a.downloadsAsked -= 1;
    busy(false);
  }
  if (!a.alive || !answer || typeof answer !== 'object') return;
  g.audio = !!answer.has_audio;
  for (const other of a.gifts) {
    if (other.effect_id === g.effect_id) other.downloaded = true;
  }
  for (const other of a.tiles.values()) markTile(a, other);
  if (!isFxPreviewPath(answer.path)) return;
  const name = giftTitle(g);
  const frame = el('iframe', {
    class: 'fx-preview-frame',
    src: `${base}${answer.path}`,
    allow: 'autoplay',
    title: `Animation de ${name}`,
  });
  const testButton = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm' },
    icon('fa-tv'),
    " Tester sur l'overlay",
  );
  testButton.addEventListener('click', () => testGift(a, g, testButton));
  await modal({
    title: typeof g.name === 'string' && g.name ? g.name : 'Animation',
    body: [
      el('div', { class: 'fx-preview' }, frame),
      el(
        'div',
        { class: 'fx-preview-foot' },
        el('span', null, g.audio ? '🔊 Son TikTok' : 'Muet'),
        el('span', { class: 'hint' }, `${coinsText(g.diamonds)} · en boucle (fond transparent dans OBS).`),
        testButton,
      ),
    ],
    buttons: [{ label: 'Fermer', value: null }],
  });
  frame.remove();
}

export async function assignTo(a, g) {
  if (!a.screens.length) {
    toast(NO_SCREEN, 'warning', 6000);
    return;
  }
  let known = [];
  try {
    const list = await getGifts();
    known = Array.isArray(list) ? list : [];
  } catch (error) {
    errorToast(error);
    return;
  }
  if (!a.alive) return;
  const name = giftTitle(g);
  const select = el(
    'select',
    { class: 'form-control', 'aria-label': 'Écran' },
    a.screens.map((sc) => el('option', { value: String(sc.id) }, String(sc.name ?? ''))),
  );
  let chosen = known.find((k) => k && k.id === g.id) || null;
  const line = el('p', { class: 'fx-assign-line' });
  const drawLine = () => {
    line.textContent = chosen
      ? `Déclenchée par : ${giftTitle(chosen)} (${coinsText(chosen.diamonds)})`
      : 'Choisis le cadeau qui la déclenche.';
    if (chosen) line.classList.remove('missing');
  };
  drawLine();
  const picker = createGiftPicker({
    gifts: known,
    selected: chosen ? chosen.id : null,
    emptyText: "Aucun cadeau connu pour l'instant.",
    onPick: (gift) => {
      chosen = gift;
      drawLine();
    },
  });
  const value = await modal({
    title: `Assigner l'animation « ${name} »`,
    large: true,
    body: [
      el('label', { class: 'fx-field' }, el('span', { class: 'hint' }, 'Écran'), select),
      el(
        'p',
        { class: 'hint' },
        "L'animation s'ajoute aux médias de cet écran (son lien dans l'onglet « Écrans »). Tu peux ensuite changer son déclencheur et son affichage.",
      ),
      line,
      picker.el,
    ],
    buttons: [
      { label: 'Annuler', value: null, class: 'btn-ghost' },
      {
        label: 'Assigner',
        value: 'ok',
        class: 'btn-primary',
        onClick: () => {
          if (chosen) return true;
          line.classList.add('missing');
          return false;
        },
      },
    ],
  });
  if (value !== 'ok' || !chosen || !a.alive) return;
  const screenId = select.value;
  const screen = a.screens.find((sc) => sc && sc.id === screenId);
  try {
    await screensAddEffect({ screen: screenId, effectId: g.effect_id, giftId: chosen.id });
  } catch (error) {
    errorToast(error);
    return;
  }
  const screenName = screen && screen.name ? String(screen.name) : "l'écran";
  toast(`Animation « ${name} » ajoutée à « ${screenName} » (onglet « Écrans »).`, 'success');
  const s = current(a);
  if (s.enabled) {
    const warning = doubleAnimationText({ settings: s, gifts: a.gifts }, screenId, {
      enabled: true,
      trigger: { kind: 'cadeaux', gift_ids: [chosen.id] },
    });
    if (warning) toast(warning, 'warning', 9000);
  }
}

// The page's buttons and the grid's search and filters listened to, once.
export function wireActions(a) {
  a.testAny.addEventListener('click', () => giftFxTest({ giftId: null }).catch(errorToast));
  a.allOn.addEventListener('click', () => setAll(a, true));
  a.allOff.addEventListener('click', () => setAll(a, false));
  a.retry.addEventListener('click', async () => {
    if (isBusy(a.retry)) return;
    a.downloadsAsked += 1;
    await whileBusy(a.retry, async () => {
      try {
        const answer = await giftFxRetry();
        if (a.alive && answer && typeof answer === 'object') a.progress = answer;
      } catch (error) {
        errorToast(error);
      }
    });
    if (a.alive) drawProgress(a);
    a.downloadsAsked -= 1;
  });
  a.clearCache.addEventListener('click', async () => {
    const info = await readCache(a);
    const question = clearCacheQuestion(info && typeof info === 'object' ? info : null, current(a).predownload);
    if (!(await confirmPrompt('Vider le cache des animations', question, 'Vider le cache', true))) return;
    try {
      const answer = await giftFxClearCache();
      toast(clearedText(answer), 'success');
    } catch (error) {
      errorToast(error);
    }
    if (a.alive) await readCache(a);
  });
  a.clearQueue.addEventListener('click', async () => {
    try {
      const removed = await giftFxClearQueue();
      toast(`${Math.max(0, Math.trunc(Number(removed) || 0))} animation(s) retirée(s) de la file`, 'success');
    } catch (error) {
      errorToast(error);
    }
    if (a.alive) await readQueue(a);
  });
  a.copy.addEventListener('click', () => {
    if (a.linkField.value) copyText(a.linkField.value, 'Lien copié');
  });
  a.searchField.addEventListener('input', () => {
    a.search = a.searchField.value;
    drawGrid(a);
  });
  for (const chip of [a.chipAll, a.chipOn]) {
    chip.addEventListener('click', () => {
      a.filter = chip.dataset.filter;
      drawGrid(a);
    });
  }
}
