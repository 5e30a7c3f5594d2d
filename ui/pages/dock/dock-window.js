// The Dock page's control of the floating dock window: its state (open, locked, hidden from
// captures), opening and closing it, locking it so that clicks go to the game, and putting it back
// at its default place. The card follows the window's state events; one command runs at a time.
import { el, icon, clear } from '../../runtime/dom.js';
import { inApp } from '../../runtime/client.js';
import { errorToast, toast } from '../../runtime/toast.js';
import {
  dockFloatClose,
  dockFloatOpen,
  dockFloatResetPosition,
  dockFloatSetLocked,
  dockFloatStatus,
} from '../../runtime/commands.gen.js';
import { onDockFloatState } from '../../runtime/events.gen.js';
import { FULLSCREEN_NOTICE, captureText, lockButton, statusText, unlockHint } from '../../runtime/dock-float.js';

const BADGES = { off: 'badge-muted', locked: 'badge-warning', on: 'badge-success' };
const CAPTURE_FAILED = "La fenêtre du dock n'a pas pu être cachée aux captures : elle peut apparaître sur le live.";

// The card; `dispose` stops following the window's state.
export function dockWindowCard() {
  let alive = true;
  let state = null;
  let busy = false;
  let warnedCapture = false;

  const badge = el('span', { class: 'badge dock-window-status' });
  const body = el('div', { class: 'card-body' });
  const node = el(
    'div',
    { class: 'card dock-float-card dock-window-card' },
    el('div', { class: 'card-header' }, el('h3', null, icon('fa-window-restore'), ' Dock par-dessus le jeu'), badge),
    body,
  );

  function take(next) {
    if (!alive || !next || typeof next !== 'object') return;
    state = next;
    if (!state.open) warnedCapture = false;
    else if (state.capture === 'failed' && !warnedCapture) {
      warnedCapture = true;
      toast(state.capture_error || CAPTURE_FAILED, 'warning', 12000);
    }
    draw();
  }

  async function run(work) {
    if (busy || !inApp || !state) return;
    busy = true;
    draw();
    try {
      await work();
    } catch (e) {
      if (alive) errorToast(e);
    } finally {
      busy = false;
      if (alive) draw();
    }
  }

  function button(label, iconName, action, onclick, extra = {}) {
    return el(
      'button',
      {
        type: 'button',
        class: 'btn btn-secondary',
        'data-action': action,
        disabled: busy || !inApp || !state || extra.disabled === true,
        title: extra.title,
        onclick,
      },
      icon(iconName),
      ` ${label}`,
    );
  }

  function draw() {
    const status = statusText(state);
    badge.className = `badge dock-window-status ${BADGES[status.kind]}`;
    badge.textContent = status.text;
    const open = !!(state && state.open);
    const lock = lockButton(!!(state && state.locked));
    const capture = captureText(state);
    clear(body);
    body.append(
      el(
        'p',
        null,
        'Le dock (cadeaux en haut, chat en bas, animations des cadeaux) dans une petite fenêtre posée sur ton jeu. ' +
          'Déplace-la par sa barre, redimensionne-la par ses bords, puis verrouille-la : les clics passent au jeu.',
      ),
      capture.kind === 'info' ? null : el('p', { class: `hint dock-window-capture is-${capture.kind}` }, capture.text),
      el(
        'div',
        { class: 'dock-window-actions' },
        open
          ? button('Fermer', 'fa-xmark', 'window-close', () => run(async () => take(await dockFloatClose())))
          : button('Ouvrir', 'fa-window-restore', 'window-open', () => run(async () => take(await dockFloatOpen()))),
        button(
          lock.label,
          lock.icon,
          'window-lock',
          () => run(async () => take(await dockFloatSetLocked({ locked: !state.locked }))),
          { disabled: !open, title: lock.hint },
        ),
        button(
          'Remettre à la position par défaut',
          'fa-arrows-to-dot',
          'window-reset',
          () =>
            run(async () => {
              const wasOpen = open;
              take(await dockFloatResetPosition());
              if (alive) {
                toast(
                  wasOpen
                    ? "Dock remis en haut à droite de l'écran principal."
                    : 'Position par défaut au prochain affichage.',
                  'success',
                );
              }
            }),
          { title: "La fenêtre revient en haut à droite de l'écran principal, à sa taille d'origine." },
        ),
      ),
      open ? el('p', { class: 'hint dock-window-unlock' }, unlockHint(state)) : null,
      el('p', { class: 'hint' }, FULLSCREEN_NOTICE),
      el('p', { class: 'hint' }, 'Cette fenêtre est invisible pour OBS et ZEZA Studio : toi seul la vois.'),
    );
  }

  const stop = onDockFloatState((s) => take(s));
  draw();
  if (inApp) {
    dockFloatStatus().then(
      (s) => take(s),
      (e) => alive && errorToast(e),
    );
  }

  return {
    node,
    dispose() {
      alive = false;
      stop();
    },
  };
}
