// The scene editor: one scene's rules ("déclencheurs"), each with its trigger, actions, options
// and sound, saved by themselves shortly after each change. Scene, rule, gift and action names and
// the back end's answers are only ever shown as text.
//
// The editor's state is one object handed to each part: the saving (saving.js), the header
// (header.js), the list of rules (rule-list.js), a rule's card (rule-card.js), the rule edits
// (rule-edits.js), the test of a rule (testing.js) and the lists the editor follows (sources.js).
// The list and each card are made once and written in place through the state's draw functions.
import { el } from '../../runtime/dom.js';
import { showValue } from '../../runtime/drawing.js';
import { toast } from '../../runtime/toast.js';
import { createStore } from '../../runtime/store.js';
import * as stores from '../../runtime/stores.js';
import { soundLibrary, startSoundLibrary } from '../library/sounds.js';
import { onGiftsUpdated, onOverlaysChanged, onPresetsChanged, onScreensChanged } from '../../runtime/events.gen.js';
import { dropMissingSounds } from '../rule-actions/index.js';
import { GIFTS_RELOAD_MS, copyJson, lockedRule } from './rules.js';
import { buildHeader, closeBoard, drawGameLine, drawTools } from './header.js';
import { buildRuleList, destroyCard, drawOneCard, drawRules, drawToolbar } from './rule-list.js';
import { dropEdits, flush, leave, markDirty, mountFlush, noEdits, takeStored, unmountFlush } from './saving.js';
import { loadGifts, loadOverlays, loadScreens, sourcesMoved, takeOverlays } from './sources.js';
import { findScene } from './state.js';

export { pendingRuleSave } from './saving.js';

// The stored scenes changed: the name and the active scene follow, and what changed elsewhere in
// the rules is taken in around the streamer's own changes; `replaceRules` (after a failed save)
// takes the rules as stored.
function follow(s, next, replaceRules) {
  const found = findScene(next, s.scene.id);
  if (!found) {
    dropEdits(s);
    toast('Cette scène a été supprimée.', 'warning');
    leave(s);
    return;
  }
  s.activeId = next.active ?? null;
  if (typeof found.name === 'string' && found.name !== s.scene.name) {
    s.scene.name = found.name;
    if (!s.renaming) showValue(s.nameInput, found.name);
  }
  drawGameLine(s);
  if (!replaceRules) {
    if (Array.isArray(found.rules) && takeStored(s, found.rules)) drawRules(s);
    return;
  }
  dropEdits(s);
  const openIds = new Set(s.scene.rules.filter((r) => s.open.has(r)).map((r) => r.id));
  s.stored = Array.isArray(found.rules) ? found.rules : [];
  s.scene.rules = copyJson(s.stored);
  s.open.clear();
  for (const r of s.scene.rules) if (openIds.has(r.id)) s.open.add(r);
  drawRules(s);
}

