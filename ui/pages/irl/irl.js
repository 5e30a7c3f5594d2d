// The IRL display page: switches on the window that shows the IRL screen over one monitor of the
// streamer's PC, picks that monitor, tests and clears it, and shows the IRL screen's media with
// quick sliders. The window, its monitor and the IRL screen are the back end's; the page only
// calls its commands and shows what they answer. Names only ever go in as text.
import { el, icon, setChildren } from '../../runtime/dom.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { keyedRows, redraw, settle, showValue, typing } from '../../runtime/redraw.js';
import { inApp } from '../../runtime/shell.js';
import { openIrlCatalog } from '../../components/screens/irl-catalog.js';
import { KIND_ICONS, triggerLabel } from '../../components/screens/screens-rules.js';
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
import { onIrlDisplayState, onScreensChanged } from '../../runtime/events.gen.js';
import { monitorLabel, showsTwice, stickerCount, stickerSeconds, PAGE_STOPPED, STICKERS_MAX } from './irl-rules.js';

const DUPLICATE =
  "L'écran « Affichage IRL » est aussi ouvert ailleurs (OBS / ZEZA Studio) : tes spectateurs le verraient en double. Retire sa source de ZEZA Studio.";
const OFF_TEST = "L'affichage est éteint : allume-le pour voir le test sur ton écran.";
const NOTHING = "Rien pour l'instant : ajoute une animation IRL ou tes propres images, vidéos et sons.";

const clone = (v) => JSON.parse(JSON.stringify(v));

function card(iconName, title, headerExtra, ...body) {
  return el(
    'div',
    { class: 'card irl-card' },
    el('div', { class: 'card-header' }, el('h3', null, icon(iconName), ' ', title), headerExtra),
    ...body,
  );
}

