// The creation page tells the server the size at which its source draws it ("/o/view"), once
// the size has settled and again every two minutes while it stays open.

export const VIEW_REPORT_DEBOUNCE_MS = 1000;
export const VIEW_REPORT_EVERY_MS = 120000;
const PAGE_ID = /^(creation|partage)-[0-9a-f]{8}$/;

export function viewReportUrl(page, s) {
  if (!PAGE_ID.test(page)) return null;
  for (const key of ['vw', 'vh', 'dpr', 'dw', 'dh']) {
    if (!Number.isFinite(s[key]) || !(s[key] > 0)) return null;
  }
  const query = new URLSearchParams();
  query.set('p', page);
  query.set('vw', String(Math.round(s.vw)));
  query.set('vh', String(Math.round(s.vh)));
  query.set('dpr', String(Math.round(s.dpr * 100) / 100));
  query.set('dw', String(Math.round(s.dw)));
  query.set('dh', String(Math.round(s.dh)));
  return '/o/view?' + query.toString();
}

export function viewReporter(page, deps) {
  let last = '';
  let stopped = false;
  let settle = null;
  let period = null;
  const send = (again) => {
    if (stopped) return;
    const url = viewReportUrl(page, deps.measure() || {});
    if (!url || (!again && url === last)) return;
    last = url;
    deps.send(url);
  };
  const periodic = () => {
    if (period !== null) deps.clearTimer(period);
    period = deps.setTimer(() => {
      period = null;
      send(true);
      periodic();
    }, VIEW_REPORT_EVERY_MS);
  };
  return {
    changed() {
      if (stopped) return;
      if (settle !== null) deps.clearTimer(settle);
      settle = deps.setTimer(() => {
        settle = null;
        const before = last;
        send(false);
        if (last !== before || period === null) periodic();
      }, VIEW_REPORT_DEBOUNCE_MS);
    },
    stop() {
      stopped = true;
      if (settle !== null) deps.clearTimer(settle);
      if (period !== null) deps.clearTimer(period);
      settle = period = null;
    },
  };
}

export function startViewReport(page, size) {
  return viewReporter(page, {
    measure() {
      const format = size();
      if (!format) return null;
      return {
        vw: window.innerWidth,
        vh: window.innerHeight,
        dpr: window.devicePixelRatio || 1,
        dw: format.w,
        dh: format.h,
      };
    },
    send(url) {
      fetch(url, { cache: 'no-store', credentials: 'same-origin' }).catch(() => {});
    },
    setTimer: (f, ms) => setTimeout(f, ms),
    clearTimer: (t) => clearTimeout(t),
  });
}
