// The notices that belong to no page: start-up warnings, blurred overlays, the mods' companion,
// new gifts, the live's lost events, and the release notice (for an install that existed before
// its version).
import { el, icon } from '../runtime/dom.js';
import { toast, errorToast, dropSpent } from '../runtime/toast.js';
import { onGiftsUpdated, onModCompanion, onOverlayView } from '../runtime/events.gen.js';
import { inApp } from '../runtime/shell.js';
import { pageSeen } from '../runtime/page.js';
import { readLocal, writeLocal } from '../runtime/storage.js';
import { closeStartupWarning, creationsList, getStartupWarnings } from '../runtime/commands.gen.js';
import { blurText } from './blur.js';
import { olderInstall } from '../components/link-code-notice.js';

// What a start-up warning asks of the streamer: the overlay links to copy again (« Copier le
// lien »), a file set aside (« mis de côté ») to look at, a data folder to make writable before
// anything changed is kept (« ne sera enregistré »); and every warning about the overlay links
// (« liens d'overlay », which each of them names: a code taken back, a file to delete by hand before
// the next start), since whether the links pasted in the broadcasting software still work is the
// streamer's to know before going live. Such a warning stays until it is closed.
const ASKS_FOR_ACTION = /Copier le lien|mise? de côté|ne sera enregistré|liens d'overlay/;
export function startupWarningStays(text) {
  return ASKS_FOR_ACTION.test(text);
}

// Runs `show` once the page can be seen: at once, or when its window is first shown (a start in
// the tray keeps it hidden, the page loaded behind it).
function onceSeen(show) {
  if (document.visibilityState === 'visible') {
    show();
    return;
  }
  const seen = () => {
    if (document.visibilityState !== 'visible') return;
    document.removeEventListener('visibilitychange', seen);
    show();
  };
  document.addEventListener('visibilitychange', seen);
}

// The start's warnings, under the top bar: the page's content begins below them, so that none
// covers what the streamer works with (a page's buttons at its top right), and past a third of
// the window they scroll, every one within reach. The page follows the band's height, so the band
// changes it only at the streamer's own doing: a warning whose time is over stays in the band as
// it is (else the page would jump up under a click aimed at it, or an empty strip would be left),
// and goes with the next warning the streamer closes, a change of page, or the window hidden or
// shown again. The page is first drawn once the warnings are in (see `showStartupWarnings`).
let stack = null;
function noticeStack() {
  if (stack && stack.isConnected) return stack;
  stack = el('div', {
    class: 'notice-stack',
    role: 'status',
    'aria-live': 'polite',
    'aria-label': 'Messages du démarrage',
  });
  const bar = document.getElementById('topbar');
  if (bar) bar.after(stack);
  else document.body.append(stack);
  const root = document.documentElement;
  new ResizeObserver(() => root.style.setProperty('--notice-stack-height', `${stack.offsetHeight}px`)).observe(stack);
  return stack;
}

// Takes out the start's warnings whose time is over: called as the page changes, before the new
// one is drawn, and when the window is hidden or shown.
export function dropSpentNotices() {
  if (stack) dropSpent(stack);
}

// The back end gives the start's warnings to the page of a window that is seen, and again to a
// page loaded again until this one says each was closed: they are asked for once the window can
// be seen, so that a page loaded behind the hidden window (a start in the tray) leaves them with
// the back end, kept there across a stop too. `hold(promise)` keeps the page shown see-through
// until the warnings are in the band: the page is first seen below them.
export function showStartupWarnings(hold = () => {}) {
  // Nobody aims at a page while it is hidden, nor as it is shown again.
  document.addEventListener('visibilitychange', dropSpentNotices);
  onceSeen(() => {
    const asked = getStartupWarnings();
    hold(asked);
    asked.then((list) => {
      const texts = (Array.isArray(list) ? list : []).map(String);
      for (const text of texts) {
        toast(text, 'warning', startupWarningStays(text) ? Infinity : 12000, undefined, {
          holder: noticeStack(),
          keepSpent: true,
          // Said to the back end only: a failure leaves it given again to a page loaded again.
          onClose: () => closeStartupWarning({ text }).catch(() => {}),
        });
      }
    }, errorToast);
  });
}

// A notice the program raises by itself (nobody clicked for it) takes a place of its own: it is put
// in the band as a page is about to be drawn (a change of page, the window's first page before it
// is seen), so that the page begins below it and nothing moves, and it stands over none of the
// controls the streamer's next press may be aiming at (opened over the page as it was shown, its
// veil took the click aimed at « Créer » and closed it unseen). It stays there, from page to page,
// until the streamer closes it: one of its buttons, or « Fermer » (null). Resolves with the value
// of the button that closed it.
export function bandNotice({ title, body = [], buttons = [] }) {
  return new Promise((resolve) => {
    let chosen = null;
    let close = () => {};
    const items = (Array.isArray(body) ? body : [body])
      .filter((item) => item !== null && item !== undefined && item !== false)
      .map((item) => (item instanceof Node ? item : el('p', null, String(item))));
    const row = buttons.length
      ? el(
          'div',
          { class: 'band-notice-buttons' },
          buttons.map((b) =>
            el(
              'button',
              {
                type: 'button',
                class: `btn btn-sm ${b.class || 'btn-secondary'}`,
                onclick: () => {
                  chosen = b.value;
                  close();
                },
              },
              b.label,
            ),
          ),
        )
      : null;
    const message = el(
      'div',
      { class: 'band-notice', role: 'group', 'aria-label': title },
      el('h3', { class: 'band-notice-title' }, title),
      items,
      row,
    );
    close = toast(message, 'warning', Infinity, undefined, {
      holder: noticeStack(),
      keepSpent: true,
      onClose: () => resolve(chosen),
    });
  });
}

