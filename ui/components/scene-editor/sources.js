// What the scene editor follows besides the scenes: the gifts (for the triggers' pictures and
// names) and the overlays and screens that rule actions launch. Each list is asked for with a
// sequence number, so that an answer older than a change event never replaces what it brought.
import { available, getGifts, overlaysList, screensList } from '../../runtime/commands.gen.js';
import { targetsChanged } from '../rule-actions/index.js';
import { drawHead } from './rule-card.js';
import { rebuildCards } from './rule-list.js';

export function loadGifts(s) {
  s.giftTimer = null;
  const mine = ++s.giftLoads;
  getGifts().then(
    (next) => s.alive && mine === s.giftLoads && s.gifts.set(Array.isArray(next) ? next : []),
    (e) => console.warn('get_gifts:', e),
  );
}

export function redrawHeads(s) {
  for (const card of s.cards.values()) drawHead(s, card);
}

// Every card's overlay options follow the lists; a card whose buttons or rows depend on them is
// built again (the field or button being used in it stays).
function targetsMoved(s) {
  const moved = [];
  for (const card of s.cards.values()) {
    // A locked card shows no action rows nor add buttons.
    if (!card.locked && targetsChanged(card.node, card.ctx)) moved.push(card.rule);
  }
  if (moved.length) rebuildCards(s, moved);
}

export function takeOverlays(s, list) {
  s.overlays = Array.isArray(list) ? list : [];
  s.overlaysLoaded = true;
  targetsMoved(s);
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
      targetsMoved(s);
    },
    (e) => console.warn('screens_list:', e),
  );
}
