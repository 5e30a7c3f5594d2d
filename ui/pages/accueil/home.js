// The home page: banner, ZEZA Fest and campaign banners, the live's activity beside the active
// scene and the announcements, quick access and the release notes.
import { el, icon, clockTime } from '../../runtime/dom.js';
import { changed, keyedRows, place, setAttrs, setText } from '../../runtime/drawing.js';
import { errorToast } from '../../runtime/toast.js';
import { onGiftsUpdated, onNewsUpdated, onPresetsChanged } from '../../runtime/events.gen.js';
import { inApp } from '../../runtime/shell.js';
import { catalogues, gameLabel, zezaStatus } from '../../runtime/stores.js';
import { readLocal, writeLocal } from '../../runtime/storage.js';
import { appVersion } from '../../runtime/app.js';
import { isNewRelease, longLabel } from '../../runtime/version.js';
import { getGifts, getNews, getPresets } from '../../runtime/commands.gen.js';
import { freshDotAtChange, pillLook, statusNote, statusTexts } from '../../frame/status.js';
import { FEST_PHASES, FEST_GIFT_IDS, festPhase, shortDay, newsDate } from './fest.js';
import { RELEASE_NOTES } from './release-notes.js';
import { liveActivity } from '../../runtime/live-activity.js';
import { giftPicture } from '../../components/gift-picker.js';

const SEEN_KEY = 'trovalen.changelog.seen';
const NEWS_NOT_IN_VERSION = "Les annonces ne sont pas disponibles dans cette version de l'app.";
const NEWS_KINDS = { 'nouveau-mod': 'Nouveau mod', 'mise-a-jour': 'Mise à jour', info: 'Info' };
const TILES = [
  ['jeux', 'Jeux', 'Installer et lancer', 'fa-gamepad'],
  ['presets', 'Scènes', 'Cadeaux et actions', 'fa-layer-group'],
  ['overlay', 'Overlay', 'Classements, alertes', 'fa-tv'],
  ['creations', "Création d'overlay", 'Votre propre overlay', 'fa-pen-ruler'],
];
const collator = new Intl.Collator('fr', { sensitivity: 'base', numeric: true });

function card(title, iconName, ...body) {
  return el(
    'div',
    { class: 'card' },
    el('div', { class: 'card-header' }, el('h3', null, icon(iconName), ' ', title)),
    el('div', { class: 'card-body' }, body),
  );
}

function festBanner(now, go) {
  const selected = festPhase(now);
  if (!selected) return null;
  const strip = el('div', { class: 'home-gift-strip' });
  const calendar = el(
    'ol',
    { class: 'fest-calendar' },
    FEST_PHASES.map((p, i) =>
      el(
        'li',
        { class: [i === selected.index ? 'on' : '', p.end < now ? 'done' : ''].filter(Boolean).join(' ') || null },
        el('b', null, p.label),
        ` ${shortDay(p.start)} – ${shortDay(p.end)}`,
      ),
    ),
  );
  const node = el(
    'section',
    { class: 'home-fest' },
    el('div', { class: 'home-kicker' }, el('span', { class: 'dot' }), selected.kicker),
    el(
      'div',
      { class: 'home-fest-title' },
      el('img', { src: '/img/zeza-fest-series.png', alt: 'TikTok ZEZA FEST Series' }),
      el('h2', null, 'ZEZA Fest 2026'),
    ),
    el('p', null, '4 overlays du Fest prêts pour OBS et ZEZA Studio : rang, records, guide des cadeaux et POP FEST.'),
    el(
      'button',
      { type: 'button', class: 'btn btn-primary', onclick: () => go('livefest') },
      'Ouvrir le ZEZA Fest ',
      icon('fa-arrow-right'),
    ),
    calendar,
    strip,
  );
  // A gift each, made once and written from each read of the gifts (its picture made again when it
  // changes).
  const fill = (gifts) => {
    const fest = (gifts || [])
      .filter((g) => FEST_GIFT_IDS.includes(g.id))
      .sort((a, b) => a.diamonds - b.diamonds || collator.compare(String(a.name), String(b.name)));
    keyedRows(strip, fest, {
      key: (g) => g.id,
      build: (row) => {
        row.name = el('span');
        return el('span', { class: 'home-gift' }, row.name);
      },
      update: (row, g) => {
        if (changed(row, 'picture', g.image ?? null)) place(row.node, giftPicture(g), row.name);
        setAttrs(row.node, { title: `${g.name} · ${g.diamonds} pièces` });
        setText(row.name, g.name);
      },
    });
  };
  return { node, fill };
}

