// The speech page's header and banners: the on/off switch, the speech queue with its skip and test
// buttons, and the warnings over the cards.
import { el, icon, wordsRoom } from '../../runtime/dom.js';
import { place, setAttrs, setText, showChecked } from '../../runtime/drawing.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { settings } from '../../runtime/stores.js';
import { pageSeen } from '../../runtime/page.js';
import { wordsFor } from '../../runtime/system.js';
import { ttsSkip, ttsTest } from '../../runtime/commands.gen.js';
import { openTermsDialog, termsAccepted } from './voices.js';
import { noGroupTicked, queueText, supertonicWithoutTerms } from './tts-rules.js';
import { toggle } from './tts-fields.js';

// Builds the header's nodes; answers their drawing.
export function ttsTop(tp) {
  const enabledToggle = toggle(false, (on) => tp.change((c) => (c.enabled = on)), 'TTS activé');
  enabledToggle.input.disabled = true;
  // (In the room of its longer word: the switch beside it stays where it is.)
  const enabledText = wordsRoom(el('span', { class: 'tts-enabled-text' }, 'Désactivé'), ['Activé', 'Désactivé']);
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
    setText(queueLine, queueText(tp.queue));
    setAttrs(queueLine, { title: queueText(tp.queue) });
    skipButton.disabled = !tp.queue.speaking;
  }

  // The banners, made once; a draw puts those that apply in order and writes their texts.
  function banner(kind, button) {
    const text = el('span', { class: 'tts-banner-text' });
    const node = el(
      'div',
      { class: `tts-banner ${kind}` },
      icon(kind === 'info' ? 'fa-circle-info' : 'fa-triangle-exclamation'),
      text,
      button,
    );
    return { node, text };
  }
  const muted = banner('warning');
  setText(muted.text, "Les sons sont coupés (bouton en haut) : rien n'est lu tant qu'ils le sont.");
  const noGroup = banner('info');
  const terms = banner(
    'warning tts-terms-banner',
    el(
      'button',
      { type: 'button', class: 'btn btn-secondary btn-sm', onclick: () => openTermsDialog() },
      icon('fa-file-signature'),
      ' Lire et accepter',
    ),
  );
  const warning = banner('warning tts-warning-banner');
  // A warning of the engine comes by itself (a voice that does not answer): on a page the
  // streamer sees, it says so in a toast over the page, which moves nothing of it, and its banner
  // takes its place only in a drawing of the page the streamer does not see yet (see pageSeen);
  // one already in place takes the new words where it is.
  let warningPlaced = false;
  function warn(message) {
    tp.lastWarning = message;
    if (!warningPlaced && pageSeen(banners)) toast(message, 'warning');
    drawTop();
  }

  function drawTop() {
    setAttrs(enabledToggle.input, { disabled: !tp.config });
    showChecked(enabledToggle.input, tp.config && tp.config.enabled);
    setText(enabledText, tp.config && tp.config.enabled ? 'Activé' : 'Désactivé');
    const noneTicked = !!tp.config && tp.config.enabled && noGroupTicked(tp.config);
    if (noneTicked) {
      setText(
        noGroup.text,
        tp.config.allow.length
          ? 'Aucun groupe coché : seuls les viewers « Toujours lus » sont lus.'
          : "Aucun groupe coché et personne dans « Toujours lus » : aucun message n'est lu.",
      );
    }
    const withoutTerms = !!tp.config && supertonicWithoutTerms(tp.config, termsAccepted.get());
    if (withoutTerms) {
      setText(
        terms.text,
        `Une voix Supertonic est choisie mais ses conditions d'utilisation ne sont pas encore acceptées : ${wordsFor(settings.get()).aLocalVoice} lit ces messages.`,
      );
    }
    if (tp.lastWarning) setText(warning.text, tp.lastWarning);
    warningPlaced = !!tp.lastWarning && (warningPlaced || !pageSeen(banners));
    place(
      banners,
      settings.get().sounds_muted && muted.node,
      noneTicked && noGroup.node,
      withoutTerms && terms.node,
      warningPlaced && warning.node,
    );
    // A group switched on or off is shown so at once (its card writes it, once made).
    if (tp.markGroups) tp.markGroups();
  }
  return { enabledToggle, enabledText, queueLine, skipButton, testButton, banners, body, drawQueue, drawTop, warn };
}
