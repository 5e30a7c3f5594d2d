// The Gift animations page's settings: a control's change is merged into the kept settings and
// the whole record saved (one save after another); predownload and the target screen have
// commands of their own.
import { errorToast } from '../../runtime/toast.js';
import { pickSound } from '../../components/library/sound-picker.js';
import { giftFxSetPredownload, giftFxSetScreen, giftFxSetSettings } from '../../runtime/commands.gen.js';
import { fieldValue } from './animations-rules.js';
import { setText, settle } from '../../runtime/drawing.js';
import { drawBanners, drawChips, drawControls, drawProgress, current, sameSettings, usable } from './draw.js';

// Merges `fields` into the kept settings at once and queues the whole record; a result replaces
// the kept settings only when no newer change was made meanwhile.
function change(a, fields) {
  if (!usable(a)) return;
  a.kept = { ...current(a), ...fields };
  const gen = ++a.changeGen;
  const record = { ...a.kept };
  drawControls(a);
  drawBanners(a);
  drawChips(a);
  a.saving = a.saving.then(async () => {
    try {
      const answer = await giftFxSetSettings({ settings: record });
      if (a.alive && gen === a.changeGen && answer && typeof answer === 'object') {
        a.kept = sameSettings(answer);
        drawControls(a);
        drawBanners(a);
      }
    } catch (error) {
      if (a.alive) errorToast(error);
    }
  });
}

// The settings' controls listened to, once.
export function wireSettings(a) {
  a.enabledSwitch.input.addEventListener('change', () => change(a, { enabled: a.enabledSwitch.input.checked }));
  a.soundSwitch.input.addEventListener('change', () => change(a, { sound: a.soundSwitch.input.checked }));
  a.captionSwitch.input.addEventListener('change', () => change(a, { caption: a.captionSwitch.input.checked }));
  a.volume.addEventListener('input', () => {
    setText(a.volumeText, `${fieldValue('volume', a.volume.value)} %`);
  });
  a.volume.addEventListener('change', () => change(a, { volume: fieldValue('volume', a.volume.value) }));
  a.silentVolume.addEventListener('input', () => {
    setText(a.silentVolumeText, `${fieldValue('silent_volume', a.silentVolume.value)} %`);
  });
  a.silentVolume.addEventListener('change', () =>
    change(a, { silent_volume: fieldValue('silent_volume', a.silentVolume.value) }),
  );
  a.minCoins.addEventListener('change', () => {
    const n = fieldValue('min_coins', a.minCoins.value);
    a.minCoins.value = String(n);
    settle(a.minCoins);
    change(a, { min_coins: n });
  });
  a.limitSwitch.input.addEventListener('change', () => {
    if (a.limitSwitch.input.checked) {
      const n = fieldValue('queue_limit', a.limitField.value);
      a.limitField.value = String(n);
      settle(a.limitField);
      change(a, { queue_limit: n });
    } else change(a, { queue_limit: 0 });
  });
  a.limitField.addEventListener('change', () => {
    const n = fieldValue('queue_limit', a.limitField.value);
    a.limitField.value = String(n);
    settle(a.limitField);
    change(a, { queue_limit: n });
  });
  a.chooseSound.addEventListener('click', async () => {
    const picked = await pickSound(current(a).silent_sound);
    if (picked && picked.file && a.alive) change(a, { silent_sound: picked.file });
  });
  a.noSound.addEventListener('click', () => change(a, { silent_sound: null }));

  a.predownload.input.addEventListener('change', async () => {
    const on = a.predownload.input.checked;
    // Switched on, every animation is to be downloaded: the downloads' card takes its place at once
    // (its room, until the downloads say where they are), at the streamer's own doing.
    if (on && a.progressCard.hidden) {
      a.progressCard.hidden = false;
      drawProgress(a);
    }
    try {
      const answer = await giftFxSetPredownload({ on });
      if (a.alive && answer && typeof answer === 'object') a.kept = sameSettings(answer);
    } catch (error) {
      errorToast(error);
    }
    if (a.alive) drawControls(a);
  });
  a.screenSelect.addEventListener('change', async () => {
    const chosen = a.screenSelect.value || null;
    a.screenSelect.blur();
    try {
      const answer = await giftFxSetScreen({ screen: chosen });
      if (a.alive && answer && typeof answer === 'object') a.kept = sameSettings(answer);
    } catch (error) {
      errorToast(error);
    }
    if (a.alive) drawControls(a);
  });
}
