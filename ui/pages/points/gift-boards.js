// The gift boards tab of the ranking page: the boards' shared settings, one card per board (its
// preview, link, chat command and always-shown flag, show now, delete), adding a gift and the import
// of the gift history TIK360 counted.
import { el, frInt, icon, setChildren } from '../../runtime/dom.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { modal, confirmPrompt } from '../../runtime/dialog.js';
import { copyText } from '../../runtime/menu.js';
import { inApp, OUTSIDE_APP } from '../../runtime/client.js';
import {
  getGifts,
  giftBoardsAdd,
  giftBoardsDelete,
  giftBoardsGet,
  giftBoardsGiftsSeen,
  giftBoardsSetSettings,
  giftBoardsShow,
  giftBoardsTik360History,
  giftBoardsUpdate,
  overlayCheckLinks,
} from '../../runtime/commands.gen.js';
import { onGiftBoardsChanged, onGiftBoardsHistoryProgress, onOverlayStatus } from '../../runtime/events.gen.js';
import { giftPicture, createGiftPicker } from '../../components/gift-picker.js';

export const STYLES = [
  ['or', 'Or & noir'],
  ['podium', 'Podium'],
  ['verre', 'Verre'],
  ['neon', 'Néon'],
  ['bandeau', 'Bandeau'],
  ['cartes', 'Cartes'],
  ['tableau', 'Tableau'],
  ['cartoon', 'Cartoon'],
  ['arcade', 'Arcade'],
  ['bonbon', 'Bonbon'],
];
const TOPS = [3, 5, 10, 20];
const DAY = /^\d{4}-\d{2}-\d{2}$/;

// YYYY-MM-DD as DD/MM/YYYY; "?" when malformed.
export function frDay(text) {
  return typeof text === 'string' && DAY.test(text)
    ? `${text.slice(8, 10)}/${text.slice(5, 7)}/${text.slice(0, 4)}`
    : '?';
}

