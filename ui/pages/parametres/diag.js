// The card "Diagnostic overlays": the back end tests its overlay server, the card loads one
// overlay page in a hidden frame, then shows checks, conclusions and a report to copy.
import { appVersion } from '../../runtime/app.js';
import { inApp, OUTSIDE_APP } from '../../runtime/client.js';
import { getOverlayStatus, overlayDiag, overlaysList } from '../../runtime/commands.gen.js';
import { el, icon } from '../../runtime/dom.js';
import { keyedRows, place, setAttrs, setText } from '../../runtime/drawing.js';
import { errorText } from '../../runtime/errors.js';
import { markBusy } from '../../runtime/focus.js';
import { copyText } from '../../runtime/menu.js';
import { settings } from '../../runtime/stores.js';
import { systemOf, systemWords } from '../../runtime/system.js';

import {
  buildReport,
  checkLines,
  conclusions,
  drawsAlways,
  newProbe,
  pickOverlay,
  previewPath,
  probeStep,
  reportText,
  webviewVersion,
  windowsText,
} from './diag-rules.js';

// How long the preview frame has to show its page. A busy PC (a game running) can take seconds to
// start the overlay server's page in a renderer of its own: a probe that runs out of this time
// says so and names no cause.
export const PROBE_LIMIT_MS = 15000;
// Once these have passed, what the frame did is known and the probe ends: its page loaded without
// running its script; its data came for a kind that may show nothing; its data came and nothing
// was drawn of a kind that always draws.
const NO_SCRIPT_MS = 1000;
const SETTLED_MS = 500;
const NOTHING_DRAWN_MS = 3000;
const ICONS = {
  ok: 'fa-circle-check',
  failed: 'fa-circle-xmark',
  skipped: 'fa-circle-minus',
};

// Loads `url` in a hidden frame and follows the messages that its page posts. A message counts
// only when it comes from that frame's window and from the overlay server's origin. The probe
// ends at the page's first drawing, once what the frame did is known, or at PROBE_LIMIT_MS
// (`timed_out`). `expectDrawing`: the page tested always draws something once its data came.
export function probeFrame(url, { expectDrawing = true } = {}) {
  return new Promise((resolve) => {
    const started = performance.now();
    const origin = new URL(url).origin;
    let state = newProbe();
    let done = false;
    const timers = new Set();
    const after = (ms, then) => timers.add(setTimeout(then, ms));
    const frame = el('iframe', { src: url, tabindex: '-1', 'aria-hidden': 'true', title: 'test', class: 'diag-frame' });
    const finish = (timedOut) => {
      if (done) return;
      done = true;
      window.removeEventListener('message', onMessage);
      timers.forEach(clearTimeout);
      frame.remove();
      resolve({ ...state, timed_out: timedOut, limit_ms: PROBE_LIMIT_MS, ms: Math.round(performance.now() - started) });
    };
    let drawing = false;
    let settling = false;
    function onMessage(e) {
      if (e.source !== frame.contentWindow || e.origin !== origin) return;
      state = probeStep(state, e.data);
      if (state.drawn > 0 && !drawing) {
        drawing = true;
        after(50, () => finish(false));
      } else if (state.snapshot && !settling) {
        settling = true;
        after(expectDrawing ? NOTHING_DRAWN_MS : SETTLED_MS, () => finish(false));
      }
    }
    frame.addEventListener('load', () => {
      state = { ...state, loaded: true };
      after(NO_SCRIPT_MS, () => {
        if (!state.script) finish(false);
      });
    });
    window.addEventListener('message', onMessage);
    after(PROBE_LIMIT_MS, () => finish(true));
    document.body.appendChild(frame);
  });
}

async function platformVersion() {
  try {
    const data = await navigator.userAgentData.getHighEntropyValues(['platformVersion']);
    return data.platformVersion || null;
  } catch {
    return null;
  }
}