// Whether the page the frame shows is seen now: a notice put in the band then would move it.
function pageShownNow() {
  return document.visibilityState === 'visible' && pageSeen(document.querySelector('#main > .page-root'));
}

export function newGiftsText(n) {
  const many = n > 1;
  return `${n}${many ? ' nouveaux' : ' nouveau'}${many ? ' cadeaux' : ' cadeau'}${many ? ' TikTok ajoutés' : ' TikTok ajouté'} au catalogue.`;
}

async function overlayName(page) {
  if (typeof page === 'string' && page.startsWith('creation-')) {
    let list = [];
    try {
      list = await creationsList();
    } catch {
      list = [];
    }
    const key = page.slice('creation-'.length);
    const found = (Array.isArray(list) ? list : []).find((c) => c && c.key === key);
    return found ? `« ${found.name} »` : 'Un overlay';
  }
  return 'Un overlay partagé';
}

export function subscribeGlobalNotices() {
  const warned = new Set();
  onOverlayView(async (report) => {
    if (!report) return;
    const text = blurText(report, Math.floor(Date.now() / 1000));
    if (!text && !warned.has(report.page)) return;
    const name = await overlayName(report.page);
    if (text) {
      warned.add(report.page);
      toast(`${name} risque d'être flou. ${text}`, 'warning', 20000);
    } else {
      warned.delete(report.page);
      toast(
        `${name} est maintenant affiché en entier (source ${report.vw} × ${report.vh}) : il sera net.`,
        'success',
        6000,
      );
    }
  });
  onModCompanion((p) => {
    if (!p) return;
    if (p.ok) toast(String(p.message), 'info', 6000);
    else toast(String(p.message), 'error', 12000);
  });
  onGiftsUpdated((p) => {
    if (!p || p.partial || p.reason !== 'refresh') return;
    if (p.new_gifts > 0) toast(newGiftsText(p.new_gifts), 'success', 8000);
    else if (p.ok === false) toast(`Vérification des cadeaux TikTok : ${p.message}`, 'warning', 12000);
  });
}

const RELEASE_NOTICE_KEY = 'trovalen.releaseNotice';
const RELEASE_NOTICE_VALUE = 'overlays-websocket-2026-11-11';

// Only for an install that existed before this version's changes: a newcomer never lived them.
// Asked at start, the notice takes its place in the band (offerReleaseNotice) above the window's
// first page when the answer comes before that page is seen, else above the next page drawn.
let releaseDue = null;
export function scheduleReleaseNotice(go) {
  if (!inApp) return;
  // Asked at each start, so that the answer of the first start after an update is remembered.
  const lived = olderInstall();
  if (readLocal(RELEASE_NOTICE_KEY) === RELEASE_NOTICE_VALUE) return;
  const due = { lived: null, go };
  releaseDue = due;
  lived.then((answer) => {
    due.lived = answer;
    if (!answer && releaseDue === due) releaseDue = null;
    else if (answer && !pageShownNow()) offerReleaseNotice();
  });
}

// Puts the release notice in the band as a page is about to be drawn, once the back end has said
// the install lived the change (until then it waits for the next page). It counts as read once the
// streamer has closed it: a stop while it waited brings it back at the next start.
export async function offerReleaseNotice() {
  const due = releaseDue;
  if (!due || due.lived !== true) return;
  releaseDue = null;
  const { go } = due;
  const body = [
    el(
      'div',
      { class: 'rn-alert', role: 'alert' },
      el('div', { class: 'rn-alert-icon' }, icon('fa-triangle-exclamation')),
      el(
        'div',
        { class: 'rn-alert-text' },
        el(
          'p',
          { class: 'rn-big' },
          "Avec beaucoup d'overlays dans TikTok ZEZA Studio ou OBS, certains restaient noirs, sans images, ou le bouton « Ajouter » tournait sans fin. C'est réglé : tes liens ne changent pas, tu n'as rien à recopier.",
        ),
        el(
          'p',
          null,
          'Si un overlay est encore noir ou sans images : dans ZEZA Studio, clic droit sur la source puis « Actualiser » ; dans OBS, ouvre les propriétés de la source puis « Actualiser le cache de la page actuelle ».',
        ),
        el(
          'p',
          null,
          "Lance toujours Trovalen ZEZA avant OBS et TikTok ZEZA Studio : un overlay ouvert pendant que l'app est fermée reste noir jusqu'à ce que tu l'actualises.",
        ),
        el(
          'p',
          null,
          "Un vieux lien sans code secret (sans « /k/ » dedans) n'affiche rien : remplace-le par le lien copié dans l'onglet Overlay.",
        ),
      ),
    ),
    el(
      'div',
      { class: 'rn-thanks' },
      el('p', { class: 'rn-thanks-title' }, icon('fa-heart'), ' Merci à tous les testeurs !'),
      el(
        'p',
        null,
        "Merci à toutes celles et ceux qui testent Trovalen ZEZA. Le logiciel et les mods sont en phase de développement : des bugs peuvent arriver, c'est tout à fait normal.",
      ),
      el(
        'p',
        null,
        "Si tu en croises un, signale-le-nous pour qu'on le corrige vite. Inutile de rouspéter : le staff fait de son mieux pour être réactif.",
      ),
    ),
  ];
  const choice = await bandNotice({
    title: "Overlays noirs ou sans images : c'est corrigé",
    body,
    buttons: [
      { label: "J'ai compris", value: 'ok', class: 'btn-ghost' },
      { label: "Ouvrir l'onglet Overlay", value: 'overlay', class: 'btn-primary' },
    ],
  });
  writeLocal(RELEASE_NOTICE_KEY, RELEASE_NOTICE_VALUE);
  if (choice === 'overlay') go('overlay');
}
