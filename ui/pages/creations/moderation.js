// The moderators' view of the shared overlays: the reported ones first, each with its reasons,
// the decisions (show again, hide, remove, erase), the last moderator edit undone, and
// "Modifier", which opens a local copy that "Publier pour tous" publishes again.
import { el, icon, setChildren } from '../../runtime/dom.js';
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

  async function reload() {
    const mine = ++seq;
    for (const m of minis) m.stop();
    minis = [];
    setChildren(grid);
    setChildren(foot, el('p', { class: 'hint' }, 'Chargement…'));
    let items;
    try {
      const answer = await shareModList({ statut });
      items = Array.isArray(answer) ? answer.filter((i) => i && typeof i.id === 'string') : [];
    } catch (e) {
      if (!alive || mine !== seq) return;
      setChildren(
        foot,
        el('div', { class: 'card empty-state shr-error' }, icon('fa-shield-halved'), el('p', null, errorText(e))),
      );
      return;
    }
    if (!alive || mine !== seq) return;
    setChildren(grid, items.map(card));
    setChildren(
      foot,
      items.length
        ? null
        : el('div', { class: 'card empty-state shr-empty' }, icon('fa-circle-check'), el('p', null, 'Rien ici.')),
    );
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

  function card(item) {
    const mine = seq;
    const preview = el(
      'div',
      { class: `crt-mini crt-mini-${item.format === 'portrait' ? 'portrait' : 'paysage'} shr-mod-preview` },
      el('span', { class: 'hint' }, 'Aperçu…'),
    );
    // A card of a list read again since gets no miniature.
    shareModPreview({ id: item.id }).then(
      () => {
        if (!alive || mine !== seq) return;
        const m = ctx.miniature(sharePageLinks(ctx.status(), item.id).still, item.format);
        minis.push(m);
        preview.replaceWith(m.box);
      },
      () => alive && setChildren(preview, icon('fa-eye-slash')),
    );
    const status = BADGES[item.status] ? item.status : 'ok';
    const reasons = (Array.isArray(item.motifs) ? item.motifs : [])
      .map((m) => (m && typeof m.motif === 'string' ? m.motif.trim() : ''))
      .filter(Boolean)
      .slice(0, 5);
    const button = (ic, label, onclick, cls = 'btn-secondary', extra = {}) =>
      el('button', { type: 'button', class: `btn ${cls} btn-sm`, onclick, ...extra }, icon(ic), ` ${label}`);
    const edit = button(
      'fa-pen-to-square',
      'Modifier',
      async () => {
        try {
          const answer = await shareModImport({ id: item.id });
          if (alive && answer && typeof answer.key === 'string') ctx.openEditor(answer.key);
        } catch (e) {
          errorToast(e);
        }
      },
      'btn-primary',
      { title: "Ouvrir dans l'éditeur (la version partagée change pour tous à la publication)" },
    );
    return el(
      'div',
      { class: 'card shr-card', 'data-id': item.id },
      preview,
      el('h4', { class: 'shr-title' }, String(item.title ?? '')),
      el('span', { class: `shr-badge shr-st-${status}` }, BADGES[status]),
      el('div', { class: 'shr-line shr-author' }, icon('fa-user'), ` @${String(item.author ?? '')}`),
      el('div', { class: 'shr-line shr-games' }, icon('fa-gamepad'), ` ${shareGamesText(item.games, ctx.games())}`),
      el(
        'div',
        { class: 'shr-line' },
        icon('fa-flag'),
        ` ${Number(item.reports) || 0} signalement${Number(item.reports) >= 2 ? 's' : ''}`,
      ),
      reasons.map((r) => el('div', { class: 'shr-line shr-motif-line' }, `« ${r} »`)),
      item.last_edit && item.last_edit.by
        ? el(
            'div',
            { class: 'shr-line hint' },
            icon('fa-pen'),
            ` Modifié par ${String(item.last_edit.by)} le ${moderationDate(item.last_edit.at)}`,
          )
        : null,
      el(
        'div',
        { class: 'shr-actions shr-mod-actions' },
        edit,
        Number(item.edits) > 0
          ? button('fa-clock-rotate-left', 'Annuler la modif', async () => {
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
            })
          : null,
        button('fa-rotate-left', 'Remettre', decide(item, 'remettre'), 'btn-secondary', { disabled: status === 'ok' }),
        button('fa-eye-slash', 'Masquer', decide(item, 'masquer')),
        button('fa-ban', 'Supprimer', decide(item, 'supprimer'), 'btn-danger'),
        button('fa-trash', 'Effacer', decide(item, 'effacer'), 'btn-danger'),
      ),
    );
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
