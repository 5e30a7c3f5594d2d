// The timer editor's look and band: the design picker, the conversion line and decorations of the
// band looks, and the portrait (a Valorant agent or an image of the media library).
import { el, icon } from '../../../runtime/dom.js';
import { keyedRows, place, setAttrs, setText } from '../../../runtime/drawing.js';
import { errorText } from '../../../runtime/errors.js';
import { toast } from '../../../runtime/toast.js';
import { fold } from '../../../runtime/fold.js';
import { overlaysValorantAgents } from '../../../runtime/commands.gen.js';
import { caption, formGroup, segmented, textField } from '../../overlay-form/controls.js';
import { mediaEntry, pickMedia, startMediaLibrary } from '../../library/media-picker.js';
import { createDesignPicker } from './design-picker.js';
import { checkRow, selectRow } from './form.js';
import { normalisePortrait } from './kind-rules.js';
import { num } from './timer-fields.js';

// The Valorant agents, read once while the application runs (a failure is not kept).
let agents = null;
function readAgents() {
  if (!agents) {
    agents = overlaysValorantAgents().then((list) => (Array.isArray(list) ? list : []));
    agents.catch(() => (agents = null));
  }
  return agents;
}

// Builds the look's fields; answers them and the portrait's painting.
export function timerBand(te) {
  const picker = createDesignPicker('timer', {
    value: te.s.look,
    baseUrl: te.context.baseUrl,
    instanceId: te.instance.id,
    onPick: () => {
      te.reportSize();
      if (te.options.onHistory) te.options.onHistory();
    },
  });
  const resetColours = te.options.resetColors
    ? el(
        'button',
        {
          type: 'button',
          class: 'btn btn-secondary btn-sm',
          title: "Remet à zéro l'accent, le texte, le secondaire et la carte de l'onglet Style",
        },
        icon('fa-droplet-slash'),
        ' Couleurs par défaut du design',
      )
    : null;
  if (resetColours) resetColours.addEventListener('click', () => te.options.resetColors());
  const showRate = checkRow('Afficher la ligne de conversion (designs bandeau)', te.s.show_rate !== false);
  const rateText = textField(te.s.rate_text || '', 40, '', { 'aria-label': 'Texte de conversion' });
  const deco = checkRow('Effets décoratifs du design', te.s.deco !== false);
  const decoOpacity = el('input', {
    type: 'range',
    min: '0',
    max: '100',
    step: '5',
    class: 'ovs-range',
    'aria-label': 'Opacité des effets',
  });
  decoOpacity.value = String(Math.min(100, Math.max(0, Math.round(num(te.s.deco_opacity, 100)))));
  const decoText = el('span', { class: 'ovs-value' });

  // The portrait.
  te.portrait = normalisePortrait(te.s.portrait);
  const portraitMode = () => (te.portrait.image ? 'image' : te.portrait.agent ? 'agent' : 'none');
  const pMode = segmented(
    [
      { id: 'none', label: 'Aucun' },
      { id: 'agent', label: 'Agent Valorant' },
      { id: 'image', label: 'Image perso' },
    ],
    portraitMode(),
    (m) => {
      if (m === 'none') te.portrait = { ...te.portrait, agent: '', image: '' };
      te.chosenMode = m;
      paintPortrait();
      if (m === 'agent') loadAgents();
      bandChanged();
    },
    'Portrait',
  );
  te.chosenMode = portraitMode();
  const agentLine = el('p', { class: 'ovk-agent-line' });
  const agentSearch = el('input', {
    type: 'search',
    class: 'form-control',
    placeholder: 'Rechercher un agent',
    'aria-label': 'Rechercher un agent',
    spellcheck: 'false',
  });
  const agentList = el('div', { class: 'ovk-agents', role: 'group', 'aria-label': 'Agents Valorant' });
  const agentHint = el('p', { class: 'hint ovk-agent-hint' });
  let agentRows = null;
  let agentError = null;
  const imageLine = el('p', { class: 'ovk-image-line' });
  const chooseImage = el('button', { type: 'button', class: 'btn btn-secondary btn-sm' }, 'Choisir une image…');
  const pShow = checkRow('Afficher le portrait', te.portrait.show);
  const slider = (label, key, min, max, step, unit) => {
    const input = el('input', { type: 'range', min, max, step, class: 'ovs-range', 'aria-label': label });
    input.value = String(te.portrait[key]);
    const text = el('span', { class: 'ovs-value' }, `${te.portrait[key]}${unit}`);
    input.addEventListener('input', () => {
      te.portrait = { ...te.portrait, [key]: Number(input.value) };
      text.textContent = `${te.portrait[key]}${unit}`;
    });
    return { el: el('div', { class: 'ovs-row' }, el('label', null, label), input, text), input, text, key, unit };
  };
  const sliders = [
    slider('Taille', 'size', 40, 200, 5, ' %'),
    slider('Zoom', 'zoom', 100, 300, 5, ' %'),
    slider('Position X', 'x', -100, 100, 1, ' px'),
    slider('Position Y', 'y', -100, 100, 1, ' px'),
    slider('Opacité', 'opacity', 0, 100, 5, ' %'),
  ];
  const fit = selectRow(
    'Cadrage',
    [
      { id: 'visage', label: 'Visage' },
      { id: 'buste', label: 'Buste' },
      { id: 'entier', label: 'Entier' },
    ],
    te.portrait.fit,
  );
  fit.input.addEventListener('change', () => (te.portrait = { ...te.portrait, fit: fit.input.value }));
  pShow.input.addEventListener('change', () => (te.portrait = { ...te.portrait, show: pShow.input.checked }));
  const agentPanel = el(
    'div',
    { class: 'ovk-agent-panel' },
    agentLine,
    agentSearch,
    agentList,
    agentHint,
    el(
      'p',
      { class: 'hint' },
      'Images officielles des agents, gardées sur ce PC après le premier chargement (marche ensuite sans internet).',
    ),
  );
  const imagePanel = el('div', { class: 'ovk-image-panel' }, imageLine, chooseImage);
  const layout = el(
    'div',
    { class: 'ovk-portrait-layout' },
    pShow.el,
    sliders.map((x) => x.el),
    fit.el,
  );

  // The agents' buttons are made once per agent and written in place as the list comes, the
  // search changes or an agent is chosen; the hint and its retry button are made once.
  const agentHintText = el('span');
  const retry = el('button', { type: 'button', class: 'btn btn-secondary btn-sm' }, 'Réessayer');
  retry.addEventListener('click', () => loadAgents());
  const agentId = (a) => String(a.uuid).toLowerCase();
  function paintAgents() {
    const current = agentRows ? agentRows.find((a) => agentId(a) === te.portrait.agent) : null;
    setText(agentLine, `Agent : ${!te.portrait.agent ? 'aucun' : current ? current.name : 'choisi'}`);
    const q = fold(agentSearch.value.trim());
    const shown = agentError === null && agentRows ? agentRows.filter((a) => fold(a.name).includes(q)) : [];
    const hint =
      agentError !== null
        ? `${agentError} `
        : !agentRows
          ? 'Chargement des agents…'
          : shown.length
            ? ''
            : 'Aucun agent ne correspond.';
    setText(agentHintText, hint);
    place(agentHint, agentHintText, agentError !== null ? retry : null);
    keyedRows(agentList, shown, {
      key: agentId,
      build: (row) => {
        row.image = el('img', { alt: '' });
        row.none = icon('fa-user');
        row.name = el('span');
        const b = el('button', { type: 'button', class: 'ovk-agent' }, row.image, row.none, row.name);
        b.addEventListener('click', () => {
          te.portrait = normalisePortrait({ ...te.portrait, agent: String(row.item.uuid), image: '' });
          paintPortrait();
          bandChanged();
        });
        return b;
      },
      update: (row, a) => {
        const thumb =
          typeof a.thumb === 'string' && /^(data:image\/png;base64,|https:|\/o\/)/.test(a.thumb) ? a.thumb : null;
        setAttrs(row.image, { src: thumb, hidden: !thumb });
        row.none.hidden = !!thumb;
        setText(row.name, a.name);
        setAttrs(row.node, { 'aria-pressed': String(agentId(a) === te.portrait.agent) });
      },
    });
  }
  function loadAgents() {
    agentError = null;
    if (!agentRows) paintAgents();
    readAgents().then(
      (list) => {
        agentRows = list;
        paintAgents();
      },
      (e) => {
        agentError = errorText(e) || 'Liste des agents indisponible.';
        paintAgents();
      },
    );
  }
  agentSearch.addEventListener('input', paintAgents);
  chooseImage.addEventListener('click', async () => {
    startMediaLibrary();
    const current = te.portrait.image ? te.portrait.image.replace('/o/media/', '') : null;
    const picked = await pickMedia(current);
    if (!picked) return;
    if (picked.kind !== 'image') {
      toast('Choisis une image (png, jpg, webp ou gif).', 'warning');
      return;
    }
    te.portrait = normalisePortrait({ ...te.portrait, image: `/o/media/${picked.file}`, agent: '' });
    paintPortrait();
    bandChanged();
  });
  function paintPortrait() {
    pMode.set(te.chosenMode);
    agentPanel.hidden = te.chosenMode !== 'agent';
    imagePanel.hidden = te.chosenMode !== 'image';
    layout.hidden = te.chosenMode === 'none';
    const entry = te.portrait.image ? mediaEntry(te.portrait.image.replace('/o/media/', '')) : null;
    imageLine.textContent = `Image : ${!te.portrait.image ? 'aucune' : entry ? entry.name : 'image choisie'}`;
    pShow.input.checked = te.portrait.show;
    for (const x of sliders) {
      x.input.value = String(te.portrait[x.key]);
      x.text.textContent = `${te.portrait[x.key]}${x.unit}`;
    }
    fit.input.value = te.portrait.fit;
    if (te.chosenMode === 'agent') paintAgents();
  }
  if (te.chosenMode === 'agent') loadAgents();
  paintPortrait();

  const band = el(
    'div',
    { class: 'ovk-band' },
    showRate.el,
    formGroup('Texte de conversion', rateText, 'Vide : écrit tout seul depuis le temps par pièce ou par cadeau.'),
    deco.el,
    el('div', { class: 'ovs-row' }, el('label', null, 'Opacité des effets'), decoOpacity, decoText),
    caption('Portrait'),
    pMode.el,
    agentPanel,
    imagePanel,
    layout,
    el(
      'p',
      { class: 'hint' },
      'À côté du compteur sur les designs bandeau (13 à 72), au-dessus sur les classiques. Fait pour les designs Tactique.',
    ),
  );
  const bandChanged = () => {
    band.dispatchEvent(new Event('change', { bubbles: true }));
    if (te.options.onHistory) te.options.onHistory();
  };
  for (const type of ['input', 'change'])
    band.addEventListener(type, (e) => e.isTrusted && te.options.onHistory && te.options.onHistory());
  return { picker, resetColours, showRate, rateText, deco, decoOpacity, decoText, paintPortrait, band };
}
