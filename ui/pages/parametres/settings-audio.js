// The settings page's audio output card: the output the triggers' sounds play on, its list read
// again on demand, and a test beep.
import { el, icon } from '../../runtime/dom.js';
import { keyedRows, setText, showValue } from '../../runtime/drawing.js';
import { toast, errorToast } from '../../runtime/toast.js';
import { notSavedText } from '../../runtime/errors.js';
import { inApp, OUTSIDE_APP } from '../../runtime/client.js';
import { settings } from '../../runtime/stores.js';
import { systemOf, wordsFor } from '../../runtime/system.js';
import { soundsOutputDevices, soundsOutputTest, soundsSetOutputDevice } from '../../runtime/commands.gen.js';
import { outputOptions } from './figures.js';
import { card, storeSettings } from './settings-parts.js';
import { isBusy, markBusy } from '../../runtime/focus.js';

export function settingsAudio(st) {
  const { grid } = st;

  const output = el('select', { id: 'set-audio-out', class: 'form-control', disabled: !inApp });
  const refresh = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-secondary btn-sm',
      title: 'Actualiser la liste des sorties',
      'aria-label': 'Actualiser la liste des sorties',
      disabled: !inApp,
    },
    icon('fa-rotate'),
  );
  const test = el(
    'button',
    {
      type: 'button',
      class: 'btn btn-secondary btn-sm',
      title: inApp ? 'Joue un court bip sur cette sortie' : OUTSIDE_APP,
      disabled: !inApp,
    },
    'Tester',
  );
  let devices = [];
  // An option per output, made once and written in place, so that a list opened or moved through
  // with the keys stays as it is; the stored output shows through the shared rule.
  const drawOutput = () => {
    const options = outputOptions(devices, settings.get().sound_output_device, systemOf(settings.get()));
    keyedRows(output, options, {
      key: (o) => o.value,
      build: (row) => el('option', { value: row.item.value }),
      update: (row, o) => setText(row.node, o.label),
    });
    showValue(output, settings.get().sound_output_device || '');
  };
  const loadDevices = () => {
    markBusy(refresh, true);
    return soundsOutputDevices()
      .then((list) => {
        devices = Array.isArray(list) ? list : [];
        if (st.alive) drawOutput();
      }, errorToast)
      .finally(() => markBusy(refresh, false));
  };
  // Busy while the output chosen is sent, the list keeps the keyboard, marked unusable.
  output.addEventListener('change', async () => {
    const id = output.value || null;
    const label = output.options[output.selectedIndex] ? output.options[output.selectedIndex].text : '';
    markBusy(output, true);
    try {
      storeSettings(await soundsSetOutputDevice({ id }));
      toast(id ? `Sortie audio : ${label}.` : wordsFor(settings.get()).defaultOutputChosen, 'success');
    } catch (e) {
      errorToast(notSavedText('Sortie audio non enregistrée', e));
      loadDevices();
    } finally {
      markBusy(output, false);
    }
  });
  // Busy while their work runs, the buttons keep the keyboard (see markBusy).
  refresh.addEventListener('click', () => !isBusy(refresh) && loadDevices());
  test.addEventListener('click', async () => {
    if (isBusy(test)) return;
    markBusy(test, true);
    try {
      await soundsOutputTest();
    } catch (e) {
      errorToast(e);
    } finally {
      markBusy(test, false);
    }
  });
  grid.appendChild(
    card(
      'Sortie audio',
      'fa-volume-high',
      undefined,
      el(
        'div',
        { class: 'form-group' },
        el('label', { for: 'set-audio-out' }, 'Sons des déclencheurs'),
        el('div', { class: 'form-row' }, output, refresh, test),
      ),
      el(
        'p',
        { class: 'hint' },
        inApp
          ? "Les sons de vos déclencheurs, leur « Écouter » et « Tester » passent par cette sortie de ce PC. Les sons MyInstants écoutés avant de les ajouter sont joués par l'application, sur la sortie par défaut. Pour qu'OBS capte les sons du live, choisissez une sortie qu'il enregistre (par exemple celle de « Audio du bureau »)."
          : OUTSIDE_APP,
      ),
    ),
  );

  return { output, drawOutput, loadDevices };
}
