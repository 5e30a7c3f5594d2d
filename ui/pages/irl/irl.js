// The IRL display page: switches on the window that shows the IRL screen over one monitor of the
// streamer's PC, picks that monitor, tests and clears it, and shows the IRL screen's media with
// quick sliders. The window, its monitor and the IRL screen are the back end's; the page only
// calls its commands and shows what they answer. Names only ever go in as text.
import { el, icon, wordsRoom } from '../../runtime/dom.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { keyedRows, setAttrs, setText, showChecked, showValue } from '../../runtime/drawing.js';
import { inApp } from '../../runtime/shell.js';
import { openIrlCatalog } from '../../components/screens/irl-catalog.js';
import {
  irlMonitors,
  irlSetMonitor,
  irlSetOn,
  irlStatus,
  irlWipe,
  screensList,
  screensTest,
  screensUpdateItem,
} from '../../runtime/commands.gen.js';
import { onIrlDisplayState, onOverlayStatus, onScreensChanged } from '../../runtime/events.gen.js';
import { monitorLabel, showsTwice, PAGE_STOPPED } from './irl-rules.js';
import { mediaRows } from './irl-rows.js';

const DUPLICATE =
  "L'écran « Affichage IRL » est aussi ouvert ailleurs (OBS / ZEZA Studio) : tes spectateurs le verraient en double. Retire sa source de ZEZA Studio.";
const OFF_TEST = "L'affichage est éteint : allume-le pour voir le test sur ton écran.";
const NOTHING = "Rien pour l'instant : ajoute une animation IRL ou tes propres images, vidéos et sons.";
const NO_SERVER = "Le serveur d'overlays ne tourne pas : l'affichage IRL n'a rien à montrer sur ton écran.";
const WAITING =
  "Le serveur d'overlays ne tourne pas encore : l'affichage IRL s'ouvrira sur ton écran dès qu'il tournera.";
const TRY_AGAIN = 'Rallume « Afficher par-dessus le jeu » pour réessayer.';
const CODE_REFUSED =
  "Le serveur d'overlays refuse l'affichage IRL : sa fenêtre est encore sur l'ancien code des liens, et rien de nouveau ne s'affiche sur ton écran. Éteins puis rallume « Afficher par-dessus le jeu » pour la rouvrir avec le nouveau code.";
const WAITING_TEST =
  "L'affichage IRL attend le serveur d'overlays : il s'ouvrira sur ton écran dès qu'il tournera, teste-le à ce moment-là.";

// The badge's words for each state of the display.
const BADGE = {
  shown: 'Affiché sur ton écran',
  waiting: "En attente du serveur d'overlays",
  refused: "Refusé par le serveur d'overlays",
  stopped: "Serveur d'overlays arrêté",
  off: 'Éteint',
};

const clone = (v) => JSON.parse(JSON.stringify(v));

function card(iconName, title, headerExtra, ...body) {
  return el(
    'div',
    { class: 'card irl-card' },
    el('div', { class: 'card-header' }, el('h3', null, icon(iconName), ' ', title), headerExtra),
    ...body,
  );
}

// A warning line of the status card, shown only when it applies; `text` is its span's, to write.
function warningLine(kind, words = '') {
  const text = el('span', null, words);
  const node = el('p', { class: `${kind} warning`, hidden: true }, icon('fa-triangle-exclamation'), ' ', text);
  return { node, text };
}

