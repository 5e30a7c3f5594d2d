// The speech page's header and banners: the on/off switch, the speech queue with its skip and test
// buttons, and the warnings over the cards.
import { el, icon } from '../../runtime/dom.js';
import { redraw } from '../../runtime/redraw.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { settings } from '../../runtime/stores.js';
import { wordsFor } from '../../runtime/system.js';
import { ttsSkip, ttsTest } from '../../runtime/commands.gen.js';
import { openTermsDialog, termsAccepted } from './voices.js';
import { noGroupTicked, queueText, supertonicWithoutTerms } from './tts-rules.js';
import { toggle } from './tts-fields.js';

// Builds the header's nodes; answers their drawing.
export function ttsTop(tp) {
  const enabledToggle = toggle(false, (on) => tp.change((c) => (c.enabled = on)), 'TTS activé');
  enabledToggle.input.disabled = true;
  const enabledText = el('span', { class: 'tts-enabled-text' }, 'Désactivé');
  const queueLine = el('span', { class: 'tts-queue-text' }, queueText(tp.queue));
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
      await tp.flush();
      await ttsTest();
      toast('Phrase de test ajoutée à la file.', 'success');
    } catch (e) {
      errorToast(e);
    }
  }

  function drawQueue() {
    queueLine.textContent = queueText(tp.queue);
    skipButton.disabled = !tp.queue.speaking;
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
    enabledToggle.input.disabled = !tp.config;
    enabledToggle.input.checked = !!(tp.config && tp.config.enabled);
    enabledText.textContent = tp.config && tp.config.enabled ? 'Activé' : 'Désactivé';
    const shown = [];
    if (settings.get().sounds_muted)
      shown.push(banner('warning', "Les sons sont coupés (bouton en haut) : rien n'est lu tant qu'ils le sont."));
    if (tp.config && tp.config.enabled && noGroupTicked(tp.config)) {
      shown.push(
        banner(
          'info',
          tp.config.allow.length
            ? 'Aucun groupe coché : seuls les viewers « Toujours lus » sont lus.'
            : "Aucun groupe coché et personne dans « Toujours lus » : aucun message n'est lu.",
        ),
      );
    }
    if (tp.config && supertonicWithoutTerms(tp.config, termsAccepted.get())) {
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
    if (tp.lastWarning) shown.push(banner('warning tts-warning-banner', tp.lastWarning));
    redraw(banners, ...shown);
    for (const row of body.querySelectorAll('.tts-group')) {
      const group = tp.config && tp.config.groups[row.getAttribute('data-group')];
      row.classList.toggle('off', !(group && group.enabled));
    }
  }
  return { enabledToggle, enabledText, queueLine, skipButton, testButton, banners, body, drawQueue, drawTop };
}
