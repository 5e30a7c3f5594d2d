// The Gift animations page's controls, made once and kept in the page's state: the switches,
// fields and buttons that the drawing fills and the page's handlers listen to.
import { el, icon } from '../../runtime/dom.js';
import { linkRepairBanner } from '../../frame/link-repair.js';

export function toggle(label) {
  const input = el('input', { type: 'checkbox', 'aria-label': label });
  return { input, node: el('span', { class: 'toggle' }, input, el('span', { class: 'toggle-slider' })) };
}

export function card(cls, ...children) {
  return el('div', { class: `card fx-card ${cls}` }, ...children);
}

export function settingRow(label, hint, ...controls) {
  return el(
    'div',
    { class: 'fx-row' },
    el('div', { class: 'fx-row-text' }, el('strong', null, label), el('small', { class: 'hint' }, hint)),
    el('div', { class: 'fx-row-controls' }, ...controls),
  );
}

export function createControls(a) {
  // ----- header ------------------------------------------------------------------------------
  a.enabledSwitch = toggle('Animations cadeaux activées');
  a.enabledText = el('span', { class: 'fx-state' });
  a.testAny = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-secondary',
      title: "Envoie un faux cadeau à l'overlay (OBS / Zeza Studio et l'aperçu)",
    },
    icon('fa-tv'),
    " Tester sur l'overlay",
  );

  // ----- silent sound ------------------------------------------------------------------------
  a.emptyLibrary = el(
    'p',
    { class: 'hint fx-empty-library', hidden: true },
    "Ta bibliothèque de sons est vide : « Choisir un son… » permet d'en importer un (mp3, ogg ou wav) ou d'en prendre un sur MyInstants.",
  );
  a.silentName = el('span', { class: 'fx-sound-name' });
  a.chooseSound = el('button', { type: 'button', class: 'btn btn-secondary btn-sm' }, 'Choisir un son…');
  a.noSound = el('button', { type: 'button', class: 'btn btn-ghost btn-sm', title: 'Aucun son' }, 'Aucun');
  a.silentVolume = el('input', {
    type: 'range',
    min: 0,
    max: 100,
    step: 5,
    'aria-label': 'Volume du son des animations sans son',
  });
  a.silentVolumeText = el('span', { class: 'fx-value' });

  // ----- progress ----------------------------------------------------------------------------
  a.progressText = el('span', { class: 'fx-progress-text' });
  a.progressFill = el('div', { class: 'fx-bar-fill' });
  a.failureText = el('span');
  a.retry = el('button', { type: 'button', class: 'btn btn-secondary btn-sm' }, 'Réessayer');
  a.failureLine = el('div', { class: 'fx-failure', hidden: true }, a.failureText, ' ', a.retry);
  a.progressCard = card(
    'fx-progress',
    el('div', { class: 'fx-progress-head' }, icon('fa-cloud-arrow-down'), ' ', a.progressText),
    el('div', { class: 'fx-bar' }, a.progressFill),
    a.failureLine,
  );
  a.progressCard.setAttribute('role', 'status');
  a.progressCard.hidden = true;

  // ----- cache -------------------------------------------------------------------------------
  a.predownload = toggle("Télécharger toutes les animations à l'avance");
  a.cacheLine = el('span', { class: 'fx-cache-text' });
  a.clearCache = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm' },
    icon('fa-broom'),
    ' Vider le cache des animations',
  );

  // ----- link and settings -------------------------------------------------------------------
  a.linkField = el('input', {
    type: 'text',
    class: 'form-control fx-link',
    readonly: true,
    'aria-label': "Lien de l'overlay",
  });
  a.copy = el('button', { type: 'button', class: 'btn btn-secondary btn-sm', title: 'Copier le lien' }, 'Copier');
  a.banner = linkRepairBanner();
  a.startTip = el('p', { class: 'hint' });
  a.renderLine = el('p', { class: 'fx-render', hidden: true });

  a.soundSwitch = toggle('Son TikTok des animations');
  a.volume = el('input', { type: 'range', min: 0, max: 100, step: 5, 'aria-label': 'Volume' });
  a.volumeText = el('span', { class: 'fx-value' });
  a.minCoins = el('input', {
    type: 'number',
    min: 0,
    max: 1000000,
    step: 1,
    class: 'form-control fx-number',
    'aria-label': 'Pièces minimum',
  });
  a.queueLine = el('span', { class: 'fx-queue-text' });
  a.clearQueue = el(
    'button',
    { type: 'button', class: 'btn btn-secondary btn-sm', title: 'Oublier les animations en attente' },
    'Vider la file',
  );
  a.limitSwitch = toggle("Limiter la file d'attente");
  a.limitField = el('input', {
    type: 'number',
    min: 1,
    max: 500,
    step: 1,
    class: 'form-control fx-number',
    'aria-label': "Limite de la file d'attente",
  });
  a.limitField.value = '50';
  a.captionSwitch = toggle('Pseudo et cadeau');
  a.screenSelect = el('select', { class: 'form-control', 'aria-label': 'Écran des animations' });

  // ----- gifts -------------------------------------------------------------------------------
  a.searchField = el('input', {
    type: 'search',
    class: 'form-control fx-search',
    placeholder: 'Rechercher un cadeau…',
    'aria-label': 'Rechercher un cadeau…',
  });
  a.chipAll = el('button', { type: 'button', class: 'fx-chip', 'data-filter': 'tous' });
  a.chipOn = el('button', { type: 'button', class: 'fx-chip', 'data-filter': 'actives' });
  a.allOn = el('button', { type: 'button', class: 'btn btn-secondary btn-sm' }, 'Tout activer');
  a.allOff = el('button', { type: 'button', class: 'btn btn-secondary btn-sm' }, 'Tout désactiver');
  a.banners = el('div', { class: 'fx-banners' });
  // The grid holds the tiles only; what stands in for it (loading, nothing to show) takes its place
  // in the box.
  a.grid = el('div', { class: 'fx-grid', role: 'group', 'aria-label': 'Animations des cadeaux' });
  a.gridBox = el('div', { class: 'fx-grid-box' }, a.grid);
}