export function mountSceneEditor(container, { id, file, back }) {
  const stored = findScene(file, id);
  if (!stored) {
    toast("Cette scène n'existe plus.", 'warning');
    let gone = false;
    Promise.resolve().then(() => !gone && back());
    return () => {
      gone = true;
    };
  }

  const scene = copyJson(stored);
  if (!Array.isArray(scene.rules)) scene.rules = [];
  const s = {
    id,
    back,
    alive: true,
    scene,
    activeId: file.active ?? null,
    open: new Set(), // the unfolded rules
    cards: new Map(), // rule -> its card (its row of the list: node, head, body, sound, actions, ctx...)
    // The versions of what the cards read besides their rule: the catalogues, the gifts, the
    // overlays and screens, and what the add buttons offer from these.
    seen: { catalogs: 0, gifts: 0, targets: 0, adds: 'false:false' },
    lookText: JSON.stringify([stores.cataloguesLoaded, stores.catalogues.get()]),
    testing: new Set(),
    gifts: createStore([]),
    stops: [],
    closers: new Set(), // watchers of open dialogs
    dirty: false,
    timer: null,
    // The rules as last stored (read or pushed), the streamer's changes not sent yet and those of
    // the saves not answered yet, and the rules changed since their card was written.
    stored: Array.isArray(stored.rules) ? stored.rules : [],
    edits: noEdits(),
    sending: new Set(),
    stale: new Set(),
    epoch: 0, // a failed save drops the saves queued before its reload
    giftTimer: null,
    giftLoads: 0,
    dragged: null,
    launchStop: null,
    // The overlays and screens that rule actions launch, each with the sequence number of its
    // latest ask.
    overlays: [],
    overlaysLoaded: false,
    overlayLoads: 0,
    screens: [],
    screenLoads: 0,
    renaming: false,
    // The scene's board panel, opened beside the rules by "Overlay de la scène".
    boardPanel: null,
    boardSlot: el('div', { class: 'scene-board-slot' }),
    toolbar: el('div', { class: 'rules-toolbar' }),
    list: el('div', { class: 'rules-list', role: 'group', 'aria-label': 'Déclencheurs' }),
    drawRules: () => drawRules(s),
    drawToolbar: () => drawToolbar(s),
    drawCard: (rule) => drawOneCard(s, rule),
    follow: (next, replaceRules) => follow(s, next, replaceRules),
  };
  const send = () => flush(s);
  const header = buildHeader(s);
  buildRuleList(s);
  const view = el('div', { class: 'scene-editor', 'data-id': id }, header, s.boardSlot, s.toolbar, s.empty, s.list);
  container.appendChild(view);

  drawGameLine(s);
  drawTools(s);
  drawRules(s);
  mountFlush(send);
  loadGifts(s);
  loadOverlays(s);
  loadScreens(s);
  startSoundLibrary();

  let giftCalls = 0;
  s.stops.push(s.gifts.subscribe(() => giftCalls++ > 0 && s.alive && sourcesMoved(s, 'gifts')));
  let catalogueCalls = 0;
  s.stops.push(
    stores.catalogues.subscribe(() => {
      if (catalogueCalls++ === 0 || !s.alive) return;
      drawGameLine(s);
      drawTools(s);
      // The cards read the catalogues: they are written again when these changed.
      const look = JSON.stringify([stores.cataloguesLoaded, stores.catalogues.get()]);
      if (look !== s.lookText) {
        s.lookText = look;
        s.seen.catalogs += 1;
      }
      drawRules(s);
    }),
  );
  let soundCalls = 0;
  s.stops.push(
    soundLibrary.subscribe(() => {
      if (soundCalls++ === 0 || !s.alive) return;
      // A rule this version cannot read, or kept aside, goes back as it was stored.
      const open = s.scene.rules.filter((r) => !lockedRule(r));
      const sounding = open.filter((r) => r.sound);
      if (dropMissingSounds(open)) {
        for (const rule of sounding) {
          if (rule.sound) continue;
          markDirty(s, rule);
          s.stale.add(rule);
        }
        drawRules(s);
        return;
      }
      for (const card of s.cards.values()) if (card.sound) card.sound.refresh();
    }),
  );
  s.stops.push(onPresetsChanged((next) => s.alive && follow(s, next, false)));
  s.stops.push(
    onOverlaysChanged((list) => {
      if (!s.alive) return;
      s.overlayLoads++;
      takeOverlays(s, list);
    }),
  );
  s.stops.push(onScreensChanged(() => s.alive && loadScreens(s)));
  s.stops.push(
    onGiftsUpdated((payload) => {
      if (!s.alive || (payload && payload.partial)) return;
      clearTimeout(s.giftTimer);
      s.giftTimer = setTimeout(() => loadGifts(s), GIFTS_RELOAD_MS);
    }),
  );

  return () => {
    if (!s.alive) return;
    flush(s);
    closeBoard(s);
    s.alive = false;
    unmountFlush(send);
    clearTimeout(s.giftTimer);
    if (s.launchStop) s.launchStop();
    for (const stop of s.closers) stop();
    s.stops.forEach((stop) => stop());
    for (const card of s.cards.values()) destroyCard(card);
    s.cards.clear();
  };
}
