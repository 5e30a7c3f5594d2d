// The moderators' view of the shared overlays: the reported ones first, each with its reasons,
// the decisions (show again, hide, remove, erase), the last moderator edit undone, and
// "Modifier", which opens a local copy that "Publier pour tous" publishes again.
import { el, icon, setChildren } from '../../runtime/dom.js';
import { keyedRows, place, setAttrs, setText } from '../../runtime/drawing.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { errorText } from '../../runtime/errors.js';
import { confirmPrompt } from '../../runtime/dialog.js';
import {
  shareModDecide,
  shareModImport,
  shareModList,
  shareModPreview,
  shareModUndo,
} from '../../runtime/commands.gen.js';
import { moderationDate, shareGamesText, sharePageLinks } from './gallery-rules.js';

const CHIPS = [
  ['signale', 'Signalés'],
  ['', 'Tous'],
  ['ok', 'Affichés'],
  ['masque', 'Masqués'],
  ['supprime', 'Supprimés'],
];
const BADGES = { ok: 'Affiché', signale: 'Signalé', masque: 'Masqué', supprime: 'Supprimé' };

// Builds the view in `container`. `ctx`: {status(), games(), miniature(still, format),
// openEditor(key)}. Returns {reload, destroy}.
export function mountModeration(container, ctx) {
  let alive = true;
  let statut = 'signale';
  let seq = 0;
  let minis = [];
  const chips = CHIPS.map(([value, label]) =>
    el(
      'button',
      {
        type: 'button',
        class: 'shr-chip',
        'data-statut': value,
        'aria-pressed': String(value === statut),
        onclick: () => {
          statut = value;
          for (const c of chips) c.setAttribute('aria-pressed', String(c.dataset.statut === statut));
          reload();
        },
      },
      label,
    ),
  );
  const grid = el('div', { class: 'shr-grid' });
  const foot = el('div', { class: 'shr-foot' });
  const root = el(
    'div',
    { class: 'shr-mod' },
    el('div', { class: 'shr-bar' }, icon('fa-shield-halved'), chips),
    grid,
    foot,
  );
  container.appendChild(root);

  const loadingHint = el('p', { class: 'hint' }, 'Chargement…');
  const failureText = el('p');
  const failureCard = el('div', { class: 'card empty-state shr-error' }, icon('fa-shield-halved'), failureText);
  const emptyCard = el(
    'div',
    { class: 'card empty-state shr-empty' },
    icon('fa-circle-check'),
    el('p', null, 'Rien ici.'),
  );
  // The cards stay while the list is read again (after a decision, another chip): each is written
  // from the answer, and one whose overlay left the list goes (its focused button handing the
  // keyboard to the next card's).
  let shown = new Map(); // id -> miniature of the cards in the grid
  async function reload() {
    const mine = ++seq;
    place(foot, loadingHint);
    let items;
    try {
      const answer = await shareModList({ statut });
      items = Array.isArray(answer) ? answer.filter((i) => i && typeof i.id === 'string') : [];
    } catch (e) {
      if (!alive || mine !== seq) return;
      setText(failureText, errorText(e));
      place(foot, failureCard);
      return;
    }
    if (!alive || mine !== seq) return;
    keyedRows(grid, items, { key: (i) => i.id, build: card, update: writeCard });
    const now = new Map();
    for (const item of items) if (shown.has(item.id)) now.set(item.id, shown.get(item.id));
    for (const [id, m] of shown) if (!now.has(id) && m) m.stop();
    shown = now;
    minis = [...shown.values()].filter(Boolean);
    place(foot, items.length ? null : emptyCard);
  }

  const decide = (item, action) => async () => {
    const asks = {
      supprimer: [
        'Supprimer de la galerie',
        `« ${String(item.title ?? '')} » ne sera plus visible, et son auteur ne pourra plus le partager.`,
        'Supprimer',
      ],
      effacer: [
        "Effacer l'overlay partagé",
        `« ${String(item.title ?? '')} » et ses images seront effacés pour de bon.`,
        'Effacer',
      ],
    }[action];
    if (asks && !(await confirmPrompt(asks[0], asks[1], asks[2], true))) return;
    try {
      await shareModDecide({ id: item.id, action });
    } catch (e) {
      errorToast(e);
      return;
    }
    toast('Décision enregistrée', 'success');
    if (alive) reload();
  };

  // A card, made once per shared overlay: its preview is asked once, its texts and buttons written
  // from each answer.
  function card(row) {
    const id = row.item.id;
    const format = row.item.format;
    shown.set(id, null);
    const preview = el(
      'div',
      { class: `crt-mini crt-mini-${format === 'portrait' ? 'portrait' : 'paysage'} shr-mod-preview` },
      el('span', { class: 'hint' }, 'Aperçu…'),
    );
    shareModPreview({ id }).then(
      () => {
        // A card gone from the list since gets no miniature.
        if (!alive || !preview.isConnected) return;
        const m = ctx.miniature(sharePageLinks(ctx.status(), id).still, format);
        shown.set(id, m);
        minis.push(m);
        preview.replaceWith(m.box);
      },
      () => alive && setChildren(preview, icon('fa-eye-slash')),
    );
    const button = (ic, onclick, cls = 'btn-secondary', extra = {}) => {
      const label = el('span');
      const b = el('button', { type: 'button', class: `btn ${cls} btn-sm`, onclick, ...extra }, icon(ic), label);
      return { b, label };
    };
    const edit = button(
      'fa-pen-to-square',
      async () => {
        try {
          const answer = await shareModImport({ id: row.item.id });
          if (alive && answer && typeof answer.key === 'string') ctx.openEditor(answer.key);
        } catch (e) {
          errorToast(e);
        }
      },
      'btn-primary',
      { title: "Ouvrir dans l'éditeur (la version partagée change pour tous à la publication)" },
    );
    setText(edit.label, ' Modifier');
    row.undo = button('fa-clock-rotate-left', async () => {
      const item = row.item;
      const ok = await confirmPrompt(
        'Annuler la dernière modification',
        `« ${String(item.title ?? '')} » revient à sa version d'avant la dernière modification.`,
        'Annuler la modification',
      );
      if (!ok) return;
      try {
        await shareModUndo({ id: item.id });
      } catch (e) {
        errorToast(e);
        return;
      }
      toast('Modification annulée', 'success');
      if (alive) reload();
    });
    setText(row.undo.label, ' Annuler la modif');
    row.back = button('fa-rotate-left', () => decide(row.item, 'remettre')());
    setText(row.back.label, ' Remettre');
    const hide = button('fa-eye-slash', () => decide(row.item, 'masquer')());
    setText(hide.label, ' Masquer');
    const ban = button('fa-ban', () => decide(row.item, 'supprimer')(), 'btn-danger');
    setText(ban.label, ' Supprimer');
    const erase = button('fa-trash', () => decide(row.item, 'effacer')(), 'btn-danger');
    setText(erase.label, ' Effacer');
    row.actions = { edit: edit.b, undo: row.undo.b, back: row.back.b, hide: hide.b, ban: ban.b, erase: erase.b };
    row.title = el('h4', { class: 'shr-title' });
    row.badge = el('span');
    row.author = el('span');
    row.games = el('span');
    row.reports = el('span');
    row.reasons = el('div', { class: 'shr-motifs' });
    row.editText = el('span');
    row.edited = el('div', { class: 'shr-line hint' }, icon('fa-pen'), row.editText);
    row.buttons = el('div', { class: 'shr-actions shr-mod-actions' });
    return el(
      'div',
      { class: 'card shr-card', 'data-id': id },
      preview,
      row.title,
      row.badge,
      el('div', { class: 'shr-line shr-author' }, icon('fa-user'), row.author),
      el('div', { class: 'shr-line shr-games' }, icon('fa-gamepad'), row.games),
      el('div', { class: 'shr-line' }, icon('fa-flag'), row.reports),
      row.reasons,
      row.edited,
      row.buttons,
    );
  }
  function writeCard(row, item) {
    const status = BADGES[item.status] ? item.status : 'ok';
    const reasons = (Array.isArray(item.motifs) ? item.motifs : [])
      .map((m) => (m && typeof m.motif === 'string' ? m.motif.trim() : ''))
      .filter(Boolean)
      .slice(0, 5);
    setText(row.title, String(item.title ?? ''));
    setAttrs(row.badge, { class: `shr-badge shr-st-${status}` });
    setText(row.badge, BADGES[status]);
    setText(row.author, ` @${String(item.author ?? '')}`);
    setText(row.games, ` ${shareGamesText(item.games, ctx.games())}`);
    setText(row.reports, ` ${Number(item.reports) || 0} signalement${Number(item.reports) >= 2 ? 's' : ''}`);
    keyedRows(
      row.reasons,
      reasons.map((text, at) => ({ at, text })),
      {
        key: (r) => r.at,
        build: () => el('div', { class: 'shr-line shr-motif-line' }),
        update: (r, { text }) => setText(r.node, `« ${text} »`),
      },
    );
    const edited = !!(item.last_edit && item.last_edit.by);
    row.edited.hidden = !edited;
    if (edited)
      setText(row.editText, ` Modifié par ${String(item.last_edit.by)} le ${moderationDate(item.last_edit.at)}`);
    setAttrs(row.actions.back, { disabled: status === 'ok' });
    const a = row.actions;
    place(row.buttons, a.edit, Number(item.edits) > 0 ? a.undo : null, a.back, a.hide, a.ban, a.erase);
  }

  return {
    reload,
    destroy: () => {
      alive = false;
      for (const m of minis) m.stop();
      root.remove();
    },
  };
}
