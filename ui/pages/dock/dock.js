// The Dock page: the streamer designs the dock's profiles (designs, colours, zones, panels) with a
// live preview, saves them, applies one to the OBS docks and chooses the floating dock's, and
// moves a profile between computers as a file. The edited profile is the page's own until a
// command answers: a failed save loses nothing, and a command runs one at a time (a second click
// while one runs does nothing).
// Each part is a module of its own (dock-*.js) that receives the page's state (dock-state.js) and
// adds its operations to it; the rules they apply are in dock-rules.js.
import { el, icon } from '../../runtime/dom.js';
import { place, setText } from '../../runtime/drawing.js';
import { writeLocal } from '../../runtime/storage.js';
import { errorToast } from '../../runtime/toast.js';
import { dockProfilesGet, getOverlayStatus } from '../../runtime/commands.gen.js';
import { onOverlayStatus } from '../../runtime/events.gen.js';
import { linkCodeNotice } from '../../components/link-code-notice.js';
import { dockWindowCard } from './dock-window.js';
import { captureSupported } from '../../runtime/dock-float.js';
import { dockLink, floatSubtitle, isChanged, offlineText, profileById } from './dock-rules.js';
import { PART_KEY, createDockState, mainProfile } from './dock-state.js';
import { dockPreview } from './dock-preview.js';
import { dockEditing } from './dock-editing.js';
import { dockProfiles } from './dock-profiles.js';
import { dockSide } from './dock-side.js';
import { dockFloating } from './dock-floating.js';
import { hearDockFrames } from './dock-frame.js';

const PARTS = [
  {
    id: 'obs',
    label: 'Dock OBS',
    icon: 'fa-tv',
    subtitle: 'Personnalisez votre panneau OBS : cadeaux, chat, animations et statistiques.',
  },
  {
    id: 'flottant',
    label: 'Dock flottant',
    icon: 'fa-window-restore',
    // Worded by what the system can do with captures, once the window's state says.
    subtitle: floatSubtitle,
  },
];

export function mountDock(root) {
  const dp = createDockState();
  const title = el('h1');
  const subtitle = el('p', { class: 'subtitle' });
  const partTabs = el(
    'div',
    { class: 'dock-tabs dock-parts', role: 'tablist', 'aria-label': 'Dock / Plugin' },
    PARTS.map((p) =>
      el(
        'button',
        { type: 'button', class: 'dock-tab', role: 'tab', 'data-part': p.id, onclick: () => choosePart(p.id) },
        icon(p.icon),
        ` ${p.label}`,
      ),
    ),
  );
  const body = el('div', { class: 'dock-part' });
  // The floating window's card lives as long as the page: it follows the window's state.
  const windowCard = dockWindowCard({
    onState: (s) => {
      dp.floatState = s;
      if (dp.alive) drawHead();
    },
  });
  const page = el(
    'div',
    { class: 'page dock-page' },
    el('div', { class: 'page-header' }, el('div', null, title, subtitle)),
    linkCodeNotice(),
    partTabs,
    body,
  );
  root.appendChild(page);
  dp.page = page;
  // In this order: a part's first drawing may call the parts before it.
  Object.assign(dp, dockPreview(dp));
  Object.assign(dp, dockEditing(dp));
  Object.assign(dp, dockProfiles(dp));
  Object.assign(dp, dockSide(dp));
  Object.assign(dp, dockFloating(dp));
  dp.drawPart = drawPart;

  // ---- The page's parts ----------------------------------------------------------------------

  function drawHead() {
    const shown = PARTS.find((p) => p.id === dp.part);
    setText(title, shown.label);
    setText(
      subtitle,
      typeof shown.subtitle === 'function' ? shown.subtitle(captureSupported(dp.floatState)) : shown.subtitle,
    );
  }

  // The OBS part, made once: the editor and the side panel.
  const obsPart = el(
    'div',
    { class: 'dock-obs' },
    el('div', { class: 'card dock-editor' }, dp.sectionTabs, dp.sectionHead, dp.sectionBody, dp.footer),
    dp.side,
  );

  function drawPart() {
    drawHead();
    for (const b of partTabs.children) b.classList.toggle('active', b.dataset.part === dp.part);
    // Both parts are made once and kept: the window's card follows the window all the time (its
    // shortcut field may be in use), and the part shown is written in place.
    if (dp.part === 'flottant') {
      dp.drawFloating();
      place(body, dp.floatingCard, windowCard.node);
      // The preview frame is out of the page: it loads again when it is back.
      dp.frameLoaded = false;
      return;
    }
    place(body, obsPart);
    dp.drawSide();
    dp.drawEditor();
  }

  async function choosePart(id) {
    dp.part = id;
    writeLocal(PART_KEY, id);
    drawPart();
    if (id === 'flottant') await load(false);
  }

  // The profiles file; on the first load the OBS profile (else the first) is edited.
  async function load(first) {
    let answer;
    try {
      answer = await dockProfilesGet();
    } catch (e) {
      if (dp.alive) errorToast(e);
      return;
    }
    if (!dp.alive) return;
    dp.take(answer);
    if (first) {
      const start = profileById(dp.file, dp.file.obs) || dp.file.profiles[0];
      if (start && !dp.saved && !isChanged(dp.edited, mainProfile())) dp.open(start);
      else if (dp.part === 'obs') dp.drawEditor();
    }
    if (dp.part === 'flottant') drawPart();
  }

  // While the server does not serve (another program on its port) the page shows no link and no
  // preview: the link code would go to that program.
  function takeStatus(status) {
    if (!status) return;
    const next = status.error ? '' : dockLink(status.base_url);
    const why = offlineText(status);
    if (next === dp.link && why === dp.offline) return;
    dp.link = next;
    dp.offline = why;
    if (dp.part === 'obs') {
      dp.drawSide();
      if (dp.section === 'designs') dp.drawSection();
    }
  }

  drawPart();
  getOverlayStatus().then(
    (s) => dp.alive && takeStatus(s),
    () => {},
  );
  dp.stops.push(onOverlayStatus((s) => dp.alive && takeStatus(s)));
  dp.stops.push(hearDockFrames(page));
  load(true);

  return () => {
    dp.alive = false;
    windowCard.dispose();
    if (dp.pending) cancelAnimationFrame(dp.pending);
    for (const stop of dp.stops) stop();
    for (const f of page.querySelectorAll('iframe')) f.src = 'about:blank';
  };
}
