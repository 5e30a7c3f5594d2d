// The creations page: the streamer's free overlay pages, grouped into tiles of pages, each page
// with its own link and an optional WIN page. The list belongs to the back end: every change
// answers the list (or the new creation), which replaces the page's copy. Names come from the
// store and, through sharing, from strangers: they only ever go in as text.
import { el, icon, setChildren } from '../../runtime/dom.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { confirmPrompt, enterPressesPrimary, modal } from '../../runtime/dialog.js';
import { registerMenuProvider, SEPARATOR } from '../../runtime/menu.js';
import { readLocal, writeLocal } from '../../runtime/storage.js';
import { inApp } from '../../runtime/client.js';
import { linksDialog } from '../../components/links-dialog.js';
import { linkCodeNotice } from '../../components/link-code-notice.js';
import {
  creationsAddPage,
  creationsCreate,
  creationsDelete,
  creationsDeleteTile,
  creationsDuplicate,
  creationsList,
  creationsRename,
  creationsSave,
  creationsSetGame,
  getCatalogs,
  getPresets,
  overlayCheckLinks,
  overlayViewReports,
  shareModerating,
  sharesMine,
} from '../../runtime/commands.gen.js';
import { onCreationsChanged, onOverlayStatus, onOverlayView } from '../../runtime/events.gen.js';
import { PAGE_MODELS, buildPageModel, isColour, pageSize } from '../../../overlay-pages/shared/creation-model.js';
import { winPageDialog } from './win-dialog.js';
import { mountProject } from './project.js';
import { mountGallery } from './gallery.js';
import { mountLibrary } from './library.js';
import { publishDialog, shareDialog } from './share-dialog.js';
import { sketch } from './sketch.js';
import {
  FILTER_KEY,
  MAX_PAGES,
  NO_GAME,
  ageText,
  buildTiles,
  contentText,
  creationLinks,
  effectiveFilter,
  emptyFilterHint,
  filterOptions,
  formatLabel,
  gameLabel,
  gameList,
  indexAfterDelete,
  projectWarning,
  shareStatus,
  shareText,
  shownIndex,
  subtitle,
  tileDeleteText,
  tilePasses,
} from './creations-rules.js';

const SUBTITLES = {
  mes: 'Compose un overlay libre, au pixel près, en paysage ou en portrait. Chaque page a son propre lien (une page WIN en plus si tu veux).',
  partages:
    "Les overlays que d'autres streamers partagent : « Utiliser » en ajoute une copie à tes créations, à modifier à ta sauce (l'original ne change pas).",
  bibliotheque:
    "Les images de l'équipe Trovalen ZEZA, classées par jeu, à placer sur tes overlays (« + Bibliothèque » dans l'éditeur).",
};
const DEFAULT_NAME = 'Mon overlay';

const sizes = (format) =>
  format === 'portrait' ? { whole: '1080 × 1920', half: '1080 × 960' } : { whole: '1920 × 1080', half: '1920 × 540' };

// A colour from a store or a shared creation as a custom property, only when it is "#rrggbb".
function setColour(node, name, value) {
  if (isColour(value)) node.style.setProperty(name, value);
}

// ----- miniatures ----------------------------------------------------------------------------
// A still preview of a page at its design size, scaled to the miniature's width; its frame gets
// its address only once the miniature first shows.
function makeMiniature(still, format, updated) {
  const { w, h } = pageSize(format);
  const box = el('div', { class: `crt-mini crt-mini-${format === 'portrait' ? 'portrait' : 'paysage'}` });
  const stops = [];
  let frame = null;
  if (still) {
    frame = el('iframe', { class: 'crt-frame', tabindex: '-1', scrolling: 'no', width: String(w), height: String(h) });
    frame.style.width = `${w}px`;
    frame.style.height = `${h}px`;
    frame.style.transformOrigin = '0 0';
    box.appendChild(frame);
    const fit = () => {
      const scale = box.clientWidth > 0 ? box.clientWidth / w : 0;
      frame.style.transform = `scale(${scale})`;
    };
    const sized = new ResizeObserver(fit);
    sized.observe(box);
    stops.push(() => sized.disconnect());
    const seen = new IntersectionObserver((entries) => {
      if (entries.some((e) => e.isIntersecting)) {
        frame.src = still;
        seen.disconnect();
      }
    });
    seen.observe(box);
    stops.push(() => seen.disconnect());
  } else {
    box.appendChild(el('div', { class: 'crt-mini-off' }, icon('fa-eye-slash')));
  }
  return {
    box,
    still,
    updated,
    format,
    setTitle(title) {
      if (frame) frame.title = title;
      box.title = title;
    },
    stop() {
      for (const s of stops.splice(0)) s();
      if (frame) {
        frame.removeAttribute('src');
        frame.remove();
      }
    },
  };
}

