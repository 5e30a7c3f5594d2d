// The creations page's dialogs: a new creation (name, format, game, a blank page or a model), a
// rename, the game of a tile, the deletions (a page, its WIN page, a whole tile) with what each
// removes said first, a page or a WIN page added, the links of a page and a page's preview at
// full size. Every change answers the list, which replaces the page's copy.
import { el, icon, setChildren } from '../../runtime/dom.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { confirmPrompt, enterPressesPrimary, modal } from '../../runtime/dialog.js';
import { readLocal } from '../../runtime/storage.js';
import { linksDialog } from '../../components/links-dialog.js';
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
  getPresets,
} from '../../runtime/commands.gen.js';
import { PAGE_MODELS, buildPageModel, isColour, pageSize } from '../../../overlay-pages/shared/creation-model.js';
import { winPageDialog } from './win-dialog.js';
import { sketch } from './sketch.js';
import {
  FILTER_KEY,
  MAX_PAGES,
  NO_GAME,
  contentText,
  creationLinks,
  formatLabel,
  indexAfterDelete,
  tileDeleteText,
} from './creations-rules.js';

const DEFAULT_NAME = 'Mon overlay';
const sizes = (format) =>
  format === 'portrait' ? { whole: '1080 × 1920', half: '1080 × 960' } : { whole: '1920 × 1080', half: '1920 × 540' };
// A colour from a store or a shared creation as a custom property, only when it is "#rrggbb".
function setColour(node, name, value) {
  if (isColour(value)) node.style.setProperty(name, value);
}

// Answers the dialogs and the operations they end in.
export function creationsDialogs(cr) {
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
      cr.games.map((g) => el('option', { value: g.game }, g.label)),
    );
    if (current && !cr.games.some((g) => g.game === current))
      select.appendChild(el('option', { value: current }, current));
    select.value = current || '';
    return select;
  };

  // The page models of a format, made once: a pick marks its button, the others stay as they are.
  const modelButtons = (format, onPick, stops) => {
    const buttons = PAGE_MODELS.map((m) => {
      const b = el(
        'button',
        { type: 'button', class: 'crt-model', 'data-model': m.id, 'aria-label': m.label },
        sketch(buildPageModel(m.id, format, ''), format, stops),
        el('b', null, m.label),
        el('span', { class: 'hint' }, m.line),
      );
      setColour(b, '--crt-model-bg', m.swatch[0]);
      setColour(b, '--crt-model-accent', m.swatch[1]);
      b.addEventListener('click', () => onPick(m.id));
      return b;
    });
    const node = el('div', { class: 'crt-models' }, buttons);
    const mark = (picked) => {
      for (const b of buttons) {
        const on = b.dataset.model === picked;
        b.classList.toggle('on', on);
        b.setAttribute('aria-pressed', String(on));
      }
    };
    return { node, mark };
  };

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
    // The models are drawn for the format chosen: made again only when it changes.
    let shownModels = null;
    function drawModels() {
      if (!shownModels || shownModels.format !== format) {
        for (const stop of sketchStops.splice(0)) stop();
        const made = modelButtons(
          format,
          (id) => {
            model = id;
            drawModels();
          },
          sketchStops,
        );
        shownModels = { format, ...made };
        setChildren(models, made.node);
      }
      shownModels.mark(model);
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
          cr.list = all;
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
      cr.putCreation(created);
      cr.render();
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
    if (name && name !== c.name) await cr.run(creationsRename({ key: c.key, name }));
  };

  const duplicate = async (project) => {
    try {
      await creationsDuplicate({ key: project.main.key });
      cr.setList(await creationsList());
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
    const answer = await cr.run(creationsDelete({ key: p.main.key }));
    if (answer && keep) {
      const head = index === 0 ? keep.main.key : tile.key;
      cr.shown.set(head, keep.main.key);
      cr.render();
    }
  };

  const removeTile = async (tile) => {
    const ok = await confirmPrompt('Supprimer la tuile', tileDeleteText(tile), 'Supprimer toutes les pages', true);
    if (ok) await cr.run(creationsDeleteTile({ key: tile.key }));
  };

  const removeWin = async (project) => {
    const ok = await confirmPrompt(
      'Supprimer la page WIN',
      `La page WIN de « ${project.main.name} » et son lien seront supprimés. La page principale et son lien ne changent pas.`,
      'Supprimer la page WIN',
      true,
    );
    if (ok) await cr.run(creationsDelete({ key: project.win.key }));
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
      await cr.run(creationsSetGame({ key: head.key, game: select.value }));
  };

  const addPage = async (tile) => {
    if (tile.pages.length >= MAX_PAGES) return;
    try {
      const created = await creationsAddPage({ key: tile.pages[0].main.key });
      cr.putCreation(created);
      cr.shown.set(tile.key, created.key);
      cr.render();
      toast(`Page ${tile.pages.length + 1} ajoutée : elle a son propre lien OBS`, 'success');
    } catch (e) {
      errorToast(e);
    }
  };

  const addWin = async (project) => {
    const created = await winPageDialog(project.main);
    if (!created || !cr.alive) return;
    cr.putCreation(created);
    cr.render();
    toast('Page WIN ajoutée : elle a son propre lien OBS', 'success');
  };

  const openLinks = (c, win) => {
    const { link } = creationLinks(cr.status, c.key);
    if (!link) return;
    const { whole, half } = sizes(c.format);
    linksDialog({ name: win ? `${win.name} — page WIN` : c.name, link, whole, half });
  };

  const zoom = (c, label, name) => {
    const { live } = creationLinks(cr.status, c.key);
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
      if (v === 'edit') cr.openEditor(c.key);
    });
  };
  return {
    newCreation,
    rename,
    duplicate,
    removeProject,
    removeTile,
    removeWin,
    chooseGame,
    addPage,
    addWin,
    openLinks,
    zoom,
  };
}
