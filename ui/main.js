// The main window: sidebar, top bar, page switching, and the start-up sequence of the interface.
import { inApp } from './runtime/shell.js';
import { installContextMenus } from './runtime/menu.js';
import { startStores } from './runtime/stores.js';
import { knowOverlayStatus } from './runtime/overlay-server.js';
import { errorToast, toast } from './runtime/toast.js';
import { onZezaWarning } from './runtime/events.gen.js';
import { tiktokAccountStatus } from './runtime/commands.gen.js';
import { longLabel } from './runtime/version.js';
import { buildSidebar } from './frame/sidebar.js';
import { buildTopbar } from './frame/topbar.js';
import { createNavigator } from './frame/pages.js';
import { pages } from './frame/page-list.js';
import { startUpdates, updates } from './frame/updates.js';
import {
  dropSpentNotices,
  showStartupWarnings,
  subscribeGlobalNotices,
  scheduleReleaseNotice,
  offerReleaseNotice,
} from './frame/notices.js';
import { offerBlockedLinksNotice, scheduleBlockedLinksCheck } from './frame/links.js';

const sidebar = buildSidebar(document.getElementById('sidebar'), pages, (id) => nav.go(id));
// A new page is drawn where the start's warnings leave it: those whose time is over go first. The
// notices the program raises by itself take their place in that band as a page is about to be
// drawn, below them: any page (the release notice), or the page they speak of (the blocked links').
const nav = createNavigator(pages, document.getElementById('main'), sidebar, (id) => {
  dropSpentNotices();
  offerReleaseNotice();
  offerBlockedLinksNotice(id);
});
installContextMenus();
const topbar = buildTopbar(document.getElementById('topbar'));
updates.subscribe((u) => topbar.setVersion(u.current ? longLabel(u.current) : ''));
startStores(errorToast);
// The pages that show what the overlay server serves are drawn from its status at once.
knowOverlayStatus();
startUpdates();
scheduleBlockedLinksCheck();
nav.go('accueil');
scheduleReleaseNotice(nav.go);
tiktokAccountStatus().then(
  (s) => console.info('Connexion TikTok officielle : ' + (s && s.enabled ? 'disponible' : 'pas encore disponible')),
  () => {},
);
showStartupWarnings(nav.hold);
subscribeGlobalNotices();
// Events of the live that the hub could not keep: the streamer should know some were lost.
onZezaWarning((p) => toast(String((p && p.message) || ''), 'warning'));

if (!inApp) document.documentElement.classList.add('outside-app');
