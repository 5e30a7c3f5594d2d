// The page moving by itself, reported as the page's error: once the page has been drawn, a shift
// of its layout that the streamer did not cause moves what the streamer aims at under the pointer.
// Two records, one script, run at the creation of the window's document by the page tests
// (headless Chromium) and by the shell's tests (the application's own engine):
// - the engine's own (the Layout Instability API): each `layout-shift` entry of a drawing that no
//   cause of the streamer's drew;
// - the places of the page's controls (buttons, fields, links) on screen, read at each drawing
//   that followed a change of the page and at each drawing while an animation of the layout runs:
//   the shell's engine records no shift for some moves (a banner put above a page's toolbar), and
//   no engine for an animation's, so a control drawn at places 3 px apart or more, with no cause
//   of the streamer's between the two drawings, is one too. A place is the control's layout
//   position as if nothing were scrolled (offsetLeft and offsetTop up its offset parents: neither
//   a scroll nor a transform, as a part's entrance, moves it).
// What the streamer causes is told by causes, never by the time since an input:
// - an input: a key, a press, a move of the pointer, the wheel, a typed or picked entry, a drop or
//   the window resized, trusted (the engine's own), in the page or in one of its frames (a pick in
//   a gallery's frame: the frame's own copy of this script tells the page, in order with the
//   frame's messages);
// - what its handling does: the rest of its task and what that task defers (the timers it sets, a
//   search asked once the typing stops, and its animation frames); the requests it sends to the
//   back end (told by the pages' shell client: `asked`, `answered`, `progressed`) with their
//   answers and progress and what those ask in turn (an answer's timers draw for it, but what they
//   ask is the page's own: a poll); the pictures and frames it puts in as they load; the browser's
//   work it starts (a picture loaded or decoded, a canvas encoded, a file read); a scroll it makes,
//   to its end, with the parts it brings near that the engine lays out only then
//   (`content-visibility: auto`); and the animations of the layout its drawing starts, while they
//   run. Each draws the streamer's doing at the drawing after it, and no later. What a page asks as
//   an input puts it in (a page change: `#main > .page-root` anew) is the page's own, what it
//   brings takes a room kept for it; so are the back end's pushes, and the page's own timers and
//   polls;
// - a test that stands for the streamer by a script (a click given by the page's code, an event a
//   streamer's action would have caused) says so: `__layoutShifts.act(fn)` runs `fn` as the
//   streamer's act (`acting()` makes the rest of the current task one), `choosing(field, on)`
//   marks a field the browser library fills or picks in with events of its own;
// - a font that comes (its texts laid out again in it): the drawing where a witness text in that
//   font is first laid out in it, from the last drawing where it was not.
// Each report goes to the console as an error (led by "layout:") and to `__layoutShifts.lines`.
(() => {
  if (window.__layoutShifts) return;
  const MARK = 'trovalen-layout-shifts';
  // The end of the task running: a task posted now runs after it and after the drawing that may
  // follow it (no timer: a test's clock may hold the page's own).
  const afterTask = (go) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      go();
    };
    channel.port2.postMessage(null);
  };
  const INPUTS = [
    'pointerdown',
    'pointerup',
    'pointercancel',
    'pointermove',
    'mousedown',
    'mouseup',
    'click',
    'dblclick',
    'auxclick',
    'contextmenu',
    'keydown',
    'keyup',
    'keypress',
    'beforeinput',
    'input',
    'change',
    'submit',
    'wheel',
    'paste',
    'cut',
    'drop',
    'dragstart',
    'dragend',
    'compositionend',
    'touchstart',
    'touchend',
    'resize',
  ];

  // A frame of the page (a gallery, a preview): what its own inputs and acts set off in the page is
  // what the page hears from it while they are handled, told in order with its messages.
  if (window !== window.top) {
    if (window.parent !== window.top) return;
    let telling = false;
    const tell = () => {
      if (telling) return;
      telling = true;
      window.parent.postMessage({ ns: MARK, begin: true }, '*');
      afterTask(() => {
        window.parent.postMessage({ ns: MARK, end: true }, '*');
        telling = false;
      });
    };
    for (const type of INPUTS) window.addEventListener(type, (e) => e.isTrusted && tell(), true);
    window.__layoutShifts = {
      act: (fn) => {
        tell();
        return fn();
      },
      acting: tell,
    };
    return;
  }

  const MIN_PX = 3;
  const CONTROLS =
    'button, input:not([type="hidden"]), select, textarea, a[href], summary, [role="button"], [role="tab"], [tabindex]:not([tabindex="-1"])';
  // The parts drawn unseen on purpose: the window's first page until the start's warnings are in,
  // the floating dock's window until its state first comes.
  const UNSEEN = '.first-drawing, .unstated';
  // The engine's own time, the one its entries are stamped on: an event's stamp, which goes on
  // between drawings. A test's fake clock (the browser library's, put in before this script) gives
  // the events' stamps and `performance.now()` its own time, or takes the page's `performance`
  // away: then the time of the last drawing's frame stands for it (the document's timeline, which
  // no such clock moves, the one the engine's entries are stamped on), and a drawing lasts until
  // the next.
  const native = (f) => typeof f === 'function' && /\[native code\]\s*\}\s*$/.test(Function.prototype.toString.call(f));
  const faked = typeof performance.mark !== 'function' || !native(performance.now);
  const frameTime = () => {
    const t = document.timeline && document.timeline.currentTime;
    return typeof t === 'number' ? t : 0;
  };
  const now = faked ? frameTime : () => new Event('now').timeStamp;
  let drawn = false;
  let drawnAt = Infinity;
  let lastInput = -Infinity; // for the reports only
  const lines = [];

  // The page the frame shows in its main area: a page change puts in another root (ui/frame/pages.js).
  const pageNow = () => document.querySelector('#main > .page-root');

  // The cause of the task running, if any, and what the task is to it (`kind`): 'act', the input
  // or the act itself or what it deferred, whose requests are the streamer's and whose timers go on
  // with it; 'answer', an answer (or the progress) of one of those requests, whose requests are the
  // streamer's too but whose timers only draw for it; 'drawing', such a timer, which draws for it
  // and no more.
  let current = null;
  // Set by a task of the streamer's: the next drawing is theirs. (And when each came, for the
  // engine's record.)
  let caused = false;
  const causedAt = [];
  let lastCause = null;
  let lastMine = false; // whether the last drawing was the streamer's
  const enter = (cause, kind) => {
    // A page changed since the cause: what it does now is the new page's own.
    if (cause.page !== pageNow()) return;
    const token = { cause, kind };
    current = token;
    lastCause = cause;
    caused = true;
    causedAt.push(now());
    if (causedAt.length > 2000) causedAt.shift();
    ask();
    afterTask(() => {
      if (current === token) current = null;
    });
  };
  const newCause = () => ({ page: pageNow() });
  const input = () => {
    lastInput = now();
    enter(newCause(), 'act');
  };

  // The requests the streamer's doing sent (request number -> its cause), as the pages' shell
  // client tells them.
  const owned = new Map();
  // The fields a test fills or picks in by the browser library's own events (not trusted), as the
  // streamer would: what their input and change events set off is the streamer's doing.
  const choosing = new Set();
  const state = {
    lines,
    act: (fn) => {
      input();
      return fn();
    },
    acting: input,
    choosing: (field, on) => (on ? choosing.add(field) : choosing.delete(field)),
    asked: (n) => {
      if (current && current.kind !== 'drawing' && current.cause.page === pageNow()) owned.set(n, current.cause);
    },
    answered: (n) => {
      const cause = owned.get(n);
      owned.delete(n);
      if (cause) enter(cause, 'answer');
    },
    progressed: (n) => {
      const cause = owned.get(n);
      if (cause) enter(cause, 'answer');
    },
    // A push heard while a request of the streamer's runs: the back end tells what a command does
    // meanwhile (a download's progress) by pushes too, so it is that request's progress.
    pushed: () => {
      let cause = null;
      for (const c of owned.values()) if (c.page === pageNow()) cause = c;
      if (cause) enter(cause, 'answer');
    },
    // Whether the page has been drawn: shifts count from then on.
    get drawn() {
      return drawn;
    },
  };
  window.__layoutShifts = state;

  // What the handling defers goes on as it: a timer it sets (a search asked once the typing stops)
  // and an animation frame are the rest of its work. A timer an answer's reader sets (a toast taken
  // out once it has faded, as the work it told of is done) draws for it, but what it asks is the
  // page's own (a poll asking again after a while), and so is what it sets in turn.
  const realTimeout = window.setTimeout;
  const realFrame = window.requestAnimationFrame;
  state.untracked = { setTimeout: (...a) => realTimeout.apply(window, a) };
  const TIMER_KIND = { act: 'act', answer: 'drawing' };
  window.setTimeout = function setTimeout(fn, ms, ...args) {
    const c = current;
    const kind = c && TIMER_KIND[c.kind];
    if (!kind || typeof fn !== 'function') return realTimeout.call(window, fn, ms, ...args);
    return realTimeout.call(
      window,
      function () {
        enter(c.cause, kind);
        return fn.apply(this, arguments);
      },
      ms,
      ...args,
    );
  };
  window.requestAnimationFrame = function requestAnimationFrame(fn) {
    const c = current;
    if (!c || typeof fn !== 'function') return realFrame.call(window, fn);
    return realFrame.call(window, function () {
      enter(c.cause, c.kind);
      return fn.apply(this, arguments);
    });
  };

  // A size observer of the page is told in the drawing it watches, after this check read it (a band
  // whose height the page gives to its style): what it changes there is that drawing's, the
  // streamer's when theirs, so the next reading is theirs too.
  let drawingNow = null; // the drawing being drawn, from its reading to the task after it
  const PlainResizeObserver = window.ResizeObserver;
  window.ResizeObserver = class ResizeObserver extends PlainResizeObserver {
    constructor(callback) {
      super(function () {
        if (drawingNow && drawingNow.mine) {
          caused = true;
          causedAt.push(now());
        }
        return callback.apply(this, arguments);
      });
    }
  };

  // Work of the browser's that the handling starts answers in a task of its own, which goes on
  // with it too: a picture loaded (`new Image()`, its handlers set meanwhile) or decoded
  // (`decode()`, `createImageBitmap`), a canvas encoded (`toBlob`), a file or its bytes read
  // (`FileReader`, `arrayBuffer()`), as a picture is made smaller before it is sent.
  const carried = (fn) => {
    const c = current;
    if (!c || typeof fn !== 'function') return fn;
    return function () {
      enter(c.cause, c.kind);
      return fn.apply(this, arguments);
    };
  };
  const handlersCarried = (target, proto, names) => {
    for (const name of names) {
      const own = Object.getOwnPropertyDescriptor(proto, name);
      if (!own || !own.set) continue;
      let given = null;
      Object.defineProperty(target, name, {
        configurable: true,
        get: () => given,
        set(fn) {
          given = fn;
          own.set.call(this, carried(fn));
        },
      });
    }
  };
  const RealImage = window.Image;
  if (typeof RealImage === 'function') {
    const Image = function Image(...a) {
      const img = new RealImage(...a);
      handlersCarried(img, HTMLElement.prototype, ['onload', 'onerror']);
      return img;
    };
    Image.prototype = RealImage.prototype;
    window.Image = Image;
  }
  const RealReader = window.FileReader;
  if (typeof RealReader === 'function') {
    window.FileReader = class FileReader extends RealReader {
      constructor() {
        super();
        handlersCarried(this, RealReader.prototype, ['onload', 'onerror', 'onloadend', 'onabort']);
      }
    };
  }
  // (The same for the work that answers a promise: what awaits it goes on with it.)
  const promiseCarried = (owner, name) => {
    const real = owner && owner[name];
    if (typeof real !== 'function') return;
    owner[name] = function () {
      const c = current;
      const done = real.apply(this, arguments);
      if (!c || !done || typeof done.then !== 'function') return done;
      const back = () => enter(c.cause, c.kind);
      return done.then(
        (v) => {
          back();
          return v;
        },
        (e) => {
          back();
          throw e;
        },
      );
    };
  };
  promiseCarried(HTMLImageElement.prototype, 'decode');
  promiseCarried(Blob.prototype, 'arrayBuffer');
  promiseCarried(Blob.prototype, 'text');
  promiseCarried(window, 'createImageBitmap');
  const toBlob = HTMLCanvasElement.prototype.toBlob;
  if (typeof toBlob === 'function')
    HTMLCanvasElement.prototype.toBlob = function (callback, ...rest) {
      return toBlob.call(this, carried(callback), ...rest);
    };

  // A press held is the streamer's act from its start to its release, as the engine holds it (it
  // gives a held press's shifts at the release, stamped within the release's own processing, from
  // its stamp to its handling): what moves under it meanwhile is judged by where the release lands
  // (press-lands.js). (A press whose release the window missed ends at the next move without it.)
  const releases = [];
  let pressed = false;
  for (const type of INPUTS) {
    window.addEventListener(
      type,
      (e) => {
        if (!e.isTrusted) {
          if ((type === 'input' || type === 'change') && choosing.has(e.target)) input();
          return;
        }
        if (type === 'pointerdown' && e.buttons) pressed = true;
        else if (type === 'pointerup' || type === 'pointercancel' || (type === 'pointermove' && !e.buttons))
          pressed = false;
        if (type === 'pointerup' || type === 'mouseup' || type === 'pointercancel') {
          releases.push([faked ? now() : e.timeStamp, now()]);
          if (releases.length > 200) releases.shift();
        }
        input();
      },
      true,
    );
  }
  // A scroll is told at the drawing after it: one that comes as the streamer's drawing is due, or
  // right after it, is theirs, and so is the rest of it, one drawing after the other (the wheel's
  // smooth scrolling), until a drawing comes with no scroll of that part.
  const scrolls = new Map(); // the part scrolled -> {cause, seen}
  window.addEventListener(
    'scroll',
    (e) => {
      let s = scrolls.get(e.target);
      if (!s && (caused || lastMine) && lastCause) {
        s = { cause: lastCause, seen: false };
        scrolls.set(e.target, s);
      }
      // (Read at its drawing anyway: the controls it brings on screen have their places then.)
      if (!s) return ask();
      s.seen = true;
      enter(s.cause, 'answer');
    },
    true,
  );
  // A part whose contents the engine leaves undrawn while far from the screen (`content-visibility:
  // auto`, sized meanwhile by an estimate) is laid out at its own size once a scroll brings it near,
  // in a drawing of no reading that the engine tells after it has laid it out: the doing of what
  // brought it, the streamer's when the scroll or the last drawing was theirs, from that drawing's
  // start (for the engine's record) to the next reading, which is asked (for the places). That
  // drawing is one since the last reading: a loaded engine may tell it once the next frame has
  // begun, so the time of the frame being drawn as it tells it may come after that drawing's.
  window.addEventListener(
    'contentvisibilityautostatechange',
    () => {
      const scroll = scrolls.values().next().value;
      const cause = scroll ? scroll.cause : (caused || lastMine) && lastCause;
      if (!cause) return ask();
      const at = now();
      const begun = frameTime();
      spans.push([Math.min(lastRead, begun && begun <= at ? begun : at), faked ? Infinity : at]);
      if (spans.length > 200) spans.shift();
      enter(cause, 'answer');
    },
    true,
  );
  // A frame's own inputs: its messages heard while they are handled are the streamer's doing.
  const frameActs = new Map(); // the frame's window -> the cause
  window.addEventListener(
    'message',
    (e) => {
      const m = e.data;
      if (m && typeof m === 'object' && m.ns === MARK) {
        e.stopImmediatePropagation();
        if (m.begin) frameActs.set(e.source, newCause());
        else frameActs.delete(e.source);
        return;
      }
      const cause = frameActs.get(e.source);
      if (cause) enter(cause, 'act');
    },
    true,
  );

  // The pictures and frames the streamer's doing put in: what their load draws is theirs too.
  const ownedMedia = new WeakMap();
  const MEDIA = new Set(['img', 'video', 'iframe']);
  const own = (n) => {
    if (!current || !MEDIA.has(n.localName)) return;
    ownedMedia.set(n, current.cause);
    if (n.localName !== 'iframe') mediaSizes.observe(n);
  };
  // A picture takes its size in the drawing where its data came, before its load is told: that
  // drawing is the streamer's, from its start (the engine stamps its shifts before it tells the size
  // observers), and so is the next reading.
  const mediaSizes = new PlainResizeObserver((entries) => {
    for (const e of entries) {
      const cause = ownedMedia.get(e.target);
      if (!cause || cause.page !== pageNow()) continue;
      const at = now();
      const begun = frameTime();
      spans.push([begun && begun <= at ? begun : at, faked ? Infinity : at]);
      if (spans.length > 200) spans.shift();
      lastCause = cause;
      caused = true;
      causedAt.push(at);
      afterTask(ask);
    }
  });
  const loaded = (e) => {
    const cause = e.target instanceof Element && ownedMedia.get(e.target);
    if (!cause) return;
    mediaSizes.unobserve(e.target);
    enter(cause, 'answer');
  };
  window.addEventListener('load', loaded, true);
  window.addEventListener('loadedmetadata', loaded, true);
  window.addEventListener('error', loaded, true);

  // The animations of the layout (a box that grows by steps): the engine records no shift of
  // theirs, and they change no part of the page, so the places are read at each drawing while one
  // runs. Those a drawing of the streamer's starts are theirs while they run, the drawing at their
  // end included. (Those of the looks only, an opacity or a transform as a part comes in, move
  // nothing.)
  const LOOKS_ONLY =
    /^(opacity|transform|translate|rotate|scale|transform-origin|color|background.*|border(-\w+)*-color|box-shadow|text-shadow|outline.*|filter|backdrop-filter|visibility|clip-path|fill|stroke.*|caret-color|text-decoration.*|offset|easing|composite|computedOffset)$/;
  const movesLayout = (a) => {
    if (typeof a.transitionProperty === 'string') return !LOOKS_ONLY.test(a.transitionProperty);
    const frames = a.effect && typeof a.effect.getKeyframes === 'function' ? a.effect.getKeyframes() : [];
    return frames.some((f) => Object.keys(f).some((k) => !LOOKS_ONLY.test(k)));
  };
  const layoutAnimations = new Set(); // those running
  const ownedAnimations = new Set(); // those of them that are the streamer's
  let animationEnded = false;
  const watchAnimations = (mine) => {
    for (const a of document.getAnimations()) {
      if (layoutAnimations.has(a) || a.playState === 'finished' || !a.effect) continue;
      if (a.effect.getComputedTiming().endTime === Infinity || !movesLayout(a)) continue;
      layoutAnimations.add(a);
      if (mine) ownedAnimations.add(a);
      const end = () => {
        layoutAnimations.delete(a);
        if (ownedAnimations.delete(a)) animationEnded = true;
        ask();
      };
      a.finished.then(end, end);
    }
  };

  // The fonts that come: a witness text of each font being loaded, laid out in it (unseen), tells
  // the drawing where the engine lays the texts out again in that font: the first where the
  // witness is no longer as wide as in the stand-in font it had as the load began. It is read at
  // each drawing and, once the font is loaded, at each drawing until it is laid out in it. A font
  // whose letters are as wide as the stand-in's, or that came with no witness, is taken at the
  // first drawing after its load.
  const witnesses = new Map(); // FontFace -> {node, before, lastBefore, loaded}
  const known = new WeakSet(); // the faces seen loaded, or witnessed
  const spans = []; // [from, to] of the drawings a font or a picture came in, for the engine's record
  let fontCame = false;
  let lastRead = -Infinity;
  const witnessBox = document.createElement('div');
  witnessBox.setAttribute('aria-hidden', 'true');
  witnessBox.style.cssText =
    'position: fixed; left: 0; top: 0; visibility: hidden; pointer-events: none; white-space: nowrap; contain: layout style;';
  const measure = document.createElement('canvas').getContext('2d');
  const fontOf = (face) => {
    const family = face.family.replace(/^["']|["']$/g, '');
    const weight = String(face.weight).split(/\s+/)[0];
    return `${face.style === 'italic' ? 'italic' : 'normal'} ${weight} 100px "${family}"`;
  };
  // Letters and, in the private area, icons of the font's range, so that only this face is used.
  const witnessText = (face) => {
    const ranges = String(face.unicodeRange || 'U+0-10FFFF')
      .split(',')
      .map((r) => r.trim().replace(/^U\+/i, '').split('-'))
      .map(([a, b]) => [parseInt(a.replace(/\?/g, '0'), 16), parseInt((b || a).replace(/\?/g, 'F'), 16)])
      .filter(([a, b]) => Number.isFinite(a) && Number.isFinite(b));
    const inRange = (c) => ranges.some(([a, b]) => c >= a && c <= b);
    let text = '';
    for (const c of 'MmWwAaIil0123456789ÉéèàçŒœ') if (inRange(c.codePointAt(0))) text += c;
    for (const [a, b] of ranges) {
      for (let c = Math.max(a, 0x100); c <= b && c < 0x2000 && text.length < 24; c += 7)
        if (/[\p{L}\p{N}]/u.test(String.fromCodePoint(c))) text += String.fromCodePoint(c);
    }
    for (let c = 0xf000; c < 0xf900; c += 16) if (inRange(c)) text += String.fromCodePoint(c);
    return text;
  };
  // The drawings from `from` on are the font's, up to the task after the next reading.
  const fontFrom = (from) => {
    spans.push([from, Infinity]);
    if (spans.length > 200) spans.shift();
    fontCame = true;
  };
  const witness = (face) => {
    if (known.has(face) || face.status !== 'loading') return;
    known.add(face);
    const node = document.createElement('span');
    node.style.font = fontOf(face);
    node.textContent = witnessText(face);
    if (!witnessBox.isConnected) document.documentElement.append(witnessBox);
    witnessBox.append(node);
    const w = { node, before: node.getBoundingClientRect().width, lastBefore: now(), loaded: false };
    witnesses.set(face, w);
    const settled = () => {
      if (!witnesses.has(face)) return;
      w.loaded = true;
      // A font that failed changes nothing; one as wide as the stand-in cannot be seen to come.
      measure.font = fontOf(face);
      if (face.status !== 'loaded') done(face);
      else if (Math.abs(measure.measureText(node.textContent).width - w.before) < 0.5) {
        fontFrom(lastRead);
        done(face);
      } else look(face, now());
      ask();
    };
    face.loaded.then(settled, settled);
  };
  const done = (face) => {
    const w = witnesses.get(face);
    witnesses.delete(face);
    if (w) w.node.remove();
  };
  // Whether the witness of `face` is laid out in its font now, at time `at`.
  const look = (face, at) => {
    const w = witnesses.get(face);
    if (Math.abs(w.node.getBoundingClientRect().width - w.before) < 0.5) {
      w.lastBefore = at;
      return;
    }
    // Laid out in it since the last look that saw it not: those drawings are the font's.
    fontFrom(w.lastBefore);
    done(face);
  };
  document.fonts.addEventListener('loading', (e) => {
    for (const face of e.fontfaces || []) witness(face);
  });
  // At each reading: the fonts' state; whether one loaded is still to be laid out in its font.
  const lookAtFonts = (at) => {
    for (const face of document.fonts) {
      if (face.status === 'loading') witness(face);
      else if (face.status === 'loaded' && !known.has(face)) {
        // Loaded with no witness (its load began and ended between two readings).
        known.add(face);
        fontFrom(lastRead);
      }
    }
    let waiting = false;
    for (const [face, w] of [...witnesses]) {
      look(face, at);
      if (witnesses.has(face) && w.loaded) waiting = true;
    }
    return waiting;
  };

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
  const report = (line) => {
    lines.push(line);
    console.error(`layout: ${line}`);
  };
  // When, for the report: after the last input, or after the page was drawn.
  const since = (t) =>
    lastInput > -Infinity
      ? `${Math.round(t - lastInput)} ms after the last input`
      : `${Math.round(t - drawnAt)} ms after the page was drawn`;

  // The drawings read: [from, to) of each (from its reading to the task after it), whether it was
  // the streamer's, whether its moves were said already, and the parts drawn unseen in it.
  const drawings = [];
  // The end of drawing `i`: the task after its reading, or, that task not run yet (a loaded engine
  // runs the page's posted tasks after its frames and inputs), the next frame's start.
  const endOf = (i) => {
    const d = drawings[i];
    if (d.to !== Infinity) return d.to;
    for (let j = i + 1; j < drawings.length; j++) if (drawings[j].from > d.from) return drawings[j].from;
    return Infinity;
  };
  const drawingAt = (t) => {
    for (let i = drawings.length - 1; i >= 0; i--) {
      const d = drawings[i];
      const to = endOf(i);
      if (t >= d.from && t < to) return d;
      if (to <= t) break;
    }
    return null;
  };
  // What was unseen at the readings that hold `t` and at the one before the first of them: the
  // engine stamps a shift as it paints, which under load may come after the next frame's own time
  // (readings of one frame, or of frames that overlap, hold the same time).
  // Whether one of those readings was the streamer's, or said its moves already. (However many
  // readings came since: a loaded engine tells its shifts late, after many frames.)
  const around = (t) => {
    const found = [];
    for (let i = drawings.length - 1; i >= 0; i--) {
      const d = drawings[i];
      const to = endOf(i);
      if (t >= d.from && t < to) found.push(i);
      else if (to <= t && found.length) break;
    }
    return found;
  };
  const mineAround = (t) => {
    const found = around(t);
    if (found.some((i) => drawings[i].mine || drawings[i].said)) return true;
    const first = found.length ? found[found.length - 1] : -1;
    return first > 0 && drawings[first - 1].mine;
  };
  const unseenAround = (t) => {
    const parts = [];
    const found = around(t);
    for (const i of found) parts.push(...drawings[i].unseen, ...drawings[i].before);
    const first = found.length ? found[found.length - 1] : -1;
    if (first > 0) parts.push(...drawings[first - 1].before);
    return parts;
  };
  const unseenNow = () => [...document.querySelectorAll(UNSEEN)];
  // The parts drawn unseen at the last reading before `t`.
  const unseenBefore = (t) => {
    for (let i = drawings.length - 1; i >= 0; i--) if (drawings[i].from <= t) return drawings[i].unseen;
    return [];
  };
  const toJudge = []; // the engine's shifts told and not judged yet
  let judgeTold = () => {};
  // Whether a task of the streamer's came between the last reading before `t` and `t`.
  const mineSince = (t) => {
    let from = -Infinity;
    for (let i = drawings.length - 1; i >= 0; i--) {
      if (drawings[i].at <= t) {
        from = drawings[i].at;
        break;
      }
    }
    return causedAt.some((c) => c >= from && c <= t);
  };

  // The engine's record: a shift of a drawing that was not the streamer's, where the places said
  // nothing of that drawing.
  if (typeof PerformanceObserver === 'function' && PerformanceObserver.supportedEntryTypes?.includes('layout-shift')) {
    const judge = (entries) => {
      for (const e of entries) {
        const t = e.startTime;
        if (t < drawnAt || releases.some(([from, to]) => t >= from && t <= to)) continue;
        // Its drawing: one read, or a laying out of its own (the engine lays the page out before it
        // finds what an input hits), which drew what changed since the last reading.
        const d = drawingAt(t);
        if (d ? mineAround(t) : mineSince(t) || spans.some(([from, to]) => t >= from && t <= to)) continue;
        // (A part unseen at the drawing before came into sight: it moved nothing seen. A laying out
        // of its own, between two readings, is judged by the last reading before it: a part drawn
        // unseen there, shown since, was never seen where it was.)
        const unseen = d ? unseenAround(t) : unseenBefore(t).concat(unseenNow());
        // The lines of a log (a live's activity) move inside it as lines come: they are no shift
        // of the page while the log itself stays. A part drawn unseen moves nothing seen.
        // A box that moved less than a few pixels (a text whose words changed where it starts) is
        // seen to stay, and one that had or has no size came or went: only the others count.
        const sized = (r) => r.width > 0 && r.height > 0;
        const sources = (e.sources || []).filter(
          (s) =>
            !(s.node instanceof Node && (inLog(s.node) || unseen.some((u) => u.contains(s.node)))) &&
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
          `the page moved by itself (a layout shift of ${e.value.toFixed(4)} that no input caused, ${since(t)}): ${moved || 'no source named'}`,
        );
      }
    };
    // Each told shift is judged after the next reading, which may find what caused it meanwhile (a
    // font that came with no drawing read since).
    const observer = new PerformanceObserver((list) => {
      toJudge.push(...list.getEntries());
      ask();
    });
    observer.observe({ type: 'layout-shift', buffered: true });
    judgeTold = () => judge(toJudge.splice(0));
    // The shifts the engine has stamped and not told yet, judged now (for a test that reads the
    // lines once the drawing it waited for is done).
    state.flush = () => judge([...toJudge.splice(0), ...observer.takeRecords()]);
  } else state.flush = () => {};

  const inLog = (n) => {
    const at = n instanceof Element ? n : n.parentElement;
    const log = at && at.closest('[role="log"]');
    return !!log && log !== at;
  };

  // The places of the controls drawn on screen at the last reading.
  let places = new Map();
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
  // Whether a control is seen: not hidden, nor on a page the frame still draws unseen. (A part's
  // entrance, fading in from nothing, counts as seen: its controls are where they are laid out.)
  const seen = (n) => getComputedStyle(n).visibility !== 'hidden' && !n.closest(UNSEEN);
  const read = () => {
    const at = now();
    const fontsWaiting = lookAtFonts(at);
    // Whose drawing this is: the streamer's when a task of theirs came since the last, while
    // animations their drawing started run, or when a font came in it.
    watchAnimations(caused);
    const mine = caused || pressed || ownedAnimations.size > 0 || animationEnded || fontCame;
    lastMine = mine;
    for (const [part, s] of scrolls) {
      if (!s.seen) scrolls.delete(part);
      s.seen = false;
    }
    caused = false;
    animationEnded = false;
    fontCame = false;
    // (From the drawing's own start, the time of its frame: the engine may stamp its shifts before
    // it tells the size observers.)
    const begun = frameTime();
    const from = begun && begun <= at ? begun : at;
    const last = drawings[drawings.length - 1];
    const before = last ? last.unseen : [];
    if (faked) {
      if (last && last.to === Infinity) last.to = from;
      for (const s of spans) if (s[1] === Infinity) s[1] = from;
    }
    const record = {
      from,
      at,
      to: Infinity,
      mine,
      said: false,
      unseen: unseenNow(),
      before,
    };
    drawings.push(record);
    if (drawings.length > 2000) drawings.shift();
    drawingNow = record;
    lastRead = from;
    afterTask(() => {
      if (drawingNow === record) drawingNow = null;
      if (!faked) {
        record.to = now();
        for (const s of spans) if (s[1] === Infinity) s[1] = record.to;
      }
      judgeTold();
      // Read again at the next drawing while a font is to come or an animation of the layout runs.
      if (fontsWaiting || layoutAnimations.size > 0) ask();
    });
    const next = new Map();
    const moved = [];
    const animating = [...layoutAnimations].some((a) => !ownedAnimations.has(a));
    for (const n of document.querySelectorAll(CONTROLS)) {
      // A log's rows (a live's activity, a play queue) move inside it as they come and go.
      if (!onScreen(n) || !seen(n) || n.closest('[role="log"]')) continue;
      const p = placeOf(n);
      const before = places.get(n);
      const far = before && (Math.abs(before[0] - p[0]) >= MIN_PX || Math.abs(before[1] - p[1]) >= MIN_PX);
      // (An animation moves a control by less than that from one drawing to the next: while one runs
      // that is not the streamer's, a control is compared with its place before it moved.)
      next.set(n, before && !far && animating ? before : p);
      if (far) moved.push(`${named(n)} (${before[0]}, ${before[1]}) → (${p[0]}, ${p[1]})`);
    }
    places = next;
    if (!drawn || !moved.length || mine) return;
    record.said = true;
    const more = moved.length > 3 ? ` and ${moved.length - 3} more` : '';
    report(
      `the page moved by itself (its controls, with no input causing it, ${since(at)}): ${moved.slice(0, 3).join(', ')}${more}`,
    );
  };

  // A reading at each drawing that follows a change of the page: a probe of no size on screen is
  // made one pixel wider at each change (never back to a width it had within a drawing: a size
  // told once more would not be told), and its size observer is told in the next drawing, once the
  // page is laid out (no timer: a test's clock may hold the page's own). Its width is a rule of a
  // style sheet of its own, so that no observer of the page's changes (the page's, the other
  // checks') hears of it: one that answers each change in an animation frame would else keep
  // asking for a reading at every frame.
  const probe = document.createElement('div');
  probe.setAttribute('aria-hidden', 'true');
  probe.setAttribute('data-layout-probe', '');
  probe.style.cssText =
    'position: fixed; left: 0; top: 0; height: 1px; visibility: hidden; pointer-events: none; contain: strict;';
  const sheet = new CSSStyleSheet();
  sheet.replaceSync('[data-layout-probe] { width: 1px; }');
  document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
  let width = 1;
  function ask() {
    width = (width % 1000) + 1;
    sheet.cssRules[0].style.width = `${width}px`;
  }
  new PlainResizeObserver(() => read()).observe(probe);
  new MutationObserver((records) => {
    let changed = false;
    for (const r of records) {
      if (r.target === probe || r.target === witnessBox || witnessBox.contains(r.target)) continue;
      changed = true;
      for (const n of r.addedNodes) {
        if (!(n instanceof Element)) continue;
        own(n);
        for (const m of n.querySelectorAll('img, video, iframe')) own(m);
      }
      if (r.type === 'attributes' && r.attributeName === 'src' && r.target instanceof Element) own(r.target);
    }
    if (changed) ask();
  }).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });

  // Drawn: once loaded with its fonts, at its first drawing after that with no font still on its
  // way (the fonts' loads begin as the first drawings lay their texts out).
  const drawing = () =>
    new Promise((resolve) => {
      const first = new PlainResizeObserver(() => {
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