function localDay(d) {
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

// The board page's link and preview address from the overlay server's status.
export function boardLinks(status, key) {
  if (!status || status.error || !status.base_url) return { link: '', preview: '' };
  const base = String(status.link_base_url || status.base_url).replace(/\/+$/, '');
  const page = `classement-cadeau-${key}`;
  return {
    link: `${base}/o/w/${page}`,
    preview: `${String(status.base_url).replace(/\/+$/, '')}/o/w/${page}?apercu=1`,
  };
}

// The history button's text for one progress report: the step, then the whole percentage done.
export function historyProgressText(progress) {
  const step = String(progress?.step ?? '');
  const total = Number(progress?.total);
  if (!(total > 0)) return step;
  return `${step} ${Math.floor((Number(progress.done) * 100) / total)} %`;
}

// The lines of the dialog that reports an imported history.
export function historyReportLines(r) {
  const b = (n) => el('b', null, frInt(Number(n) || 0));
  const lines = [
    el('p', null, b(r.days), ' jours', Number(r.days) > 0 ? ` (du ${frDay(r.first_day)} au ${frDay(r.last_day)})` : ''),
    el('p', null, b(r.sent), ' cadeaux envoyés par ', b(r.viewers), ' viewers'),
    el('p', null, b(r.coins), ' pièces'),
  ];
  if (Number(r.own_days) > 0)
    lines.push(el('p', null, `${frInt(r.own_days)} jour(s) déjà comptés par Trovalen ZEZA, gardés tels quels`));
  lines.push(
    el(
      'p',
      { class: 'gb-history-check' },
      Number(r.mismatches) > 0
        ? `Contrôle : ${frInt(r.mismatches)} écart(s) sur ${frInt(r.checked)} lignes (un cadeau reçu pendant l'import ?) : tu peux importer à nouveau.`
        : `Contrôle : les ${frInt(Number(r.checked) || 0)} lignes du classement « depuis toujours » de TIK360 sont retrouvées sans écart.`,
    ),
  );
  return lines;
}

export function createGiftBoardsTab() {
  let alive = true;
  let file = null;
  let status = null;
  let gifts = [];
  const cards = new Map(); // key -> card

  const settingsCard = el('div', { class: 'card gb-settings' }, 'Chargement…');
  const count = el('span', { class: 'gb-count' });
  const addButton = el(
    'button',
    { type: 'button', class: 'btn btn-primary gb-add', disabled: !inApp, onclick: () => addGift() },
    icon('fa-plus'),
    ' Ajouter un cadeau',
  );
  const grid = el('div', { class: 'gb-grid' }, 'Chargement…');
  // Made once: the settings card is redrawn at each change, an import may run meanwhile.
  let importing = false;
  let stopProgress = null;
  const historyButton = el('button', {
    type: 'button',
    class: 'btn btn-secondary gb-history',
    title: 'Récupère tous les cadeaux comptés par TIK360, jour par jour (TIK360 doit être ouvert sur ce PC)',
    onclick: () => importHistory(),
  });
  const historyIdle = () => {
    historyButton.disabled = !inApp;
    setChildren(historyButton, icon('fa-clock-rotate-left'), ' Importer mon historique TIK360');
  };
  const historyBusy = (text) => {
    historyButton.disabled = true;
    setChildren(historyButton, icon('fa-spinner fa-spin'), ' ', el('span', { class: 'gb-history-text' }, text));
  };
  historyIdle();
  const node = el(
    'div',
    { class: 'gb-tab' },
    inApp ? null : el('p', { class: 'hint gb-outside' }, OUTSIDE_APP),
    settingsCard,
    el('div', { class: 'gb-list-head' }, el('h2', null, 'Mes classements ', count), addButton),
    grid,
  );

  async function saveSettings(change) {
    if (!file) return;
    if (!inApp) return toast(OUTSIDE_APP, 'info');
    try {
      apply(await giftBoardsSetSettings({ settings: { ...file.settings, ...change } }));
    } catch (e) {
      errorToast(e);
    }
  }

  function toggles(label, options, current, pick) {
    return el(
      'div',
      { class: 'gb-field', role: 'group', 'aria-label': label },
      el('span', { class: 'gb-field-label' }, label),
      options.map(([value, text, ico]) =>
        el(
          'button',
          {
            type: 'button',
            class: 'gb-toggle',
            'aria-pressed': String(value === current),
            onclick: () => value !== current && pick(value),
          },
          ico ? icon(ico) : null,
          ico ? ` ${text}` : text,
        ),
      ),
    );
  }

  function drawSettings() {
    const s = file.settings;
    const other = el('input', {
      type: 'number',
      min: '1',
      max: '50',
      class: 'form-control gb-top',
      placeholder: '…',
      'aria-label': 'Nombre de lignes',
      title: 'Un autre nombre de lignes (1 à 50)',
      value: String(s.top),
    });
    if (!TOPS.includes(s.top)) other.classList.add('marked');
    const takeTop = () => {
      const n = Number(other.value);
      if (Number.isInteger(n) && n >= 1 && n <= 50 && n !== s.top) saveSettings({ top: n });
    };
    other.addEventListener('change', takeTop);
    other.addEventListener('keydown', (e) => e.key === 'Enter' && takeTop());
    const dates = [];
    if (s.periode === 'perso') {
      const date = (value, label, key) => {
        const input = el('input', { type: 'date', class: 'form-control gb-date', 'aria-label': label, value });
        input.addEventListener('change', () => DAY.test(input.value) && saveSettings({ [key]: input.value }));
        return input;
      };
      dates.push(
        el('span', null, 'Du '),
        date(s.from, 'Premier jour', 'from'),
        el('span', null, ' au '),
        date(s.to, 'Dernier jour', 'to'),
      );
    }
    setChildren(
      settingsCard,
      el(
        'div',
        { class: 'gb-settings-row' },
        el(
          'div',
          { class: 'gb-field', role: 'group', 'aria-label': 'Afficher' },
          el('span', { class: 'gb-field-label' }, 'Afficher'),
          TOPS.map((n) =>
            el(
              'button',
              {
                type: 'button',
                class: 'gb-toggle',
                'aria-pressed': String(n === s.top),
                onclick: () => n !== s.top && saveSettings({ top: n }),
              },
              `Top ${n}`,
            ),
          ),
          other,
        ),
        toggles(
          'Classer par',
          [
            ['pieces', 'Pièces', 'fa-coins'],
            ['combo', 'Combo', 'fa-fire'],
          ],
          s.sort,
          (sort) => saveSettings({ sort }),
        ),
        toggles(
          'Période',
          [
            ['toujours', 'Depuis toujours', 'fa-infinity'],
            ['perso', 'Personnalisée', 'fa-calendar'],
          ],
          s.periode,
          (periode) => {
            if (periode !== 'perso') return saveSettings({ periode });
            const today = new Date();
            const before = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 6);
            return saveSettings({ periode, from: s.from || localDay(before), to: s.to || localDay(today) });
          },
        ),
        dates.length ? el('div', { class: 'gb-field gb-dates' }, dates) : null,
        el(
          'div',
          { class: 'gb-field gb-actions' },
          historyButton,
          el(
            'button',
            { type: 'button', class: 'btn btn-secondary gb-commands', onclick: chatCommands },
            icon('fa-comment'),
            ' Commandes chat',
          ),
          el(
            'button',
            { type: 'button', class: 'btn btn-secondary gb-look', onclick: customise },
            icon('fa-palette'),
            " Personnaliser l'apparence",
          ),
        ),
      ),
    );
  }

  function chips(s) {
    return el(
      'div',
      { class: 'gb-chips' },
      el('span', { class: 'gb-chip' }, `Top ${s.top}`),
      el('span', { class: 'gb-chip' }, s.sort === 'pieces' ? 'Pièces' : 'Combo'),
      el(
        'span',
        { class: 'gb-chip' },
        s.periode === 'perso' ? `Du ${frDay(s.from)} au ${frDay(s.to)}` : 'Depuis toujours',
      ),
    );
  }

  function makeCard(board) {
    const card = { key: board.key, board, preview: '' };
    card.frameBox = el('div', { class: 'gb-preview' });
    card.chips = el('div');
    card.head = el('div', { class: 'gb-card-head' });
    card.command = el('input', {
      type: 'text',
      class: 'form-control gb-command',
      maxlength: '20',
      spellcheck: 'false',
      autocomplete: 'off',
    });
    card.command.addEventListener('keydown', (e) => e.key === 'Enter' && card.command.blur());
    card.command.addEventListener('blur', async () => {
      const text = card.command.value.trim();
      if (text === card.board.command) return;
      if (!text || /\s/.test(text)) {
        toast('Une commande : un seul mot, sans espace (ex. !rose).', 'warning');
        card.command.value = card.board.command;
        return;
      }
      await update(card, { command: text });
    });
    card.always = el('input', { type: 'checkbox', class: 'gb-always' });
    card.always.addEventListener('change', () => update(card, { always: card.always.checked }));
    card.node = el(
      'div',
      { class: 'card gb-card', 'data-key': board.key },
      card.frameBox,
      card.chips,
      card.head,
      el('label', { class: 'gb-command-row' }, el('span', null, 'Commande'), card.command),
      el('label', { class: 'gb-always-row' }, card.always, ' Toujours affiché'),
      el(
        'div',
        { class: 'gb-card-actions' },
        el(
          'button',
          { type: 'button', class: 'btn btn-secondary gb-show', disabled: !inApp, onclick: () => show(card) },
          icon('fa-eye'),
          ' Afficher',
        ),
        el(
          'button',
          { type: 'button', class: 'btn btn-ghost gb-delete', disabled: !inApp, onclick: () => remove(card) },
          icon('fa-trash'),
          ' Supprimer',
        ),
      ),
    );
    return card;
  }

  function drawCard(card, board) {
    card.board = board;
    const { link, preview } = boardLinks(status, board.key);
    if (preview !== card.preview) {
      card.preview = preview;
      setChildren(
        card.frameBox,
        preview
          ? el('iframe', {
              src: preview,
              title: `Classement ${board.gift_name}`,
              tabindex: '-1',
              'aria-hidden': 'true',
              class: 'gb-frame',
            })
          : el(
              'div',
              { class: 'gb-no-preview' },
              icon('fa-plug-circle-xmark'),
              el('span', null, 'Aperçu indisponible'),
            ),
      );
    }
    setChildren(card.chips, chips(file.settings));
    const gift = gifts.find((g) => Number(g.id) === Number(board.gift_id));
    setChildren(
      card.head,
      gift ? giftPicture(gift) : el('span', { class: 'gift-pic' }, icon('fa-gift')),
      el('strong', { class: 'gb-gift-name', title: board.gift_name }, board.gift_name),
      el(
        'button',
        {
          type: 'button',
          class: 'ov-icon-btn gb-copy',
          title: 'Copier le lien',
          'aria-label': 'Copier le lien',
          disabled: !link,
          onclick: () => copyText(link, 'Lien copié'),
        },
        icon('fa-link'),
      ),
    );
    if (document.activeElement !== card.command) card.command.value = board.command;
    card.command.setAttribute('aria-label', `Commande de ${board.gift_name}`);
    card.always.checked = !!board.always;
  }

  function drawList() {
    const boards = file.boards || [];
    count.textContent = String(boards.length);
    for (const [key, card] of cards) {
      if (!boards.some((b) => b.key === key)) {
        card.node.remove();
        cards.delete(key);
      }
    }
    if (!boards.length) {
      setChildren(
        grid,
        el(
          'div',
          { class: 'card empty-state gb-empty' },
          icon('fa-trophy'),
          el('h3', null, "Aucun classement pour l'instant"),
          el(
            'p',
            null,
            "Ajoute un cadeau (Galaxie, Rose…) : son classement des viewers qui l'ont le plus envoyé, avec son lien pour OBS ou ZEZA Studio et sa commande chat.",
          ),
          el(
            'button',
            { type: 'button', class: 'btn btn-primary', disabled: !inApp, onclick: () => addGift() },
            icon('fa-plus'),
            ' Ajouter un cadeau',
          ),
        ),
      );
      return;
    }
    const nodes = boards.map((b) => {
      const card = cards.get(b.key) || makeCard(b);
      cards.set(b.key, card);
      drawCard(card, b);
      return card.node;
    });
    setChildren(grid, nodes);
  }

  function apply(next) {
    if (!alive || !next || typeof next !== 'object') return;
    file = next;
    drawSettings();
    drawList();
  }

  async function update(card, change) {
    try {
      apply(await giftBoardsUpdate({ board: { ...card.board, ...change } }));
    } catch (e) {
      errorToast(e);
      drawCard(card, card.board);
    }
  }

  async function show(card) {
    try {
      await giftBoardsShow({ key: card.key });
      toast(`« ${card.board.gift_name} » affiché ${file.settings.duration_s} s`, 'success', 2500);
    } catch (e) {
      errorToast(e);
    }
  }

  async function remove(card) {
    const ok = await confirmPrompt(
      'Supprimer le classement',
      `Le classement de « ${card.board.gift_name} » et son lien ne montreront plus rien. Les cadeaux comptés restent.`,
      'Supprimer',
      true,
    );
    if (!ok) return;
    try {
      apply(await giftBoardsDelete({ key: card.key }));
    } catch (e) {
      errorToast(e);
    }
  }

  async function addGift() {
    if (!gifts.length) {
      try {
        gifts = (await getGifts()) || [];
      } catch (e) {
        errorToast(e);
      }
    }
    let seen = [];
    try {
      seen = (await giftBoardsGiftsSeen()) || [];
    } catch {
      seen = [];
    }
    const used = new Set((file?.boards || []).map((b) => Number(b.gift_id)));
    const free = gifts.filter((g) => !used.has(Number(g.id)));
    const order = new Map(seen.map(([id], i) => [Number(id), i]));
    free.sort(
      (a, b) =>
        (order.has(Number(a.id)) ? order.get(Number(a.id)) : Infinity) -
        (order.has(Number(b.id)) ? order.get(Number(b.id)) : Infinity),
    );
    let closeDialog = null;
    const picker = createGiftPicker({
      gifts: free,
      emptyText:
        "Aucun cadeau connu pour l'instant : connecte-toi à ton live ou mets les cadeaux à jour dans Paramètres.",
      onPick: async (gift) => {
        if (closeDialog) closeDialog(null);
        try {
          apply(await giftBoardsAdd({ giftId: Number(gift.id), giftName: String(gift.name ?? '') }));
        } catch (e) {
          errorToast(e);
        }
      },
    });
    await modal({
      title: 'Ajouter un cadeau',
      large: true,
      body: picker.el,
      buttons: [{ label: 'Annuler', value: null }],
      onOpen: (close) => (closeDialog = close),
    });
  }

  async function chatCommands() {
    const s = file.settings;
    const list = (file.boards || []).length
      ? el(
          'ul',
          { class: 'gb-command-list' },
          file.boards.map((b) => el('li', null, el('code', null, b.command), ` ${b.gift_name}`)),
        )
      : el(
          'p',
          null,
          'Ajoute un cadeau : sa commande est faite à partir de son nom (tu peux la changer sur sa carte).',
        );
    const duration = el('input', {
      type: 'number',
      class: 'form-control',
      id: 'gb-duration',
      value: String(s.duration_s),
    });
    const cooldown = el('input', {
      type: 'number',
      class: 'form-control',
      id: 'gb-cooldown',
      value: String(s.viewer_cooldown_s),
    });
    const chosen = await modal({
      title: 'Commandes chat',
      body: [
        el(
          'p',
          { class: 'hint' },
          "Un viewer tape la commande d'un cadeau dans le chat : son classement s'affiche à l'écran. Une commande tapée pendant qu'il est affiché le prolonge.",
        ),
        list,
        el('label', { for: 'gb-duration' }, "Temps à l'écran (secondes, 3 à 60)"),
        duration,
        el('label', { for: 'gb-cooldown' }, 'Attente par viewer (secondes, 0 à 600)'),
        cooldown,
      ],
      buttons: [
        { label: 'Annuler', value: null },
        { label: 'Enregistrer', value: 'save', class: 'btn-primary' },
      ],
    });
    if (chosen !== 'save') return;
    const d = Math.round(Number(duration.value));
    const c = Math.round(Number(cooldown.value));
    if (!(d >= 3 && d <= 60) || !(c >= 0 && c <= 600))
      return toast("Valeurs hors limites : rien n'a changé.", 'warning');
    await saveSettings({ duration_s: d, viewer_cooldown_s: c });
  }

  async function customise() {
    const s = file.settings;
    let look = s.look;
    const tiles = STYLES.map(([id, label]) =>
      el('button', { type: 'button', class: 'gb-style', 'data-look': id, 'aria-pressed': String(id === look) }, label),
    );
    tiles.forEach((t) =>
      t.addEventListener('click', () => {
        look = t.dataset.look;
        tiles.forEach((x) => x.setAttribute('aria-pressed', String(x === t)));
      }),
    );
    const accent = el('input', { type: 'color', id: 'gb-accent', 'aria-label': "Couleur d'accent", value: s.accent });
    const title = el('input', { type: 'checkbox', id: 'gb-title', checked: s.title ? '' : null });
    const chosen = await modal({
      title: "Personnaliser l'apparence",
      body: [
        el('h4', null, 'Style'),
        el('div', { class: 'gb-styles' }, tiles),
        el('label', { for: 'gb-accent' }, "Couleur d'accent (1ʳᵉ place, couronne)"),
        accent,
        el('label', { class: 'gb-title-row' }, title, ' Afficher le nom du cadeau en titre'),
      ],
      buttons: [
        { label: 'Annuler', value: null },
        { label: 'Appliquer', value: 'apply', class: 'btn-primary' },
      ],
    });
    if (chosen === 'apply') await saveSettings({ look, accent: accent.value, title: title.checked });
  }

  async function importHistory() {
    if (importing || !inApp) return;
    const go = await confirmPrompt(
      'Importer mon historique TIK360',
      [
        el(
          'p',
          null,
          'Tous les cadeaux que TIK360 a comptés, viewer par viewer et jour par jour, rejoignent tes classements (« Depuis toujours » et les périodes personnalisées).',
        ),
        el(
          'p',
          null,
          "TIK360 doit être ouvert sur ce PC et connecté à ton compte (pas pendant un live). Il n'est pas modifié : Trovalen ZEZA lit seulement. Compte 5 à 10 minutes.",
        ),
        el(
          'p',
          null,
          "Les jours que Trovalen ZEZA a déjà comptés lui-même restent tels quels. Importer à nouveau remplace l'import précédent : rien n'est compté deux fois.",
        ),
      ],
      'Importer',
    );
    if (!go || importing || !alive) return;
    importing = true;
    historyBusy('Connexion à TIK360…');
    stopProgress = onGiftBoardsHistoryProgress((p) => alive && importing && historyBusy(historyProgressText(p)));
    try {
      const report = await giftBoardsTik360History();
      if (alive)
        await modal({
          title: 'Historique TIK360 importé',
          body: el('div', { class: 'gb-history-report' }, historyReportLines(report || {})),
          buttons: [{ label: 'OK', value: 'ok', class: 'btn-primary' }],
        });
    } catch (e) {
      if (alive) errorToast(e);
    } finally {
      importing = false;
      stopProgress?.();
      stopProgress = null;
      if (alive) historyIdle();
    }
  }

  const stops = [
    onGiftBoardsChanged((payload) => apply(payload)),
    onOverlayStatus((payload) => {
      if (!alive) return;
      status = payload;
      if (file) drawList();
    }),
  ];
  giftBoardsGet().then(apply, (e) => alive && errorToast(e));
  overlayCheckLinks().then(
    (s) => {
      if (!alive) return;
      status = s;
      if (file) drawList();
    },
    () => {},
  );
  getGifts().then(
    (list) => {
      if (!alive) return;
      gifts = Array.isArray(list) ? list : [];
      if (file) drawList();
    },
    () => {},
  );

  return {
    node,
    dispose() {
      alive = false;
      stops.forEach((stop) => stop());
      stopProgress?.();
      stopProgress = null;
    },
  };
}
