// The "Overlays partagés" tab: the overlays other streamers share, filtered by game and title,
// page after page. "Utiliser" adopts a copy into the streamer's own creations and shows its links
// and, when its author attached one, the scene to import; "Signaler" reports an overlay. Titles,
// authors and reasons come from strangers: they only ever go in as text.
import { el, icon, setChildren } from '../../runtime/dom.js';
import { keyedRows, place, setAttrs, setText } from '../../runtime/drawing.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { errorText } from '../../runtime/errors.js';
import { modal } from '../../runtime/dialog.js';
import { isBusy, markBusy, whileBusy } from '../../runtime/focus.js';
import { linksBody } from '../../components/links-dialog.js';
import { importSceneCode } from '../../components/scene-import.js';
import { getPresets, shareAdopt, shareMe, shareReport, sharesList } from '../../runtime/commands.gen.js';
import { heldText, serverState } from '../../runtime/overlay-server.js';
import { creationLinks } from './creations-rules.js';
import { mountModeration } from './moderation.js';
import {
  REPORT_REASON_MAX,
  reportReasonSent,
  shareAge,
  shareCodeShown,
  shareGamesText,
  sharePageLinks,
} from './gallery-rules.js';

const SEARCH_DELAY_MS = 350;
const NOTE_MS = 12000;

