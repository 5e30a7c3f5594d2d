// The canvas editor's gifts, grids and WIN pages: the gift picker (with the like and follow
// triggers), the menus of the toolbar's grid and WIN buttons, and the scenes, gifts and WIN
// overlays they offer.
import { toast, errorToast } from '../../runtime/toast.js';
import { modal } from '../../runtime/dialog.js';
import { openMenu } from '../../runtime/menu.js';
import { createGiftPicker } from '../../components/gift-picker.js';
import { getGifts, getPresets, overlaysCreate, overlaysList } from '../../runtime/commands.gen.js';
import { FOLLOW_ID, LIKE_ID, NS } from './editor-rules.js';

const GIFT_EMPTY =
  "Aucun cadeau connu pour l'instant : connectez-vous à votre live ou rafraîchissez les cadeaux dans Paramètres.";
const TRIGGER_GIFTS = [
  { id: LIKE_ID, name: 'Tapotage', image: '/img/triggers/like.webp' },
  { id: FOLLOW_ID, name: 'Follow', image: '/img/triggers/follow.webp' },
];

// Answers the operations on gifts, grids and WIN pages.
export function editorGifts(ed) {
  async function knownGifts() {
    if (Array.isArray(ed.gifts) && ed.gifts.length) return ed.gifts;
    const list = await getGifts();
    ed.gifts = Array.isArray(list) ? list : [];
    return ed.gifts;
  }
  // The gift picker in a large dialog, with the two triggers that stand for likes and follows.
  async function chooseGift(selected = null) {
    let list;
    try {
      list = await knownGifts();
    } catch (e) {
      errorToast(e);
      return null;
    }
    if (!ed.alive) return null;
    let close = () => {};
    let chosen = null;
    const take = (id) => {
      chosen = id;
      close('ok');
    };
    const picker = createGiftPicker({
      gifts: list,
      selected,
      emptyText: GIFT_EMPTY,
      onPick: (gift) => take(gift.id),
      extras: TRIGGER_GIFTS.map((t) => ({ name: t.name, image: t.image, onPick: () => take(t.id) })),
    });
    const value = await modal({
      title: 'Choisir un cadeau',
      large: true,
      over: true,
      body: [picker.el],
      buttons: [{ label: 'Annuler', value: 'cancel', class: 'btn-ghost' }],
      onOpen: (c) => {
        close = c;
      },
    });
    return value === 'ok' && Number.isInteger(chosen) && chosen > 0 ? chosen : null;
  }
  // A gift id's record: the like and follow triggers, else a known gift, else null.
  function giftById(id) {
    return TRIGGER_GIFTS.find((t) => t.id === id) || (ed.gifts || []).find((g) => g && g.id === id) || null;
  }
  // A gift id's name: the like and follow triggers, a known gift, else its number.
  function giftName(id) {
    const trigger = TRIGGER_GIFTS.find((t) => t.id === id);
    if (trigger) return trigger.name;
    const gift = (ed.gifts || []).find((g) => g && g.id === id);
    return gift && typeof gift.name === 'string' && gift.name ? gift.name : `Cadeau n° ${id}`;
  }
  // "Tester la réaction": the preview plays the element's reaction (a grid's: every row of its
  // scene, at most 50).
  function testReaction(e) {
    if (!ed.frame || !ed.frameLoaded || !ed.frame.contentWindow || !ed.origin || !e) return;
    const list = e.kind && e.kind.type === 'grid' ? ed.rows.get(e.kind.scene) : null;
    const targets = Array.isArray(list)
      ? list
          .filter((r) => r && typeof r.rule === 'string')
          .slice(0, 50)
          .map((r) => ({ el: e.id, rule: r.rule }))
      : [{ el: e.id }];
    ed.frame.contentWindow.postMessage({ ns: NS, v: 1, type: 'hit', targets, going: false }, ed.origin);
  }
  async function pickGift() {
    const id = await chooseGift();
    if (id !== null && ed.alive) ed.addElement('gift', { gift_id: id });
  }
  // A menu under a toolbar button, opened once the scroll that focusing the button may cause has
  // been delivered: a page scroll closes an open menu.
  const menuUnder = (button, items) =>
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        if (!ed.alive || !button.isConnected) return;
        const r = button.getBoundingClientRect();
        openMenu(items, r.left, r.bottom);
      }),
    );
  async function gridMenu() {
    if (!ed.scenes) {
      try {
        await readScenes();
      } catch (e) {
        errorToast(e);
        return;
      }
    }
    if (!ed.alive || !ed.working) return;
    if (!ed.scenes.length) {
      toast("Crée d'abord une scène dans l'onglet Scènes.", 'info');
      return;
    }
    menuUnder(
      ed.addGrid,
      ed.scenes.map((scene) => ({
        label: scene.name,
        icon: 'fa-layer-group',
        onSelect: async () => {
          await ed.readRows(scene.id);
          if (ed.alive) ed.addElement('grid', { scene: scene.id });
        },
      })),
    );
  }
  async function readScenes() {
    const answer = await getPresets();
    const list = answer && Array.isArray(answer.presets) ? answer.presets : [];
    ed.scenes = list
      .filter((p) => p && typeof p.id === 'string')
      .map((p) => ({ id: p.id, name: typeof p.name === 'string' ? p.name : p.id }));
    if (ed.alive) ed.refresh();
  }
  async function readWins() {
    ed.wins = 'loading';
    try {
      const list = await overlaysList({ legacy: null });
      ed.wins = (Array.isArray(list) ? list : [])
        .filter((o) => o && o.kind === 'win' && typeof o.id === 'string')
        .map((o) => ({ id: o.id, name: typeof o.name === 'string' ? o.name : o.id }));
    } catch {
      ed.wins = [];
    }
    if (ed.alive) ed.refresh();
  }
  function winMenu() {
    const known = Array.isArray(ed.wins) ? ed.wins : [];
    const items = [{ label: 'Nouveau WIN', icon: 'fa-plus', onSelect: () => newWin() }];
    if (known.length) items.push({ separator: true });
    for (const w of known)
      items.push({ label: w.name, icon: 'fa-trophy', onSelect: () => ed.addElement('win', { overlay: w.id }) });
    menuUnder(ed.addWin, items);
  }
  // A new WIN overlay, added to the known ones: its entry, or null (refused with the error toast).
  async function createWin() {
    let made;
    try {
      made = await overlaysCreate({ kind: 'win', name: `WIN — ${ed.working ? ed.working.name : 'Création'}` });
    } catch (e) {
      errorToast(e);
      return null;
    }
    if (!ed.alive || !made || typeof made.id !== 'string') return null;
    const entry = { id: made.id, name: typeof made.name === 'string' ? made.name : made.id };
    ed.wins = [...(Array.isArray(ed.wins) ? ed.wins.filter((w) => w.id !== entry.id) : []), entry];
    return entry;
  }
  async function newWin() {
    const entry = await createWin();
    if (entry) ed.addElement('win', { overlay: entry.id });
  }
  return {
    chooseGift,
    giftById,
    giftName,
    testReaction,
    pickGift,
    menuUnder,
    gridMenu,
    readScenes,
    readWins,
    winMenu,
    createWin,
  };
}
