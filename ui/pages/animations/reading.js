// What the Gift animations page reads from the back end: the gifts with an animation (and the
// settings with them), the cache, the queue and the overlay server's status; the cache and the
// queue are polled while the window is visible.
import { giftFxCacheInfo, giftFxList, giftFxQueueStatus } from '../../runtime/commands.gen.js';
import { drawAll, drawCache, drawGrid, drawLink, drawQueue, sameSettings } from './draw.js';

// One read of the list at a time: one asked while another runs (a gift list updated meanwhile) is
// made once it has answered, since that answer may say less than what came since; the page draws
// the last one.
export async function loadList(a) {
  if (a.loading) {
    a.listAgain = true;
    return;
  }
  a.loading = true;
  drawGrid(a);
  try {
    do {
      a.listAgain = false;
      await readList(a);
    } while (a.alive && a.listAgain);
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
async function readList(a) {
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
  }
}

// The cache and the queue are read by the polls and by their buttons, reads that may answer out of
// order: only the answer of the newest read asked is kept, so that one asked before a clearing
// and answered after it does not show the emptied cache or queue full again (its button usable).
const newest = (a, kind) => (a.reads = { ...a.reads, [kind]: ((a.reads && a.reads[kind]) || 0) + 1 })[kind];
const stillNewest = (a, kind, mine) => a.alive && a.reads[kind] === mine;

export async function readCache(a) {
  const mine = newest(a, 'cache');
  try {
    const answer = await giftFxCacheInfo();
    if (stillNewest(a, 'cache', mine) && answer && typeof answer === 'object') a.cache = answer;
    return answer;
  } catch {
    return null;
  } finally {
    if (a.alive) drawCache(a);
  }
}
export async function readQueue(a) {
  const mine = newest(a, 'queue');
  try {
    const answer = await giftFxQueueStatus();
    if (stillNewest(a, 'queue', mine) && answer && typeof answer === 'object') a.queue = answer;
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
