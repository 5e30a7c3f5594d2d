// The banner that pages show while the network blocks the overlay links, with its one-click
// repair, and the overlay addresses that pages derive from the overlay server's status.
import { el, icon } from '../runtime/dom.js';
import { inApp } from '../runtime/shell.js';
import { hideKept, partGoes, returnsKeyboard, whileBusy } from '../runtime/focus.js';
import { setText } from '../runtime/drawing.js';
import { pageSeen } from '../runtime/page.js';
import { LINK_PENDING, linkPending } from '../runtime/overlay-state.js';
import { BLOCKED_LINKS_TEXT, NO_REPAIR_TEXT, canRepairLinks, linksBlocked, repairLinks } from './links.js';

// The name the repair maps to 127.0.0.1 in the hosts file (the back end's preferred link host).
export const LOCAL_ALIAS = 'localtest.me';

export const REPAIR_HINT = `« Réparer automatiquement » ajoute une ligne au fichier hosts de Windows (Windows te demande d'autoriser), puis les liens repassent en ${LOCAL_ALIAS}.`;

// What the banner's place says while the links' host is chosen, and once chosen usable.
export const LINKS_CHOSEN_TEXT = "Les liens d'overlay sont prêts : copie-les depuis leur carte.";

// The state of the links a status gives: 'blocked', 'pending' (the host not chosen yet), 'fine',
// or '' without a usable status.
function linksState(status) {
  if (!status || status.error) return '';
  if (linkPending(status)) return 'pending';
  return linksBlocked(status) ? 'blocked' : 'fine';
}

// linkRepairBanner(cls) -> {el, update(status)}: hidden until a status shows blocked links; the
// repair is offered only where the status says this system can do it. The banner takes or gives
// its place only before its page is seen (see pageSeen) or at the streamer's own repair: a page
// drawn while the links' host is still being chosen keeps the banner's place, saying so, and the
// choice is then said there, blocked (the banner) or not (that the links are ready), so that
// nothing below moves when it comes; links blocked later on a page shown without the banner show
// it at the page's next drawing.
export function linkRepairBanner(cls = 'link-fix') {
  const button = el(
    'button',
    { type: 'button', class: 'btn btn-primary btn-sm', disabled: !inApp },
    icon('fa-screwdriver-wrench'),
    ' Réparer automatiquement',
  );
  const hint = el('p', { class: 'hint' }, REPAIR_HINT);
  const said = el('p', { class: 'link-fix-said', hidden: true });
  const node = el(
    'div',
    { class: cls, role: 'status', hidden: true },
    icon('fa-triangle-exclamation'),
    el('div', { class: 'link-fix-text' }, el('div', null, BLOCKED_LINKS_TEXT), hint, button),
    said,
  );
  returnsKeyboard(node);
  // In its place, the banner says the links blocked (with the repair), or in words over that same
  // place, the host being chosen or chosen usable.
  const say = (state) => {
    const words = state === 'pending' ? LINK_PENDING : state === 'blocked' ? '' : LINKS_CHOSEN_TEXT;
    node.classList.toggle('link-fix-quiet', !!words);
    said.hidden = !words;
    setText(said, words);
  };
  // The links repaired, the banner goes with the keyboard it held, which goes back to where it came
  // from; the repair no longer offered, its button pressed hides once the keyboard leaves it.
  let placed = false;
  // (Made with the page, the banner is placed by a status given as it is made: the one the window
  // knows.)
  let fresh = true;
  queueMicrotask(() => (fresh = false));
  const show = (status, { repaired = false } = {}) => {
    const state = linksState(status);
    if (repaired && state !== 'blocked' && !node.hidden) partGoes(node, () => (node.hidden = true));
    else if (!placed || !pageSeen(node)) {
      // A first status that comes once the page is seen (a page opened as the program starts)
      // would push the page down under the pointer: the banner waits for the page's next drawing,
      // the cards saying the links' state meanwhile.
      const late = !placed && !fresh && pageSeen(node);
      placed = true;
      node.hidden = late || (state !== 'blocked' && state !== 'pending');
      say(state);
    } else if (!node.hidden && state) {
      say(state);
    }
    const repairable = canRepairLinks(status);
    hideKept(button, !repairable);
    hint.textContent = repairable ? REPAIR_HINT : NO_REPAIR_TEXT;
  };
  // Busy while the repair runs, the button keeps the keyboard.
  button.addEventListener('click', async () => {
    const status = await whileBusy(button, () => repairLinks());
    if (status) show(status, { repaired: true });
  });
  return { el: node, update: show };
}

// The base of the overlay links of a server status: empty without a usable status.
export function linkBase(status) {
  if (!status || status.error || linkPending(status)) return '';
  return status.link_base_url || status.base_url || '';
}

const DOCK_BASE = /^http:\/\/(127\.0\.0\.1|localhost):\d{1,5}\/k\/[0-9a-f]{40}$/;

// The dock page's address on a loopback base, or empty for any other base.
export function dockAddress(base, preview = false) {
  const trimmed = String(base ?? '').replace(/\/+$/, '');
  if (!DOCK_BASE.test(trimmed)) return '';
  return `${trimmed}/o/dock${preview ? '?apercu=1' : ''}`;
}
