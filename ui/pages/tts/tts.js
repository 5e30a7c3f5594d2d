// The speech page: chat read aloud on this PC. It edits the speech settings (on or off, the
// default voice with its speed, pitch and volume, the viewer groups and their voices, the viewers
// always and never read, the text filters), shows the speech queue with its skip and test
// buttons, the voices by engine, and the offline voices with their terms and credits. Every
// change is saved 150 ms after the last one, sends chained one after the other, and only the
// answer to the newest change replaces the page's copy.
// Each part is a module of its own (tts-*.js) that receives the page's state and adds its
// operations to it; the rules they apply are in tts-rules.js.
import { el, icon } from '../../runtime/dom.js';
import { place, setText } from '../../runtime/drawing.js';
import { toast } from '../../runtime/toast.js';
import { inApp } from '../../runtime/client.js';
import { settings } from '../../runtime/stores.js';
import { ttsGetConfig, ttsStatus } from '../../runtime/commands.gen.js';
import { onTtsStatus, onTtsVoiceDownload, onTtsWarning } from '../../runtime/events.gen.js';
import {
  failedSamples,
  readVoices,
  readVoicesSoon,
  termsAccepted,
  offlineVoicesAbsent,
  termsAnswer,
  voiceList,
} from './voices.js';
import { createPacksCard } from './packs.js';
import { ttsSaving } from './tts-saving.js';
import { ttsTop } from './tts-top.js';
import { ttsFields } from './tts-fields.js';
import { ttsVoicesCard } from './tts-voices-card.js';
import { ttsGroupsCard } from './tts-groups-card.js';
import { ttsExceptionsCard } from './tts-exceptions-card.js';
import { ttsFiltersCard } from './tts-filters-card.js';

export function mountTts(root) {
  // The page's state, which every part receives.
  const tp = {
    alive: true,
    config: null, // the page's copy of the settings
    version: 0, // bumped by every change
    timer: null,
    chain: Promise.resolve(),
    loadError: null,
    queue: { pending: 0, speaking: false },
    lastWarning: null,
    packs: null,
    stops: [],
    fields: [], // what the cards hold on to (voice fields), let go when the page goes
  };
  const isAlive = () => tp.alive;
  // In this order: the header's first drawing reads the saving's operations.
  Object.assign(tp, ttsSaving(tp));
  Object.assign(tp, ttsTop(tp));
  Object.assign(tp, ttsFields(tp));
  Object.assign(tp, ttsVoicesCard(tp));
  Object.assign(tp, ttsGroupsCard(tp));
  Object.assign(tp, ttsExceptionsCard(tp));
  Object.assign(tp, ttsFiltersCard(tp));
  Object.assign(tp, { drawAll, readConfig });

  // The cards are made once the settings are first read; every draw then shows the page's copy in
  // them, a field typed in keeping its text, caret and selection, a list drawing again only the
  // viewers that changed. Before that, the loading line or the failure, each made once.
  let cards = null;
  let grid = null;
  const loading = el('p', { class: 'hint tts-loading' }, 'Chargement…');
  const failureText = el('p');
  const failure = el(
    'div',
    { class: 'empty-state tts-unavailable' },
    icon('fa-comment-slash'),
    el('h4', null, 'Réglages TTS indisponibles'),
    failureText,
  );
  function drawAll() {
    if (!tp.config) {
      setText(failureText, tp.loadError);
      place(tp.body, tp.loadError ? failure : loading);
      tp.drawTop();
      return;
    }
    if (!cards) {
      if (!tp.packs) tp.packs = createPacksCard(isAlive);
      cards = [tp.voicesCard(), tp.filtersCard(), tp.groupsCard(), tp.exceptionsCard()];
      const [voices, filters, groups, exceptions] = cards;
      grid = el(
        'div',
        { class: 'tts-grid' },
        el('div', { class: 'tts-col' }, voices.node, filters.node),
        el('div', { class: 'tts-col' }, groups.node),
        el('div', { class: 'tts-wide' }, exceptions.node, tp.packs.card),
      );
    } else for (const card of cards) card.update();
    place(tp.body, grid);
    tp.drawTop();
  }

  function readConfig() {
    ttsGetConfig().then(
      (c) => {
        if (!tp.alive) return;
        tp.config = c;
        tp.loadError = null;
        if (c && c.supertonic_terms_accepted) termsAccepted.set(true);
        drawAll();
      },
      (e) => {
        if (!tp.alive) return;
        if (!tp.config) tp.loadError = String(e);
        drawAll();
      },
    );
  }

  root.appendChild(
    el(
      'div',
      { class: 'page tts-page' },
      el(
        'div',
        { class: 'card tts-header' },
        el('span', { class: 'tts-header-icon' }, icon('fa-comment-dots')),
        el(
          'div',
          { class: 'tts-header-text' },
          el('h1', null, 'TTS'),
          el('p', { class: 'subtitle' }, 'Les messages du chat lus à voix haute sur ce PC'),
        ),
        el('div', { class: 'tts-switch' }, tp.enabledToggle.node, tp.enabledText),
        el('div', { class: 'tts-queue' }, icon('fa-list-ol'), tp.queueLine, tp.skipButton, tp.testButton),
      ),
      tp.banners,
      tp.body,
    ),
  );
  drawAll();

  tp.stops.push(settings.subscribe(() => tp.alive && tp.drawTop()));
  tp.stops.push(termsAccepted.subscribe(() => tp.alive && tp.drawTop()));
  tp.stops.push(
    termsAnswer.subscribe((answer) => {
      if (!tp.alive || !answer || !tp.config) return;
      tp.config = { ...tp.config, supertonic_terms_accepted: !!answer.supertonic_terms_accepted };
    }),
  );
  tp.stops.push(voiceList.subscribe(() => tp.alive && tp.config && tp.drawChips()));
  tp.stops.push(failedSamples.subscribe(() => tp.alive && tp.config && tp.drawChips()));
  tp.stops.push(offlineVoicesAbsent.subscribe(() => tp.alive && tp.config && tp.drawChips()));
  if (inApp) {
    tp.stops.push(
      onTtsStatus((s) => {
        if (!tp.alive || !s) return;
        tp.queue = s;
        tp.drawQueue();
      }),
      onTtsWarning((w) => {
        if (!tp.alive || !w || typeof w.message !== 'string') return;
        tp.warn(w.message);
        readVoicesSoon();
      }),
      onTtsVoiceDownload((s) => {
        if (!tp.alive || !s) return;
        if (tp.packs && s.missing_files !== tp.packs.missingChanged()) readVoicesSoon();
      }),
    );
    ttsStatus().then(
      (s) => {
        if (!tp.alive || !s) return;
        tp.queue = s;
        tp.drawQueue();
      },
      () => {},
    );
    readVoices(false).catch((e) => tp.alive && toast(`Liste des voix : ${e}`, 'error'));
  }
  readConfig();

  return () => {
    tp.alive = false;
    if (tp.timer) tp.send();
    clearTimeout(tp.timer);
    tp.stops.splice(0).forEach((f) => f());
    tp.fields.splice(0).forEach((f) => f.destroy());
    if (tp.packs) tp.packs.destroy();
  };
}
