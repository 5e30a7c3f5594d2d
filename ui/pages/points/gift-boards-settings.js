// The gift boards tab's shared settings: the settings card (lines shown, order, period, the
// history import's button) and its two dialogs, the chat commands and the look.
import { el, icon, setChildren } from '../../runtime/dom.js';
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
    const s = gb.file.settings;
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
