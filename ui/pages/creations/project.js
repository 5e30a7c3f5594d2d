// The project editor: one creation with its pages PRINCIPAL and WIN, each in its own canvas
// editor, made the first time its tab is shown and then kept (hidden) so that the unsaved work of
// both pages survives switching. It holds the page leave guard for both pages.
import { el, icon, setChildren } from '../../runtime/dom.js';
import { errorToast } from '../../runtime/toast.js';
import { setLeaveGuard } from '../../runtime/page.js';
import { focusShown } from '../../runtime/focus.js';
import { creationsList } from '../../runtime/commands.gen.js';
import { onCreationsChanged } from '../../runtime/events.gen.js';
import { mountCreationEditor } from './editor.js';
import { winPageDialog } from './win-dialog.js';
import { projectOf } from './creations-rules.js';

const POLL_MS = 700;

// Builds the project of `key` in `container`. `list`: the creations known; `extra(save)`: an
// extra toolbar button of the main page; `onClose` once every page agreed to leave; `unheld()`:
// whether the keyboard is nowhere the streamer uses, so that the editor takes it as it starts.
// Returns the destroy operation.
export function mountProject(container, { list, key, extra = null, onClose, unheld = () => false }) {
  let alive = true;
  let project = null;
  let current = 'principal';
  const pages = new Map(); // 'principal' | 'win' -> {key, holder, destroy, handle, strip}
  const stops = [];
  const root = el('div', { class: 'crt-project' });
  container.appendChild(root);

  const label = (page) => (page === 'win' ? 'WIN' : 'PRINCIPAL');
  const stripState = () =>
    JSON.stringify([current, project && project.win && project.win.key, [...pages].map(([p, e]) => [p, dirtyOf(e)])]);
  const dirtyOf = (e) => !!(e.handle && e.handle.dirty());

  // The tab strip of one editor's toolbar.
  function fillStrip(strip) {
    const tab = (page) => {
      const e = pages.get(page);
      const dirty = e ? dirtyOf(e) : false;
      return el(
        'button',
        {
          type: 'button',
          role: 'tab',
          class: `crt-page-tab${page === current ? ' on' : ''}${dirty ? ' dirty' : ''}`,
          'aria-selected': String(page === current),
          'data-page': page,
          title: dirty ? 'Modifications non enregistrées sur cette page' : `Page ${label(page)}`,
          onclick: () => show(page),
        },
        label(page),
        mark(dirty ? el('span', { class: 'crt-dot' }) : null),
      );
    };
    // The mark of a tab (its unsaved work, « + » of the one that creates the page WIN) has a room
    // of its own, the same for each: the strip, and the title and buttons after it, do not move
    // when the poll marks a page or a push brings the page WIN.
    const mark = (inside) => el('span', { class: 'crt-tab-mark', 'aria-hidden': 'true' }, inside);
    const winTab =
      project && project.win
        ? tab('win')
        : el(
            'button',
            {
              type: 'button',
              role: 'tab',
              class: 'crt-page-tab crt-page-add',
              'aria-selected': 'false',
              title: 'Créer la page WIN (son propre lien OBS)',
              onclick: () => addWin(),
            },
            mark(icon('fa-plus')),
            'WIN',
          );
    setChildren(strip, tab('principal'), winTab);
  }
  let shownState = '';
  function refreshStrips() {
    const state = stripState();
    if (state === shownState) return;
    shownState = state;
    for (const e of pages.values()) fillStrip(e.strip);
  }

  function show(page) {
    if (!alive || !project) return;
    if (page === 'win' && !project.win) page = 'principal';
    current = page;
    const held = root.contains(document.activeElement);
    if (!pages.has(page)) {
      const holder = el('div', { class: 'crt-project-page' });
      root.appendChild(holder);
      const strip = el('div', { class: 'crt-page-tabs', role: 'tablist', 'aria-label': 'Pages de la création' });
      const entry = { key: page === 'win' ? project.win.key : project.main.key, holder, strip, handle: null };
      // Its own "Fermer" asked this page already: the others are asked next.
      entry.destroy = mountCreationEditor(holder, entry.key, () => leave(page), {
        tabs: strip,
        extra: page === 'principal' ? extra : null,
        isShown: () => current === page,
        ownGuard: false,
        onHandle: (h) => (entry.handle = h),
      });
      pages.set(page, entry);
    }
    for (const [p, e] of pages) e.holder.hidden = p !== current;
    const e = pages.get(current);
    if (e.handle) e.handle.shown();
    shownState = '';
    refreshStrips();
    // The keyboard on the page now hidden (its tab pressed, « WIN » made), or on a tab the strip
    // made again, goes to the shown page's own tab, from where Tab goes on: never to the page's
    // body.
    const now = document.activeElement;
    if (held && !(now && root.contains(now) && now.getClientRects().length))
      focusShown(e.strip.querySelector('[aria-selected="true"]'));
  }

  async function addWin() {
    if (!project) return;
    const created = await winPageDialog(project.main);
    if (!created || !alive) return;
    project = { ...project, win: created };
    show('win');
  }

  // Every page agrees to leave, the current one first; a page with unsaved changes is shown
  // before it asks. `agreed`: a page that said yes already.
  async function confirmAll(agreed = null) {
    const order = [current, ...[...pages.keys()].filter((p) => p !== current)].filter((p) => p !== agreed);
    for (const page of order) {
      const e = pages.get(page);
      if (!e || !e.handle || !e.handle.dirty()) continue;
      if (page !== current) show(page);
      if (!(await e.handle.confirmLeave())) return false;
    }
    return true;
  }
  stops.push(setLeaveGuard(() => confirmAll()));

  async function leave(agreed) {
    if (!(await confirmAll(agreed))) return;
    destroy();
    onClose();
  }

  function dropWin() {
    const e = pages.get('win');
    if (!e) return;
    e.destroy();
    e.holder.remove();
    pages.delete('win');
  }

  function start(all) {
    const found = projectOf(all, key);
    project = found || { main: { key, name: '' }, win: null, start: 'principal' };
    show(found ? found.start : 'principal');
    // The editor itself, its title, from where Tab reaches its controls; never a control, which
    // the streamer's next Space or Enter would use. Opened by a click, it shows the keyboard there.
    if (unheld()) focusShown(pages.get(current).holder.querySelector('.crt-title'));
  }

  stops.push(
    onCreationsChanged((all) => {
      if (!alive || !project || !Array.isArray(all)) return;
      const win = all.find((c) => c && c.win_of === project.main.key) || null;
      const had = pages.get('win');
      if (had && (!win || win.key !== had.key)) {
        dropWin();
        if (current === 'win') show('principal');
      }
      project = { ...project, win };
      shownState = '';
      refreshStrips();
    }),
  );
  const poll = setInterval(() => {
    if (document.visibilityState === 'visible') refreshStrips();
  }, POLL_MS);
  stops.push(() => clearInterval(poll));

  if (projectOf(list, key)) start(list);
  else
    creationsList()
      .then((all) => alive && start(all))
      .catch((e) => {
        errorToast(e);
        if (alive) start([]);
      });

  function destroy() {
    if (!alive) return;
    alive = false;
    for (const stop of stops) if (typeof stop === 'function') stop();
    for (const e of pages.values()) e.destroy();
    pages.clear();
    root.remove();
  }
  return destroy;
}
