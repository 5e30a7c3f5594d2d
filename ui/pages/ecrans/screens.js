// The Screens page: each screen is a media queue with its own overlay link. The page lists the
// screens, edits one at a time (name, simultaneous mode, pause, link, preview, play queue, media
// with their triggers and display), and shows what the back end answers: every editing command
// answers the whole list, which replaces the page's copy. Texts (screen, media, gift and viewer
// names) are only ever inserted as text.
import { el, icon, setChildren } from '../../runtime/dom.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { confirmPrompt, modal, textPrompt } from '../../runtime/dialog.js';
import { registerMenuProvider, SEPARATOR } from '../../runtime/menu.js';
import { openFiles } from '../../runtime/files.js';
import { viewerNameField } from './viewer-field.js';
import { pickTikTokAnimation } from './tiktok-picker.js';
import { openIrlCatalog } from '../../components/screens/irl-catalog.js';
import { linksDialog } from '../../components/links-dialog.js';
import { createBoardPanel } from '../../components/board-panel/board-panel.js';
import { chooseGift } from '../../components/gift-choice.js';
import {
  getGifts,
  getTopDonors,
  giftFxList,
  overlayCheckLinks,
  screensAddEffect,
  screensAddFiles,
  screensClearQueue,
  screensCreate,
  screensDelete,
  screensDeleteItem,
  screensList,
  screensMoveItem,
  screensQueueView,
  screensRemoveQueued,
  screensRename,
  screensSetGap,
  screensSetSimultaneous,
  screensTest,
  screensUpdateItem,
} from '../../runtime/commands.gen.js';
import { onGiftsUpdated, onOverlayStatus, onScreensChanged } from '../../runtime/events.gen.js';
import {
  EFFECTS,
  KIND_ICONS,
  doubleAnimationText,
  PLACES,
  TRIGGER_KINDS,
  entryCount,
  fieldNumber,
  gapMsOf,
  newTrigger,
  queueText,
  screenLinks,
  sizeText,
  triggerLabel,
} from '../../components/screens/screens-rules.js';

const POLL_MS = 1000;
const WHOLE = '1080 × 1920 (live vertical) ou 1920 × 1080 (live horizontal)';
const HALF = '1080 × 960 (live vertical) ou 1920 × 540 (live horizontal)';
const LINKS_NOTE =
  'Les deux moitiés montrent les mêmes médias au même endroit, même « au hasard » ; seule la moitié du haut joue le son.';
const MEDIA_FILTERS = [
  {
    name: 'Image, vidéo ou son',
    extensions: ['png', 'jpg', 'jpeg', 'webp', 'gif', 'mp4', 'webm', 'mp3', 'wav', 'ogg'],
  },
];

const clone = (v) => JSON.parse(JSON.stringify(v));

function select(options, value, label, onchange) {
  const node = el(
    'select',
    { class: 'form-control', 'aria-label': label },
    ...options.map(([v, text]) => el('option', { value: v }, text)),
  );
  node.value = value;
  node.addEventListener('change', () => onchange(node.value));
  return node;
}

function toggle(checked, label, onchange) {
  const input = el('input', { type: 'checkbox', 'aria-label': label });
  input.checked = !!checked;
  input.addEventListener('change', () => onchange(input.checked));
  return el('label', { class: 'toggle', title: label }, input, el('span', { class: 'toggle-slider' }));
}

function field(label, control) {
  return el('label', { class: 'sc-field' }, el('span', { class: 'hint' }, label), control);
}

