// The speech page: chat read aloud on this PC. It edits the speech settings (on or off, the
// default voice with its speed, pitch and volume, the viewer groups and their voices, the viewers
// always and never read, the text filters), shows the speech queue with its skip and test
// buttons, the voices by engine, and the offline voices with their terms and credits. Every
// change is saved 150 ms after the last one, sends chained one after the other, and only the
// answer to the newest change replaces the page's copy.
import { el, icon, onEnter, setChildren } from '../../runtime/dom.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { inApp } from '../../runtime/client.js';
import { copyText, registerMenuProvider, SEPARATOR } from '../../runtime/menu.js';
import { settings } from '../../runtime/stores.js';
import { systemOf, wordsFor } from '../../runtime/system.js';
import { ttsGetConfig, ttsSetConfig, ttsSkip, ttsStatus, ttsTest } from '../../runtime/commands.gen.js';
import { onTtsStatus, onTtsVoiceDownload, onTtsWarning } from '../../runtime/events.gen.js';
import { createVoiceField } from './voice-picker.js';
import {
  failedSamples,
  openTermsDialog,
  readVoices,
  readVoicesSoon,
  termsAccepted,
  offlineVoicesAbsent,
  termsAnswer,
  voiceList,
} from './voices.js';
import { createPacksCard } from './packs.js';
import {
  GROUPS,
  LIST_NAMES,
  MAX_NAME_TYPED,
  additionRefusal,
  cleanName,
  engineName,
  noGroupTicked,
  parseBannedWords,
  pitchText,
  queueText,
  readNumber,
  supertonicWithoutTerms,
  unavailableWords,
} from './tts-rules.js';

const SAVE_DELAY_MS = 150;

function toggle(checked, onchange, label) {
  const input = el('input', { type: 'checkbox', 'aria-label': label });
  input.checked = !!checked;
  input.addEventListener('change', () => onchange(input.checked));
  return { node: el('label', { class: 'toggle' }, input, el('span', { class: 'toggle-slider' })), input };
}

function cardHeader(iconName, title, ...extra) {
  return el('div', { class: 'card-header' }, el('h3', null, icon(iconName), ' ', title), ...extra);
}

