// The creation page: opens its stream and, on air, reports the size at which it is drawn.
import { openStream, previewQuery } from '../shared/watchdog.js';
import { startViewReport } from '../shared/view-report.js';

const body = document.body;
const page = body.dataset.page;
const preview = body.dataset.apercu === '1';
let format = null;

const reporter = !preview && /^(creation|partage)-[0-9a-f]{8}$/.test(page) ? startViewReport(page, () => format) : null;

openStream(
  `/o/w/${page}/events${previewQuery(body, location.search)}`,
  ['creation', 'picture', 'hit', 'gone'],
  (name, data) => {
    if (name === 'creation') {
      try {
        const creation = JSON.parse(data);
        if (creation && creation.format) format = { w: creation.format.w, h: creation.format.h };
      } catch {}
      if (reporter) reporter.changed();
    }
  },
);
window.addEventListener('resize', () => reporter && reporter.changed());
