// The ZEZA Fest page: the leagues' countdown, the points the application estimates, the four Fest
// overlay templates and the streamer's Fest overlays with their links, previews and settings,
// the Fest gifts and the supporters' ranking.
import { el, icon, setChildren } from '../../runtime/dom.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { modal, confirmPrompt } from '../../runtime/dialog.js';
import { copyText } from '../../runtime/menu.js';
import { inApp, OUTSIDE_APP } from '../../runtime/client.js';
import {
  getGifts,
  livefestAdd,
  livefestDelete,
  livefestGet,
  livefestResetBall,
  livefestTestBurst,
  livefestUpdate,
  overlayCheckLinks,
} from '../../runtime/commands.gen.js';
import { onLivefestChanged, onOverlayStatus } from '../../runtime/events.gen.js';
import { giftPicture } from '../../components/gift-picker.js';
import { giftPrice } from '../../components/gift-rules.js';
import { viewerAvatar } from '../../components/stats/avatar.js';
import {
  TEMPLATES,
  boundedNumber,
  countdownText,
  leaguesLabel,
  festGifts,
  festLinks,
  kindLabel,
  points,
  previewScale,
  prizeLines,
  sameOverlays,
} from './fest-rules.js';

const EMPTY = { overlays: [], total: 0, today: 0, zeza: 0, rank: null, supporters: [] };
const UNAVAILABLE = 'Aperçu indisponible (serveur des overlays arrêté)';

// The overlay page at 640 × 400, scaled into its box.
function previewFrame(address, title) {
  const box = el('div', { class: 'lf-preview' });
  if (!address) {
    box.append(el('div', { class: 'lf-no-preview' }, icon('fa-plug-circle-xmark'), el('span', null, UNAVAILABLE)));
    return box;
  }
  const frame = el('iframe', { src: address, title, tabindex: '-1', 'aria-hidden': 'true', class: 'lf-frame' });
  box.append(frame);
  const fit = () => {
    const scale = previewScale(box.clientWidth, box.clientHeight);
    frame.style.transform = `translate(-50%, -50%) scale(${scale})`;
  };
  if (typeof ResizeObserver === 'function') new ResizeObserver(fit).observe(box);
  requestAnimationFrame(fit);
  return box;
}

function segments(label, options, current, pick) {
  return el(
    'div',
    { class: 'lf-field', role: 'group', 'aria-label': label },
    el('span', { class: 'lf-field-label' }, label),
    el(
      'div',
      { class: 'lf-segments' },
      options.map(([value, text]) =>
        el(
          'button',
          {
            type: 'button',
            class: 'lf-segment',
            'data-value': value,
            'aria-pressed': String(value === current),
            onclick: (e) => {
              e.currentTarget.parentNode
                .querySelectorAll('.lf-segment')
                .forEach((b) => b.setAttribute('aria-pressed', String(b === e.currentTarget)));
              pick(value);
            },
          },
          text,
        ),
      ),
    ),
  );
}

function box(label, checked, pick) {
  const input = el('input', { type: 'checkbox', checked: checked ? '' : null });
  input.addEventListener('change', () => pick(input.checked));
  return el('label', { class: 'lf-check' }, input, ` ${label}`);
}