export function mountHome(root, { go }) {
  let alive = true;
  const stops = [];
  const now = Date.now();
  const page = el('div', { class: 'page home' });
  root.appendChild(page);
  page.append(
    el('img', {
      class: 'home-banner',
      src: '/img/banniere.webp',
      alt: 'Trovalen ZEZA',
      draggable: 'false',
      loading: 'eager',
    }),
    el(
      'div',
      { class: 'page-header' },
      el(
        'div',
        null,
        el('h1', null, 'Accueil'),
        el('p', { class: 'subtitle' }, "Votre scène active, les annonces et les nouveautés de l'application."),
      ),
    ),
  );

  const fest = festBanner(now, go);
  if (fest) {
    page.appendChild(fest.node);
    fest.fill([]);
    const loadGifts = () =>
      getGifts().then(
        (g) => alive && fest.fill(g),
        () => {},
      );
    loadGifts();
    stops.push(onGiftsUpdated((p) => p && !p.partial && loadGifts()));
  }

  // The live: its status and what happens on it (kept by the window while this page is closed).
  const liveStatusText = el('span', { class: 'status-text' });
  const liveStatus = el('p', { class: 'home-live-status' }, liveStatusText);
  // The note of a failing connection has its line kept under the status, and the lines of the
  // live their box, whose height is the room its row of cards gives it (beside the active scene and
  // the announcements), never that of the lines: what the live brings moves nothing of the page, and
  // « Ouvrir la scène » and the shortcuts below stay in view.
  const liveNote = el('p', { class: 'home-live-note', hidden: true });
  const activity = el('ul', { class: 'home-activity', role: 'log', 'aria-live': 'polite' });
  const activityEmpty = el(
    'p',
    { class: 'hint' },
    "Les cadeaux, abonnements, partages et j'aime du live apparaîtront ici.",
  );
  const activityItem = (entry) =>
    el(
      'li',
      { class: `home-activity-item kind-${entry.kind}` },
      el('span', { class: 'home-activity-time' }, clockTime(new Date(entry.at_ms))),
      icon(entry.icon),
      el('span', { class: 'home-activity-text' }, entry.text),
    );
  // Lines already drawn stay as they are (a screen reader hears only the new ones).
  const drawn = new Map();
  stops.push(
    liveActivity.subscribe((list) => {
      activityEmpty.hidden = list.length > 0;
      const keep = new Set(list);
      for (const [entry, node] of drawn) {
        if (!keep.has(entry)) {
          node.remove();
          drawn.delete(entry);
        }
      }
      let after = null;
      for (const entry of list) {
        let node = drawn.get(entry);
        if (!node) {
          node = activityItem(entry);
          drawn.set(entry, node);
          activity.insertBefore(node, after ? after.nextSibling : activity.firstChild);
        }
        after = node;
      }
    }),
  );
  stops.push(
    zezaStatus.subscribe((s) => {
      const t = statusTexts(s);
      const look = pillLook(s);
      freshDotAtChange(liveStatus, look);
      liveStatus.className = `home-live-status status-pill ${look}`;
      setText(liveStatusText, `${t.text}${s && s.username ? ` · @${s.username}` : ''}`);
      setAttrs(liveStatus, { title: t.detail });
      setText(liveNote, statusNote(s));
      liveNote.hidden = !liveNote.textContent;
      liveNote.title = liveNote.textContent;
    }),
  );
  const activityCard = card(
    'Activité du live',
    'fa-tower-broadcast',
    liveStatus,
    liveNote,
    el('div', { class: 'home-activity-box' }, activityEmpty, activity),
  );
  activityCard.classList.add('home-activity-card');

  // Active scene and announcements.
  const sceneLoading = el('p', { class: 'hint' }, 'Chargement…');
  const sceneBody = el('div', { class: 'home-scene' }, sceneLoading);
  const newsBody = el('div', { class: 'home-news' }, el('p', { class: 'hint' }, 'Chargement…'));
  page.appendChild(
    el(
      'div',
      { class: 'home-grid' },
      activityCard,
      card('Scène active', 'fa-layer-group', sceneBody),
      card('Annonces', 'fa-bullhorn', newsBody),
    ),
  );
  let presets = null;
  let presetsEvent = false;
  // The scene's two states, each made once: the button pressed as a change is pushed stays the
  // one the click lands on, and it opens the scene active when it is clicked.
  const noScene = [
    el('p', { class: 'home-scene-name' }, 'Aucune scène active'),
    el('p', { class: 'hint' }, "Sans scène active, aucun événement du live ne déclenche d'action."),
    el('button', { type: 'button', class: 'btn btn-secondary', onclick: () => go('presets') }, 'Choisir une scène'),
  ];
  const scene = {
    id: null,
    name: el('p', { class: 'home-scene-name' }),
    game: el('span'),
    rules: el('span', { class: 'badge' }),
  };
  const activeScene = [
    scene.name,
    el('p', { class: 'home-scene-game' }, icon('fa-gamepad'), ' ', scene.game),
    el('p', null, el('span', { class: 'badge badge-gold' }, 'Actif'), ' ', scene.rules),
    el(
      'button',
      { type: 'button', class: 'btn btn-secondary', onclick: () => go('presets', scene.id) },
      'Ouvrir la scène',
    ),
  ];
  const drawScene = () => {
    if (!presets) return;
    const list = Array.isArray(presets.presets) ? presets.presets : [];
    const active = list.find((p) => p.id === presets.active);
    if (!active) {
      place(sceneBody, noScene);
      return;
    }
    const rules = Array.isArray(active.rules) ? active.rules.length : 0;
    scene.id = active.id;
    setText(scene.name, active.name);
    setAttrs(scene.name, { title: active.name });
    setText(scene.game, gameLabel(active.game));
    setText(scene.rules, `${rules} règle${rules > 1 ? 's' : ''}`);
    place(sceneBody, activeScene);
  };
  getPresets().then(
    (r) => {
      if (!alive || presetsEvent) return;
      presets = r;
      drawScene();
    },
    (e) => alive && errorToast(e),
  );
  stops.push(
    onPresetsChanged((r) => {
      presetsEvent = true;
      presets = r;
      drawScene();
    }),
  );
  stops.push(catalogues.subscribe(() => drawScene()));

  let newsEvent = false;
  // The announcements: an item each, made once and written from each list; the lines saying there
  // is none (or none in this version) made once.
  const newsOff = el('p', { class: 'hint news-off' }, NEWS_NOT_IN_VERSION);
  const newsNone = el('p', { class: 'hint' }, "Aucune annonce pour l'instant.");
  const newsList = el('ul', { class: 'news-list' });
  const drawNews = (list) => {
    // A build that names no news address answers so, and never sends news_updated.
    if (list && list.unavailable === 'not_configured') {
      place(newsBody, newsOff);
      return;
    }
    if (!Array.isArray(list) || !list.length) {
      place(newsBody, newsNone);
      return;
    }
    keyedRows(
      newsList,
      list.map((item, i) => ({ key: item.id ? `id:${item.id}` : `at:${i}`, item })),
      {
        key: (n) => n.key,
        build: (row) => {
          row.badge = el('span');
          row.date = el('span', { class: 'news-date' });
          row.title = el('h4', { class: 'news-title' });
          row.body = el('p', { class: 'news-body' });
          row.meta = el('div', { class: 'news-meta' }, row.badge, ' ', row.date);
          return el('li', { class: 'news-item' }, row.meta, row.title, row.body);
        },
        update: (row, { item }) => {
          const kind = String(item.kind || '');
          setAttrs(row.badge, { class: `badge news-badge kind-${kind.replace(/[^a-z0-9-]/gi, '')}` });
          setText(row.badge, NEWS_KINDS[kind] || kind);
          setText(row.date, newsDate(item.date || ''));
          setText(row.title, item.title || '');
          setText(row.body, item.body || '');
          place(row.node, row.meta, row.title, item.body ? row.body : null);
        },
      },
    );
    place(newsBody, newsList);
  };
  getNews().then(
    (list) => alive && !newsEvent && drawNews(list),
    (e) => {
      if (!alive) return;
      if (!newsEvent) drawNews([]);
      errorToast(e);
    },
  );
  stops.push(
    onNewsUpdated((list) => {
      newsEvent = true;
      drawNews(list);
    }),
  );

  page.appendChild(
    el(
      'nav',
      { class: 'home-tiles', 'aria-label': 'Accès rapide' },
      TILES.map(([id, label, text, ic]) =>
        el(
          'button',
          { type: 'button', class: 'home-tile', onclick: () => go(id) },
          icon(ic),
          el('span', null, el('b', null, label), el('small', null, text)),
          icon('fa-arrow-right'),
        ),
      ),
    ),
  );

  // Release notes with the new-release marker.
  const badge = el('span', { class: 'badge badge-gold cl-badge', hidden: true }, icon('fa-star'), ' Nouveau');
  const notes = el(
    'div',
    { class: 'card cl-card' },
    el(
      'div',
      { class: 'card-header' },
      el('h3', null, icon('fa-wand-magic-sparkles'), ' Nouveautés de Trovalen ZEZA'),
      badge,
    ),
  );
  const body = el('div', { class: 'card-body' });
  notes.appendChild(body);
  const entry = (e, small) =>
    el(
      'div',
      { class: 'cl-entry' },
      el(
        'div',
        { class: 'cl-meta' },
        el('span', { class: 'cl-chip' }, icon(small ? 'fa-tag' : 'fa-rocket'), ' ', longLabel(e.version)),
        ' ',
        el('span', { class: 'cl-date' }, icon('fa-calendar'), ' ', newsDate(e.date)),
      ),
      el(small ? 'h5' : 'h4', { class: 'cl-title' }, e.title),
      el(
        'ul',
        { class: 'cl-items' },
        e.items.map((t) => el('li', null, icon('fa-check'), ' ', t)),
      ),
    );
  if (!RELEASE_NOTES.length) body.appendChild(el('p', { class: 'hint' }, 'Aucune nouveauté.'));
  else body.appendChild(entry(RELEASE_NOTES[0], false));
  if (RELEASE_NOTES.length > 1) {
    body.appendChild(
      el(
        'details',
        { class: 'cl-older' },
        el('summary', null, icon('fa-clock'), ' Versions précédentes'),
        RELEASE_NOTES.slice(1).map((e) => entry(e, true)),
      ),
    );
  }
  page.appendChild(notes);
  let current = null;
  const markSeen = () => {
    if (!current || !notes.classList.contains('cl-new')) return;
    writeLocal(SEEN_KEY, current);
    notes.classList.remove('cl-new');
    badge.hidden = true;
  };
  notes.addEventListener('click', markSeen);
  const showMarker = (version) => {
    if (!alive) return;
    current = version;
    if (isNewRelease(version, readLocal(SEEN_KEY))) {
      notes.classList.add('cl-new');
      badge.hidden = false;
    }
  };
  if (inApp)
    appVersion().then(
      (v) => showMarker(String(v)),
      () => {},
    );
  else if (RELEASE_NOTES.length) showMarker(RELEASE_NOTES[0].version);

  return () => {
    alive = false;
    markSeen();
    for (const stop of stops) stop();
  };
}