export function mountIrl(root, context = {}) {
  let alive = true;
  let status = null;
  let monitors = [];
  let screens = [];
  let busy = false;
  const stops = [];

  const irlScreen = () => {
    const id = status && status.screen_id;
    return id ? screens.find((s) => s && s.id === id) || null : null;
  };

  // What the display does, in the room of the longest of its states: a state that comes by itself
  // moves nothing beside it.
  const badge = wordsRoom(el('span', { class: 'badge irl-state' }), Object.values(BADGE));
  const switchInput = el('input', { type: 'checkbox', 'aria-label': 'Afficher par-dessus le jeu' });
  const monitorSelect = el('select', { class: 'form-control', 'aria-label': 'Écran de ton PC' });
  const warning = warningLine('irl-duplicate', DUPLICATE);
  const stopped = warningLine('irl-stopped', PAGE_STOPPED);
  const restore = warningLine('irl-restore');
  const noServer = warningLine('irl-no-server', NO_SERVER);
  const refused = warningLine('irl-code-refused', CODE_REFUSED);
  const testButton = el('button', { type: 'button', class: 'btn btn-secondary' }, icon('fa-play'), ' Tester');
  const wipeButton = el(
    'button',
    { type: 'button', class: 'btn btn-secondary', title: "Retire tout ce qui s'affiche et vide la file d'attente." },
    icon('fa-broom'),
    ' Tout effacer',
  );
  const addIrlButton = el(
    'button',
    { type: 'button', class: 'btn btn-primary btn-sm' },
    icon('fa-plus'),
    ' Ajouter une animation IRL',
  );
  const ownButton = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm' },
    icon('fa-display'),
    ' Ajouter mes fichiers / régler dans « Écrans »',
  );
  // The rows only: the hint of an empty list is beside them.
  const rows = el('div', { class: 'irl-rows', role: 'group', 'aria-label': "Médias de l'écran IRL" });
  const empty = el('p', { class: 'hint irl-empty' }, NOTHING);
  for (const control of [switchInput, monitorSelect, testButton, wipeButton, addIrlButton]) control.disabled = !inApp;

  const takeStatus = (s) => {
    if (alive && s && typeof s === 'object') status = s;
  };
  const readAll = () =>
    Promise.all([
      irlMonitors().then((m) => {
        if (alive) monitors = Array.isArray(m) ? m : [];
      }),
      screensList().then((list) => {
        if (alive) screens = Array.isArray(list) ? list : [];
      }),
      irlStatus().then(takeStatus),
    ])
      .catch(errorToast)
      .finally(() => {
        if (alive) draw();
      });

  // One status action at a time; its answer is the status, then everything is read again.
  const statusAction = async (run) => {
    if (busy) return false;
    busy = true;
    let ok = false;
    try {
      takeStatus(await run());
      ok = true;
    } catch (error) {
      if (alive) errorToast(error);
    } finally {
      busy = false;
    }
    if (alive) await readAll();
    return ok;
  };

  // The IRL screen's id, switching the display on first when it does not exist yet.
  const ensureScreen = async () => {
    if (status && status.screen_id) return status.screen_id;
    await statusAction(() => irlSetOn({ on: true }));
    return status && status.screen_id ? status.screen_id : null;
  };

  // Without the overlay server no page shows the IRL screen: the test says why rather than send
  // what nothing would show (the display switched on waits for the server).
  const test = (itemId) => {
    if (serverStopped()) return toast(waiting() ? WAITING_TEST : NO_SERVER, 'warning');
    if (!status || !status.open) toast(OFF_TEST, 'warning');
    const id = status && status.screen_id;
    if (id) screensTest({ screen: id, item: itemId }).catch(errorToast);
  };

  // Saves a copy of `item` changed by `edit`; the answer's list is drawn, so that the row's next
  // save starts from it. The control keeps the keyboard: what it shows is committed, so the answer
  // is shown in it at once, and the next arrow or entry goes on from there.
  const store = async (item, edit) => {
    const id = status && status.screen_id;
    if (!id) return;
    const copy = clone(item);
    copy.display = copy.display && typeof copy.display === 'object' ? copy.display : {};
    edit(copy);
    try {
      const list = await screensUpdateItem({ screen: id, item: copy });
      if (alive && Array.isArray(list)) {
        screens = list;
        draw();
      }
    } catch (error) {
      errorToast(error);
      if (alive) draw();
    }
  };
  const media = mediaRows({ store, test });

  // The switch shows what the display does, as the badge: a window that gave up, or a display
  // wanted but not opened (a restore that failed), shows it off, and switching it on tries again.
  // An open window without the overlay server shows nothing: the badge says so. A display
  // switched on while the server does not serve yet is on, and opens once it serves.
  const displayShown = () => !!(status && status.open);
  const waiting = () => !!(status && status.waiting_overlay && !status.open);
  const switchedOn = () => displayShown() || waiting();
  const serverStopped = () => !!(status && status.overlay_stopped);
  // An open window on a link code no longer in force: the server refuses its page and its feed.
  const codeRefused = () => displayShown() && !serverStopped() && !!(status && status.code_refused);

  function drawStatus() {
    const open = displayShown();
    const shown = open && !serverStopped() && !codeRefused();
    const badgeText = shown
      ? BADGE.shown
      : waiting()
        ? BADGE.waiting
        : codeRefused()
          ? BADGE.refused
          : open
            ? BADGE.stopped
            : BADGE.off;
    setText(badge, badgeText);
    badge.classList.toggle('on', shown);
    showChecked(switchInput, switchedOn());
    // The monitors as options kept by their index, so that a list opened or moved through with
    // the keys stays as it is.
    keyedRows(monitorSelect, monitors, {
      key: (m) => String(Number(m && m.index) || 0),
      build: (row) => el('option', { value: row.key }),
      update: (row, m) => setText(row.node, monitorLabel(m)),
    });
    showValue(monitorSelect, String(Number(status && status.monitor) || 0));
    warning.node.hidden = !showsTwice(status);
    stopped.node.hidden = !(status && status.page_stopped);
    const reason = status && !open && typeof status.restore_error === 'string' ? status.restore_error : '';
    // The server stopped for good: switching again changes nothing, and the reason says what does.
    const retry = serverStopped() && !waiting() ? '' : ` ${TRY_AGAIN}`;
    setText(restore.text, reason ? `${reason}${retry}` : '');
    restore.node.hidden = !reason;
    // Why the server does not serve, as its status says it (another program on its port).
    const why = status && typeof status.overlay_error === 'string' ? ` ${status.overlay_error}` : '';
    setText(noServer.text, serverStopped() ? `${waiting() ? WAITING : NO_SERVER}${why}` : '');
    noServer.node.hidden = !serverStopped();
    refused.node.hidden = !codeRefused();
  }

  function draw() {
    drawStatus();
    const screen = irlScreen();
    const items = screen && Array.isArray(screen.items) ? screen.items : [];
    keyedRows(rows, items, media);
    empty.hidden = items.length > 0;
  }

  switchInput.addEventListener('change', () => {
    const on = switchInput.checked;
    switchInput.checked = switchedOn();
    statusAction(() => irlSetOn({ on }));
  });
  monitorSelect.addEventListener('change', () => {
    const monitor = Number(monitorSelect.value);
    monitorSelect.blur();
    statusAction(() => irlSetMonitor({ monitor }));
  });
  wipeButton.addEventListener('click', () => statusAction(() => irlWipe()));
  testButton.addEventListener('click', () => test(null));
  addIrlButton.addEventListener('click', async () => {
    const id = await ensureScreen();
    if (!id || !alive) return;
    const list = await openIrlCatalog(id);
    if (list && alive) await readAll();
  });
  ownButton.addEventListener('click', async () => {
    const id = inApp ? await ensureScreen() : status && status.screen_id;
    if (!id || !alive) return;
    if (context.go) context.go('ecrans', id);
  });

  root.appendChild(
    el(
      'div',
      { class: 'page irl-page' },
      el(
        'div',
        { class: 'card irl-header' },
        el('h2', null, icon('fa-street-view'), ' Affichage IRL'),
        el(
          'p',
          { class: 'hint' },
          'Des animations qui apparaissent pour de vrai sur ton écran, par-dessus ton jeu, quand les cadeaux arrivent.',
        ),
      ),
      card(
        'fa-street-view',
        'Par-dessus ton jeu',
        badge,
        // The controls on one side, what the display's state says on the other, in a box of their
        // height whose lines come and go inside it: a state the back end pushes (the display shown,
        // the overlay server stopping, the display's page stopped) moves nothing of the page.
        el(
          'div',
          { class: 'irl-body' },
          el(
            'div',
            { class: 'irl-controls-side' },
            el(
              'label',
              { class: 'irl-switch' },
              el('span', { class: 'toggle' }, switchInput, el('span', { class: 'toggle-slider' })),
              el(
                'span',
                null,
                'Afficher par-dessus le jeu',
                el('small', { class: 'hint' }, "Se rallume tout seul au prochain lancement de l'app."),
              ),
            ),
            el(
              'label',
              { class: 'irl-field' },
              el('span', { class: 'hint' }, 'Sur quel écran de ton PC'),
              monitorSelect,
            ),
            el('div', { class: 'form-row' }, testButton, wipeButton),
          ),
          el(
            'div',
            { class: 'irl-notes' },
            el(
              'div',
              { class: 'irl-notes-box', role: 'log', 'aria-label': "Ce que dit l'affichage" },
              warning.node,
              stopped.node,
              restore.node,
              noServer.node,
              refused.node,
            ),
          ),
        ),
      ),
      card('fa-photo-film', "Ce qui s'affiche", el('div', { class: 'form-row' }, addIrlButton, ownButton), rows, empty),
      card(
        'fa-circle-info',
        'À savoir',
        null,
        el(
          'p',
          null,
          icon('fa-gamepad'),
          ' Mets ton jeu en ',
          el('b', null, 'plein écran fenêtré'),
          ' (« Fenêtré sans bordure ») : en plein écran exclusif, le jeu passe par-dessus.',
        ),
        el(
          'p',
          null,
          icon('fa-video'),
          ' Pour que tes spectateurs le voient : dans TikTok ZEZA Studio, utilise une ',
          el('b', null, "capture d'écran"),
          " (pas une capture de jeu). N'ajoute pas le lien de l'écran « Affichage IRL » : il serait en double.",
        ),
        el(
          'p',
          null,
          icon('fa-computer-mouse'),
          " Tes clics passent toujours à travers. Rien n'est injecté dans le jeu (compatible anti-triche).",
        ),
      ),
    ),
  );
  draw();

  stops.push(
    onIrlDisplayState((s) => {
      if (!alive || !s || typeof s !== 'object') return;
      status = s;
      draw();
    }),
  );
  // The overlay server stopped or came back: the status says whether the display can show
  // anything.
  stops.push(
    onOverlayStatus(() => {
      if (!alive) return;
      irlStatus().then(
        (s) => {
          takeStatus(s);
          if (alive) draw();
        },
        () => {},
      );
    }),
  );
  stops.push(
    onScreensChanged((list) => {
      if (!alive || !Array.isArray(list)) return;
      screens = list;
      draw();
    }),
  );
  readAll();

  return () => {
    alive = false;
    for (const stop of stops) if (typeof stop === 'function') stop();
  };
}
