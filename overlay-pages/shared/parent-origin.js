// The interface's windows: the settings dialog frames a page (a look gallery, the editable
// preview) and talks with it by cross-window messages. A page sends only to its parent, and only
// when that parent is one of the interface's own origins, named as the message's target (never
// "*"); it takes messages only from that same parent window at one of those origins.
export const INTERFACE_ORIGINS = ['trovalen://localhost', 'http://trovalen.localhost', 'https://trovalen.localhost'];

// The origin of the window that frames `win` when it is the interface's, else null.
export function interfaceParentOrigin(win) {
  if (!win.parent || win.parent === win) return null;
  const ancestors = win.location.ancestorOrigins;
  const origin = ancestors && ancestors.length > 0 ? ancestors[0] : null;
  return INTERFACE_ORIGINS.includes(origin) ? origin : null;
}

// Sends `message` to the interface that frames `win`; false when no interface frames it.
export function postToParent(win, message) {
  const origin = interfaceParentOrigin(win);
  if (!origin || !message) return false;
  win.parent.postMessage(message, origin);
  return true;
}

// Whether a received message comes from the interface window that frames `win`.
export function fromInterfaceParent(win, event) {
  return win.parent !== win && event.source === win.parent && INTERFACE_ORIGINS.includes(event.origin);
}
