// The ZEZA Fest page: the leagues' countdown, the points the application estimates, the four Fest
// overlay templates and the streamer's Fest overlays with their links, previews and settings,
// the Fest gifts and the supporters' ranking.
// Each section is a module of its own (livefest-*.js) that receives the page's state and adds its
// operations to it; the rules they apply are in fest-rules.js.
import { el, icon } from '../../runtime/dom.js';
import { errorToast } from '../../runtime/toast.js';
import { place, setText } from '../../runtime/drawing.js';
import { getGifts, livefestGet } from '../../runtime/commands.gen.js';
import { onLivefestChanged } from '../../runtime/events.gen.js';
import { followOverlayStatus } from '../../runtime/overlay-server.js';
import { countdownText, leaguesLabel, sameOverlays } from './fest-rules.js';
import { livefestViews } from './livefest-views.js';
import { livefestActions } from './livefest-actions.js';
import { livefestSettings } from './livefest-settings.js';

const EMPTY = { overlays: [], total: 0, today: 0, zeza: 0, rank: null, supporters: [] };

export function mountLivefest(root) {
  const lf = {
    alive: true,
    snapshot: null,
    status: null,
    gifts: [],
    tab: 'accueil',
    dialogOpen: false,
    dialogPreview: null, // while a settings dialog is open: draws its preview again
  };

  const countdown = el('span', { class: 'lf-countdown' });
  const leaguesWord = el('span', { class: 'lf-leagues-label' });
  const endWords = el('span', { class: 'lf-end-words' });
  const ending = el('span', { class: 'lf-end' }, endWords, countdown);
  const tick = () => {
    const now = Date.now();
    const words = leaguesLabel(now);
    setText(leaguesWord, words.label);
    ending.hidden = words.end === null;
    setText(endWords, words.end ?? '');
    setText(countdown, countdownText(now));
  };
  tick();
  const timer = setInterval(tick, 1000);

  const tabs = [
    ['accueil', 'fa-wand-magic-sparkles', 'Accueil'],
    ['classement', 'fa-trophy', 'Classement'],
  ].map(([key, ico, label]) =>
    el(
      'button',
      { type: 'button', class: 'lf-tab', 'data-tab': key, role: 'tab', onclick: () => lf.choose(key) },
      icon(ico),
      ` ${label}`,
    ),
  );
  const loading = el('p', { class: 'lf-loading' }, 'Chargement…');
  const body = el('div', { class: 'lf-body' }, loading);
  root.appendChild(
    el(
      'div',
      { class: 'page livefest-page' },
      el(
        'div',
        { class: 'card lf-header' },
        el('span', { class: 'lf-header-icon' }, icon('fa-star')),
        el('img', { class: 'lf-logo', src: '/img/zeza-fest-series.png', alt: 'TikTok ZEZA FEST Series' }),
        el(
          'div',
          { class: 'lf-header-text' },
          el('h1', null, 'ZEZA Fest 2026'),
          el('p', { class: 'subtitle' }, 'Section spéciale le temps des ligues du ZEZA Fest'),
          // The Fest counts only real lives: a simulated live leaves its points and pages as they were.
          el(
            'p',
            { class: 'lf-simulations' },
            icon('fa-circle-info'),
            ' Les simulations ne comptent pas : seuls les cadeaux des vrais lives entrent dans les points et les overlays du Fest.',
          ),
        ),
        // The leagues' words and countdown change by themselves every second, and once over: the
        // box keeps the room of its widest words (the leagues running, three figures of days)
        // under them, unseen, so that nothing beside it moves.
        el(
          'div',
          { class: 'lf-leagues' },
          el('span', { class: 'lf-leagues-row' }, el('span', { class: 'lf-dot' }), leaguesWord, ending),
          el(
            'span',
            { class: 'lf-leagues-room', 'aria-hidden': 'true' },
            el('span', { class: 'lf-dot' }),
            el('span', null, 'Ligues'),
            el(
              'span',
              { class: 'lf-end' },
              el('span', null, 'fin dans '),
              el('span', { class: 'lf-count-room' }, '000 j 00:00:00'),
            ),
          ),
        ),
      ),
      el('div', { class: 'lf-tabs', role: 'tablist', 'aria-label': 'ZEZA Fest' }, tabs),
      body,
    ),
  );

  // The tab shown, written in place from the latest snapshot.
  function draw() {
    if (!lf.alive) return;
    tabs.forEach((t) => t.classList.toggle('on', t.dataset.tab === lf.tab));
    if (!lf.snapshot) {
      place(body, loading);
      return;
    }
    const shown = lf.tabOf(lf.tab);
    shown.show();
    place(body, shown.nodes);
  }

  function choose(key) {
    lf.tab = key;
    draw();
  }

  function apply(next) {
    if (!lf.alive || !next || typeof next !== 'object') return;
    lf.snapshot = {
      ...EMPTY,
      ...next,
      overlays: Array.isArray(next.overlays) ? next.overlays : [],
      supporters: Array.isArray(next.supporters) ? next.supporters : [],
    };
  }

  // A change pushed by the back end: while an overlay's settings are open, the band alone when the
  // overlays are as shown (the rest is drawn once the settings close).
  function pushed(next) {
    if (!lf.alive || !next || typeof next !== 'object') return;
    const before = lf.snapshot;
    apply(next);
    if (!lf.dialogOpen) draw();
    else if (lf.tab === 'accueil' && before && sameOverlays(before, lf.snapshot)) lf.tabOf('accueil').showBand();
  }

  Object.assign(lf, { draw, choose, apply });
  Object.assign(lf, livefestViews(lf));
  Object.assign(lf, livefestActions(lf));
  Object.assign(lf, livefestSettings(lf));

  const stops = [
    onLivefestChanged(pushed),
    // The server's state at once; the links check that follows only chooses the links' host.
    followOverlayStatus((payload) => {
      if (!lf.alive) return;
      lf.status = payload;
      if (lf.dialogPreview) lf.dialogPreview();
      if (lf.snapshot && !lf.dialogOpen) lf.draw();
    }),
  ];
  livefestGet().then(
    (s) => {
      lf.apply(s);
      lf.draw();
    },
    (e) => {
      if (!lf.alive) return;
      errorToast(e);
      lf.apply(EMPTY);
      lf.draw();
    },
  );
  getGifts().then(
    (list) => {
      if (!lf.alive) return;
      lf.gifts = Array.isArray(list) ? list : [];
      if (lf.snapshot && lf.tab === 'accueil' && !lf.dialogOpen) lf.draw();
    },
    () => {},
  );
  lf.draw();

  return () => {
    lf.alive = false;
    clearInterval(timer);
    stops.forEach((stop) => stop());
  };
}
