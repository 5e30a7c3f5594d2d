// The creation page: draws the creation of its stream, fitted to its window, lights the elements
// that a live event concerns, shows the pictures the stream delivers, and, on air, reports the
// size at which it is drawn. As a half page it frames the whole page and shows its own half.
import { halfOf, mutedPage, showHalf } from '../shared/half-page.js';
import { openStream, previewQuery } from '../shared/watchdog.js';
import { startViewReport } from '../shared/view-report.js';
import { pageSize } from '../shared/creation-model.js';
import { fromInterfaceParent, postToParent } from '../shared/parent-origin.js';
import { createDrawing, isPictureAddress } from './creation-draw.js';

// The editor's preview messages: drafts and reaction tests in, "ready" and picture sizes out.
const NS = 'trovalen-creation';
const CREATION_PICTURE = /^f-[0-9a-f]{16}\.(png|jpg|gif|webp)$/;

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
  // A live preview framed by the editor tells it the size of each picture of the creation.
  const editing = preview && !still && window.parent !== window;
  const onPicture = editing
    ? (file, w, h) => {
        if (CREATION_PICTURE.test(file) && w > 0 && h > 0 && w <= 100000 && h <= 100000) {
          postToParent(window, { ns: NS, v: 1, type: 'picture', file, w, h });
        }
      }
    : null;
  // On air the pictures come from the stream's bytes (or the address it gives for a picture too
  // large to carry); a preview in the application loads them.
  const drawing = createDrawing(document, stage, { key, pictures, byAddress: preview, onPicture });
  let drafted = false;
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
        // The editor's draft stays shown until its next one (or a reload).
        if (!drafted) show(value, value.grids && typeof value.grids === 'object' ? value.grids : null);
      } else if (name === 'picture') {
        if (typeof value.url !== 'string') return;
        let source;
        if (typeof value.data === 'string') {
          if (!/^data:image\//.test(value.data)) return;
          source = value.data;
        } else if (value.data === undefined && isPictureAddress(key, value.url)) {
          // Too large for the stream: loaded from its route, under this page's link code.
          source = `${base}${value.url}`;
        } else {
          return;
        }
        pictures.set(value.url, source);
        drawing.picture(value.url, source);
      } else if (name === 'hit') {
        drawing.hit(value.targets, value.going);
      } else if (name === 'gone') {
        stage.replaceChildren();
        delete body.dataset.drawn;
      }
    },
  );
  function show(creation, grids) {
    const size = pageSize(creation.format);
    format = { w: size.w, h: size.h };
    drawing.draw(creation, base, grids);
    body.dataset.drawn = '1';
    fit();
    if (reporter) reporter.changed();
  }

  if (editing) {
    window.addEventListener('message', (e) => {
      if (!fromInterfaceParent(window, e)) return;
      const m = e.data;
      if (!m || typeof m !== 'object' || m.ns !== NS || m.v !== 1) return;
      if (m.type === 'draft' && m.creation && typeof m.creation === 'object') {
        drafted = true;
        show(m.creation, m.grids && typeof m.grids === 'object' ? m.grids : null);
      } else if (m.type === 'hit') {
        drawing.hit(m.targets, false);
      }
    });
    postToParent(window, { ns: NS, v: 1, type: 'ready' });
  }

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
