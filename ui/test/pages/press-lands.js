// Under the page tests, run in every document before its own scripts: a press of the pointer and
// its release, at the same place, land on the same control. What the press sets off (the keyboard
// leaving a control, a part hidden as it goes, a list drawn again) must move no control before the
// release: one moved or gone from under the pointer takes the release elsewhere, and its click is
// lost. Reported as a console error of the page, which fails the test that reads its problems. A
// press that the pointer drags from its place (a slider, a move, a selection) is no click.
(() => {
  if (window.__pressLandsChecked) return;
  window.__pressLandsChecked = true;
  const CONTROL =
    'button, a[href], input, select, textarea, summary, label, [role="button"], [role="tab"], [role="menuitem"], [role="option"], [role="switch"], [role="checkbox"], [tabindex]';
  const controlOf = (n) => (n instanceof Element ? n.closest(CONTROL) : null);
  const describe = (n) => {
    if (!n) return 'nothing';
    const cls =
      typeof n.className === 'string' && n.className.trim() ? `.${n.className.trim().split(/\s+/).join('.')}` : '';
    const words = (n.getAttribute('aria-label') || n.getAttribute('title') || n.textContent || '')
      .trim()
      .replace(/\s+/g, ' ')
      .slice(0, 40);
    return `<${n.localName}${cls}>${words ? ` « ${words} »` : ''}`;
  };
  let press = null;
  window.addEventListener(
    'pointerdown',
    (e) => {
      press = null;
      if (!e.isTrusted || e.button !== 0) return;
      const control = controlOf(e.target);
      if (control) press = { control, x: e.clientX, y: e.clientY };
    },
    true,
  );
  window.addEventListener('dragstart', () => (press = null), true);
  window.addEventListener('pointercancel', () => (press = null), true);
  window.addEventListener(
    'pointerup',
    (e) => {
      const p = press;
      press = null;
      if (!p || !e.isTrusted || e.button !== 0) return;
      if (Math.abs(e.clientX - p.x) > 3 || Math.abs(e.clientY - p.y) > 3) return;
      const on = controlOf(e.target);
      if (on === p.control) return;
      console.error(
        `press: a press on ${describe(p.control)} was released on ${describe(on)} at the same place: something moved it from under the pointer before the release (${p.control.isConnected ? 'still in the page' : 'taken out'}), and its click was lost`,
      );
    },
    true,
  );
})();
