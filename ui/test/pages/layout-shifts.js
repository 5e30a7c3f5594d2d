// The page moving by itself, reported as the page's error: once the page has been drawn, a shift
// of its layout that no input caused moves what the streamer aims at under the pointer. Two
// records, one script, run at the creation of the window's document by the page tests (headless
// Chromium) and by the shell's tests (the application's own engine):
// - the engine's own (the Layout Instability API): each `layout-shift` entry that came without a
//   recent input;
// - the places of the page's controls (buttons, fields, links) on screen, read at each drawing
//   that followed a change of the page: the shell's engine records no shift for some moves (a
//   banner put above a page's toolbar), so a control drawn in two drawings in a row at places
//   3 px apart or more, with no input near, is one too. A place is the control's layout position
//   as if nothing were scrolled (offsetLeft and offsetTop up its offset parents: neither a scroll
//   nor a transform, as a part's entrance, moves it).
// An input is a key, a press, a move of the pointer, a typed or picked entry or a window resized,
// trusted (the engine's own), and what follows it within a second (the engine counts half a
// second), and the drawing of the answers to what it asked then (at most three seconds after it,
// told by the pages' shell client); a test that stands for the streamer by a script (a click given
// by the page's code, an event a streamer's action would have caused) says so with
// `__layoutShifts.acting()`. The drawings as a font comes (its texts laid out again in it) are not
// counted either. Each report goes to the console as an error
// (led by "layout:") and to `__layoutShifts.lines`.
(() => {
  if (window !== window.top || window.__layoutShifts) return;
  const INPUT_MS = 1000;
  const MIN_PX = 3;
  const CONTROLS =
    'button, input:not([type="hidden"]), select, textarea, a[href], summary, [role="button"], [role="tab"], [tabindex]:not([tabindex="-1"])';
  // The engine's own time (an event's stamp: the time the page's entries are stamped on too), which
  // no fake clock of a test moves and which goes on between drawings.
  const now = () => new Event('now').timeStamp;
  let lastInput = -Infinity;
  let drawn = false;
  let drawnAt = Infinity;
  const lines = [];
  // What an input asked the back end (within its second) has its answer drawn as the input's own
  // doing too: up to a second after that answer, and at most EFFECT_MS after the input.
  const EFFECT_MS = 3000;
  const askedOnInput = new Map(); // request number -> the input's time
  let effectUntil = -Infinity;
  const state = {
    lines,
    acting: () => {
      lastInput = now();
    },
    asked: (n) => {
      if (now() - lastInput < INPUT_MS) askedOnInput.set(n, lastInput);
    },
    answered: (n) => {
      if (!askedOnInput.has(n)) return;
      const input = askedOnInput.get(n);
      askedOnInput.delete(n);
      effectUntil = Math.max(effectUntil, Math.min(now() + INPUT_MS, input + EFFECT_MS));
    },
    // Whether the page has been drawn: shifts count from then on.
    get drawn() {
      return drawn;
    },
  };
  window.__layoutShifts = state;
  const inputNear = (t) => t - lastInput < INPUT_MS || t < effectUntil;
  // When, for the report: after the last input, or after the page was drawn.
  const since = (t) =>
    lastInput > -Infinity
      ? `${Math.round(t - lastInput)} ms after the last input`
      : `${Math.round(t - drawnAt)} ms after the page was drawn`;
  for (const type of [
    'pointerdown',
    'mousedown',
    'pointerup',
    'pointermove',
    'keydown',
    'keyup',
    'input',
    'change',
    'drop',
  ]) {
    window.addEventListener(
      type,
      (e) => {
        if (e.isTrusted) lastInput = Math.max(lastInput, now());
      },
      true,
    );
  }
  window.addEventListener('resize', () => (lastInput = now()), true);
  // A font that came (the engine lays the texts out again in it) is no part of the page's: the
  // drawings from the reading before its load began to the reading that follows its end, and those
  // of the second after its end, are not counted (on a busy machine the engine lays the texts out
  // again up to a few tenths of a second after it tells of the end, or before it, and that reading
  // can come long after it).
  let fontCame = -Infinity;
  const fontSpans = []; // [from, to] of the fonts' loads
  let fontOpen = null; // the span of the loads under way, or ended with no reading since
  let fontsLoading = false;
  const fontSpan = () => {
    if (!fontOpen) {
      fontOpen = [placesAt, Infinity];
      fontSpans.push(fontOpen);
    }
  };
  document.fonts.addEventListener('loading', () => {
    fontsLoading = true;
    fontSpan();
  });
  const fontsLoaded = () => {
    fontsLoading = document.fonts.status === 'loading';
    fontCame = now();
    fontSpan();
    ask();
  };
  document.fonts.addEventListener('loadingdone', fontsLoaded);
  document.fonts.addEventListener('loadingerror', fontsLoaded);
  const fontNear = (t) => t - fontCame < INPUT_MS || fontSpans.some(([from, to]) => t >= from && t <= to);

  const named = (n) => {
    if (!(n instanceof Element)) return n ? n.nodeName.toLowerCase() : '?';
    const cls =
      typeof n.className === 'string' && n.className.trim() ? `.${n.className.trim().split(/\s+/).join('.')}` : '';
    const words = (n.getAttribute('aria-label') || n.getAttribute('title') || n.textContent || '')
      .trim()
      .replace(/\s+/g, ' ')
      .slice(0, 40);
    return `${n.localName}${n.id ? `#${n.id}` : ''}${cls}${words ? ` « ${words} »` : ''}`;
  };
  let placesSaid = -Infinity;
  const report = (line) => {
    lines.push(line);
    console.error(`layout: ${line}`);
  };

  // The engine's record: a shift with no input near, where the places said nothing of that drawing.
  if (typeof PerformanceObserver === 'function' && PerformanceObserver.supportedEntryTypes?.includes('layout-shift')) {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) {
        if (
          e.startTime < drawnAt ||
          e.hadRecentInput ||
          inputNear(e.startTime) ||
          fontNear(e.startTime) ||
          Math.abs(e.startTime - placesSaid) < 100
        )
          continue;
        // The lines of a log (a live's activity) move inside it as lines come: they are no shift
        // of the page while the log itself stays.
        // A box that moved less than a few pixels (a text whose words changed where it starts) is
        // seen to stay, and one that had or has no size came or went: only the others count.
        const sized = (r) => r.width > 0 && r.height > 0;
        const sources = (e.sources || []).filter(
          (s) =>
            !(s.node instanceof Node && inLog(s.node)) &&
            sized(s.previousRect) &&
            sized(s.currentRect) &&
            (Math.abs(s.previousRect.x - s.currentRect.x) >= MIN_PX ||
              Math.abs(s.previousRect.y - s.currentRect.y) >= MIN_PX),
        );
        if (e.sources && e.sources.length && !sources.length) continue;
        const moved = sources
          .map((s) => {
            const a = s.previousRect;
            const b = s.currentRect;
            return `${named(s.node)} (${Math.round(a.x)}, ${Math.round(a.y)}) → (${Math.round(b.x)}, ${Math.round(b.y)})`;
          })
          .join(', ');
        report(
          `the page moved by itself (a layout shift of ${e.value.toFixed(4)} with no input, ${since(e.startTime)}): ${moved || 'no source named'}`,
        );
      }
    }).observe({ type: 'layout-shift', buffered: true });
  }

  const inLog = (n) => {
    const at = n instanceof Element ? n : n.parentElement;
    const log = at && at.closest('[role="log"]');
    return !!log && log !== at;
  };

  // The places of the controls drawn on screen at the last reading, and its time.
  let places = new Map();
  let placesAt = -Infinity;
  const placeOf = (n) => {
    let x = 0;
    let y = 0;
    for (let p = n; p; p = p.offsetParent) {
      x += p.offsetLeft;
      y += p.offsetTop;
    }
    return [x, y];
  };
  const onScreen = (n) => {
    const r = n.getBoundingClientRect();
    return r.width > 0 && r.height > 0 && r.bottom > 0 && r.right > 0 && r.top < innerHeight && r.left < innerWidth;
  };
  // Whether a control is seen: not hidden, nor on a page the frame still draws unseen (see-through
  // until its first answers have come). (A part's entrance, fading in from nothing, counts as seen:
  // its controls are where they are laid out.)
  const seen = (n) => getComputedStyle(n).visibility !== 'hidden' && !n.closest('.settling, .first-drawing');
  const read = () => {
    const at = now();
    if (fontOpen) {
      fontOpen[1] = at;
      if (!fontsLoading) fontOpen = null;
    }
    const next = new Map();
    const moved = [];
    for (const n of document.querySelectorAll(CONTROLS)) {
      // A log's rows (a live's activity, a play queue) move inside it as they come and go.
      if (!onScreen(n) || !seen(n) || n.closest('[role="log"]')) continue;
      const p = placeOf(n);
      next.set(n, p);
      const before = places.get(n);
      if (before && (Math.abs(before[0] - p[0]) >= MIN_PX || Math.abs(before[1] - p[1]) >= MIN_PX))
        moved.push(`${named(n)} (${before[0]}, ${before[1]}) → (${p[0]}, ${p[1]})`);
    }
    places = next;
    const before = placesAt;
    placesAt = at;
    // (An input, or the drawing of what it asked, between the two readings may have moved them: the
    // engine draws no frame while nothing changes, so a reading can come seconds after the last.)
    const inputBetween = lastInput >= before || effectUntil >= before;
    if (!drawn || !moved.length || inputNear(at) || inputBetween || fontNear(at)) return;
    placesSaid = at;
    const more = moved.length > 3 ? ` and ${moved.length - 3} more` : '';
    report(
      `the page moved by itself (its controls, with no input, ${since(at)}): ${moved.slice(0, 3).join(', ')}${more}`,
    );
  };

  // A reading at each drawing that follows a change of the page: a probe of no size on screen is
  // made one pixel wider at each change (never back to a width it had within a drawing: a size
  // told once more would not be told), and its size observer is told in the next drawing, once the
  // page is laid out (no timer: a test's clock may hold the page's own).
  const probe = document.createElement('div');
  probe.setAttribute('aria-hidden', 'true');
  probe.style.cssText =
    'position: fixed; left: 0; top: 0; width: 1px; height: 1px; visibility: hidden; pointer-events: none; contain: strict;';
  let width = 1;
  const ask = () => {
    width = (width % 1000) + 1;
    probe.style.width = `${width}px`;
  };
  new ResizeObserver(() => read()).observe(probe);
  new MutationObserver((records) => {
    if (records.some((r) => r.target !== probe)) ask();
  }).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });

  // Drawn: once loaded with its fonts, at its first drawing after that with no font still on its
  // way (the fonts' loads begin as the first drawings lay their texts out).
  const drawing = () =>
    new Promise((resolve) => {
      const first = new ResizeObserver(() => {
        first.disconnect();
        resolve();
      });
      first.observe(probe);
      ask();
    });
  const settle = () =>
    document.fonts.ready.then(drawing).then(() => (document.fonts.status === 'loading' ? settle() : null));
  const start = () => {
    document.documentElement.append(probe);
    settle().then(() => {
      drawn = true;
      drawnAt = now();
      ask();
    });
  };
  if (document.readyState === 'complete') start();
  else window.addEventListener('load', start, { once: true });
})();