export function mountIrl(root, context = {}) {
  let alive = true;
  let status = null;
  let monitors = [];
  let screens = [];
  let busy = false;
  let shownMonitors = null;
  const stops = [];

  const irlScreen = () => {
    const id = status && status.screen_id;
    return id ? screens.find((s) => s && s.id === id) || null : null;
  };

  const badge = el('span', { class: 'badge irl-state' });
  const switchInput = el('input', { type: 'checkbox', 'aria-label': 'Afficher par-dessus le jeu' });
  const monitorSelect = el('select', { class: 'form-control', 'aria-label': 'Écran de ton PC' });
  // A warning line of the status card, shown only when it applies.
  const warningLine = (kind, text) =>
    el('p', { class: `${kind} warning`, hidden: true }, icon('fa-triangle-exclamation'), ' ', text);
  const warning = warningLine('irl-duplicate', DUPLICATE);
  const stopped = warningLine('irl-stopped', PAGE_STOPPED);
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
  const rows = el('div', { class: 'irl-rows' });
  for (const control of [switchInput, monitorSelect, testButton, wipeButton, addIrlButton]) control.disabled = !inApp;

  const readAll = () =>
    Promise.all([
      irlMonitors().then((m) => {
        if (alive) monitors = Array.isArray(m) ? m : [];
      }),
      screensList().then((list) => {
        if (alive) screens = Array.isArray(list) ? list : [];
      }),
      irlStatus().then((s) => {
        if (alive && s && typeof s === 'object') status = s;
      }),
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
      const answer = await run();
      if (alive && answer && typeof answer === 'object') status = answer;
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

  const test = (itemId) => {
    if (!status || !status.open) toast(OFF_TEST, 'warning');
    const id = status && status.screen_id;
    if (id) screensTest({ screen: id, item: itemId }).catch(errorToast);
  };

  const store = async (item, edit, control) => {
    const id = status && status.screen_id;
    if (!id) return;
    const copy = clone(item);
    copy.display = copy.display && typeof copy.display === 'object' ? copy.display : {};
    edit(copy);
    if (control) control.blur();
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

  const slider = (item, label, iconName, value, lo, hi, unit, key) => {
    const input = el('input', {
      type: 'range',
      min: lo,
      max: hi,
      step: 1,
      class: 'irl-slider',
      'aria-label': label,
      'data-key': `${item.id}:${label}`,
    });
    input.value = String(value);
    const shown = el('span', { class: 'irl-value' }, `${value} ${unit}`);
    input.addEventListener('input', () => {
      shown.textContent = `${input.value} ${unit}`;
    });
    input.addEventListener('change', () => store(item, (copy) => (copy.display[key] = Number(input.value)), input));
    return el(
      'label',
      { class: 'irl-control', title: label },
      icon(iconName),
      el('span', { class: 'hint' }, label),
      input,
      shown,
    );
  };

  const row = (item) => {
    const d = item.display || {};
    const kind = item.kind;
    const name = String(item.name ?? '');
    const controls = [];
    if (kind !== 'audio')
      controls.push(
        slider(item, 'Taille', 'fa-up-right-and-down-left-from-center', Number(d.size) || 5, 5, 100, '%', 'size'),
      );
    if (kind !== 'image')
      controls.push(slider(item, 'Son', 'fa-volume-high', Number(d.volume) || 0, 0, 100, '%', 'volume'));
    if (kind === 'sticker') {
      controls.push(slider(item, 'Durée collée', 'fa-clock', stickerSeconds(d.duration_s), 3, 120, 's', 'duration_s'));
      const count = el('input', {
        type: 'number',
        min: 1,
        max: STICKERS_MAX,
        step: 1,
        class: 'form-control irl-count',
        'aria-label': 'Stickers par cadeau',
        'data-key': `${item.id}:Stickers par cadeau`,
      });
      count.value = String(stickerCount(d.copies ?? 1));
      count.addEventListener('change', () => {
        const n = stickerCount(count.value);
        count.value = String(n);
        settle(count);
        store(item, (copy) => (copy.display.copies = n), count);
      });
      controls.push(
        el(
          'label',
          { class: 'irl-control', title: `Combien de stickers chaque cadeau colle (1 à ${STICKERS_MAX})` },
          icon('fa-clone'),
          count,
          el('span', { class: 'hint' }, 'par cadeau'),
        ),
      );
    }
    const play = el(
      'button',
      { type: 'button', class: 'btn btn-secondary btn-sm', title: 'Tester', 'aria-label': `Tester ${name}` },
      icon('fa-play'),
    );
    play.addEventListener('click', () => test(item.id));
    return el(
      'div',
      { class: item.enabled === false ? 'irl-row off' : 'irl-row', 'data-item': String(item.id ?? '') },
      icon(KIND_ICONS[kind] && kind !== 'cadeau' ? KIND_ICONS[kind] : 'fa-file'),
      el(
        'div',
        { class: 'irl-row-name' },
        el('span', { class: 'irl-name', title: name }, name),
        el('span', { class: 'hint irl-trigger' }, triggerLabel(item.trigger)),
      ),
      el('div', { class: 'irl-controls' }, controls),
      play,
    );
  };

  // The switch shows what the display does, as the badge: a window that gave up, or a display
  // wanted but not opened (a restore that failed), shows it off, and switching it on tries again.
  const displayShown = () => !!(status && status.open);

  function draw() {
    const open = displayShown();
    badge.textContent = open ? 'Affiché sur ton écran' : 'Éteint';
    badge.classList.toggle('on', open);
    switchInput.checked = open;
    // The options are made again only when the monitors changed, so that a list opened or moved
    // through with the keys stays as it is.
    const options = monitors.map((m) => [String(Number(m && m.index) || 0), monitorLabel(m)]);
    if (JSON.stringify(options) !== shownMonitors) {
      shownMonitors = JSON.stringify(options);
      const typed = typing(monitorSelect) ? monitorSelect.value : null;
      setChildren(
        monitorSelect,
        options.map(([value, label]) => el('option', { value }, label)),
      );
      if (typed !== null) monitorSelect.value = typed;
    }
    showValue(monitorSelect, String(Number(status && status.monitor) || 0));
    warning.hidden = !showsTwice(status);
    stopped.hidden = !(status && status.page_stopped);
    // Always from the latest list, so that a row's next save starts from it: a row is built again
    // whenever its item changed, the field being typed in staying the same element and listening
    // with the new row's listeners; a row whose item did not change stays as it is.
    const screen = irlScreen();
    const items = screen && Array.isArray(screen.items) ? screen.items : [];
    const drawn = keyedRows(rows, items, { key: (item) => String(item.id ?? ''), deps: (item) => item, build: row });
    redraw(rows, items.length ? drawn : el('p', { class: 'hint' }, NOTHING));
  }

  switchInput.addEventListener('change', () => {
    const on = switchInput.checked;
    switchInput.checked = displayShown();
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

  setChildren(
    root,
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
        el(
          'div',
          { class: 'irl-body' },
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
          el('label', { class: 'irl-field' }, el('span', { class: 'hint' }, 'Sur quel écran de ton PC'), monitorSelect),
          warning,
          stopped,
          el('div', { class: 'form-row' }, testButton, wipeButton),
        ),
      ),
      card('fa-photo-film', "Ce qui s'affiche", el('div', { class: 'form-row' }, addIrlButton, ownButton), rows),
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