// Builds the gallery in `container`. `ctx`: {status() (the overlay server's status), games()
// (the games {id, label}), miniature(still, format) → {box, stop}, openEditor(key)}. Returns the
// destroy operation.
export function mountGallery(container, ctx) {
  let alive = true;
  let items = [];
  let more = false;
  let page = 0;
  let loading = false;
  let failure = '';
  let seq = 0;
  let searchTimer = null;
  let minis = [];

  const game = el(
    'select',
    { class: 'form-control shr-game', 'aria-label': 'Jeu' },
    el('option', { value: '' }, 'Tous les jeux'),
    el('option', { value: 'evenements-tiktok' }, 'Événements TikTok'),
  );
  // The games come with the catalogues, maybe after the gallery opened.
  let gamesShown = 0;
  const fillGames = () => {
    const known = ctx.games();
    if (known.length === gamesShown) return;
    gamesShown = known.length;
    while (game.options.length > 2) game.remove(2);
    for (const g of known) game.appendChild(el('option', { value: g.game }, g.label));
  };
  fillGames();
  const search = el('input', {
    type: 'search',
    class: 'form-control shr-search',
    placeholder: 'Chercher un titre',
    maxlength: '60',
    'aria-label': 'Chercher un titre',
  });
  const grid = el('div', { class: 'shr-grid' });
  const foot = el('div', { class: 'shr-foot' });
  const who = el('p', { class: 'hint shr-me' });
  const galleryView = el(
    'div',
    { class: 'shr-gallery-view' },
    el('div', { class: 'shr-bar' }, icon('fa-filter'), game, search),
    grid,
    foot,
  );
  // For moderators: the gallery and the moderation view, the latter built when first opened and
  // read again each time.
  const views = el('div', { class: 'shr-views', role: 'tablist', hidden: true });
  const modHolder = el('div', { class: 'shr-mod-holder', hidden: true });
  let moderation = null;
  const viewTab = (id, ic, label) =>
    el(
      'button',
      {
        type: 'button',
        role: 'tab',
        class: 'crt-tab',
        'data-view': id,
        'aria-selected': String(id === 'galerie'),
        onclick: () => showView(id),
      },
      icon(ic),
      ` ${label}`,
    );
  setChildren(
    views,
    viewTab('galerie', 'fa-images', 'Galerie'),
    viewTab('moderation', 'fa-shield-halved', 'Modération'),
  );
  function showView(id) {
    for (const b of views.children) {
      b.setAttribute('aria-selected', String(b.dataset.view === id));
      b.classList.toggle('on', b.dataset.view === id);
    }
    galleryView.hidden = id !== 'galerie';
    modHolder.hidden = id !== 'moderation';
    if (id !== 'moderation') return;
    if (!moderation) moderation = mountModeration(modHolder, ctx);
    moderation.reload();
  }
  const root = el('div', { class: 'shr-gallery' }, views, galleryView, modHolder, who);
  container.appendChild(root);

  game.addEventListener('change', () => load(0));
  search.addEventListener('input', () => {
    clearTimeout(searchTimer);
    searchTimer = setTimeout(() => load(0), SEARCH_DELAY_MS);
  });

  // Only the answer of the latest request is used.
  async function load(which) {
    const mine = ++seq;
    loading = true;
    failure = '';
    if (which === 0) {
      items = [];
      more = false;
    }
    draw();
    try {
      const answer = await sharesList({ jeu: game.value, q: search.value.trim(), page: which });
      if (!alive || mine !== seq) return;
      const got =
        answer && Array.isArray(answer.items) ? answer.items.filter((i) => i && typeof i.id === 'string') : [];
      const known = new Set(items.map((i) => i.id));
      items = which === 0 ? got : [...items, ...got.filter((i) => !known.has(i.id))];
      more = !!(answer && answer.more);
      page = which;
    } catch (e) {
      if (!alive || mine !== seq) return;
      failure = errorText(e);
    }
    loading = false;
    draw();
  }

  const failureText = el('p');
  const failureCard = el('div', { class: 'card empty-state shr-error' }, icon('fa-cloud'), failureText);
  const loadingHint = el('p', { class: 'hint' }, 'Chargement…');
  const emptyCard = el(
    'div',
    { class: 'card empty-state shr-empty' },
    icon('fa-share-nodes'),
    el('h4', null, "Aucun overlay partagé ici pour l'instant"),
    el('p', null, "Partage les tiens depuis « Mes créations » : bouton « Partager » d'une carte."),
  );
  const next = el(
    'button',
    { type: 'button', class: 'btn btn-secondary shr-more', onclick: () => load(page + 1) },
    'Voir plus',
  );

  // The cards are made once per shared overlay and stay as more pages come; a card's preview is
  // made again only when its address or its format changed.
  let shownMinis = new Map(); // id -> miniature
  function draw() {
    fillGames();
    const now = new Map();
    keyedRows(grid, items, {
      key: (i) => i.id,
      build: card,
      update: (row, item) => writeCard(row, item, now),
    });
    for (const [id, m] of shownMinis) if (now.get(id) !== m) m.stop();
    shownMinis = now;
    minis = [...now.values()];
    let state = null;
    if (failure) {
      setText(failureText, failure);
      state = failureCard;
    } else if (loading && !items.length) state = loadingHint;
    else if (!items.length) state = emptyCard;
    markBusy(next, loading);
    place(foot, state, more ? next : null);
  }

  function card(row) {
    const use = el('button', { type: 'button', class: 'btn btn-primary btn-sm shr-use' }, icon('fa-link'), ' Utiliser');
    // Busy while the copy is made (its questions give the keyboard back to it).
    use.addEventListener('click', () => whileBusy(use, () => adopt(row.item)));
    const report = el(
      'button',
      {
        type: 'button',
        class: 'btn btn-secondary btn-sm shr-report',
        title: 'Signaler',
        'aria-label': 'Signaler',
        onclick: () => reportDialog(row.item),
      },
      icon('fa-flag'),
    );
    row.title = el('h4', { class: 'shr-title' });
    row.author = el('span');
    row.games = el('span');
    row.scene = el(
      'div',
      { class: 'shr-line shr-has-scene', title: 'Son auteur fournit sa scène (dans « Utiliser »)' },
      icon('fa-list-check'),
      ' Scène fournie',
    );
    row.age = el('div', { class: 'shr-line hint' });
    row.rest = [
      row.title,
      el('div', { class: 'shr-line shr-author' }, icon('fa-user'), row.author),
      el('div', { class: 'shr-line shr-games' }, icon('fa-gamepad'), row.games),
    ];
    row.actions = el('div', { class: 'shr-actions' }, use, report);
    return el('div', { class: 'card shr-card', 'data-id': row.item.id });
  }
  function writeCard(row, item, now) {
    const { still } = sharePageLinks(ctx.status(), item.id);
    if (!row.mini || row.mini.still !== still || row.mini.format !== item.format) {
      if (row.mini) row.mini.stop();
      row.mini = ctx.miniature(still, item.format);
    }
    now.set(item.id, row.mini);
    setText(row.title, String(item.title ?? ''));
    setText(row.author, ` @${String(item.author ?? '')}`);
    setText(row.games, ` ${shareGamesText(item.games, ctx.games())}`);
    setText(row.age, shareAge(item.updated, Date.now()));
    place(row.node, row.mini.box, row.rest, item.scene ? row.scene : null, row.age, row.actions);
  }

  // The copy goes with the active scene (else the first), so that its grids show it.
  async function adopt(item) {
    let copy;
    try {
      const scenes = await getPresets();
      const list = scenes && Array.isArray(scenes.presets) ? scenes.presets : [];
      const scene = (scenes && scenes.active) || (list[0] && list[0].id) || '';
      copy = await shareAdopt({ id: item.id, scene: typeof scene === 'string' ? scene : '' });
    } catch (e) {
      errorToast(e);
      return;
    }
    if (!alive || !copy || typeof copy.key !== 'string') return;
    const { link } = creationLinks(ctx.status(), copy.key);
    const portrait = item.format === 'portrait';
    const body = [
      link
        ? el(
            'div',
            { class: 'links-dialog' },
            linksBody({
              link,
              whole: portrait ? '1080 × 1920' : '1920 × 1080',
              half: portrait ? '1080 × 960' : '1920 × 540',
            }),
          )
        : el(
            'p',
            { class: 'form-error' },
            serverState(ctx.status()) === 'held'
              ? heldText(ctx.status().error)
              : "Le serveur des overlays de l'app n'est pas démarré.",
          ),
      el(
        'p',
        { class: 'hint' },
        `Il est ajouté à « Mes créations » sous le nom « ${String(copy.name ?? '')} » : c'est ta copie, modifie-la à ta sauce. L'overlay partagé, lui, ne change jamais.`,
      ),
      item.scene
        ? sceneBlock(item.scene)
        : el(
            'p',
            { class: 'hint' },
            "Son auteur n'a pas fourni de scène : ses grilles montrent celle que tu as activée.",
          ),
    ];
    const answer = await modal({
      title: `Utiliser « ${String(item.title ?? '')} »`,
      large: true,
      body,
      buttons: [
        { label: 'Fermer', value: 'close', class: 'btn-ghost' },
        { label: 'Modifier', value: 'edit', class: 'btn-primary' },
      ],
    });
    if (answer === 'edit' && alive) ctx.openEditor(copy.key);
  }

  function sceneBlock(code) {
    const shown = shareCodeShown(code);
    const field = el('input', {
      type: 'text',
      class: 'form-control shr-code',
      readonly: true,
      'aria-label': 'Code de la scène',
    });
    field.value = shown;
    const copyButton = el('button', { type: 'button', class: 'btn btn-secondary btn-sm' }, icon('fa-copy'), ' Copier');
    copyButton.addEventListener('click', async () => {
      try {
        await navigator.clipboard.writeText(shown);
        toast('Code copié', 'success');
      } catch (e) {
        errorToast(e);
      }
    });
    const importButton = el(
      'button',
      { type: 'button', class: 'btn btn-primary btn-sm shr-import' },
      icon('fa-file-import'),
      ' Importer la scène',
    );
    // Busy while the scene is imported, then done for good: it keeps the keyboard, marked unusable.
    importButton.addEventListener('click', async () => {
      if (isBusy(importButton)) return;
      markBusy(importButton, true);
      try {
        const scene = await importSceneCode(code);
        if (!scene) {
          markBusy(importButton, false);
          return;
        }
        toast(`Scène « ${String(scene.name ?? '')} » ajoutée dans Scènes : active-la pour ton live.`, 'success', 8000);
        for (const note of Array.isArray(scene.notes) ? scene.notes : []) toast(String(note), 'warning', NOTE_MS);
        setChildren(importButton, icon('fa-check'), ' Scène importée');
      } catch (e) {
        errorToast(e);
        markBusy(importButton, false);
      }
    });
    return el(
      'div',
      { class: 'shr-scene' },
      el('h4', null, "Scène fournie par l'auteur"),
      el(
        'p',
        { class: 'hint' },
        "Importe-la pour avoir les mêmes cadeaux et actions que lui dans les grilles de l'overlay (ou colle ce code dans Scènes › Importer).",
      ),
      el('div', { class: 'form-row' }, field, copyButton, importButton),
    );
  }

  function reportDialog(item) {
    const reason = el('textarea', {
      class: 'form-control shr-motif',
      rows: '3',
      maxlength: String(REPORT_REASON_MAX),
      placeholder: 'Ce qui ne va pas (facultatif)',
      'aria-label': 'Motif',
    });
    const alert = el('p', { class: 'form-error', role: 'alert' });
    return modal({
      title: `Signaler « ${String(item.title ?? '')} »`,
      body: [
        el('p', null, "L'overlay sera masqué pour tout le monde jusqu'à la décision de la modération."),
        reason,
        alert,
      ],
      buttons: [
        { label: 'Annuler', value: 'cancel', class: 'btn-ghost' },
        {
          label: 'Signaler',
          value: 'ok',
          class: 'btn-danger',
          onClick: async () => {
            alert.textContent = '';
            try {
              await shareReport({ id: item.id, motif: reportReasonSent(reason.value.trim()) });
            } catch (e) {
              alert.textContent = errorText(e);
              return false;
            }
            toast("Merci, l'overlay est masqué en attendant la modération", 'success');
            items = items.filter((i) => i.id !== item.id);
            draw();
            return true;
          },
        },
      ],
    });
  }

  shareMe()
    .then((me) => {
      if (!alive || !me) return;
      if (typeof me.id === 'string' && me.id)
        who.textContent = `Identifiant de modération de cet ordinateur : ${me.id}`;
      if (me.moderator === true) {
        views.hidden = false;
        showView('galerie');
      }
    })
    .catch(() => {});
  load(0);

  return () => {
    alive = false;
    clearTimeout(searchTimer);
    for (const m of minis) m.stop();
    if (moderation) moderation.destroy();
    root.remove();
  };
}
