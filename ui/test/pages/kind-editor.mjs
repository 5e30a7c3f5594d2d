// The settings editor of an overlay's kind alone in the kit page.

// Mounts the editor of `kind` on `settings` in the test page, the editor before closed, the gifts
// left to the editor to read (get_gifts).
export const mountKind = (page, kind, settings) =>
  page.evaluate(
    ({ kind, settings }) => {
      if (window.__editor && window.__editor.close) window.__editor.close();
      const holder = document.getElementById('main');
      holder.tabIndex = -1;
      holder.focus();
      holder.replaceChildren();
      window.__editor = window.kit.overlayForm.kinds.createKindEditor(
        kind,
        { id: 'x1', kind, name: kind, design: 1, style: {}, settings },
        { baseUrl: '', gifts: null },
        () => {},
        { onHistory: () => {}, resetColors: () => {} },
      );
      holder.appendChild(window.__editor.el);
    },
    { kind, settings },
  );
