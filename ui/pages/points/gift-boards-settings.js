// The gift boards tab's shared settings: the settings card (lines shown, order, period, the
// history import's button) and its two dialogs, the chat commands and the look.
import { el, icon } from '../../runtime/dom.js';
import { place, setAttrs, settle, showValue } from '../../runtime/drawing.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { modal } from '../../runtime/dialog.js';
import { inApp, OUTSIDE_APP } from '../../runtime/client.js';
import { giftBoardsSetSettings } from '../../runtime/commands.gen.js';
import { DAY, STYLES, TOPS, localDay } from './gift-boards-rules.js';

export function giftBoardsSettings(gb) {
  const { settingsCard, historyButton } = gb;

  async function saveSettings(change) {
    if (!gb.file) return;
    if (!inApp) return toast(OUTSIDE_APP, 'info');
    try {
      gb.apply(await giftBoardsSetSettings({ settings: { ...gb.file.settings, ...change } }));
    } catch (e) {
      errorToast(e);
    }
  }

  // A group of buttons of which one is pressed, made once: `show(value)` presses the one of the
  // stored value, `pick(value)` hears another one chosen.
  function toggles(key, label, options, pick, ...after) {
    let current = null;
    const buttons = options.map(([value, text, ico]) => [
      value,
      el(
        'button',
        { type: 'button', class: 'gb-toggle', onclick: () => value !== current && pick(value) },
        ico ? icon(ico) : null,
        ico ? ` ${text}` : text,
      ),
    ]);
    const node = el(
      'div',
      { class: 'gb-field', role: 'group', 'aria-label': label, 'data-key': key },
      el('span', { class: 'gb-field-label' }, label),
      buttons.map(([, button]) => button),
      after,
    );
    const show = (value) => {
      current = value;
      for (const [v, button] of buttons) setAttrs(button, { 'aria-pressed': String(v === value) });
    };
    return { node, show };
  }

  // The settings card is made once and shows each change in place: a field being typed in stays in
  // the page with what it holds, and saves only what the streamer leaves in it.
  const other = el('input', {
    type: 'number',
    min: '1',
    max: '50',
    class: 'form-control gb-top',
    placeholder: '…',
    'aria-label': 'Nombre de lignes',
    title: 'Un autre nombre de lignes (1 à 50)',
  });
  const takeTop = () => {
    const n = Number(other.value);
    if (Number.isInteger(n) && n >= 1 && n <= 50 && n !== gb.file.settings.top) saveSettings({ top: n });
  };
  other.addEventListener('change', takeTop);
  other.addEventListener('keydown', (e) => e.key === 'Enter' && takeTop());
  const top = toggles(
    'top',
    'Afficher',
    TOPS.map((n) => [n, `Top ${n}`]),
    (n) => saveSettings({ top: n }),
    other,
  );
  const sort = toggles(
    'sort',
    'Classer par',
    [
      ['pieces', 'Pièces', 'fa-coins'],
      ['combo', 'Combo', 'fa-fire'],
    ],
    (value) => saveSettings({ sort: value }),
  );
  const periode = toggles(
    'periode',
    'Période',
    [
      ['toujours', 'Depuis toujours', 'fa-infinity'],
      ['perso', 'Personnalisée', 'fa-calendar'],
    ],
    (value) => {
      const s = gb.file.settings;
      if (value !== 'perso') return saveSettings({ periode: value });
      const today = new Date();
      const before = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 6);
      return saveSettings({ periode: value, from: s.from || localDay(before), to: s.to || localDay(today) });
    },
  );
  // Chromium changes a date at each part typed in it: a day typed is saved when the field is left
  // or on Enter, one picked from the calendar at once. Once saved, the field shows what is stored
  // (the program puts two days given the wrong way round in order).
  const date = (label, key) => {
    const input = el('input', { type: 'date', class: 'form-control gb-date', 'aria-label': label });
    let typed = false;
    const take = () => {
      typed = false;
      if (!DAY.test(input.value)) return;
      settle(input);
      if (input.value !== gb.file.settings[key]) saveSettings({ [key]: input.value });
    };
    input.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') take();
      else if (e.key !== 'Tab' && e.key !== 'Shift') typed = true;
    });
    input.addEventListener('change', () => !typed && take());
    input.addEventListener('blur', () => typed && take());
    return input;
  };
  const from = date('Premier jour', 'from');
  const to = date('Dernier jour', 'to');
  const dates = el(
    'div',
    { class: 'gb-field gb-dates', 'data-key': 'dates' },
    el('span', null, 'Du '),
    from,
    el('span', null, ' au '),
    to,
  );
  const actions = el(
    'div',
    { class: 'gb-field gb-actions', 'data-key': 'actions' },
    historyButton,
    el(
      'button',
      { type: 'button', class: 'btn btn-secondary gb-commands', onclick: () => chatCommands() },
      icon('fa-comment'),
      ' Commandes chat',
    ),
    el(
      'button',
      { type: 'button', class: 'btn btn-secondary gb-look', onclick: () => customise() },
      icon('fa-palette'),
      " Personnaliser l'apparence",
    ),
  );
  const row = el('div', { class: 'gb-settings-row' });

  function drawSettings() {
    const s = gb.file.settings;
    top.show(s.top);
    showValue(other, s.top);
    other.classList.toggle('marked', !TOPS.includes(s.top));
    sort.show(s.sort);
    periode.show(s.periode);
    showValue(from, s.from);
    showValue(to, s.to);
    // The dates show with a period of the streamer's own; a day being typed as the period changes
    // elsewhere goes with its part, saving nothing.
    place(row, top.node, sort.node, periode.node, s.periode === 'perso' ? dates : null, actions);
    place(settingsCard, row);
  }

  async function chatCommands() {
    const s = gb.file.settings;
    const list = (gb.file.boards || []).length
      ? el(
          'ul',
          { class: 'gb-command-list' },
          gb.file.boards.map((b) => el('li', null, el('code', null, b.command), ` ${b.gift_name}`)),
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
    const s = gb.file.settings;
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

  return { saveSettings, drawSettings };
}