export function mountCreations(root, context = {}) {
  let alive = true;
  let wanted = typeof context.arg === 'string' ? context.arg : '';
  let editor = null; // the open editor's holder and destroy operation
  let list = null;
  let tab = 'mes';
  let status = null;
  let games = [];
  let catalogGames = []; // the catalogues' own games, for shares
  let shares = new Map();
  const reports = new Map();
  const shown = new Map(); // head key -> key of the page it shows
  let minis = new Map(); // creation key -> miniature
  const stops = [];

  const editable = inApp;
  const page = el('div', { class: 'crt-page' });
  root.appendChild(page);

  const setList = (next) => {
    if (!alive || !Array.isArray(next)) return;
    list = next;
    render();
  };

  // The editor takes the page's place until it is closed. A moderation copy (from
  // `share_moderating`) gets the button that publishes it for everyone.
  const openEditor = async (key) => {
    if (editor || !alive) return;
    editor = { holder: null, destroy: () => {} };
    let moderating = {};
    if (inApp) {
      try {
        moderating = (await shareModerating()) || {};
      } catch {
        moderating = {};
      }
    }
    if (!alive) return;
    const copy = moderating && typeof moderating === 'object' ? moderating[key] : null;
    const holder = el('div', { class: 'crt-editor-holder' });
    root.appendChild(holder);
    page.hidden = true;
    for (const m of minis.values()) m.stop();
    minis = new Map();
    const closeEditor = () => {
      holder.remove();
      editor = null;
      page.hidden = false;
      render();
    };
    const extra = copy
      ? (save) =>
          el(
            'button',
            {
              type: 'button',
              class: 'btn btn-primary btn-sm crt-publish',
              title: 'La version partagée change pour tous ceux qui utilisent son lien',
              onclick: async () => {
                if (!(await save())) return;
                if (!(await publishDialog({ ...copy, key }, catalogGames)) || !alive || !editor) return;
                editor.destroy();
                closeEditor();
              },
            },
            icon('fa-share-nodes'),
            ' Publier pour tous',
          )
      : null;
    // The project of that page: PRINCIPAL and, when it has one, its WIN page.
    const destroy = mountProject(holder, { list: list || [], key, extra, onClose: closeEditor });
    editor = { holder, destroy };
  };
  const putCreation = (c) => {
    if (!c || typeof c.key !== 'string') return;
    const at = (list || []).findIndex((x) => x.key === c.key);
    list = at < 0 ? [...(list || []), c] : list.map((x, i) => (i === at ? c : x));
  };
  const run = async (promise) => {
    try {
      const answer = await promise;
      setList(answer);
      return answer;
    } catch (e) {
      errorToast(e);
      return null;
    }
  };

  // ----- dialogs -------------------------------------------------------------------------------

  const nameField = (value) => {
    const input = el('input', { type: 'text', class: 'form-control', maxlength: '40', spellcheck: 'false' });
    input.value = value;
    return input;
  };

  const gameSelect = (current) => {
    const select = el(
      'select',
      { class: 'form-control', 'aria-label': 'Jeu' },
      el('option', { value: '' }, 'Aucun jeu'),
      games.map((g) => el('option', { value: g.game }, g.label)),
    );
    if (current && !games.some((g) => g.game === current))
      select.appendChild(el('option', { value: current }, current));
    select.value = current || '';
    return select;
  };

  const modelButtons = (format, picked, onPick, stops) =>
    el(
      'div',
      { class: 'crt-models' },
      PAGE_MODELS.map((m) => {
        const b = el(
          'button',
          {
            type: 'button',
            class: m.id === picked ? 'crt-model on' : 'crt-model',
            'data-model': m.id,
            'aria-label': m.label,
            'aria-pressed': String(m.id === picked),
          },
          sketch(buildPageModel(m.id, format, ''), format, stops),
          el('b', null, m.label),
          el('span', { class: 'hint' }, m.line),
        );
        setColour(b, '--crt-model-bg', m.swatch[0]);
        setColour(b, '--crt-model-accent', m.swatch[1]);
        b.addEventListener('click', () => onPick(m.id));
        return b;
      }),
    );

  const newCreation = async () => {
    const name = nameField(DEFAULT_NAME);
    let format = 'paysage';
    let start = 'blanche';
    let model = PAGE_MODELS[0].id;
    const stored = readLocal(FILTER_KEY) || '';
    const game = gameSelect(stored && stored !== NO_GAME ? stored : '');
    const radios = ['paysage', 'portrait'].map((f) => {
      const input = el('input', { type: 'radio', name: 'crt-format', value: f });
      input.checked = f === format;
      input.addEventListener('change', () => {
        format = f;
        drawModels();
      });
      return el(
        'label',
        { class: 'crt-format' },
        input,
        icon(f === 'portrait' ? 'fa-mobile-screen' : 'fa-tv'),
        ` ${formatLabel(f)}`,
      );
    });
    const models = el('div', { class: 'crt-models-holder', hidden: true });
    const starts = [
      ['blanche', 'fa-file', 'Créer une page blanche'],
      ['modele', 'fa-wand-magic-sparkles', 'Choisir un modèle'],
    ].map(([id, ic, label]) => {
      const b = el(
        'button',
        { type: 'button', class: 'btn btn-secondary btn-sm crt-start', 'data-start': id },
        icon(ic),
        ` ${label}`,
      );
      b.addEventListener('click', () => {
        start = id;
        drawStarts();
      });
      return b;
    });
    function drawStarts() {
      for (const b of starts) b.setAttribute('aria-pressed', String(b.dataset.start === start));
      models.hidden = start !== 'modele';
      drawModels();
    }
    const sketchStops = [];
    function drawModels() {
      for (const stop of sketchStops.splice(0)) stop();
      setChildren(
        models,
        modelButtons(
          format,
          model,
          (id) => {
            model = id;
            drawModels();
          },
          sketchStops,
        ),
      );
    }
    drawStarts();
    enterPressesPrimary([name]);
    const body = el(
      'div',
      { class: 'crt-new-dialog' },
      el('div', { class: 'form-group' }, el('label', null, 'Nom'), name),
      el(
        'div',
        { class: 'form-group', role: 'radiogroup', 'aria-label': 'Format' },
        el('label', null, 'Format'),
        radios,
      ),
      el(
        'div',
        { class: 'form-group' },
        el('label', null, 'Jeu'),
        game,
        el('p', { class: 'hint' }, 'Pour retrouver la création avec le filtre « Jeu » de la liste.'),
      ),
      el('div', { class: 'form-group' }, el('label', null, 'Départ'), el('div', { class: 'form-row' }, starts), models),
    );
    const answer = await modal({
      title: 'Nouvelle création',
      body,
      large: true,
      buttons: [
        { label: 'Annuler', value: 'cancel', class: 'btn-ghost' },
        { label: 'Créer', value: 'ok', class: 'btn-primary' },
      ],
      onOpen: () => name.select(),
    });
    for (const stop of sketchStops.splice(0)) stop();
    if (answer !== 'ok') return;
    try {
      let created = await creationsCreate({ name: name.value.trim() || DEFAULT_NAME, format });
      if (game.value) {
        const all = await creationsSetGame({ key: created.key, game: game.value });
        if (Array.isArray(all)) {
          list = all;
          created = all.find((c) => c.key === created.key) || created;
        }
      }
      if (start === 'modele') {
        let scene = '';
        try {
          const presets = await getPresets();
          scene = presets.active || (presets.presets && presets.presets[0] && presets.presets[0].id) || '';
        } catch {
          scene = '';
        }
        created = await creationsSave({
          creation: { ...created, elements: buildPageModel(model, format, String(scene)) },
        });
      }
      putCreation(created);
      render();
    } catch (e) {
      errorToast(e);
    }
  };

  const rename = async (c) => {
    const input = nameField(c.name);
    enterPressesPrimary([input]);
    const answer = await modal({
      title: 'Renommer la création',
      body: el('div', { class: 'form-group' }, el('label', null, 'Nom'), input),
      buttons: [
        { label: 'Annuler', value: 'cancel', class: 'btn-ghost' },
        { label: 'Renommer', value: 'ok', class: 'btn-primary' },
      ],
      onOpen: () => input.select(),
    });
    const name = answer === 'ok' ? input.value.trim() : '';
    if (name && name !== c.name) await run(creationsRename({ key: c.key, name }));
  };

  const duplicate = async (project) => {
    try {
      await creationsDuplicate({ key: project.main.key });
      setList(await creationsList());
      toast(
        project.win ? 'Création dupliquée avec sa page WIN (deux nouveaux liens)' : 'Création dupliquée',
        'success',
      );
    } catch (e) {
      errorToast(e);
    }
  };

  const removeProject = async (tile, index) => {
    const p = tile.pages[index];
    const name = p.main.name;
    let ok;
    if (tile.pages.length === 1) {
      const text = p.win
        ? `« ${name} », ${contentText(p.main)} et sa page WIN seront supprimés de ce PC. Leurs deux liens ne montreront plus rien.`
        : `« ${name} » et ${contentText(p.main)} seront supprimés de ce PC. Son lien ne montrera plus rien.`;
      ok = await confirmPrompt('Supprimer la création', text, 'Supprimer', true);
    } else {
      const i = index + 1;
      const rest = 'Les autres pages de la tuile et leurs liens ne changent pas.';
      const text = p.win
        ? `La page ${i} de « ${name} » et sa page WIN seront supprimées de ce PC. Leurs liens ne montreront plus rien. ${rest}`
        : `La page ${i} de « ${name} » sera supprimée de ce PC. Son lien ne montrera plus rien. ${rest}`;
      ok = await confirmPrompt(`Supprimer la page ${i}`, text, `Supprimer la page ${i}`, true);
    }
    if (!ok) return;
    // The page shown afterwards: the next one takes the first page's place (and heads the tile).
    const keep = tile.pages[index === 0 ? 1 : indexAfterDelete(index)];
    const answer = await run(creationsDelete({ key: p.main.key }));
    if (answer && keep) {
      const head = index === 0 ? keep.main.key : tile.key;
      shown.set(head, keep.main.key);
      render();
    }
  };

  const removeTile = async (tile) => {
    const ok = await confirmPrompt('Supprimer la tuile', tileDeleteText(tile), 'Supprimer toutes les pages', true);
    if (ok) await run(creationsDeleteTile({ key: tile.key }));
  };

  const removeWin = async (project) => {
    const ok = await confirmPrompt(
      'Supprimer la page WIN',
      `La page WIN de « ${project.main.name} » et son lien seront supprimés. La page principale et son lien ne changent pas.`,
      'Supprimer la page WIN',
      true,
    );
    if (ok) await run(creationsDelete({ key: project.win.key }));
  };

  const chooseGame = async (tile) => {
    const head = tile.pages[0].main;
    const select = gameSelect(head.game || '');
    const answer = await modal({
      title: 'Choisir le jeu',
      body: el(
        'div',
        { class: 'form-group' },
        el('label', null, `Jeu de « ${head.name} »`),
        select,
        el(
          'p',
          { class: 'hint' },
          "Pour la retrouver avec le filtre « Jeu » de la liste. Toutes les pages de la tuile vont avec, rien d'autre ne change (liens compris).",
        ),
      ),
      buttons: [
        { label: 'Annuler', value: 'cancel', class: 'btn-ghost' },
        { label: 'Valider', value: 'ok', class: 'btn-primary' },
      ],
    });
    if (answer === 'ok' && select.value !== (head.game || ''))
      await run(creationsSetGame({ key: head.key, game: select.value }));
  };

  const addPage = async (tile) => {
    if (tile.pages.length >= MAX_PAGES) return;
    try {
      const created = await creationsAddPage({ key: tile.pages[0].main.key });
      putCreation(created);
      shown.set(tile.key, created.key);
      render();
      toast(`Page ${tile.pages.length + 1} ajoutée : elle a son propre lien OBS`, 'success');
    } catch (e) {
      errorToast(e);
    }
  };

  const addWin = async (project) => {
    const created = await winPageDialog(project.main);
    if (!created || !alive) return;
    putCreation(created);
    render();
    toast('Page WIN ajoutée : elle a son propre lien OBS', 'success');
  };

  const openLinks = (c, win) => {
    const { link } = creationLinks(status, c.key);
    if (!link) return;
    const { whole, half } = sizes(c.format);
    linksDialog({ name: win ? `${win.name} — page WIN` : c.name, link, whole, half });
  };

  const zoom = (c, label, name) => {
    const { live } = creationLinks(status, c.key);
    if (!live) return;
    const { w, h } = pageSize(c.format);
    const frame = el('iframe', {
      class: 'crt-frame',
      title: `${name} — page ${label}`,
      scrolling: 'no',
      tabindex: '-1',
    });
    frame.style.width = `${w}px`;
    frame.style.height = `${h}px`;
    frame.style.transformOrigin = '0 0';
    frame.src = live;
    const box = el('div', { class: `crt-zoom crt-mini-${c.format === 'portrait' ? 'portrait' : 'paysage'}` }, frame);
    const sized = new ResizeObserver(() => {
      frame.style.transform = `scale(${box.clientWidth > 0 ? box.clientWidth / w : 0})`;
    });
    sized.observe(box);
    modal({
      title: `${name} — page ${label}`,
      body: box,
      large: true,
      buttons: [
        { label: 'Fermer', value: 'close', class: 'btn-ghost' },
        { label: 'Modifier cette page', value: 'edit', class: 'btn-primary' },
      ],
    }).then((v) => {
      sized.disconnect();
      frame.removeAttribute('src');
      if (v === 'edit') openEditor(c.key);
    });
  };

  // ----- cards ---------------------------------------------------------------------------------

  const miniature = (c, label, name, used) => {
    const { still } = creationLinks(status, c.key);
    let m = minis.get(c.key);
    if (!m || m.still !== still || m.updated !== c.updated_ms || m.format !== c.format) {
      if (m) m.stop();
      m = makeMiniature(still, c.format, c.updated_ms);
    }
    m.setTitle(`Aperçu de ${name} — ${label}`);
    used.set(c.key, m);
    return m;
  };

  const thumb = (c, label, name, used, inset = null) => {
    const m = miniature(c, label, name, used);
    const { still } = creationLinks(status, c.key);
    return el(
      'div',
      { class: `crt-thumb crt-page-${label === 'WIN' ? 'win' : 'principal'}` },
      el('span', { class: 'crt-chip' }, label === 'WIN' ? 'WIN' : 'PRINCIPAL'),
      m.box,
      el('button', {
        type: 'button',
        class: 'crt-thumb-open',
        title: `Modifier la page ${label}`,
        'aria-label': `Modifier la page ${label}`,
        onclick: () => openEditor(c.key),
      }),
      el(
        'button',
        {
          type: 'button',
          class: 'btn btn-secondary btn-sm crt-zoom-btn',
          title: "Agrandir l'aperçu",
          'aria-label': "Agrandir l'aperçu",
          disabled: !still,
          onclick: () => zoom(c, label === 'WIN' ? 'WIN' : 'PRINCIPAL', name),
        },
        icon('fa-expand'),
      ),
      inset,
    );
  };

  const iconButton = (ic, title, onclick, { disabled = false, cls = '' } = {}) =>
    el(
      'button',
      {
        type: 'button',
        class: `btn btn-secondary btn-sm crt-act ${cls}`.trim(),
        title,
        'aria-label': title,
        disabled,
        onclick,
      },
      icon(ic),
    );

  const nowMs = () => Date.now();

  // The share dialog of a project's main page; its answer updates the share badge.
  const openShare = async (p) => {
    const key = p.main.key;
    const answer = await shareDialog({
      creation: p.main,
      share: shares.get(key) || null,
      hasWin: !!p.win,
      games: catalogGames,
    });
    if (!alive || !answer) return;
    const next = new Map(shares);
    if (answer === 'retire') next.delete(key);
    else if (typeof answer === 'object') next.set(key, { ...answer, creation: key });
    shares = next;
    render();
  };

  const tileMenu = (tile) => {
    const index = shownIndex(tile, shown.get(tile.key));
    const p = tile.pages[index];
    const many = tile.pages.length > 1;
    const i = index + 1;
    const { link } = creationLinks(status, p.main.key);
    const winLink = p.win ? creationLinks(status, p.win.key).link : '';
    const off = !editable;
    return [
      {
        label: many ? `Ouvrir la page ${i}` : 'Ouvrir',
        icon: 'fa-pen-to-square',
        onSelect: () => openEditor(p.main.key),
      },
      {
        label: many ? 'Renommer cette page' : 'Renommer',
        icon: 'fa-i-cursor',
        disabled: off,
        onSelect: () => rename(p.main),
      },
      {
        label: many ? 'Dupliquer cette page (nouvelle tuile)' : 'Dupliquer',
        icon: 'fa-clone',
        disabled: off,
        onSelect: () => duplicate(p),
      },
      { label: 'Choisir le jeu…', icon: 'fa-gamepad', disabled: off, onSelect: () => chooseGame(tile) },
      {
        label: p.win ? 'Copier le lien principal' : 'Copier le lien',
        icon: 'fa-link',
        disabled: !link,
        onSelect: () => openLinks(p.main),
      },
      p.win
        ? {
            label: 'Copier le lien WIN',
            icon: 'fa-trophy',
            disabled: !winLink,
            onSelect: () => openLinks(p.win, p.main),
          }
        : null,
      { label: 'Partager…', icon: 'fa-share-nodes', disabled: off, onSelect: () => openShare(p) },
      SEPARATOR,
      {
        label: 'Ajouter une page',
        icon: 'fa-file-circle-plus',
        disabled: off || tile.pages.length >= MAX_PAGES,
        onSelect: () => addPage(tile),
      },
      p.win
        ? {
            label: 'Supprimer la page WIN',
            icon: 'fa-trash-can',
            danger: true,
            disabled: off,
            onSelect: () => removeWin(p),
          }
        : { label: 'Créer la page WIN', icon: 'fa-plus', disabled: off, onSelect: () => addWin(p) },
      many
        ? {
            label: `Supprimer la page ${i}`,
            icon: 'fa-trash',
            danger: true,
            disabled: off,
            onSelect: () => removeProject(tile, index),
          }
        : null,
      many
        ? {
            label: 'Supprimer la tuile (toutes les pages)',
            icon: 'fa-dumpster',
            danger: true,
            disabled: off,
            onSelect: () => removeTile(tile),
          }
        : { label: 'Supprimer', icon: 'fa-trash', danger: true, disabled: off, onSelect: () => removeProject(tile, 0) },
    ];
  };

  const card = (tile, used) => {
    const index = shownIndex(tile, shown.get(tile.key));
    const p = tile.pages[index];
    const n = tile.pages.length;
    const many = n > 1;
    const i = index + 1;
    const name = p.main.name;
    const show = (to) => {
      shown.set(tile.key, tile.pages[(to + n) % n].main.key);
      render();
    };
    const inset = p.win ? el('div', { class: 'crt-win-inset' }, thumb(p.win, 'WIN', name, used)) : null;
    const area = thumb(p.main, 'PRINCIPAL', name, used, inset);
    if (many) {
      area.appendChild(
        el(
          'button',
          {
            type: 'button',
            class: 'btn btn-secondary btn-sm crt-arrow crt-prev',
            title: 'Page précédente',
            'aria-label': `Page précédente de ${name}`,
            onclick: () => show(index - 1),
          },
          icon('fa-chevron-left'),
        ),
      );
      area.appendChild(
        el(
          'button',
          {
            type: 'button',
            class: 'btn btn-secondary btn-sm crt-arrow crt-next',
            title: 'Page suivante',
            'aria-label': `Page suivante de ${name}`,
            onclick: () => show(index + 1),
          },
          icon('fa-chevron-right'),
        ),
      );
    }
    const full = n >= MAX_PAGES;
    const carousel = el(
      'div',
      { class: 'crt-carousel' },
      many
        ? [
            el(
              'div',
              { class: 'crt-dots', role: 'tablist', 'aria-label': `Pages de ${name}` },
              tile.pages.map((q, k) =>
                el('button', {
                  type: 'button',
                  role: 'tab',
                  class: k === index ? 'crt-dot on' : 'crt-dot',
                  'aria-selected': String(k === index),
                  title: `Page ${k + 1}${q.win ? ' (avec sa page WIN)' : ''}`,
                  'aria-label': `Page ${k + 1}${q.win ? ' (avec sa page WIN)' : ''}`,
                  onclick: () => show(k),
                }),
              ),
            ),
            el('span', { class: 'crt-count hint' }, `page ${i}/${n}`),
          ]
        : null,
      el(
        'button',
        {
          type: 'button',
          class: 'btn btn-secondary btn-sm crt-add-page',
          disabled: !editable || full,
          title: full
            ? `${MAX_PAGES} pages au maximum dans une tuile`
            : 'Ajouter une page à cette tuile (un autre overlay, avec son propre lien OBS)',
          onclick: () => addPage(tile),
        },
        icon('fa-plus'),
        ' page',
      ),
    );
    const share = shares.get(p.main.key) || null;
    const warning = projectWarning(p, reports, Math.floor(nowMs() / 1000));
    const { link } = creationLinks(status, p.main.key);
    const winLink = p.win ? creationLinks(status, p.win.key).link : '';
    const body = el(
      'div',
      { class: 'crt-body' },
      el('b', { class: 'crt-name', title: name }, name),
      tile.game
        ? el(
            'span',
            { class: 'crt-game tag', title: `Jeu : ${gameLabel(games, tile.game)}` },
            icon('fa-gamepad'),
            ` ${gameLabel(games, tile.game)}`,
          )
        : null,
      el('div', { class: 'crt-sub hint' }, subtitle(p)),
      el('div', { class: 'crt-age hint' }, ageText(p, nowMs())),
      share
        ? el(
            'span',
            { class: `shr-badge shr-st-${shareStatus(share)}` },
            icon('fa-share-nodes'),
            ` ${shareText(share)}`,
          )
        : null,
      warning
        ? el(
            'div',
            { class: 'crt-warn', role: 'status', title: warning },
            icon('fa-triangle-exclamation'),
            ` ${warning}`,
          )
        : null,
    );
    const off = !editable;
    const actions = el(
      'div',
      { class: 'crt-actions' },
      el(
        'button',
        { type: 'button', class: 'btn btn-primary btn-sm crt-open', onclick: () => openEditor(p.main.key) },
        icon('fa-pen-to-square'),
        many ? ` Ouvrir la page ${i}` : ' Ouvrir',
      ),
      iconButton('fa-i-cursor', many ? 'Renommer cette page' : 'Renommer', () => rename(p.main), { disabled: off }),
      iconButton(
        'fa-clone',
        many ? 'Dupliquer cette page (dans une nouvelle tuile)' : p.win ? 'Dupliquer (avec sa page WIN)' : 'Dupliquer',
        () => duplicate(p),
        { disabled: off },
      ),
      iconButton(
        'fa-link',
        p.win ? 'Copier le lien de la page principale' : 'Copier le lien',
        () => openLinks(p.main),
        {
          disabled: !link,
        },
      ),
      p.win
        ? iconButton('fa-trophy', 'Copier le lien de la page WIN', () => openLinks(p.win, p.main), {
            disabled: !winLink,
          })
        : iconButton('fa-trophy', 'Créer la page WIN (une deuxième page, avec son propre lien OBS)', () => addWin(p), {
            disabled: off,
          }),
      iconButton('fa-share-nodes', share ? 'Partage (modifier ou arrêter)' : 'Partager', () => openShare(p), {
        disabled: off,
        cls: share ? 'crt-shared' : '',
      }),
      iconButton(
        'fa-trash',
        many
          ? `Supprimer la page ${i} (la tuile garde ses autres pages ; clic droit pour supprimer toute la tuile)`
          : 'Supprimer',
        () => removeProject(tile, index),
        { disabled: off, cls: 'crt-delete' },
      ),
    );
    const node = el('div', { class: 'card crt-card', 'data-key': tile.key }, area, carousel, body, actions);
    registerMenuProvider(node, () => tileMenu(tile));
    return node;
  };

  // ----- page ----------------------------------------------------------------------------------

  const newButton = () =>
    el(
      'button',
      { type: 'button', class: 'btn btn-primary crt-new', disabled: !editable, onclick: () => newCreation() },
      icon('fa-plus'),
      ' Nouvelle création',
    );

  const tabButton = (id, ic, label) =>
    el(
      'button',
      {
        type: 'button',
        role: 'tab',
        class: id === tab ? 'crt-tab on' : 'crt-tab',
        'aria-selected': String(id === tab),
        'data-tab': id,
        onclick: () => {
          if (tab === id) return;
          tab = id;
          if (id === 'mes') loadShares();
          render();
        },
      },
      icon(ic),
      ` ${label}`,
    );

  const notice = linkCodeNotice();

  const listBody = (used) => {
    if (!list) return el('p', { class: 'hint crt-loading' }, 'Chargement…');
    if (!list.length)
      return el(
        'div',
        { class: 'card empty-state crt-empty' },
        icon('fa-pen-ruler'),
        el('h4', null, "Aucune création pour l'instant"),
        el(
          'p',
          null,
          'Compose ton propre overlay : images, photos de cadeaux, cases, textes et formes, placés où tu veux. Chaque création a son lien pour TikTok ZEZA Studio ou OBS.',
        ),
        newButton(),
      );
    const tiles = buildTiles(list);
    const options = filterOptions(tiles, games);
    const filter = effectiveFilter(readLocal(FILTER_KEY) || '', options);
    const select = el(
      'select',
      { class: 'form-control crt-filter', 'aria-label': 'Filtrer par jeu' },
      options.map(([v, label]) => el('option', { value: v }, label)),
    );
    select.value = filter;
    select.addEventListener('change', () => {
      writeLocal(FILTER_KEY, select.value);
      render();
    });
    const passing = tiles.filter((t) => tilePasses(t, filter));
    return [
      el('div', { class: 'crt-filterbar' }, el('label', null, icon('fa-gamepad'), ' Jeu : ', select)),
      el(
        'div',
        { class: 'crt-grid' },
        passing.map((t) => card(t, used)),
      ),
      passing.length ? null : el('p', { class: 'hint crt-filter-empty' }, emptyFilterHint(filter)),
    ];
  };

  // The shared overlays' gallery and the image library stay while their tab is shown: renders
  // of the page keep them.
  let kept = null; // {tab, holder, destroy}
  const keptBody = () => {
    if (!kept || kept.tab !== tab) {
      dropKept();
      const holder = el('div', { class: `crt-${tab}` });
      const destroy =
        tab === 'partages'
          ? mountGallery(holder, {
              status: () => status,
              games: () => catalogGames,
              miniature: (still, format) => makeMiniature(still, format, 0),
              // The copy is one of the streamer's own creations, new to the list: the list is
              // read again first, so that it is on it once the editor closes.
              openEditor: async (key) => {
                tab = 'mes';
                try {
                  setList(await creationsList());
                } catch (e) {
                  errorToast(e);
                }
                openEditor(key);
              },
            })
          : mountLibrary(holder);
      kept = { tab, holder, destroy };
    }
    return kept.holder;
  };
  const dropKept = () => {
    if (!kept) return;
    kept.destroy();
    kept = null;
  };
  stops.push(dropKept);

  function render() {
    if (!alive || editor) return;
    const used = new Map();
    if (tab === 'mes') dropKept();
    const body = tab === 'mes' ? listBody(used) : keptBody();
    // Miniatures of pages that left the list or the filter stop.
    for (const [key, m] of minis) if (used.get(key) !== m) m.stop();
    minis = used;
    setChildren(
      page,
      el(
        'div',
        { class: 'card scenes-header crt-header' },
        el(
          'div',
          null,
          el('h1', null, icon('fa-pen-ruler'), " Création d'overlay"),
          el('p', { class: 'subtitle' }, SUBTITLES[tab]),
        ),
        tab === 'mes' && list && list.length ? newButton() : null,
      ),
      notice,
      el(
        'div',
        { class: 'crt-tabs', role: 'tablist', 'aria-label': "Création d'overlay" },
        tabButton('mes', 'fa-pen-ruler', 'Mes créations'),
        tabButton('partages', 'fa-share-nodes', 'Overlays partagés'),
        tabButton('bibliotheque', 'fa-images', "Bibliothèque d'images"),
      ),
      body,
    );
  }

  function loadShares() {
    if (!inApp) return;
    sharesMine()
      .then((mine) => {
        const map = new Map();
        for (const s of Array.isArray(mine) ? mine : [])
          if (s && typeof s.creation === 'string') map.set(s.creation, s);
        shares = map;
        render();
      })
      .catch(() => {});
  }

  render();
  stops.push(onCreationsChanged((next) => setList(next)));
  stops.push(
    onOverlayStatus((s) => {
      status = s;
      render();
    }),
  );
  stops.push(
    onOverlayView((r) => {
      if (r && typeof r.page === 'string') {
        reports.set(r.page, r);
        render();
      }
    }),
  );
  getCatalogs()
    .then((c) => {
      games = gameList(c);
      catalogGames = gameList(c, false);
      render();
    })
    .catch(() => {});
  creationsList()
    .then((all) => {
      setList(all);
      if (wanted && Array.isArray(all) && all.some((c) => c && c.key === wanted)) openEditor(wanted);
      wanted = '';
    })
    .catch(errorToast);
  overlayCheckLinks()
    .then((s) => {
      status = s;
      render();
    })
    .catch(errorToast);
  loadShares();
  overlayViewReports()
    .then((all) => {
      for (const r of Array.isArray(all) ? all : []) if (r && typeof r.page === 'string') reports.set(r.page, r);
      render();
    })
    .catch(() => {});

  return () => {
    alive = false;
    if (editor) editor.destroy();
    for (const m of minis.values()) m.stop();
    minis.clear();
    for (const stop of stops) if (typeof stop === 'function') stop();
  };
}
