// The creation page: draws the creation of its stream, fitted to its window, lights the elements
// that a live event concerns, shows the pictures the stream delivers, and, on air, reports the
// size at which it is drawn. As a half page it frames the whole page and shows its own half.
import { halfOf, mutedPage, showHalf } from '../shared/half-page.js';
import { openStream, previewQuery } from '../shared/watchdog.js';
import { startViewReport } from '../shared/view-report.js';
import { pageSize } from '../shared/creation-model.js';
import { createDrawing } from './creation-draw.js';

const body = document.body;
const half = halfOf(location.search);
if (half) {
  showHalf(window, half);
} else {
  if (mutedPage(location.search)) body.dataset.muet = '1';
  startPage();
}

function startPage() {
  const page = body.dataset.page;
  const key = page.replace(/^(creation|partage)-/, '');
  const preview = body.dataset.apercu === '1';
  const stage = document.getElementById('stage');
  // The address of the pages under this page's link code ("/k/<code>"), or the server's root.
  const at = location.pathname.indexOf('/o/w/');
  const base = at > 0 ? location.pathname.slice(0, at) : '';
  const pictures = new Map();
  const still = new URLSearchParams(location.search).get('fige') === '1' && preview;
  const drawing = createDrawing(document, stage, { key, pictures, byAddress: still });
  let format = null;

  const fit = () => {
    if (!format) return;
    const scale = Math.min(window.innerWidth / format.w, window.innerHeight / format.h);
    stage.style.setProperty('transform', `scale(${scale > 0 ? scale : 1})`);
  };

  const reporter =
    !preview && /^(creation|partage)-[0-9a-f]{8}$/.test(page) ? startViewReport(page, () => format) : null;

  openStream(
    `/o/w/${page}/events${previewQuery(body, location.search)}`,
    ['creation', 'picture', 'hit', 'gone'],
    (name, data) => {
      let value;
      try {
        value = JSON.parse(data);
      } catch {
        return;
      }
      if (!value || typeof value !== 'object') return;
      if (name === 'creation') {
        const size = pageSize(value.format);
        format = { w: size.w, h: size.h };
        drawing.draw(value, base);
        body.dataset.drawn = '1';
        fit();
        if (reporter) reporter.changed();
      } else if (name === 'picture') {
        if (typeof value.url !== 'string' || typeof value.data !== 'string') return;
        if (!/^data:image\//.test(value.data)) return;
        pictures.set(value.url, value.data);
        drawing.picture(value.url, value.data);
      } else if (name === 'hit') {
        drawing.hit(value.targets, value.going);
      } else if (name === 'gone') {
        stage.replaceChildren();
        delete body.dataset.drawn;
      }
    },
  );
  window.addEventListener('resize', () => {
    fit();
    if (reporter) reporter.changed();
  });
  stage.addEventListener('animationend', (e) => {
    const node = e.target;
    if (node.classList && node.classList.contains('crt-hit') && !node.classList.contains('crt-going')) {
      node.classList.remove('crt-hit');
    }
  });
}
