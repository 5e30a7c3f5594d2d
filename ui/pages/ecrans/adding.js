// The Screens page's ways to add media to a screen: files from the disk, the IRL catalogue
// shipped with the app, and an official TikTok gift animation.
import { toast, errorToast } from '../../runtime/toast.js';
import { openFiles } from '../../runtime/files.js';
import { openIrlCatalog } from '../../components/screens/irl-catalog.js';
import { giftFxList, screensAddEffect, screensAddFiles } from '../../runtime/commands.gen.js';
import { pickTikTokAnimation } from './tiktok-picker.js';
import { apply } from './core.js';

const MEDIA_FILTERS = [
  {
    name: 'Image, vidéo ou son',
    extensions: ['png', 'jpg', 'jpeg', 'webp', 'gif', 'mp4', 'webm', 'mp3', 'wav', 'ogg'],
  },
];

export const addFiles = async (p, screen) => {
  let paths;
  try {
    paths = await openFiles(MEDIA_FILTERS);
  } catch (e) {
    errorToast(e);
    return;
  }
  if (!paths.length) return;
  p.adding = true;
  p.render();
  try {
    const answer = await screensAddFiles({ id: screen.id, paths });
    for (const refused of answer.refused || []) toast(`Refusé : ${refused}`, 'warning', 8000);
    p.adding = false;
    apply(p, answer.screens);
  } catch (e) {
    errorToast(e);
  } finally {
    p.adding = false;
    if (p.alive) p.render();
  }
};

// The IRL catalogue for this screen; the last list an addition returned replaces the page's.
export const addIrl = async (p, screen) => {
  const list = await openIrlCatalog(screen.id);
  if (list && p.alive) apply(p, list);
};

// The kept animations' list, fetched when there is none; then the picker, and the chosen gift's
// animation added to the screen.
export const addTikTok = async (p, screen) => {
  if (!p.giftFx) {
    try {
      const answer = await giftFxList();
      p.giftFx = answer && typeof answer === 'object' ? answer : null;
    } catch (e) {
      errorToast(e);
      return;
    }
  }
  const list = p.giftFx && Array.isArray(p.giftFx.gifts) ? p.giftFx.gifts : [];
  if (!list.length) {
    const message = p.giftFx && typeof p.giftFx.message === 'string' && p.giftFx.message ? p.giftFx.message : null;
    toast(message || 'Liste des animations indisponible : connecte-toi à ton live puis réessaie.', 'warning', 8000);
    return;
  }
  const gift = await pickTikTokAnimation(list, p.status && !p.status.error ? p.status.base_url : null);
  if (!gift || !p.alive) return;
  try {
    apply(p, await screensAddEffect({ screen: screen.id, effectId: gift.effect_id, giftId: gift.id }));
    toast(`Animation « ${gift.name} » ajoutée : elle se joue quand ${gift.name} est envoyé.`);
  } catch (e) {
    errorToast(e);
  }
};
