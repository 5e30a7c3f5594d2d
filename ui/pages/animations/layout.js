// The Gift animations page's layout: its cards (header, sound for silent animations, downloads,
// cache, link and settings, gifts) put together from the controls kept in the state.
import { el, icon, setChildren } from '../../runtime/dom.js';
import { card, settingRow } from './controls.js';

export function layOut(a, root) {
  setChildren(
    root,
    el(
      'div',
      { class: 'page fx-page' },
      card(
        'fx-header',
        el(
          'div',
          { class: 'fx-header-text' },
          el('h2', null, icon('fa-wand-magic-sparkles'), ' Animations cadeaux'),
          el(
            'p',
            { class: 'hint' },
            'Les vraies animations TikTok (vidéos officielles). Elles se téléchargent depuis TikTok la première fois, puis restent sur ton PC.',
          ),
        ),
        el(
          'div',
          { class: 'fx-header-controls' },
          el('label', { class: 'fx-switch' }, a.enabledSwitch.node, a.enabledText),
          a.testAny,
        ),
      ),
      card(
        'fx-silent',
        el('h3', null, icon('fa-volume-low'), ' Son pour les animations sans son'),
        el(
          'p',
          { class: 'hint' },
          "80 cadeaux environ ont leur propre son TikTok ; pour les autres, choisis un son ici. L'overlay le joue au début de chaque animation sans son.",
        ),
        a.emptyLibrary,
        el(
          'div',
          { class: 'form-row fx-sound' },
          a.silentName,
          a.chooseSound,
          a.noSound,
          a.silentVolume,
          a.silentVolumeText,
        ),
      ),
      a.progressCard,
      card(
        'fx-cache',
        el(
          'label',
          { class: 'fx-switch' },
          a.predownload.node,
          el(
            'span',
            null,
            "Télécharger toutes les animations à l'avance",
            el(
              'small',
              { class: 'hint' },
              "Désactivé (conseillé) : chacune se télécharge la première fois qu'elle sert, puis reste sur ton PC ; celles qui n'ont pas servi depuis 60 jours sont effacées. Activé : toutes sont prêtes dès le premier cadeau (environ 700 Mo).",
            ),
          ),
        ),
        el('div', { class: 'form-row fx-cache-row' }, icon('fa-hard-drive'), a.cacheLine, a.clearCache),
      ),
      card(
        'fx-link-card',
        el('h3', null, icon('fa-link'), " Lien de l'overlay"),
        el(
          'p',
          { class: 'hint' },
          "Ajoute ce lien comme source navigateur dans TikTok Zeza Studio ou OBS (taille conseillée : 540 × 960 dans ZEZA Studio, jamais plus haute que ton écran ; 720 × 1280 ou celle de ta scène dans OBS ; l'animation s'adapte en gardant ses proportions).",
        ),
        el('div', { class: 'form-row' }, a.linkField, a.copy),
        a.banner.el,
        a.startTip,
        el('p', { class: 'hint' }, 'Les cadeaux qui ont une animation sur un Écran ne sont pas rejoués ici.'),
        a.renderLine,
        settingRow(
          'Son TikTok des animations',
          "Le son d'origine des vidéos qui en ont un (Lion…), joué par la source dans OBS / Zeza Studio.",
          a.soundSwitch.node,
          a.volume,
          a.volumeText,
        ),
        settingRow(
          'Pièces minimum',
          "Un cadeau ne joue son animation que s'il vaut au moins ce nombre de pièces (valeur × nombre).",
          a.minCoins,
        ),
        settingRow(
          "File d'attente",
          "Toutes les animations passent, l'une après l'autre et dans l'ordre ; l'app garde la file (rien n'est perdu si Zeza Studio recharge la source). Limite facultative : au-delà, les suivantes sont ignorées.",
          el('div', { class: 'form-row' }, a.queueLine, a.clearQueue),
          el(
            'div',
            { class: 'form-row' },
            el('label', { class: 'fx-switch' }, a.limitSwitch.node, "Limiter la file d'attente"),
            el('span', { class: 'hint' }, 'Limite'),
            a.limitField,
          ),
        ),
        settingRow('Pseudo et cadeau', "Affiche « pseudo · cadeau » sous l'animation.", a.captionSwitch.node),
        settingRow(
          'Écran',
          'Où jouer les animations : leur propre lien ci-dessus, ou un de tes « Écrans » (avec ses médias, par son lien).',
          a.screenSelect,
        ),
      ),
      card(
        'fx-gifts',
        el('h3', null, icon('fa-gift'), ' Cadeaux avec une animation officielle'),
        el(
          'div',
          { class: 'form-row fx-tools' },
          a.searchField,
          el('div', { class: 'fx-chips' }, a.chipAll, a.chipOn),
          a.allOn,
          a.allOff,
        ),
        a.banners,
        a.gridBox,
      ),
    ),
  );
}
