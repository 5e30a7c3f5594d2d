// What a page shows broken in the engine that runs it, as a list of lines (empty: nothing): a
// frame (a preview, a gallery) of no size or left at the browser's default 300 × 150; a frame of an
// overlay page given another colour scheme than the page's own (the engine then paints the frame's
// canvas opaque instead of letting the preview's background through); a button left with the
// browser's own look (no style of ours reaches it), a column-flex button that does not stretch its
// content, or a box of no width inside a button (a preview, a swatch). One expression, evaluated as
// it is by the page tests (headless Chromium) and by the shell's tests (the application's own
// engine).
(() => {
  const faults = [];
  const shown = (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden';
  const named = (e) => {
    const classes =
      typeof e.className === 'string' && e.className.trim() ? `.${e.className.trim().split(/\s+/).join('.')}` : '';
    const words = (e.getAttribute('aria-label') || e.title || e.textContent || '')
      .trim()
      .replace(/\s+/g, ' ')
      .slice(0, 40);
    return `${e.tagName.toLowerCase()}${classes}${words ? ` "${words}"` : ''}`;
  };

  // The browser's own look of a button, where the page's buttons are: one that reverts every rule.
  const look = (s) =>
    [s.backgroundColor, s.backgroundImage, s.borderTopStyle, s.borderTopWidth, s.borderTopColor].join(' ');
  const probe = document.createElement('button');
  probe.type = 'button';
  probe.style.setProperty('all', 'revert');
  probe.textContent = 'x';
  document.body.append(probe);
  const probed = getComputedStyle(probe);
  const browserLook = look(probed);
  // How the browser aligns a button's items when no style of ours says: the program's engine puts
  // them at the start, which leaves a column's boxes at their own width instead of across it.
  const browserAlign = probed.alignItems;
  probe.remove();
  for (const b of document.querySelectorAll(
    'button, input[type="button"], input[type="submit"], input[type="reset"]',
  )) {
    if (!shown(b)) continue;
    const bs = getComputedStyle(b);
    if (look(bs) === browserLook) faults.push(`button with the browser's own look: ${named(b)}`);
    if (bs.display.endsWith('flex') && bs.flexDirection.startsWith('column') && bs.alignItems === browserAlign) {
      faults.push(`column-flex button with no alignment of its items: ${named(b)}`);
    }
    // A box inside a button that this engine laid out with no width (a preview, a swatch).
    if (b.getBoundingClientRect().width < 20) continue;
    for (const inner of b.querySelectorAll('*')) {
      const r = inner.getBoundingClientRect();
      if (r.height >= 8 && r.width < 1 && ['block', 'flex', 'grid'].includes(getComputedStyle(inner).display)) {
        faults.push(`box of no width in a button: ${named(inner)} in ${named(b)}`);
      }
    }
  }

  for (const f of document.querySelectorAll('iframe')) {
    if (f.getClientRects().length === 0) continue;
    const r = f.getBoundingClientRect();
    const s = getComputedStyle(f);
    if (r.width < 1 || r.height < 1)
      faults.push(`frame of no size (${Math.round(r.width)} × ${Math.round(r.height)}): ${named(f)}`);
    else if (f.clientWidth === 300 && f.clientHeight === 150)
      faults.push(`frame at the browser's default size: ${named(f)}`);
    // The overlay pages declare no colour scheme of their own; a page of this origin says its own.
    let inside = 'normal';
    try {
      if (f.contentDocument && f.contentDocument.documentElement)
        inside = getComputedStyle(f.contentDocument.documentElement).colorScheme;
    } catch {
      // another origin: an overlay page
    }
    if (f.src && !f.src.startsWith('about:') && s.colorScheme !== inside)
      faults.push(`frame in the colour scheme "${s.colorScheme}" over a page in "${inside}": ${named(f)}`);
  }
  // A toast over the controls that close or answer the dialog shown (its close button, the
  // buttons of its header and footer): toasts stand above dialogs, so the control is hidden. A
  // toast passing over the body's content (a gallery's tiles) goes away by itself and is not one.
  const dialog = [...document.querySelectorAll('.modal')].filter(shown).at(-1);
  const toasts = [...document.querySelectorAll('.toast')].filter(shown);
  if (dialog && toasts.length) {
    const meet = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    for (const c of dialog.querySelectorAll('.modal-header button, .modal-footer button, .modal-footer input')) {
      if (!shown(c)) continue;
      const box = c.getBoundingClientRect();
      for (const t of toasts) {
        if (meet(box, t.getBoundingClientRect()))
          faults.push(`toast over a dialog's control: ${named(c)} under ${named(t)}`);
      }
    }
  }
  return faults;
})();
