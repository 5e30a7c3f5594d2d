// Under the page tests, run in every document before its own scripts: what a control that cannot
// act must be, reported as a console error of the page, which fails the test that reads its
// problems. A control cannot act either way: marked unusable (aria-disabled="true", as markBusy
// marks it) or turned off natively (`disabled`, itself or a group around it).
// - It looks unusable wherever it is drawn: drawn at an opacity of 0.6 or less (its parts' own
//   included), or under the `not-allowed` pointer. One that looks as when it can act takes the
//   streamer's clicks and keys without a word. The controls are found by themselves, whatever
//   marks them or turns them off, once drawn (a transition or an animation under way is waited for).
// - Tab does not stop on it: as a native toolkit skips its disabled controls, only a control that
//   had the keyboard as it was marked keeps it.
(() => {
  if (window.__markedControlsChecked) return;
  window.__markedControlsChecked = true;
  const MARKED = '[aria-disabled="true"]';
  // The controls the engine turns off: `disabled` on them or on a group (fieldset) around them.
  const OFF = 'button:disabled, input:disabled, select:disabled, textarea:disabled';
  // How a control cannot act, or null when it can.
  const howOff = (n) =>
    n.getAttribute('aria-disabled') === 'true' ? 'aria-disabled' : n.matches(OFF) ? 'disabled' : null;
  const describe = (n) => {
    const cls =
      typeof n.className === 'string' && n.className.trim() ? `.${n.className.trim().split(/\s+/).join('.')}` : '';
    const words = (n.getAttribute('aria-label') || n.getAttribute('title') || n.textContent || n.value || '')
      .trim()
      .replace(/\s+/g, ' ')
      .slice(0, 40);
    return `<${n.localName}${cls}>${words ? ` « ${words} »` : ''}`;
  };
  const drawn = (n) => n.isConnected && n.getClientRects().length > 0 && getComputedStyle(n).visibility !== 'hidden';
  const parts = (n) => {
    const all = [];
    for (let m = n; m instanceof Element; m = m.parentElement) all.push(m);
    return all;
  };
  // The opacity it is drawn at, and its pointer.
  const look = (n) => ({
    opacity: parts(n).reduce((o, m) => o * Number(getComputedStyle(m).opacity), 1),
    cursor: getComputedStyle(n).cursor,
  });
  const looksOff = ({ opacity, cursor }) => opacity <= 0.6 + 1e-6 || cursor === 'not-allowed';
  // The transitions and animations with an end that change how it is drawn now.
  const changing = (n) =>
    parts(n)
      .flatMap((m) => m.getAnimations())
      .filter((a) => a.playState === 'running' && a.effect && a.effect.getComputedTiming().endTime !== Infinity);

  const reported = new WeakSet();
  const waited = new WeakSet();
  const check = (n) => {
    if (reported.has(n) || !howOff(n) || !drawn(n)) return;
    const moving = changing(n);
    if (moving.length) {
      if (waited.has(n)) return;
      waited.add(n);
      Promise.all(moving.map((a) => a.finished.catch(() => null))).then(() => {
        waited.delete(n);
        requestAnimationFrame(() => check(n));
      });
      return;
    }
    const seen = look(n);
    if (looksOff(seen)) return;
    reported.add(n);
    const how = howOff(n);
    console.error(
      `controls: ${describe(n)} is ${how === 'disabled' ? 'turned off' : 'marked unusable'} (${how}) but looks usable (drawn at an opacity of ${Math.round(seen.opacity * 100) / 100}, pointer « ${seen.cursor} »): draw it off (an opacity of 0.6 or less, or the not-allowed pointer)`,
    );
  };
  let asked = false;
  const sweep = () => {
    asked = false;
    for (const n of document.querySelectorAll(`${MARKED}, ${OFF}`)) check(n);
  };
  // Once a frame at most, after what changed the page: a control marked, shown, or given a look.
  const soon = () => {
    if (asked) return;
    asked = true;
    requestAnimationFrame(sweep);
  };
  new MutationObserver(soon).observe(document, {
    subtree: true,
    childList: true,
    attributes: true,
    attributeFilter: ['aria-disabled', 'disabled', 'hidden', 'class', 'style', 'open'],
  });

  // Tab (or Shift+Tab) lands on a control marked unusable that did not have the keyboard: the
  // engine's own move, or a page's that follows the key, within the key's task.
  let tabbing = false;
  window.addEventListener(
    'keydown',
    (e) => {
      if (e.key !== 'Tab' || !e.isTrusted) return;
      tabbing = true;
      setTimeout(() => (tabbing = false), 0);
    },
    true,
  );
  window.addEventListener(
    'focusin',
    (e) => {
      const t = e.target;
      if (!tabbing || !(t instanceof Element) || t.getAttribute('aria-disabled') !== 'true') return;
      console.error(
        `controls: Tab stopped on ${describe(t)}, marked unusable (aria-disabled): a control that cannot act is passed by, unless it had the keyboard as it was marked`,
      );
    },
    true,
  );
})();
