// What the Gift animations page reads from the back end: the gifts with an animation (and the
// settings with them), the cache, the queue and the overlay server's status; the cache and the
// queue are polled while the window is visible.
import { giftFxCacheInfo, giftFxList, giftFxQueueStatus } from '../../runtime/commands.gen.js';
import { drawAll, drawCache, drawGrid, drawLink, drawQueue, sameSettings } from './draw.js';

export async function loadList(a) {
  a.loading = true;
  drawGrid(a);
  try {
    const answer = await giftFxList();
    if (!a.alive) return;
    if (answer && typeof answer === 'object') {
      if (answer.settings && typeof answer.settings === 'object') a.kept = sameSettings(answer.settings);
      a.gifts = Array.isArray(answer.gifts) ? answer.gifts.filter((g) => g && typeof g === 'object') : [];
      a.unknown = Math.max(0, Math.trunc(Number(answer.unknown) || 0));
      a.message = typeof answer.message === 'string' && answer.message ? answer.message : null;
    }
  } catch (error) {
    if (!a.alive) return;
    a.message = String(error && error.message ? error.message : error);
  } finally {
    a.loading = false;
  }
  if (!a.alive) return;
  // Read again by itself (the gifts updated): see keepGone.
  a.reread = a.readOnce === true;
  a.readOnce = true;
  drawAll(a);
  a.reread = false;
}

export async function readCache(a) {
  try {
    const answer = await giftFxCacheInfo();
    if (a.alive && answer && typeof answer === 'object') a.cache = answer;
    return answer;
  } catch {
    return null;
  } finally {
    if (a.alive) drawCache(a);
  }
}
export async function readQueue(a) {
  try {
    const answer = await giftFxQueueStatus();
    if (a.alive && answer && typeof answer === 'object') a.queue = answer;
  } catch {
    // the next poll tries again
  }
  if (a.alive) drawQueue(a);
}
export function setStatus(a, s) {
  if (!s || typeof s !== 'object') return;
  a.status = s;
  drawLink(a);
}

// Polls `read` every `ms` while the window is visible.
export function poll(a, read, ms) {
  let timer = null;
  const next = () => {
    timer = setTimeout(async () => {
      if (!a.alive) return;
      if (document.visibilityState !== 'hidden') await read();
      if (a.alive) next();
    }, ms);
  };
  next();
  a.timers.push(() => clearTimeout(timer));
}
