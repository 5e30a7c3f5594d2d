// A screen's play queue on the Screens page: its line, its entries (each removable but the one
// running) and the button that empties it, polled every second while the window is visible.
import { el, icon, setChildren } from '../../runtime/dom.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { screensClearQueue, screensQueueView, screensRemoveQueued } from '../../runtime/commands.gen.js';
import { KIND_ICONS, entryCount, queueText, triggerLabel } from '../../components/screens/screens-rules.js';
import { current, giftName } from './core.js';

const POLL_MS = 1000;

// The queue's parts, kept in the state, and a poll as soon as the window shows again.
export function createQueue(p) {
  p.queueLine = el('p', { class: 'sc-queue-text' });
  p.queueList = el('ul', { class: 'sc-queue-list' });
  p.clearButton = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm', title: 'Oublier les médias en attente sur cet écran' },
    icon('fa-broom'),
    ' Vider la file',
  );
  p.clearButton.addEventListener('click', async () => {
    const screen = current(p);
    if (!screen) return;
    try {
      const removed = await screensClearQueue({ id: screen.id });
      toast(`${removed} retiré(s) de la file`);
    } catch (e) {
      errorToast(e);
    }
    poll(p);
  });
  const onVisible = () => {
    if (document.visibilityState === 'visible') poll(p);
  };
  document.addEventListener('visibilitychange', onVisible);
  p.stops.push(() => document.removeEventListener('visibilitychange', onVisible));
}

const entryNode = (p, screen, entry, running) => {
  const trigger = entry.kind === 'cadeau' ? 'Animations cadeaux' : triggerLabel(entry.trigger, (id) => giftName(p, id));
  const removeButton = running
    ? null
    : el(
        'button',
        {
          type: 'button',
          class: 'btn btn-ghost btn-sm',
          title: 'Retirer de la file',
          'aria-label': `Retirer ${entry.name} de la file`,
        },
        icon('fa-xmark'),
      );
  if (removeButton) {
    removeButton.addEventListener('click', async () => {
      removeButton.disabled = true;
      await screensRemoveQueued({ id: screen.id, entry: entry.id }).catch(errorToast);
      poll(p);
    });
  }
  return el(
    'li',
    { class: running ? 'sc-entry running' : 'sc-entry' },
    icon(KIND_ICONS[entry.kind] || 'fa-image'),
    running ? el('span', { class: 'badge' }, 'En cours') : null,
    el('b', null, entry.name),
    ' ',
    el('span', { class: 'hint' }, trigger),
    entry.user ? el('span', { class: 'sc-user' }, icon('fa-user'), ' ', entry.user) : null,
    entryCount(entry) ? el('span', { class: 'hint' }, ` ${entryCount(entry)}`) : null,
    removeButton,
  );
};
export const renderQueue = (p) => {
  const screen = current(p);
  if (!screen) return;
  // Set only when it changed: a text set again lays the page out again.
  const text = queueText(p.queue, screen.simultaneous);
  if (p.queueLine.textContent !== text) p.queueLine.textContent = text;
  p.queueLine.classList.toggle('busy', !screen.simultaneous && !!p.queue && p.queue.total > 0);
  p.clearButton.hidden = screen.simultaneous;
  p.clearButton.disabled = !p.queue || p.queue.total === 0;
  const key = screen.simultaneous
    ? `${screen.id}:simultané`
    : JSON.stringify([screen.id, p.queue && p.queue.current, p.queue && p.queue.pending, p.queue && p.queue.total]);
  if (key === p.queueKey) return;
  p.queueKey = key;
  const nodes = [];
  if (!screen.simultaneous && p.queue) {
    if (p.queue.current) nodes.push(entryNode(p, screen, p.queue.current, true));
    for (const entry of p.queue.pending || []) nodes.push(entryNode(p, screen, entry, false));
    const more = p.queue.total - (p.queue.pending || []).length;
    if (more > 0) nodes.push(el('li', { class: 'hint' }, `… et ${more} autre(s)`));
  }
  setChildren(p.queueList, ...nodes);
  p.queueList.hidden = nodes.length === 0;
};
export const poll = async (p) => {
  const screen = current(p);
  if (!screen || !p.alive) return;
  try {
    p.queue = await screensQueueView({ id: screen.id });
  } catch {
    p.queue = null;
  }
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