export function mountTts(root) {
  let alive = true;
  const isAlive = () => alive;
  let config = null; // the page's copy of the settings
  let version = 0; // bumped by every change
  let timer = null;
  let chain = Promise.resolve();
  let loadError = null;
  let queue = { pending: 0, speaking: false };
  let lastWarning = null;
  const stops = [];
  const fields = []; // voice fields to destroy on redraw

  // ----- saving ------------------------------------------------------------------------------

  function send() {
    clearTimeout(timer);
    timer = null;
    const copy = structuredClone(config);
    const sent = version;
    chain = chain.then(() =>
      ttsSetConfig({ config: copy }).then(
        (answer) => {
          if (!alive || sent !== version || !answer) return;
          if (JSON.stringify(answer) !== JSON.stringify(config)) {
            config = answer;
            drawAll();
          }
        },
        (e) => {
          if (!alive) return;
          errorToast(e);
          if (sent === version) readConfig();
        },
      ),
    );
    return chain;
  }

  // Applies a change to the page's copy at once; `full` redraws every card (lists, groups).
  function change(apply, full = false) {
    apply(config);
    version++;
    if (full) drawAll();
    else drawTop();
    clearTimeout(timer);
    timer = setTimeout(send, SAVE_DELAY_MS);
  }

  function flush() {
    if (timer) return send();
    return chain;
  }

  // ----- the header and the banners ------------------------------------------------------------

  const enabledToggle = toggle(false, (on) => change((c) => (c.enabled = on)), 'TTS activé');
  enabledToggle.input.disabled = true;
  const enabledText = el('span', { class: 'tts-enabled-text' }, 'Désactivé');
  const queueLine = el('span', { class: 'tts-queue-text' }, queueText(queue));
  const skipButton = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-secondary btn-sm tts-skip',
      title: 'Arrête le message en cours de lecture',
      disabled: true,
      onclick: skip,
    },
    icon('fa-forward'),
    ' Passer',
  );
  const testButton = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-primary btn-sm tts-test',
      title: 'Lit une phrase de test avec la voix par défaut, dans la file des sons (même TTS désactivé)',
      onclick: test,
    },
    icon('fa-play'),
    ' Tester',
  );
  const banners = el('div', { class: 'tts-banners' });
  const body = el('div', { class: 'tts-body' });

  async function skip() {
    try {
      const skipped = await ttsSkip();
      if (skipped === false) toast('Aucun message en cours de lecture.', 'info');
    } catch (e) {
      errorToast(e);
    }
  }

  async function test() {
    try {
      await flush();
      await ttsTest();
      toast('Phrase de test ajoutée à la file.', 'success');
    } catch (e) {
      errorToast(e);
    }
  }

  function drawQueue() {
    queueLine.textContent = queueText(queue);
    skipButton.disabled = !queue.speaking;
  }

  function banner(kind, text, button) {
    return el(
      'div',
      { class: `tts-banner ${kind}` },
      icon(kind === 'info' ? 'fa-circle-info' : 'fa-triangle-exclamation'),
      el('span', { class: 'tts-banner-text' }, text),
      button,
    );
  }

  function drawTop() {
    enabledToggle.input.disabled = !config;
    enabledToggle.input.checked = !!(config && config.enabled);
    enabledText.textContent = config && config.enabled ? 'Activé' : 'Désactivé';
    const shown = [];
    if (settings.get().sounds_muted)
      shown.push(banner('warning', "Les sons sont coupés (bouton en haut) : rien n'est lu tant qu'ils le sont."));
    if (config && config.enabled && noGroupTicked(config)) {
      shown.push(
        banner(
          'info',
          config.allow.length
            ? 'Aucun groupe coché : seuls les viewers « Toujours lus » sont lus.'
            : "Aucun groupe coché et personne dans « Toujours lus » : aucun message n'est lu.",
        ),
      );
    }
    if (config && supertonicWithoutTerms(config, termsAccepted.get())) {
      shown.push(
        banner(
          'warning tts-terms-banner',
          `Une voix Supertonic est choisie mais ses conditions d'utilisation ne sont pas encore acceptées : ${wordsFor(settings.get()).aLocalVoice} lit ces messages.`,
          el(
            'button',
            { type: 'button', class: 'btn btn-secondary btn-sm', onclick: () => openTermsDialog() },
            icon('fa-file-signature'),
            ' Lire et accepter',
          ),
        ),
      );
    }
    if (lastWarning) shown.push(banner('warning tts-warning-banner', lastWarning));
    setChildren(banners, shown);
    for (const row of body.querySelectorAll('.tts-group')) {
      const group = config && config.groups[row.getAttribute('data-group')];
      row.classList.toggle('off', !(group && group.enabled));
    }
  }

  // ----- the cards ---------------------------------------------------------------------------

  function voiceField(title, get, set, allowDefault) {
    const field = createVoiceField({
      title,
      allowDefault,
      defaultVoice: () => config.default_voice,
      onPick: (id) => change((c) => set(c, id), true),
    });
    field.set(get(config));
    fields.push(field);
    return field.node;
  }

  function slider(label, key, min, max, step, text) {
    const value = el('span', { class: 'tts-slider-value' }, text(config[key]));
    const input = el('input', { type: 'range', min, max, step, class: 'tts-slider', 'aria-label': label });
    input.value = String(config[key]);
    input.addEventListener('input', () => (value.textContent = text(Number(input.value))));
    input.addEventListener('change', () => change((c) => (c[key] = Number(input.value))));
    return el(
      'div',
      { class: 'form-group tts-slider-row' },
      el('label', null, label),
      el('div', { class: 'form-row' }, input, value),
    );
  }

  function engineChips() {
    const list = voiceList.get();
    if (!list.length) return el('p', { class: 'hint tts-no-voices' }, 'Aucune voix lue.');
    const failures = failedSamples.get();
    const engines = [...new Set(list.map((v) => v.engine))];
    return el(
      'div',
      { class: 'tts-chips tts-engines' },
      engines.map((engine) => {
        const voices = list.filter((v) => v.engine === engine);
        const none = !voices.some((v) => v.available);
        const failed = voices.some((v) => failures[v.id]);
        const w = unavailableWords(engine, systemOf(settings.get()), offlineVoicesAbsent.get());
        return el(
          'span',
          {
            class: none || failed ? 'tts-chip ko' : 'tts-chip',
            'data-engine': engine,
            title: none
              ? `${w.word} : ${w.reason}.`
              : failed
                ? "Une voix de ce moteur n'a pas répondu à « Écouter »."
                : null,
          },
          none ? icon('fa-circle-pause') : failed ? icon('fa-triangle-exclamation') : null,
          `${engineName(engine, systemOf(settings.get()))} · ${voices.length}`,
        );
      }),
    );
  }

  const chipsBox = el('div', { class: 'tts-engine-box' });
  const drawChips = () => setChildren(chipsBox, engineChips());

  function voicesCard() {
    drawChips();
    return el(
      'div',
      { class: 'card tts-voices' },
      cardHeader(
        'fa-microphone-lines',
        'Voix',
        el(
          'button',
          {
            type: 'button',
            class: 'btn btn-ghost btn-sm tts-refresh',
            title: 'Relit la liste des voix',
            onclick: () =>
              readVoices(true).then(
                (list) => toast(`${list.length} voix disponibles.`, 'success'),
                (e) => toast(`Liste des voix : ${e}`, 'error'),
              ),
          },
          icon('fa-rotate'),
          ' Actualiser les voix',
        ),
      ),
      el(
        'div',
        { class: 'card-body' },
        el(
          'div',
          { class: 'form-group' },
          el('label', null, 'Voix par défaut'),
          voiceField(
            'Voix par défaut',
            (c) => c.default_voice,
            (c, id) => (c.default_voice = id),
            false,
          ),
        ),
        slider('Vitesse', 'rate', 50, 200, 5, (v) => `${v} %`),
        slider('Hauteur', 'pitch', -50, 50, 1, pitchText),
        slider('Volume', 'volume', 0, 100, 1, (v) => `${v} %`),
        el(
          'p',
          { class: 'hint' },
          `Vitesse 100 % et hauteur 0 % : la voix telle quelle. La voix Google garde sa vitesse et sa hauteur ; ${wordsFor(settings.get()).theLocalVoices}, Supertonic et Piper appliquent les deux.`,
        ),
        el('div', { class: 'form-group' }, el('label', null, 'Voix disponibles'), chipsBox),
      ),
    );
  }

  // A number field: a decimal comma accepted, an empty or invalid entry keeps the stored value.
  function numberField(key, get, set, min, max, step, className) {
    const input = el('input', {
      type: 'text',
      inputmode: 'decimal',
      class: `form-control ${className}`,
      'data-min': min,
      'data-max': max,
      'data-step': step,
    });
    input.value = String(get(config));
    const commit = () => {
      const next = readNumber(input.value, get(config), min, max);
      input.value = String(next);
      if (next !== get(config)) change((c) => set(c, next));
    };
    input.addEventListener('change', commit);
    onEnter(input, commit);
    return input;
  }

  function groupsCard() {
    return el(
      'div',
      { class: 'card tts-groups' },
      cardHeader('fa-users', 'Qui a le TTS'),
      el(
        'div',
        { class: 'card-body' },
        el(
          'p',
          { class: 'hint' },
          'Cochez les viewers dont les messages sont lus. Un viewer dans plusieurs groupes prend la voix du premier groupe coché, de haut en bas.',
        ),
        GROUPS.map((g) => {
          const group = config.groups[g.id];
          const sw = toggle(group.enabled, (on) => change((c) => (c.groups[g.id].enabled = on)), g.label);
          return el(
            'div',
            { class: group.enabled ? 'tts-group' : 'tts-group off', 'data-group': g.id },
            sw.node,
            el(
              'div',
              { class: 'tts-group-text' },
              el('strong', null, g.label),
              el('span', { class: 'hint' }, g.hint),
              g.id === 'team'
                ? el(
                    'span',
                    { class: 'tts-team-level' },
                    'Niveau minimum ',
                    numberField(
                      'min_level',
                      (c) => c.groups.team.min_level,
                      (c, v) => (c.groups.team.min_level = v),
                      0,
                      50,
                      1,
                      'tts-min-level',
                    ),
                    ' 0 à 50',
                  )
                : null,
            ),
            voiceField(
              `Voix : ${g.label}`,
              (c) => c.groups[g.id].voice,
              (c, id) => (c.groups[g.id].voice = id),
              true,
            ),
          );
        }),
      ),
    );
  }

  function listColumn(list) {
    const entries = list === 'allow' ? config.allow.map((e) => e.user) : config.block;
    const input = el('input', {
      type: 'text',
      class: 'form-control',
      placeholder: 'pseudo',
      maxlength: MAX_NAME_TYPED,
      'aria-label': LIST_NAMES[list],
    });
    const add = () => {
      const refusal = additionRefusal(config, list, input.value);
      if (refusal) {
        toast(refusal, 'warning');
        return;
      }
      const name = cleanName(input.value);
      input.value = '';
      change((c) => (list === 'allow' ? c.allow.push({ user: name, voice: null }) : c.block.push(name)), true);
    };
    onEnter(input, add);
    const remove = (index) =>
      change((c) => (list === 'allow' ? c.allow.splice(index, 1) : c.block.splice(index, 1)), true);
    const items = entries.map((user, index) => {
      const removeButton = el(
        'button',
        {
          type: 'button',
          class: 'btn btn-ghost btn-sm tts-remove',
          title: 'Retirer',
          'aria-label': 'Retirer',
          onclick: () => remove(index),
        },
        icon('fa-xmark'),
      );
      let node;
      if (list === 'allow') {
        const field = createVoiceField({
          title: `Voix de @${user}`,
          allowDefault: true,
          defaultVoice: () => config.default_voice,
          onPick: (id) => change((c) => (c.allow[index].voice = id), true),
        });
        field.set(config.allow[index].voice);
        fields.push(field);
        node = el(
          'div',
          { class: 'tts-allow-row', 'data-user': user },
          el('span', { class: 'tts-user' }, `@${user}`),
          field.node,
          removeButton,
        );
        stops.push(
          registerMenuProvider(node, () => [
            {
              label: 'Changer la voix…',
              icon: 'fa-microphone-lines',
              onSelect: () => node.querySelector('.tts-voice-button').click(),
            },
            { label: 'Copier le pseudo', icon: 'fa-copy', onSelect: () => copyText(`@${user}`, 'Pseudo copié') },
            SEPARATOR,
            { label: 'Retirer', icon: 'fa-xmark', danger: true, onSelect: () => remove(index) },
          ]),
        );
      } else {
        node = el('span', { class: 'tts-chip tts-block-chip', 'data-user': user }, `@${user}`, removeButton);
        stops.push(
          registerMenuProvider(node, () => [
            { label: 'Copier le pseudo', icon: 'fa-copy', onSelect: () => copyText(`@${user}`, 'Pseudo copié') },
            SEPARATOR,
            { label: 'Retirer', icon: 'fa-xmark', danger: true, onSelect: () => remove(index) },
          ]),
        );
      }
      return node;
    });
    return el(
      'div',
      { class: `tts-list tts-list-${list}` },
      el(
        'h4',
        null,
        LIST_NAMES[list],
        ' ',
        el('span', { class: 'badge badge-muted tts-count' }, String(entries.length)),
      ),
      el(
        'p',
        { class: 'hint' },
        list === 'allow'
          ? "Lus même hors des groupes cochés, avec leur voix. Entrez le @pseudo ou l'identifiant TikTok (pas le nom affiché, que n'importe qui peut copier)."
          : "Jamais lus, quel que soit leur groupe. Entrez le @pseudo, le nom affiché ou l'identifiant TikTok.",
      ),
      el(
        'div',
        { class: 'form-row' },
        el('div', { class: 'input-prefix' }, el('span', null, '@'), input),
        el(
          'button',
          { type: 'button', class: 'btn btn-secondary btn-sm tts-add', onclick: add },
          icon('fa-plus'),
          ' Ajouter',
        ),
      ),
      entries.length
        ? el('div', { class: list === 'allow' ? 'tts-allow-list' : 'tts-chips tts-block-list' }, items)
        : el('p', { class: 'hint tts-empty' }, "Personne pour l'instant."),
    );
  }

  function exceptionsCard() {
    return el(
      'div',
      { class: 'card tts-exceptions' },
      cardHeader('fa-user-gear', 'Exceptions'),
      el(
        'div',
        { class: 'card-body' },
        el('div', { class: 'tts-columns' }, listColumn('allow'), listColumn('block')),
        el('p', { class: 'hint' }, 'Majuscules et accents ignorés.'),
      ),
    );
  }

  function filterSwitch(key, label, hint) {
    const sw = toggle(config[key], (on) => change((c) => (c[key] = on)), label);
    return el(
      'div',
      { class: 'tts-filter', 'data-key': key },
      sw.node,
      el('div', { class: 'tts-group-text' }, el('strong', null, label), el('span', { class: 'hint' }, hint)),
    );
  }

  function filtersCard() {
    const words = el('textarea', {
      class: 'form-control tts-banned',
      rows: 4,
      placeholder: 'Un mot ou une expression par ligne',
    });
    words.value = config.banned_words.join('\n');
    words.addEventListener('change', () => {
      const next = parseBannedWords(words.value);
      words.value = next.join('\n');
      if (JSON.stringify(next) !== JSON.stringify(config.banned_words)) change((c) => (c.banned_words = next));
    });
    return el(
      'div',
      { class: 'card tts-filters' },
      cardHeader('fa-filter', 'Filtres'),
      el(
        'div',
        { class: 'card-body' },
        filterSwitch('read_name', 'Lire le pseudo', 'Le pseudo du viewer est lu avant son message : « Léa dit : … ».'),
        filterSwitch('strip_links', 'Retirer les liens', 'Les adresses web ne sont pas lues.'),
        filterSwitch(
          'skip_emojis_only',
          'Ignorer les messages sans lettre',
          "Un message fait seulement d'emojis ou de signes n'est pas lu. Les emojis ne sont jamais lus.",
        ),
        filterSwitch(
          'skip_commands',
          'Ignorer les commandes',
          'Les messages qui commencent par « ! » ne sont pas lus.',
        ),
        el(
          'div',
          { class: 'form-group' },
          el('label', null, 'Longueur maximale lue'),
          el(
            'div',
            { class: 'form-row' },
            numberField(
              'max_chars',
              (c) => c.max_chars,
              (c, v) => (c.max_chars = v),
              20,
              500,
              10,
              'tts-max-chars',
            ),
            el('span', { class: 'hint' }, 'caractères (20 à 500), coupé au mot'),
          ),
        ),
        el(
          'div',
          { class: 'form-group' },
          el('label', null, 'Mots interdits'),
          words,
          el(
            'p',
            { class: 'hint' },
            "Un message qui contient un de ces mots n'est pas lu (majuscules et accents ignorés).",
          ),
        ),
      ),
    );
  }

  let packs = null;

  // Every card drawn again from the page's copy; the fields with the focus are kept as they are.
  function drawAll() {
    if (!config) {
      setChildren(
        body,
        loadError
          ? el(
              'div',
              { class: 'empty-state tts-unavailable' },
              icon('fa-comment-slash'),
              el('h4', null, 'Réglages TTS indisponibles'),
              el('p', null, loadError),
            )
          : el('p', { class: 'hint tts-loading' }, 'Chargement…'),
      );
      drawTop();
      return;
    }
    const focused = document.activeElement;
    const keep =
      focused && body.contains(focused) && focused.matches('.tts-min-level, .tts-max-chars, .tts-banned')
        ? focused
        : null;
    if (keep) {
      drawTop();
      return;
    }
    fields.splice(0).forEach((f) => f.destroy());
    if (!packs) packs = createPacksCard(isAlive);
    setChildren(
      body,
      el(
        'div',
        { class: 'tts-grid' },
        el('div', { class: 'tts-col' }, voicesCard(), filtersCard()),
        el('div', { class: 'tts-col' }, groupsCard()),
        el('div', { class: 'tts-wide' }, exceptionsCard(), packs.card),
      ),
    );
    drawTop();
  }

  function readConfig() {
    ttsGetConfig().then(
      (c) => {
        if (!alive) return;
        config = c;
        loadError = null;
        if (c && c.supertonic_terms_accepted) termsAccepted.set(true);
        drawAll();
      },
      (e) => {
        if (!alive) return;
        if (!config) loadError = String(e);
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
        el('div', { class: 'tts-switch' }, enabledToggle.node, enabledText),
        el('div', { class: 'tts-queue' }, icon('fa-list-ol'), queueLine, skipButton, testButton),
      ),
      banners,
      body,
    ),
  );
  drawAll();

  stops.push(settings.subscribe(() => alive && drawTop()));
  stops.push(termsAccepted.subscribe(() => alive && drawTop()));
  stops.push(
    termsAnswer.subscribe((answer) => {
      if (!alive || !answer || !config) return;
      config = { ...config, supertonic_terms_accepted: !!answer.supertonic_terms_accepted };
    }),
  );
  stops.push(voiceList.subscribe(() => alive && config && drawChips()));
  stops.push(failedSamples.subscribe(() => alive && config && drawChips()));
  stops.push(offlineVoicesAbsent.subscribe(() => alive && config && drawChips()));
  if (inApp) {
    stops.push(
      onTtsStatus((s) => {
        if (!alive || !s) return;
        queue = s;
        drawQueue();
      }),
      onTtsWarning((w) => {
        if (!alive || !w || typeof w.message !== 'string') return;
        lastWarning = w.message;
        drawTop();
        readVoicesSoon();
      }),
      onTtsVoiceDownload((s) => {
        if (!alive || !s) return;
        if (packs && s.missing_files !== packs.missingChanged()) readVoicesSoon();
      }),
    );
    ttsStatus().then(
      (s) => {
        if (!alive || !s) return;
        queue = s;
        drawQueue();
      },
      () => {},
    );
    readVoices(false).catch((e) => alive && toast(`Liste des voix : ${e}`, 'error'));
  }
  readConfig();

  return () => {
    alive = false;
    if (timer) send();
    clearTimeout(timer);
    stops.splice(0).forEach((f) => f());
    fields.splice(0).forEach((f) => f.destroy());
    if (packs) packs.destroy();
  };
}