export function mountLivefest(root) {
  let alive = true;
  let snapshot = null;
  let status = null;
  let gifts = [];
  let tab = 'accueil';
  let dialogOpen = false;

  const countdown = el('span', { class: 'lf-countdown' });
  const leaguesWord = el('span', { class: 'lf-leagues-label' });
  const endWords = el('span', { class: 'lf-end-words' });
  const ending = el('span', { class: 'lf-end' }, endWords, countdown);
  const tick = () => {
    const now = Date.now();
    const words = leaguesLabel(now);
    leaguesWord.textContent = words.label;
    ending.hidden = words.end === null;
    endWords.textContent = words.end ?? '';
    countdown.textContent = countdownText(now);
  };
  tick();
  const timer = setInterval(tick, 1000);

  const tabs = [
    ['accueil', 'fa-wand-magic-sparkles', 'Accueil'],
    ['classement', 'fa-trophy', 'Classement'],
  ].map(([key, ico, label]) =>
    el(
      'button',
      { type: 'button', class: 'lf-tab', 'data-tab': key, role: 'tab', onclick: () => choose(key) },
      icon(ico),
      ` ${label}`,
    ),
  );
  const body = el('div', { class: 'lf-body' }, 'Chargement…');
  root.appendChild(
    el(
      'div',
      { class: 'page livefest-page' },
      el(
        'div',
        { class: 'card lf-header' },
        el('span', { class: 'lf-header-icon' }, icon('fa-star')),
        el('img', { class: 'lf-logo', src: '/img/zeza-fest-series.png', alt: 'TikTok ZEZA FEST Series' }),
        el(
          'div',
          { class: 'lf-header-text' },
          el('h1', null, 'ZEZA Fest 2026'),
          el('p', { class: 'subtitle' }, 'Section spéciale le temps des ligues du ZEZA Fest'),
          // The Fest counts only real lives: a simulated live leaves its points and pages as they were.
          el(
            'p',
            { class: 'lf-simulations' },
            icon('fa-circle-info'),
            ' Les simulations ne comptent pas : seuls les cadeaux des vrais lives entrent dans les points et les overlays du Fest.',
          ),
        ),
        el('div', { class: 'lf-leagues' }, el('span', { class: 'lf-dot' }), leaguesWord, ending),
      ),
      el('div', { class: 'lf-tabs', role: 'tablist', 'aria-label': 'ZEZA Fest' }, tabs),
      body,
    ),
  );

  let band = null;

  function rankText(rank) {
    return rank && rank.rank !== undefined && rank.rank !== null ? `n° ${rank.rank}` : null;
  }

  function drawBand() {
    const s = snapshot;
    const rank = rankText(s.rank);
    return el(
      'div',
      { class: 'card lf-band' },
      el('div', { class: 'lf-kicker' }, 'ZEZA FEST 2026'),
      el(
        'div',
        { class: 'lf-total' },
        el('strong', { class: 'lf-total-points' }, points(s.total)),
        ' points estimés par Trovalen',
      ),
      el(
        'div',
        { class: 'lf-figures' },
        el('span', null, "Aujourd'hui ", el('strong', { class: 'lf-today' }, points(s.today))),
        el('span', null, 'Ce live ', el('strong', { class: 'lf-live' }, points(s.zeza))),
      ),
      el(
        'button',
        { type: 'button', class: 'lf-rank-pill', onclick: () => choose('classement') },
        rank ?? 'Rang TikTok : bientôt',
        ' ',
        icon('fa-arrow-right'),
      ),
    );
  }

  function overlayCard(o) {
    const { link, preview } = festLinks(status, o.key);
    return el(
      'div',
      { class: 'card lf-overlay', 'data-key': o.key },
      previewFrame(preview, o.name),
      el(
        'div',
        { class: 'lf-overlay-head' },
        el('strong', { class: 'lf-overlay-name' }, o.name),
        el('span', { class: 'lf-overlay-kind' }, kindLabel(o.kind)),
      ),
      el(
        'div',
        { class: 'lf-overlay-actions' },
        el(
          'button',
          {
            type: 'button',
            class: 'btn btn-secondary lf-copy',
            disabled: !link,
            onclick: () => copyText(link, 'Lien copié'),
          },
          icon('fa-link'),
          ' Copier le lien',
        ),
        el(
          'button',
          { type: 'button', class: 'btn btn-secondary lf-settings', onclick: () => openSettings(o.key) },
          icon('fa-sliders'),
          ' Réglages',
        ),
        o.kind === 'pop'
          ? el(
              'button',
              {
                type: 'button',
                class: 'btn btn-secondary lf-test',
                onclick: () => run(() => livefestTestBurst({ key: o.key })),
              },
              icon('fa-play'),
              ' Tester',
            )
          : null,
        o.kind === 'pop'
          ? el(
              'button',
              {
                type: 'button',
                class: 'btn btn-secondary lf-reset',
                onclick: () => run(() => livefestResetBall({ key: o.key })),
              },
              icon('fa-rotate-left'),
              ' Vider la boule',
            )
          : null,
        el(
          'button',
          { type: 'button', class: 'btn btn-ghost lf-delete', onclick: () => remove(o) },
          icon('fa-trash'),
          ' Supprimer',
        ),
      ),
    );
  }

  function drawHome() {
    band = drawBand();
    const s = snapshot;
    const base = status && !status.error && status.base_url ? String(status.base_url).replace(/\/+$/, '') : '';
    const templates = TEMPLATES.map((t) =>
      el(
        'div',
        { class: 'card lf-template', 'data-kind': t.kind },
        previewFrame(base ? `${base}/o/w/livefest-${t.demo}?apercu=1` : '', t.label),
        el('strong', null, t.label),
        el('p', { class: 'hint' }, t.description),
        el(
          'button',
          { type: 'button', class: 'btn btn-primary lf-create', disabled: !inApp, onclick: () => create(t) },
          icon('fa-plus'),
          ' Créer',
        ),
      ),
    );
    const list = festGifts(gifts);
    return [
      band,
      el(
        'section',
        { class: 'lf-section' },
        el('h2', null, 'Overlays du Fest'),
        el('p', { class: 'hint' }, '4 modèles pensés pour le Fest'),
        el('div', { class: 'lf-grid lf-templates' }, templates),
      ),
      s.overlays.length
        ? el(
            'section',
            { class: 'lf-section lf-mine' },
            el('h2', null, 'Mes overlays du Fest ', el('span', { class: 'lf-count' }, String(s.overlays.length))),
            el('div', { class: 'lf-grid' }, s.overlays.map(overlayCard)),
          )
        : null,
      el(
        'section',
        { class: 'lf-section lf-gifts' },
        el('h2', null, 'Cadeaux du Fest'),
        el('p', { class: 'hint' }, "comptés double dans l'estimation"),
        list.length
          ? el(
              'ul',
              { class: 'lf-gift-list' },
              list.map((g) =>
                el(
                  'li',
                  { class: 'lf-gift', 'data-gift': String(g.id) },
                  giftPicture(g),
                  el('strong', null, String(g.name ?? '')),
                  el('span', { class: 'lf-price' }, icon('fa-coins'), ` ${points(giftPrice(g))}`),
                  el('span', { class: 'lf-x2' }, '×2'),
                ),
              ),
            )
          : el(
              'p',
              { class: 'hint lf-no-gifts' },
              'Les cadeaux du Fest apparaissent quand la liste des cadeaux TikTok est chargée (Paramètres › Cadeaux).',
            ),
      ),
    ];
  }

  function drawRanking() {
    const s = snapshot;
    const rank = s.rank && typeof s.rank === 'object' ? s.rank : null;
    const figure = (label, value, cls) =>
      el(
        'div',
        { class: `card lf-figure ${cls}` },
        el('span', { class: 'lf-figure-label' }, label),
        el('strong', null, value),
      );
    return [
      el(
        'div',
        { class: 'lf-figures-grid' },
        figure('Rang TikTok', rankText(rank) ?? '—', 'lf-f-rank'),
        figure(
          "Pour monter d'une place",
          rank && rank.gap !== null && rank.gap !== undefined ? `${points(rank.gap)} pts` : '—',
          'lf-f-gap',
        ),
        figure('Points estimés par Trovalen', points(s.total), 'lf-f-total'),
        figure("Aujourd'hui", points(s.today), 'lf-f-today'),
        figure('Ce live', points(s.zeza), 'lf-f-live'),
      ),
      el(
        'p',
        { class: 'hint lf-note' },
        icon('fa-circle-info'),
        ' ',
        'Le vrai rang des ligues (n°, piste, points TikTok) passe dans le flux du live : Trovalen note ses messages pour apprendre à le lire. En attendant, les points sont une estimation : les pièces reçues, les cadeaux du Fest comptés double.',
      ),
      el(
        'section',
        { class: 'lf-section' },
        el('h2', null, 'Supporters du Fest'),
        el('p', { class: 'hint' }, "points estimés depuis l'arrivée de l'onglet"),
        s.supporters.length
          ? el(
              'ol',
              { class: 'lf-supporters' },
              s.supporters.map((p, i) =>
                el(
                  'li',
                  { class: 'lf-supporter' },
                  el('span', { class: 'lf-pos' }, String(i + 1)),
                  viewerAvatar(p.nick, p.avatar, 'viewer-avatar lf-avatar'),
                  el('strong', { class: 'lf-nick' }, String(p.nick ?? '')),
                  el('span', { class: 'lf-points' }, `${points(p.points)} pts`),
                ),
              ),
            )
          : el('p', { class: 'hint lf-no-supporter' }, "Aucun cadeau reçu pendant le Fest pour l'instant."),
      ),
    ];
  }

  function draw() {
    if (!alive) return;
    tabs.forEach((t) => t.classList.toggle('on', t.dataset.tab === tab));
    if (!snapshot) return setChildren(body, 'Chargement…');
    setChildren(body, tab === 'accueil' ? drawHome() : drawRanking());
  }

  function choose(key) {
    tab = key;
    draw();
  }

  function apply(next) {
    if (!alive || !next || typeof next !== 'object') return;
    snapshot = {
      ...EMPTY,
      ...next,
      overlays: Array.isArray(next.overlays) ? next.overlays : [],
      supporters: Array.isArray(next.supporters) ? next.supporters : [],
    };
  }

  // A change pushed by the back end: the band alone when the overlays are as shown, so that the
  // previews do not reload during a live.
  function pushed(next) {
    if (!alive || !next || typeof next !== 'object') return;
    const before = snapshot;
    apply(next);
    if (before && sameOverlays(before, snapshot)) {
      if (tab === 'accueil' && band && band.isConnected) {
        const fresh = drawBand();
        band.replaceWith(fresh);
        band = fresh;
      } else if (tab !== 'accueil' && !dialogOpen) draw();
      return;
    }
    if (!dialogOpen) draw();
  }

  async function run(action) {
    try {
      await action();
    } catch (e) {
      errorToast(e);
    }
  }

  async function create(template) {
    if (!inApp) return toast(OUTSIDE_APP, 'info');
    let answer;
    try {
      answer = await livefestAdd({ kind: template.kind });
    } catch (e) {
      return errorToast(e);
    }
    if (!alive || !Array.isArray(answer)) return;
    apply(answer[0]);
    draw();
    toast(`« ${template.label} » créé : copie son lien dans OBS ou TikTok ZEZA Studio.`, 'success');
    openSettings(answer[1]);
  }

  async function remove(o) {
    if (!inApp) return toast(OUTSIDE_APP, 'info');
    const ok = await confirmPrompt(
      'Supprimer cet overlay ?',
      `« ${o.name} » disparaît ; son lien dans OBS n'affichera plus rien.`,
      'Supprimer',
      true,
    );
    if (!ok) return;
    try {
      apply(await livefestDelete({ key: o.key }));
      draw();
    } catch (e) {
      errorToast(e);
    }
  }

  async function openSettings(key) {
    const found = snapshot?.overlays.find((o) => o.key === key);
    if (!found) return;
    let copy = structuredClone(found);
    let waiting = null; // the timer of a change still to send
    let sending = Promise.resolve();
    const send = () => {
      waiting = null;
      const overlay = structuredClone(copy);
      sending = sending.then(async () => {
        try {
          apply(await livefestUpdate({ overlay }));
        } catch (e) {
          errorToast(e);
        }
      });
    };
    const now = (change) => {
      copy = { ...copy, ...change };
      if (waiting) clearTimeout(waiting);
      send();
    };
    const later = (change) => {
      copy = { ...copy, ...change };
      if (waiting) clearTimeout(waiting);
      waiting = setTimeout(send, 500);
    };
    const text = (label, field, { max = 80, hint = null } = {}) => {
      const input = el('input', {
        type: 'text',
        class: 'form-control',
        maxlength: String(max),
        'aria-label': label,
        'data-field': field,
        value: copy[field] ?? '',
      });
      input.addEventListener('input', () => later({ [field]: input.value }));
      return el(
        'label',
        { class: 'lf-field' },
        el('span', { class: 'lf-field-label' }, label),
        input,
        hint ? el('small', { class: 'hint' }, hint) : null,
      );
    };
    const number = (label, field, min, max, unit) => {
      const input = el('input', {
        type: 'number',
        class: 'form-control',
        min: String(min),
        max: String(max),
        'aria-label': label,
        'data-field': field,
        value: String(copy[field] ?? ''),
      });
      input.addEventListener('input', () => {
        const value = boundedNumber(input.value, min, max);
        if (value !== null) later({ [field]: value });
      });
      return el(
        'label',
        { class: 'lf-field' },
        el('span', { class: 'lf-field-label' }, label),
        el('span', { class: 'lf-number' }, input, ` ${unit}`),
      );
    };
    const fields = [
      text('Nom', 'name'),
      segments(
        'Couleur',
        [
          ['fest', 'Fest'],
          ['rose', 'Rose'],
          ['cyan', 'Cyan'],
        ],
        copy.couleur,
        (couleur) => now({ couleur }),
      ),
      box('Titre', copy.titre, (titre) => now({ titre })),
    ];
    if (copy.kind === 'rang') {
      fields.push(
        segments(
          'Alignement',
          [
            ['gauche', 'Gauche'],
            ['centre', 'Centre'],
            ['droite', 'Droite'],
          ],
          copy.align,
          (align) => now({ align }),
        ),
        box('Écart avec la place suivante', copy.ecart, (ecart) => now({ ecart })),
        box('Trait de progression', copy.trait_progression, (v) => now({ trait_progression: v })),
      );
    } else if (copy.kind === 'records') {
      fields.push(
        box('Photos de profil', copy.photos, (photos) => now({ photos })),
        box('Annoncer chaque nouveau record', copy.annonce, (annonce) => now({ annonce })),
        text("Annonce d'un nouveau record", 'annonce_texte'),
      );
    } else if (copy.kind === 'guide') {
      fields.push(
        segments(
          'Contour des cadeaux',
          [
            ['ronde', 'Bulle ronde'],
            ['carree', 'Bulle carrée'],
            ['aucune', 'Sans fond'],
          ],
          copy.forme,
          (forme) => now({ forme }),
        ),
        segments(
          'Orientation',
          [
            ['ligne', 'En ligne'],
            ['colonne', 'En colonne'],
          ],
          copy.orientation,
          (orientation) => now({ orientation }),
        ),
        number('Taille des cadeaux', 'taille', 40, 160, 'px'),
        box('Prix', copy.prix, (prix) => now({ prix })),
        box('Photo du dernier donateur', copy.donateur, (donateur) => now({ donateur })),
      );
    } else if (copy.kind === 'pop') {
      const lots = el('textarea', {
        class: 'form-control',
        rows: '3',
        'aria-label': 'Lots à gagner (un est tiré au hasard)',
        'data-field': 'lots',
        placeholder: 'Un lot par ligne (ex. Choisir la musique)',
      });
      lots.value = (copy.lots || []).join('\n');
      lots.addEventListener('input', () => later({ lots: prizeLines(lots.value) }));
      fields.push(
        number('Charge pour éclater', 'seuil', 10, 10000000, 'pièces'),
        segments(
          'Cadeaux comptés',
          [
            ['fest', 'Ceux du Fest'],
            ['tous', 'Tous'],
          ],
          copy.comptes,
          (comptes) => now({ comptes }),
        ),
        number('Multiplicateur des cadeaux du Fest', 'multiplicateur', 1, 10, '×'),
        box('Anneau de progression', copy.anneau, (anneau) => now({ anneau })),
        number('Durée de la victoire', 'duree_victoire_s', 3, 30, 's'),
        box('Photo du gagnant', copy.photo_gagnant, (v) => now({ photo_gagnant: v })),
        text('Message', 'message', {
          hint: '{pseudo} = le gagnant (tiré au sort parmi ceux qui ont chargé la boule, selon leurs pièces)',
        }),
        el(
          'label',
          { class: 'lf-field' },
          el('span', { class: 'lf-field-label' }, 'Lots à gagner (un est tiré au hasard)'),
          lots,
        ),
      );
    }
    const { preview } = festLinks(status, key);
    dialogOpen = true;
    try {
      await modal({
        title: `Réglages · ${kindLabel(copy.kind)}`,
        large: true,
        body: el(
          'div',
          { class: 'lf-settings' },
          previewFrame(preview, copy.name),
          el('div', { class: 'lf-form' }, fields),
        ),
        buttons: [{ label: 'Fermer', value: 'close', class: 'btn-primary' }],
      });
    } finally {
      if (waiting) {
        clearTimeout(waiting);
        send();
      }
      await sending;
      dialogOpen = false;
      draw();
    }
  }

  const stops = [
    onLivefestChanged(pushed),
    onOverlayStatus((payload) => {
      if (!alive) return;
      status = payload;
      if (!dialogOpen) draw();
    }),
  ];
  livefestGet().then(
    (s) => {
      apply(s);
      draw();
    },
    (e) => {
      if (!alive) return;
      errorToast(e);
      apply(EMPTY);
      draw();
    },
  );
  overlayCheckLinks().then(
    (s) => {
      if (!alive) return;
      status = s;
      if (snapshot && !dialogOpen) draw();
    },
    () => {},
  );
  getGifts().then(
    (list) => {
      if (!alive) return;
      gifts = Array.isArray(list) ? list : [];
      if (snapshot && tab === 'accueil' && !dialogOpen) draw();
    },
    () => {},
  );
  draw();

  return () => {
    alive = false;
    clearInterval(timer);
    stops.forEach((stop) => stop());
  };
}
