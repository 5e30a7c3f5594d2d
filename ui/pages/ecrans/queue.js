// A screen's play queue on the Screens page: its line, its entries (each removable but the one
// running) and the button that empties it, polled every second while the window is visible. The
// queue's parts belong to the head of the screen they show, made with it; its entries are rows
// made once per entry and written in place at each poll.
import { el, icon } from '../../runtime/dom.js';
import { keyedRows, place, rowOf, setAttrs, setText } from '../../runtime/drawing.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { screensClearQueue, screensQueueView, screensRemoveQueued } from '../../runtime/commands.gen.js';
import { KIND_ICONS, entryCount, queueText, triggerLabel } from '../../components/screens/screens-rules.js';
import { current, giftName, setHidden } from './core.js';
import { isBusy, markBusy, whileBusy } from '../../runtime/focus.js';

const POLL_MS = 1000;

// A poll as soon as the window shows again.
export function createQueue(p) {
  const onVisible = () => {
    if (document.visibilityState === 'visible') poll(p);
  };
  document.addEventListener('visibilitychange', onVisible);
  p.stops.push(() => document.removeEventListener('visibilitychange', onVisible));
}

// The queue's parts in the head `head` of a screen: its line with the button that empties it,
// and its list.
// The line keeps the height of two lines and the list a box of a fixed height, so that what the
// queue says as plays come, start and end moves nothing of the screen's card; inside its box the
// list is a live log, its rows moving as the plays go (role "log").
export function queueParts(p, head) {
  head.queueLine = el('p', { class: 'sc-queue-text' });
  head.queueList = el('ul', { class: 'sc-queue-list', role: 'log', hidden: true });
  head.queueEmpty = el('p', { class: 'hint sc-queue-empty' }, 'Aucun média en attente.');
  head.queueBox = el('div', { class: 'sc-queue-box' }, head.queueEmpty, head.queueList);
  head.clearButton = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm', title: 'Oublier les médias en attente sur cet écran' },
    icon('fa-broom'),
    ' Vider la file',
  );
  head.clearButton.addEventListener('click', async () => {
    try {
      const removed = await screensClearQueue({ id: head.item.id });
      toast(`${removed} retiré(s) de la file`);
    } catch (e) {
      errorToast(e);
    }
    poll(p);
  });
  return [el('div', { class: 'form-row' }, head.queueLine, head.clearButton), head.queueBox];
}

// An entry's row, known by the entry's id whatever its state: the entry that starts while its
// remove button has the keyboard stays the same row (its button goes, the keyboard stays on the
// row), so that no key meant for it reaches another entry.
const entryKey = (e) => (e.more ? 'autres' : `entree:${e.entry.id}`);
const buildEntry = (p, head, row) => {
  if (row.item.more) {
    row.text = el('span');
    return el('li', { class: 'hint' }, row.text);
  }
  row.icon = icon('fa-image');
  row.name = el('b');
  row.trigger = el('span', { class: 'hint' });
  row.userName = el('span');
  row.user = el('span', { class: 'sc-user' }, icon('fa-user'), ' ', row.userName);
  row.count = el('span', { class: 'hint' });
  row.space = document.createTextNode(' ');
  row.badge = el('span', { class: 'badge' }, 'En cours');
  row.remove = el(
    'button',
    { type: 'button', class: 'btn btn-ghost btn-sm', title: 'Retirer de la file' },
    icon('fa-xmark'),
  );
  // Busy while the entry is taken out of the queue, the button keeps the keyboard.
  row.remove.addEventListener('click', async () => {
    if (isBusy(row.remove)) return;
    await whileBusy(row.remove, () =>
      screensRemoveQueued({ id: head.item.id, entry: row.item.entry.id }).catch(errorToast),
    );
    poll(p);
  });
  return el('li', { class: 'sc-entry' });
};
const drawEntry = (p, row, item) => {
  if (item.more) {
    setText(row.text, `… et ${item.more} autre(s)`);
    return;
  }
  const { entry, running } = item;
  setAttrs(row.node, { class: running ? 'sc-entry running' : 'sc-entry' });
  setAttrs(row.icon, { class: `fa-solid ${KIND_ICONS[entry.kind] || 'fa-image'}` });
  setText(row.name, entry.name);
  setText(
    row.trigger,
    entry.kind === 'cadeau' ? 'Animations cadeaux' : triggerLabel(entry.trigger, (id) => giftName(p, id)),
  );
  setText(row.userName, entry.user || '');
  const count = entryCount(entry);
  setText(row.count, count ? ` ${count}` : '');
  if (!running) setAttrs(row.remove, { 'aria-label': `Retirer ${entry.name} de la file` });
  place(
    row.node,
    row.icon,
    running ? row.badge : null,
    row.name,
    row.space,
    row.trigger,
    entry.user ? row.user : null,
    count ? row.count : null,
    running ? null : row.remove,
  );
};

export const renderQueue = (p) => {
  const screen = current(p);
  const head = screen && rowOf(p.headCard, screen.id);
  if (!head) return;
  // A view read for another screen (chosen meanwhile from a menu) is not this screen's queue: its
  // entries' buttons would act on this screen.
  const view = p.queue && p.queue.screen === screen.id ? p.queue : null;
  setText(head.queueLine, queueText(view, screen.simultaneous));
  head.queueLine.title = head.queueLine.textContent;
  setHidden(head.queueBox, screen.simultaneous);
  head.queueLine.classList.toggle('busy', !screen.simultaneous && !!view && view.total > 0);
  setHidden(head.clearButton, screen.simultaneous);
  // Emptied, « Vider la file » keeps the keyboard, marked unusable.
  markBusy(head.clearButton, !view || view.total === 0);
  const entries = [];
  if (!screen.simultaneous && view) {
    if (view.current) entries.push({ entry: view.current, running: true });
    for (const entry of view.pending || []) entries.push({ entry, running: false });
    const more = view.total - (view.pending || []).length;
    if (more > 0) entries.push({ more });
  }
  keyedRows(head.queueList, entries, {
    key: entryKey,
    build: (row) => buildEntry(p, head, row),
    update: (row, item) => drawEntry(p, row, item),
  });
  // Emptied from under the keyboard (its last entry removed), the list keeps the focus until the
  // next poll rather than hiding it.
  setHidden(head.queueList, entries.length === 0 && document.activeElement !== head.queueList);
  setHidden(head.queueEmpty, !head.queueList.hidden);
};
// The queue is read by the timer and after each button's work, reads that may answer out of order:
// only the answer of the newest read asked is kept, so that one asked before « Vider la file » and
// answered after it does not show the emptied queue full again (its button usable).
export const poll = async (p) => {
  const screen = current(p);
  if (!screen || !p.alive) return;
  const mine = (p.queueReads = (p.queueReads || 0) + 1);
  let view = null;
  try {
    view = await screensQueueView({ id: screen.id });
  } catch {
    view = null;
  }
  if (mine !== p.queueReads) return;
  p.queue = view;
  if (p.alive && current(p) && current(p).id === screen.id) renderQueue(p);
};
export const schedule = (p) => {
  clearTimeout(p.pollTimer);
  if (!p.alive) return;
  p.pollTimer = setTimeout(async () => {
    if (document.visibilityState !== 'hidden') await poll(p);
    schedule(p);
  }, POLL_MS);
};
