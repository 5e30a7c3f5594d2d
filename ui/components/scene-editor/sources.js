// What the scene editor follows besides the scenes: the gifts (for the triggers' pictures and
// names) and the overlays and screens that rule actions launch. Each list is asked for with a
// sequence number, so that an answer older than a change event never replaces what it brought.
import { available, getGifts, overlaysList, screensList } from '../../runtime/commands.gen.js';
import { launchTargets, timerTargets } from '../rule-actions/rules.js';
import { drawRules } from './rule-list.js';

export function loadGifts(s) {
  s.giftTimer = null;
  const mine = ++s.giftLoads;
  getGifts().then(
    (next) => s.alive && mine === s.giftLoads && s.gifts.set(Array.isArray(next) ? next : []),
    (e) => console.warn('get_gifts:', e),
  );
}

// What the cards read besides their rule changed (`what`: the gifts, or the overlays and screens
// that actions launch): every card is looked at, and written again where it shows it.
export function sourcesMoved(s, what) {
  s.seen[what] += 1;
  if (what === 'targets') {
    s.seen.adds = `${timerTargets(s.overlays).length > 0}:${launchTargets(s.overlays, s.screens).length > 0}`;
  }
  drawRules(s);
}

export function takeOverlays(s, list) {
  s.overlays = Array.isArray(list) ? list : [];
  s.overlaysLoaded = true;
  sourcesMoved(s, 'targets');
}

export function loadOverlays(s) {
  if (!available('overlays_list')) return;
  const mine = ++s.overlayLoads;
  overlaysList({ legacy: null }).then(
    (list) => s.alive && mine === s.overlayLoads && takeOverlays(s, list),
    (e) => console.warn('overlays_list:', e),
  );
}

export function loadScreens(s) {
  if (!available('screens_list')) return;
  const mine = ++s.screenLoads;
  screensList().then(
    (list) => {
      if (!s.alive || mine !== s.screenLoads) return;
      s.screens = Array.isArray(list) ? list : [];
      sourcesMoved(s, 'targets');
    },
    (e) => console.warn('screens_list:', e),
  );
}