export function mountScreens(root, context = {}) {
  let alive = true;
  let screens = null;
  let selected = context.arg || null;
  let status = null;
  let gifts = [];
  let giftFx = null;
  let queue = null;
  let queueKey = '';
  let previewKey = '';
  let pollTimer = null;
  let adding = false;
  let legend = null; // the open legend panel: {id, panel}
  const stops = [];

  function closeLegend() {
    if (!legend) return;
    legend.panel.destroy();
    legend = null;
  }
  function toggleLegend(screen) {
    if (legend && legend.id === screen.id) {
      closeLegend();
    } else {
      closeLegend();
      const panel = createBoardPanel({
        id: screen.id,
        legend: true,
        onClose: () => {
          closeLegend();
          render();
        },
      });
      legend = { id: screen.id, panel };
    }
    render();
  }

  // The best donors of all time, asked once for every viewer name field of the page.
  let donors = null;
  const loadDonors = () => (donors ||= getTopDonors({ period: { kind: 'tout' }, n: 500 }).catch(() => []));
  const giftName = (id) => (gifts.find((g) => g.id === id) || {}).name || null;
  const current = () => (screens || []).find((s) => s.id === selected) || null;

  const apply = (list) => {
    if (!alive || !Array.isArray(list)) return;
    screens = list;
    if (!current()) selected = screens.length ? screens[0].id : null;
    render();
    if (legend) legend.panel.refresh();
  };
  const run = async (promise) => {
    try {
      const list = await promise;
      apply(list);
      return list;
    } catch (e) {
      errorToast(e);
      return null;
    }
  };

  // ----- screens -----------------------------------------------------------------------------
  const rename = async (screen) => {
    const answer = await textPrompt("Renommer l'écran", 'Nom', screen.name, 'Renommer');
    const name = typeof answer === 'string' ? answer.trim() : '';
    if (!name || name === screen.name) return;
    await run(screensRename({ id: screen.id, name: name.slice(0, 40) }));
  };
  const remove = async (screen) => {
    const ok = await confirmPrompt(
      "Supprimer l'écran",
      `« ${screen.name} » et ses ${screen.items.length} média(s) seront supprimés de ce PC. Son lien ne montrera plus rien.`,
      'Supprimer',
      true,
    );
    if (ok) await run(screensDelete({ id: screen.id }));
  };
  const openLinks = (screen) => {
    const { link } = screenLinks(status, screen.id);
    if (link) linksDialog({ name: screen.name, link, whole: WHOLE, half: HALF, note: LINKS_NOTE });
  };
  const testScreen = (screen, item = null) => screensTest({ screen: screen.id, item }).catch(errorToast);
  const screenMenu = (screen) => [
    {
      label: 'Modifier',
      disabled: screen.id === selected,
      onSelect: () => {
        selected = screen.id;
        render();
      },
    },
    { label: 'Renommer', onSelect: () => rename(screen) },
    { label: 'Copier le lien', disabled: !screenLinks(status, screen.id).link, onSelect: () => openLinks(screen) },
    { label: 'Tester', disabled: !screen.items.length, onSelect: () => testScreen(screen) },
    SEPARATOR,
    { label: 'Supprimer', danger: true, disabled: screens.length <= 1, onSelect: () => remove(screen) },
  ];

  // ----- items -------------------------------------------------------------------------------
  const update = (screen, item, change) => {
    const copy = clone(item);
    change(copy);
    return run(screensUpdateItem({ screen: screen.id, item: copy }));
  };
  const move = async (screen, item) => {
    const others = screens.filter((s) => s.id !== screen.id);
    const to = await modal({
      title: `Déplacer « ${item.name} » vers…`,
      body: el('p', null, 'Ses réglages (déclencheur, taille, quantité, durée, son) le suivent.'),
      buttons: [
        { label: 'Annuler', value: null, class: 'btn-ghost' },
        ...others.map((s) => ({
          label: s.irl ? `${s.name} (par-dessus le jeu)` : s.name,
          value: s.id,
          class: s.irl ? 'btn-primary' : 'btn-secondary',
        })),
      ],
    });
    if (to) await run(screensMoveItem({ screen: screen.id, item: item.id, to }));
  };
  const addFiles = async (screen) => {
    let paths;
    try {
      paths = await openFiles(MEDIA_FILTERS);
    } catch (e) {
      errorToast(e);
      return;
    }
    if (!paths.length) return;
    adding = true;
    render();
    try {
      const answer = await screensAddFiles({ id: screen.id, paths });
      for (const refused of answer.refused || []) toast(`Refusé : ${refused}`, 'warning', 8000);
      adding = false;
      apply(answer.screens);
    } catch (e) {
      errorToast(e);
    } finally {
      adding = false;
      if (alive) render();
    }
  };

  // The IRL catalogue for this screen; the last list an addition returned replaces the page's.
  const addIrl = async (screen) => {
    const list = await openIrlCatalog(screen.id);
    if (list && alive) apply(list);
  };

  // The kept animations' list, fetched when there is none; then the picker, and the chosen gift's
  // animation added to the screen.
  const addTikTok = async (screen) => {
    if (!giftFx) {
      try {
        const answer = await giftFxList();
        giftFx = answer && typeof answer === 'object' ? answer : null;
      } catch (e) {
        errorToast(e);
        return;
      }
    }
    const list = giftFx && Array.isArray(giftFx.gifts) ? giftFx.gifts : [];
    if (!list.length) {
      const message = giftFx && typeof giftFx.message === 'string' && giftFx.message ? giftFx.message : null;
      toast(message || 'Liste des animations indisponible : connecte-toi à ton live puis réessaie.', 'warning', 8000);
      return;
    }
    const gift = await pickTikTokAnimation(list, status && !status.error ? status.base_url : null);
    if (!gift || !alive) return;
    try {
      apply(await screensAddEffect({ screen: screen.id, effectId: gift.effect_id, giftId: gift.id }));
      toast(`Animation « ${gift.name} » ajoutée : elle se joue quand ${gift.name} est envoyé.`);
    } catch (e) {
      errorToast(e);
    }
  };

  const triggerControls = (screen, item) => {
    const t = item.trigger || { kind: 'manuel' };
    const set = (change) => update(screen, item, (copy) => change(copy.trigger));
    const kind = select(TRIGGER_KINDS, t.kind, 'Déclencheur', (value) =>
      update(screen, item, (copy) => {
        copy.trigger = newTrigger(value);
      }),
    );
    kind.dataset.key = `${item.id}:Déclencheur`;
    const extra = [];
    if (t.kind === 'cadeau_min' || t.kind === 'likes') {
      const key = t.kind === 'likes' ? 'every' : 'coins';
      const input = el('input', {
        type: 'number',
        min: 1,
        class: 'form-control',
        'aria-label': t.kind === 'likes' ? 'Likes' : 'Pièces',
      });
      input.value = String(t[key] ?? 1);
      input.addEventListener('change', () =>
        set((trigger) => {
          trigger[key] = fieldNumber(input.value, 1, Number.MAX_SAFE_INTEGER, 1);
        }),
      );
      extra.push(field(t.kind === 'likes' ? 'Likes' : 'Pièces', input));
    } else if (t.kind === 'commande') {
      const input = el('input', {
        type: 'text',
        maxlength: 31,
        placeholder: '!danse',
        class: 'form-control',
        'aria-label': 'Commande',
      });
      input.value = `!${t.word || ''}`;
      input.addEventListener('change', () =>
        set((trigger) => {
          trigger.word = input.value;
        }),
      );
      extra.push(field('Commande', input));
    } else if (t.kind === 'arrivee') {
      const viewer = viewerNameField(
        t.pseudo,
        (text) =>
          set((trigger) => {
            trigger.pseudo = text;
          }),
        loadDonors,
      );
      extra.push(field('Pseudo', viewer));
    } else if (t.kind === 'cadeaux') {
      const ids = Array.isArray(t.gift_ids) ? t.gift_ids : [];
      const chips = ids.map((id) =>
        el(
          'span',
          { class: 'sc-chip' },
          giftName(id) || `#${id}`,
          el(
            'button',
            {
              type: 'button',
              class: 'btn btn-ghost btn-sm',
              title: 'Retirer',
              'aria-label': 'Retirer',
              onclick: () =>
                set((trigger) => {
                  trigger.gift_ids = trigger.gift_ids.filter((g) => g !== id);
                }),
            },
            icon('fa-xmark'),
          ),
        ),
      );
      const pick = el(
        'button',
        { type: 'button', class: 'btn btn-secondary btn-sm' },
        icon('fa-gift'),
        ' Choisir un cadeau',
      );
      pick.addEventListener('click', async () => {
        const gift = await chooseGift({
          title: 'Choisir un cadeau',
          gifts,
          emptyText:
            "Aucun cadeau connu pour l'instant : connectez-vous à votre live ou rafraîchissez les cadeaux dans Paramètres.",
        });
        if (gift && !ids.includes(gift.id))
          await set((trigger) => {
            trigger.gift_ids = [...trigger.gift_ids, gift.id];
          });
      });
      // The chips name the chosen gifts; the hint speaks only while there is none.
      extra.push(
        el('div', { class: 'sc-chips' }, ...chips, pick),
        ids.length ? null : el('p', { class: 'hint' }, triggerLabel(t, giftName)),
      );
    }
    return el('div', { class: 'sc-trigger' }, field('Déclencheur', kind), ...extra);
  };

  const displayControls = (screen, item) => {
    const d = item.display || {};
    const k = item.kind;
    const number = (label, key, lo, hi, shown = d[key], title = null) => {
      const input = el('input', {
        type: 'number',
        min: lo,
        max: hi,
        class: 'form-control',
        'aria-label': label,
        title,
      });
      input.value = String(shown ?? lo);
      input.dataset.key = `${item.id}:${label}`;
      input.addEventListener('change', () =>
        update(screen, item, (copy) => {
          copy.display[key] = fieldNumber(input.value, lo, hi, 0);
        }),
      );
      return field(label, input);
    };
    const check = (label, key) => {
      const input = el('input', { type: 'checkbox', 'aria-label': label });
      input.checked = !!d[key];
      input.addEventListener('change', () =>
        update(screen, item, (copy) => {
          copy.display[key] = input.checked;
        }),
      );
      return el('label', { class: 'sc-check' }, input, ' ', label);
    };
    const visual = k !== 'audio' && k !== 'sticker';
    const durationTitle =
      k === 'tiktok'
        ? "0 : la durée de l'animation"
        : k === 'sticker'
          ? 'Temps où le sticker reste collé (0 : 4 s)'
          : '0 : la durée de la vidéo / du son, 5 s pour une image';
    return el(
      'div',
      { class: 'sc-display' },
      visual
        ? field(
            'Position',
            select(PLACES, d.place || 'centre', 'Position', (v) =>
              update(screen, item, (copy) => {
                copy.display.place = v;
              }),
            ),
          )
        : null,
      d.place === 'libre' && k !== 'audio' ? [number('X %', 'x', 0, 100), number('Y %', 'y', 0, 100)] : null,
      k !== 'audio' ? number('Taille %', 'size', 5, 100) : null,
      k === 'sticker'
        ? number(
            'Quantité',
            'copies',
            1,
            200,
            d.copies ?? 1,
            'Stickers collés par cadeau (un combo de 50 roses × 1 = 50 stickers, sans limite)',
          )
        : null,
      number('Durée (s)', 'duration_s', 0, 120, d.duration_s, durationTitle),
      k !== 'image' ? number('Volume', 'volume', 0, 100) : null,
      visual
        ? field(
            'Effet',
            select(EFFECTS, d.effect || 'fondu', 'Effet', (v) =>
              update(screen, item, (copy) => {
                copy.display.effect = v;
              }),
            ),
          )
        : null,
      k !== 'sticker' ? check('Cadeau ×N : rejouer', 'repeat') : null,
      visual ? check('Couleur au hasard', 'hue_random') : null,
    );
  };

  const itemMenu = (screen, item, card) => [
    {
      label: 'Modifier',
      onSelect: () => {
        const trigger = card.querySelector('select[aria-label="Déclencheur"]');
        if (trigger) trigger.focus();
        card.scrollIntoView({ behavior: 'smooth', block: 'nearest' });
      },
    },
    {
      label: 'Renommer',
      onSelect: async () => {
        const answer = await textPrompt('Renommer le média', 'Nom', item.name, 'Renommer');
        const name = typeof answer === 'string' ? answer.trim() : '';
        if (!name || name === item.name) return;
        await update(screen, item, (copy) => {
          copy.name = name;
        });
      },
    },
    { label: 'Tester', onSelect: () => testScreen(screen, item.id) },
    {
      label: item.enabled ? 'Désactiver' : 'Activer',
      onSelect: () =>
        update(screen, item, (copy) => {
          copy.enabled = !item.enabled;
        }),
    },
    SEPARATOR,
    {
      label: 'Supprimer',
      danger: true,
      onSelect: () => run(screensDeleteItem({ screen: screen.id, item: item.id })),
    },
  ];

  const itemCard = (screen, item) => {
    const double = doubleAnimationText(giftFx, screen.id, item);
    const sub =
      item.kind === 'tiktok'
        ? "Animation officielle TikTok (son compris s'il y en a un)"
        : item.kind === 'sticker'
          ? "Sticker du cadeau reçu, collé au hasard sur l'écran"
          : sizeText(item.bytes, item.duration_ms);
    const card = el(
      'div',
      { class: `sc-item${item.enabled ? '' : ' off'}`, 'data-item': item.id },
      el(
        'div',
        { class: 'sc-item-head' },
        icon(KIND_ICONS[item.kind] || 'fa-image'),
        el('div', { class: 'sc-item-name' }, el('b', null, item.name), el('span', { class: 'hint' }, sub)),
        el(
          'label',
          { class: 'sc-check' },
          toggle(item.enabled, 'Activé', (on) =>
            update(screen, item, (copy) => {
              copy.enabled = on;
            }),
          ),
          ' Activé',
        ),
        el(
          'button',
          {
            type: 'button',
            class: 'btn btn-secondary btn-sm',
            title: "Montrer ce média sur l'écran (aperçu compris)",
            onclick: () => testScreen(screen, item.id),
          },
          icon('fa-play'),
          ' Tester',
        ),
        el(
          'button',
          {
            type: 'button',
            class: 'btn btn-ghost btn-sm',
            title: 'Déplacer ce média vers un autre écran (ses réglages le suivent)',
            'aria-label': 'Déplacer',
            disabled: screens.length < 2,
            onclick: () => move(screen, item),
          },
          icon('fa-right-left'),
        ),
        el(
          'button',
          {
            type: 'button',
            class: 'btn btn-ghost btn-sm',
            title: 'Supprimer ce média',
            'aria-label': 'Supprimer ce média',
            onclick: () => run(screensDeleteItem({ screen: screen.id, item: item.id })),
          },
          icon('fa-trash'),
        ),
      ),
      double ? el('p', { class: 'hint sc-warning' }, icon('fa-triangle-exclamation'), ' ', double) : null,
      item.kind === 'sticker' && !screen.irl
        ? el(
            'p',
            { class: 'hint' },
            "Ce sticker se colle aussi par-dessus ton jeu quand « Afficher par-dessus le jeu » est allumé (onglet Affichage IRL). N'ajoute pas le lien de cet écran dans ZEZA Studio : il serait en double.",
          )
        : null,
      triggerControls(screen, item),
      displayControls(screen, item),
    );
    registerMenuProvider(card, () => itemMenu(screen, item, card));
    return card;
  };

  // ----- queue -------------------------------------------------------------------------------
  const queueLine = el('p', { class: 'sc-queue-text' });
  const queueList = el('ul', { class: 'sc-queue-list' });
  const clearButton = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm', title: 'Oublier les médias en attente sur cet écran' },
    icon('fa-broom'),
    ' Vider la file',
  );
  clearButton.addEventListener('click', async () => {
    const screen = current();
    if (!screen) return;
    try {
      const removed = await screensClearQueue({ id: screen.id });
      toast(`${removed} retiré(s) de la file`);
    } catch (e) {
      errorToast(e);
    }
    poll();
  });
  const entryNode = (screen, entry, running) => {
    const trigger = entry.kind === 'cadeau' ? 'Animations cadeaux' : triggerLabel(entry.trigger, giftName);
    const removeButton = running
      ? null
      : el(
          'button',
          {
            type: 'button',
            class: 'btn btn-ghost btn-sm',
            title: 'Retirer de la file',
            'aria-label': `Retirer ${entry.name} de la file`,
          },
          icon('fa-xmark'),
        );
    if (removeButton) {
      removeButton.addEventListener('click', async () => {
        removeButton.disabled = true;
        await screensRemoveQueued({ id: screen.id, entry: entry.id }).catch(errorToast);
        poll();
      });
    }
    return el(
      'li',
      { class: running ? 'sc-entry running' : 'sc-entry' },
      icon(KIND_ICONS[entry.kind] || 'fa-image'),
      running ? el('span', { class: 'badge' }, 'En cours') : null,
      el('b', null, entry.name),
      ' ',
      el('span', { class: 'hint' }, trigger),
      entry.user ? el('span', { class: 'sc-user' }, icon('fa-user'), ' ', entry.user) : null,
      entryCount(entry) ? el('span', { class: 'hint' }, ` ${entryCount(entry)}`) : null,
      removeButton,
    );
  };
  const renderQueue = () => {
    const screen = current();
    if (!screen) return;
    queueLine.textContent = queueText(queue, screen.simultaneous);
    queueLine.classList.toggle('busy', !screen.simultaneous && !!queue && queue.total > 0);
    clearButton.hidden = screen.simultaneous;
    clearButton.disabled = !queue || queue.total === 0;
    const key = screen.simultaneous
      ? `${screen.id}:simultané`
      : JSON.stringify([screen.id, queue && queue.current, queue && queue.pending, queue && queue.total]);
    if (key === queueKey) return;
    queueKey = key;
    const nodes = [];
    if (!screen.simultaneous && queue) {
      if (queue.current) nodes.push(entryNode(screen, queue.current, true));
      for (const entry of queue.pending || []) nodes.push(entryNode(screen, entry, false));
      const more = queue.total - (queue.pending || []).length;
      if (more > 0) nodes.push(el('li', { class: 'hint' }, `… et ${more} autre(s)`));
    }
    setChildren(queueList, ...nodes);
    queueList.hidden = nodes.length === 0;
  };
  const poll = async () => {
    const screen = current();
    if (!screen || !alive) return;
    try {
      queue = await screensQueueView({ id: screen.id });
    } catch {
      queue = null;
    }
    if (alive && current() && current().id === screen.id) renderQueue();
  };
  const schedule = () => {
    clearTimeout(pollTimer);
    if (!alive) return;
    pollTimer = setTimeout(async () => {
      if (document.visibilityState !== 'hidden') await poll();
      schedule();
    }, POLL_MS);
  };
  const onVisible = () => {
    if (document.visibilityState === 'visible') poll();
  };
  document.addEventListener('visibilitychange', onVisible);
  stops.push(() => document.removeEventListener('visibilitychange', onVisible));

  // ----- layout ------------------------------------------------------------------------------
  const list = el('div', { class: 'sc-list' });
  const detail = el('div', { class: 'sc-detail' });
  const previewHolder = el('div', { class: 'sc-preview' });
  const muteLine = el(
    'p',
    { class: 'hint sc-mute', hidden: true },
    icon('fa-volume-xmark'),
    " Son coupé dans l'aperçu : cet écran est ouvert dans OBS / ZEZA Studio.",
  );
  let frame = null;
  const onMessage = (e) => {
    if (!frame || e.source !== frame.contentWindow) return;
    const data = e.data;
    if (!data || data.type !== 'trovalen-live-open' || typeof data.open !== 'boolean') return;
    muteLine.hidden = !data.open;
  };
  window.addEventListener('message', onMessage);
  stops.push(() => window.removeEventListener('message', onMessage));

  const renderPreview = (screen) => {
    const { preview } = screenLinks(status, screen.id);
    const key = `${screen.id} ${preview}`;
    if (key === previewKey) return;
    previewKey = key;
    muteLine.hidden = true;
    if (!preview) {
      frame = null;
      setChildren(previewHolder, el('p', { class: 'hint' }, "Aperçu indisponible (serveur d'overlays arrêté)."));
      return;
    }
    frame = el('iframe', { class: 'sc-frame', src: preview, allow: 'autoplay', title: `Aperçu de ${screen.name}` });
    setChildren(previewHolder, frame);
  };

  const render = () => {
    if (!alive) return;
    // Keep the reader's place across the redraw, read before anything moves: building the new
    // detail takes the preview out of the page, which shortens it for a moment.
    const scroller = root.closest('.main-content');
    const top = scroller ? scroller.scrollTop : 0;
    if (!screens) {
      setChildren(detail, el('div', { class: 'card' }, el('p', { class: 'hint' }, 'Chargement…')));
      return;
    }
    setChildren(
      list,
      ...screens.map((s) => {
        const tab = el(
          'button',
          {
            type: 'button',
            class: `sc-tab${s.id === selected ? ' active' : ''}`,
            'data-screen': s.id,
            onclick: () => {
              selected = s.id;
              queue = null;
              render();
              poll();
            },
          },
          icon('fa-display'),
          ' ',
          el('span', { class: 'sc-tab-name' }, s.name),
          el('span', { class: 'badge' }, String(s.items.length)),
        );
        registerMenuProvider(tab, () => screenMenu(s));
        return tab;
      }),
      el(
        'button',
        {
          type: 'button',
          class: 'btn btn-secondary sc-new',
          onclick: async () => {
            const created = await run(screensCreate({ name: '' }));
            if (created && created.length) {
              selected = created[created.length - 1].id;
              render();
              poll();
            }
          },
        },
        icon('fa-plus'),
        ' Nouvel écran',
      ),
    );

    const screen = current();
    if (!screen) return;
    const name = el('input', { type: 'text', class: 'form-control', maxlength: 40, 'aria-label': "Nom de l'écran" });
    name.value = screen.name;
    name.dataset.key = `${screen.id}:Nom`;
    name.addEventListener('change', () => {
      if (name.value.trim() && name.value !== screen.name) run(screensRename({ id: screen.id, name: name.value }));
    });
    const gap = el('input', {
      type: 'number',
      min: 0,
      max: 3,
      step: 0.1,
      class: 'form-control',
      'aria-label': 'Pause entre deux médias (s)',
      disabled: screen.simultaneous,
    });
    gap.value = (screen.gap_ms / 1000).toFixed(1);
    gap.addEventListener('change', () => run(screensSetGap({ id: screen.id, gapMs: gapMsOf(gap.value) })));
    const { link } = screenLinks(status, screen.id);
    const linkField = el('input', {
      type: 'text',
      class: 'form-control',
      readonly: true,
      'aria-label': 'Lien pour TikTok ZEZA Studio / OBS',
    });
    linkField.value = link || '';
    const only = screens.length <= 1;
    renderPreview(screen);

    const head = el(
      'div',
      { class: 'card sc-card' },
      el(
        'div',
        { class: 'form-row' },
        name,
        el(
          'label',
          { class: 'sc-check' },
          toggle(screen.simultaneous, 'Médias simultanés', (on) => run(screensSetSimultaneous({ id: screen.id, on }))),
          ' Médias simultanés',
        ),
        el(
          'button',
          {
            type: 'button',
            class: `btn btn-secondary btn-sm sc-legend${legend && legend.id === screen.id ? ' active' : ''}`,
            title:
              'Un overlay qui montre la photo du cadeau qui déclenche chaque média, avec le nom du média (défilant ou une ligne par déclencheur)',
            onclick: () => toggleLegend(screen),
          },
          icon('fa-list-check'),
          " Légende de l'écran",
        ),
        el(
          'button',
          {
            type: 'button',
            class: 'btn btn-secondary btn-sm',
            disabled: !screen.items.length,
            onclick: () => testScreen(screen),
          },
          icon('fa-play'),
          ' Tester',
        ),
        el(
          'button',
          {
            type: 'button',
            class: 'btn btn-danger btn-sm',
            disabled: only,
            title: only ? 'Il faut garder au moins un écran' : 'Supprimer cet écran et ses médias',
            onclick: () => remove(screen),
          },
          icon('fa-trash'),
          ' Supprimer',
        ),
      ),
      screen.irl
        ? el(
            'p',
            { class: 'hint' },
            'Affiché par-dessus ton jeu par la page « Affichage IRL » : pas de lien à ajouter dans ZEZA Studio. ',
            context.go
              ? el(
                  'button',
                  { type: 'button', class: 'btn btn-secondary btn-sm', onclick: () => context.go('irl') },
                  'Ouvrir « Affichage IRL »',
                )
              : null,
          )
        : [
            el(
              'div',
              { class: 'sc-field' },
              el('span', { class: 'hint' }, 'Lien pour TikTok ZEZA Studio / OBS'),
              el(
                'div',
                { class: 'form-row' },
                linkField,
                el(
                  'button',
                  {
                    type: 'button',
                    class: 'btn btn-secondary btn-sm',
                    disabled: !link,
                    onclick: () => openLinks(screen),
                  },
                  icon('fa-copy'),
                  ' Copier',
                ),
              ),
            ),
            el(
              'p',
              { class: 'hint' },
              'Ouvre Trovalen ZEZA avant TikTok ZEZA Studio / OBS (sinon actualise la source).',
            ),
          ],
      el(
        'div',
        { class: 'sc-queue' },
        el('div', { class: 'form-row' }, queueLine, clearButton),
        queueList,
        field('Pause entre deux médias (s)', gap),
      ),
      previewHolder,
      muteLine,
    );
    registerMenuProvider(head, () => screenMenu(screen));

    const addButton = el(
      'button',
      { type: 'button', class: 'btn btn-primary btn-sm', disabled: adding, onclick: () => addFiles(screen) },
      icon('fa-plus'),
      ' Ajouter des médias…',
    );
    const irlButton = el(
      'button',
      {
        type: 'button',
        class: 'btn btn-secondary btn-sm',
        title: "Des animations prêtes, livrées avec l'app (projectiles…)",
        onclick: () => addIrl(screen),
      },
      icon('fa-street-view'),
      ' Ajouter une animation IRL',
    );
    const tiktokButton = el(
      'button',
      {
        type: 'button',
        class: 'btn btn-secondary btn-sm',
        title: 'Une animation officielle des cadeaux TikTok',
        onclick: () => addTikTok(screen),
      },
      icon('fa-wand-magic-sparkles'),
      ' Ajouter une animation TikTok',
    );
    const media = el(
      'div',
      { class: 'card sc-card' },
      el(
        'div',
        { class: 'card-header' },
        el('h3', null, `Médias (${screen.items.length})`),
        el('div', { class: 'form-row' }, irlButton, tiktokButton, addButton),
      ),
      screen.items.length
        ? screen.items.map((item) => itemCard(screen, item))
        : el(
            'p',
            { class: 'hint' },
            'Aucun média : ajoute des images (PNG, JPG, WebP, GIF), des vidéos (MP4, WebM, même transparentes) ou des sons (MP3, WAV, OGG), 200 Mo maximum chacun.',
          ),
    );

    // Keep the field being edited across the redraw.
    const focusedKey =
      document.activeElement && document.activeElement.dataset ? document.activeElement.dataset.key : null;
    if (legend && legend.id !== screen.id) closeLegend();
    setChildren(detail, head, legend ? legend.panel.element : null, media);
    renderQueue();
    if (scroller) scroller.scrollTop = top;
    if (focusedKey) {
      const again = [...detail.querySelectorAll('[data-key]')].find((n) => n.dataset.key === focusedKey);
      if (again) again.focus();
    }
  };

  setChildren(
    root,
    el(
      'div',
      { class: 'card sc-header' },
      el('h2', null, icon('fa-display'), ' Écrans'),
      el(
        'p',
        { class: 'hint' },
        'Chaque écran a son propre lien pour TikTok ZEZA Studio ou OBS. Ajoute tes images, vidéos (même transparentes) et sons, puis choisis ce qui les déclenche pendant le live.',
      ),
    ),
    el('div', { class: 'sc-columns' }, list, detail),
  );
  render();

  stops.push(onScreensChanged((list) => apply(list)));
  stops.push(
    onOverlayStatus((s) => {
      status = s;
      render();
    }),
  );
  stops.push(
    onGiftsUpdated((e) => {
      if (e && e.partial) return;
      getGifts()
        .then((g) => {
          gifts = Array.isArray(g) ? g : [];
          render();
        })
        .catch(() => {});
    }),
  );
  screensList().then(apply).catch(errorToast);
  overlayCheckLinks()
    .then((s) => {
      status = s;
      render();
    })
    .catch(() => {});
  getGifts()
    .then((g) => {
      gifts = Array.isArray(g) ? g : [];
      if (screens) render();
    })
    .catch(() => {});
  giftFxList()
    .then((answer) => {
      giftFx = answer && typeof answer === 'object' ? answer : null;
      if (screens) render();
    })
    .catch(() => {});
  poll();
  schedule();

  return () => {
    alive = false;
    closeLegend();
    clearTimeout(pollTimer);
    for (const stop of stops) if (typeof stop === 'function') stop();
  };
}
