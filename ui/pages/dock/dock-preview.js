// The Dock page's live preview: the edited profile sent to the preview frame by a window message,
// at most once per animation frame.

// Answers the preview's operations.
export function dockPreview(dp) {
  const frameOrigin = () => (dp.link ? new URL(dp.link).origin : '');

  function sendPreview(force = false) {
    if (!dp.frame || !dp.frameLoaded || !dp.frame.contentWindow || !dp.link) return;
    const text = JSON.stringify(dp.edited);
    if (!force && text === dp.lastSent) return;
    dp.lastSent = text;
    dp.frame.contentWindow.postMessage({ type: 'trovalen-dock-profile', profile: dp.edited }, frameOrigin());
  }

  // At most one message per animation frame.
  function schedulePreview() {
    if (dp.pending) return;
    dp.pending = requestAnimationFrame(() => {
      dp.pending = 0;
      if (dp.alive) sendPreview();
    });
  }
  return { sendPreview, schedulePreview };
}
