// The settings page's TikTok gifts card: how many gifts are known, their pictures kept on this
// computer, the last update and the progress of one under way.
import { el, icon, dayAndTime, frInt } from '../../runtime/dom.js';
import { setAttrs, setText } from '../../runtime/drawing.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { onGiftsProgress, onGiftsUpdated } from '../../runtime/events.gen.js';
import { getGiftsStatus, refreshGifts } from '../../runtime/commands.gen.js';
import { isBusy, markBusy } from '../../runtime/focus.js';
import { cachePercent } from './figures.js';
import { card } from './settings-parts.js';

// What the card says while an update runs (the start's own too, which behind a network that does not
// answer takes seconds to give up), before any picture is downloaded.
export const GIFTS_UPDATING_TEXT = 'Mise à jour des cadeaux en cours…';

export function settingsGifts(st) {
  const { grid, stops } = st;

  // The facts and the bar, made once and written from each status read.
  const count = el('dd');
  const cached = el('dd');
  const updated = el('dd');
  const giftFacts = el(
    'dl',
    { class: 'facts' },
    el('dt', null, 'Cadeaux'),
    count,
    el('dt', null, 'Images en cache'),
    cached,
    el('dt', null, 'Dernière mise à jour'),
    updated,
  );
  const fill = el('div', { class: 'progress-fill' });
  const bar = el(
    'div',
    {
      class: 'progress-bar',
      role: 'progressbar',
      'aria-label': 'Images des cadeaux en cache',
      'aria-valuemin': '0',
      'aria-valuemax': '100',
    },
    fill,
  );
  const activity = el('p', { class: 'gift-activity', 'aria-live': 'polite' });
  const update = el(
    'button',
    { type: 'button', class: 'btn btn-secondary' },
    icon('fa-rotate'),
    'Mettre à jour les cadeaux',
  );
  let giftStatus = null;
  let loadingStatus = false;
  const drawGifts = () => {
    const s = giftStatus || { count: 0, images_cached: 0, images_total: 0, updated_at_ms: null, updating: false };
    setText(count, frInt(s.count || 0));
    setText(cached, `${frInt(s.images_cached || 0)} / ${frInt(s.images_total || 0)}`);
    setText(updated, dayAndTime(s.updated_at_ms));
    const percent = cachePercent(s.images_cached || 0, s.images_total || 0);
    fill.style.width = `${percent}%`;
    setAttrs(bar, { 'aria-valuenow': String(percent) });
    bar.classList.toggle('done', percent === 100);
    // Unusable while an update runs (a press starts nothing), it keeps the keyboard, and the card
    // says why, in the activity's line kept for it.
    markBusy(update, !!s.updating);
    setAttrs(update, { title: s.updating ? GIFTS_UPDATING_TEXT : null });
    if (s.updating && !showingProgress) setText(activity, GIFTS_UPDATING_TEXT);
    else if (!s.updating && activity.textContent === GIFTS_UPDATING_TEXT) setText(activity, '');
  };
  let showingProgress = false;
  // One read at a time, and one asked meanwhile is made once it has answered: the read in flight
  // may have been answered before what came since (an update's end, its failure), and its answer,
  // the last to come, would say an update runs when none does, the button left unusable. So the
  // last answer drawn is always that of a read asked after the last change heard.
  let readAgain = false;
  const loadGiftStatus = () => {
    if (loadingStatus) {
      readAgain = true;
      return;
    }
    loadingStatus = true;
    readAgain = false;
    getGiftsStatus()
      .then(
        (s) => {
          if (readAgain) return;
          giftStatus = s;
          if (s && !s.updating && showingProgress) {
            setText(activity, '');
            showingProgress = false;
          }
          if (st.alive) drawGifts();
        },
        (e) => console.warn('get_gifts_status:', e),
      )
      .finally(() => {
        loadingStatus = false;
        if (readAgain && st.alive) loadGiftStatus();
      });
  };
  stops.push(
    onGiftsProgress((p) => {
      if (giftStatus && giftStatus.updating && p) {
        showingProgress = true;
        setText(
          activity,
          p.done < p.total
            ? `Téléchargement des images : ${frInt(p.done)} / ${frInt(p.total)}…`
            : 'Images téléchargées.',
        );
      }
      loadGiftStatus();
    }),
  );
  stops.push(
    onGiftsUpdated((p) => {
      if (p && p.reason === 'refresh' && !p.partial) setText(activity, String(p.message || ''));
      loadGiftStatus();
    }),
  );
  update.addEventListener('click', async () => {
    if (isBusy(update)) return;
    try {
      const answer = await refreshGifts();
      if (answer && answer.started) toast('Mise à jour des cadeaux lancée.', 'success');
      else toast(String((answer && answer.message) || ''), 'info');
    } catch (e) {
      errorToast(e);
    }
    loadGiftStatus();
  });
  grid.appendChild(
    card(
      'Cadeaux TikTok',
      'fa-gift',
      undefined,
      giftFacts,
      bar,
      activity,
      update,
      el(
        'p',
        { class: 'hint' },
        'Liste complète des cadeaux TikTok en français, mise à jour au démarrage puis toutes les 24 h. Les images sont gardées sur cet ordinateur.',
      ),
    ),
  );

  return { drawGifts, loadGiftStatus };
}