export function createDiagnostic() {
  const run = el(
    'button',
    { type: 'button', class: 'btn btn-secondary' },
    icon('fa-stethoscope'),
    'Diagnostic overlays',
  );
  const copy = el(
    'button',
    { type: 'button', class: 'btn btn-ghost', hidden: true },
    icon('fa-copy'),
    'Copier le rapport',
  );
  const status = el('p', { class: 'diag-status', 'aria-live': 'polite' });
  // The results, made once and written from each run: the conclusions, the checks, the versions.
  const results = el('div', { class: 'diag-results' });
  const conclusionList = el('div', { class: 'diag-conclusions' });
  const checkList = el('ul', { class: 'diag-checks' });
  const versions = el('p', { class: 'hint' });
  const report = el('pre', { class: 'diag-report', hidden: true });
  const node = el(
    'div',
    { class: 'card', id: 'overlay-diag' },
    el('div', { class: 'card-header' }, el('h3', null, icon('fa-stethoscope'), ' Diagnostic overlays')),
    el(
      'div',
      { class: 'card-body' },
      el(
        'p',
        { class: 'hint' },
        "Les aperçus ou les overlays restent vides ? Lance les tests : l'app vérifie son serveur d'overlays, les liens et ses propres aperçus, puis dit quoi faire. Le rapport ne contient ni clé, ni compte, ni pseudo.",
      ),
      el('div', { class: 'form-row' }, run, copy),
      status,
      results,
      report,
    ),
  );
  let running = false;
  let text = '';
  copy.addEventListener('click', () => copyText(text, 'Rapport copié'));

  async function start() {
    if (running) return;
    if (!inApp) {
      setText(status, OUTSIDE_APP);
      return;
    }
    running = true;
    markBusy(run, true);
    copy.hidden = true;
    report.hidden = true;
    place(results);
    setText(status, 'Tests en cours (quelques secondes)…');
    try {
      const userAgent = navigator.userAgent;
      const [version, platform, overlayStatus, overlays] = await Promise.all([
        appVersion().catch(() => null),
        platformVersion(),
        getOverlayStatus().catch(() => null),
        overlaysList().catch(() => []),
      ]);
      const picked = pickOverlay(overlays);
      const path = previewPath(picked);
      // No preview while the server does not serve: what holds its port is another program's.
      const base = (overlayStatus && !overlayStatus.error && overlayStatus.base_url) || '';
      // The preview frame first: the server's report, read after it, then holds what it refused of it.
      const address = `${base.replace(/\/+$/, '')}${path}?apercu=1&diag=1`;
      const probe = base ? await probeFrame(address, { expectDrawing: drawsAlways(picked) }) : null;
      const diag = await overlayDiag({ pageId: picked ? picked.id : null }).catch((e) => {
        console.warn('overlay_diag:', e);
        return null;
      });
      const system = systemOf(settings.get());
      const windows = windowsText(platform, userAgent, system);
      const webview = webviewVersion(userAgent);
      const data = buildReport({ version, windows, webview, userAgent, diag, picked, path, probe });
      text = reportText(data);
      keyedRows(conclusionList, conclusions(data, probe, picked, system), {
        key: (c) => c.title,
        build: (row) => {
          row.glyph = icon('fa-circle-info');
          row.action = el('p');
          return el(
            'div',
            { class: 'diag-conclusion' },
            row.glyph,
            el('div', null, el('b', null, row.item.title), row.action),
          );
        },
        update: (row, c) => {
          setAttrs(row.node, { class: c.grave ? 'diag-conclusion grave' : 'diag-conclusion' });
          setAttrs(row.glyph, { class: `fa-solid ${c.grave ? 'fa-triangle-exclamation' : 'fa-circle-info'}` });
          setText(row.action, c.action);
        },
      });
      keyedRows(checkList, checkLines(data, probe), {
        key: (l) => l.label,
        build: (row) => {
          row.glyph = icon(ICONS.ok);
          row.detail = document.createTextNode('');
          return el('li', null, row.glyph, ' ', row.item.label, row.detail);
        },
        update: (row, l) => {
          setAttrs(row.node, { class: `diag-check ${l.state}` });
          setAttrs(row.glyph, { class: `fa-solid ${ICONS[l.state]}` });
          const detail = l.detail ? ` — ${l.detail}` : '';
          if (row.detail.data !== detail) row.detail.data = detail;
        },
      });
      setText(
        versions,
        `Version ${version || '?'} · ${windows} · ${systemWords(system).webEngine} ${webview || 'inconnue'}`,
      );
      place(results, conclusionList, checkList, versions);
      setText(report, text);
      report.hidden = false;
      copy.hidden = false;
      setText(status, '');
    } catch (e) {
      setText(status, `Diagnostic impossible : ${errorText(e)}`);
    } finally {
      running = false;
      markBusy(run, false);
    }
  }
  run.addEventListener('click', start);
  return { el: node, run: start };
}
