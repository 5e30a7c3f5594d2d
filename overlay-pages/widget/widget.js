// The page of one overlay instance: draws the latest snapshot of its instance from the stream,
// in its design and style, through the renderer of its kind.
import { startEditMode } from '../shared/edit-mode.js';
import { halfOf, mutedPage, showHalf } from '../shared/half-page.js';
import { createView } from '../shared/render.js';
import { openStream, previewQuery } from '../shared/watchdog.js';
import '../alerts/render-alert.js';
import '../cards/render-cards.js';
import '../chat/render-chat.js';
import '../events/render-events.js';
import '../action-feed/render-feed.js';
import '../media/render-media.js';
import '../jar/render-jar.js';
import '../goal/render-goal.js';
import '../leaderboard/render-leaderboard.js';
import '../leaderboard/render-word-board.js';
import '../timer/render-timer.js';
import '../wheel/render-wheel.js';
import '../slots/render-slots.js';
import '../battle/render-battle.js';
import '../race/render-race.js';
import '../throne/render-throne.js';
import '../auction/render-auction.js';
import '../effects/render-cannon.js';
import '../effects/render-hearts.js';
import '../counters/render-win.js';
import '../counters/render-valorant.js';

const body = document.body;
const half = halfOf(location.search);
if (half) {
  // A half for the broadcasting software: the whole page draws in its frame.
  showHalf(window, half);
} else {
  if (mutedPage(location.search)) body.dataset.muet = '1';
  startPage();
}

function startPage() {
  const id = body.dataset.id;
  // A still preview (a miniature) asks its stream for the frozen demonstration.
  const query = previewQuery(body, location.search);
  const frozen = query.endsWith('fige=1');
  const root = document.getElementById('root');
  const view = createView(document, root);
  // The editor's preview ("apercu=1&edit=1") measures its elements for the on-preview editor.
  if (body.dataset.apercu === '1' && new URLSearchParams(location.search).get('edit') === '1')
    startEditMode(window, root);

  const stream = openStream(`/o/w/${id}/events${query}`, ['snapshot', 'gone'], (name, data) => {
    if (name === 'snapshot') {
      let snapshot;
      try {
        snapshot = JSON.parse(data);
      } catch {
        return;
      }
      root.dataset.snapshot = data;
      view.apply(snapshot);
      document.dispatchEvent(new CustomEvent('overlay-snapshot', { detail: snapshot }));
      // The server ends a frozen stream after its one snapshot: the miniature keeps it, without
      // opening the stream again.
      if (frozen) stream.stop();
    } else if (name === 'gone') {
      view.gone();
      delete root.dataset.snapshot;
    }
  });
}
