// The top bar: wordmark and version, live connection (status pill, user name, connect button),
// active scene selector and sound switch.
import { el, icon, onEnter } from '../runtime/dom.js';
import { keyedRows, setAttrs, setText, showValue } from '../runtime/drawing.js';
import { errorToast } from '../runtime/toast.js';
import { notSavedText } from '../runtime/errors.js';
import { onPresetsChanged, onSoundsMuted } from '../runtime/events.gen.js';
import { zezaStatus, setZezaStatus, settings, catalogues, patchSettings, gameLabel } from '../runtime/stores.js';
import {
  connectTiktok,
  disconnectTiktok,
  getPresets,
  getZezaStatus,
  setActivePreset,
  soundsSetMuted,
} from '../runtime/commands.gen.js';
import { freshDotAtChange, pillLook, statusNote, statusTexts } from './status.js';
import { checkHandle } from '../runtime/tiktok-handle.js';
import { playChime } from './chime.js';
import { focusShown, markBusy } from '../runtime/focus.js';

// Why the @ field takes no typing while a live is followed or tried again, and how else the @
// followed changes: with the automatic connection on, the @TikTok par défaut saved in Paramètres is
// followed at once, in place of this one (the back end connects to it without a disconnection).
export const FIELD_LOCKED = 'Déconnecte-toi pour changer de @';
export const FIELD_LOCKED_AUTO =
  'Déconnecte-toi pour changer de @ ici, ou change le @TikTok par défaut dans Paramètres : avec la connexion automatique, il est suivi aussitôt à la place de celui-ci.';

export function buildTopbar(root, { versionText = () => '' } = {}) {
  root.classList.add('topbar');
  const pillText = el('span', { class: 'status-text' });
  const pill = el(
    'span',
    { class: 'status-pill idle', role: 'status', 'data-look': 'idle' },
    el('span', { class: 'dot' }),
    pillText,
  );
  const field = el('input', {
    type: 'text',
    placeholder: 'votre_pseudo',
    spellcheck: 'false',
    autocomplete: 'off',
    'aria-label': '@TikTok du live',
  });
  // The button's icon is one element whose shape changes: a press on it across a status push is
  // released on the same element, and clicks.
  const buttonGlyph = icon('fa-plug');
  const buttonIcon = el('span', { class: 'btn-ic' }, buttonGlyph);
  const buttonText = el('span', { class: 'btn-txt' });
  const connect = el('button', { type: 'button', class: 'topbar-connect-btn' }, buttonIcon, buttonText);
  const select = el('select', { class: 'topbar-scene-select', 'aria-label': 'Scène active', disabled: true });
  const scene = el('label', { class: 'topbar-scene', title: 'Scènes indisponibles' }, icon('fa-layer-group'), select);
  const muteGlyph = icon('fa-volume-high');
  const mute = el('button', { type: 'button', class: 'topbar-mute', 'aria-pressed': 'false' }, muteGlyph);
  // The version, under the wordmark: it comes with the shell's answer, in a line kept for it.
  const version = el('span', { class: 'topbar-version' });
  // While a connection fails: why, and when the next try comes, shown under the bar on every page,
  // in the line kept for it above the page (the page never moves when it comes or goes).
  const noteText = el('span', { class: 'topbar-note-text' });
  const note = el(
    'div',
    { class: 'topbar-note', role: 'status', hidden: true },
    icon('fa-triangle-exclamation'),
    noteText,
  );
  root.append(
    el('div', { class: 'topbar-brand' }, el('div', { class: 'wordmark' }, 'Trovalen ', el('b', null, 'ZEZA')), version),
    el(
      'div',
      { class: 'topbar-center' },
      el(
        'div',
        { class: 'topbar-connection' },
        pill,
        el('div', { class: 'topbar-username' }, el('span', { class: 'at' }, '@'), field),
        connect,
      ),
      scene,
    ),
    el('div', { class: 'topbar-right' }, mute),
    note,
  );

  const drawFieldWhy = (idle = statusTexts(zezaStatus.get()).state === 'idle') => {
    setAttrs(field, { title: idle ? null : settings.get().auto_connect ? FIELD_LOCKED_AUTO : FIELD_LOCKED });
  };
  // Live status, field and button.
  let edited = false;
  let ready = false;
  let lastState = null;
  let busy = false;
  let storeChanged = false;
  // A status that says what the bar already shows writes nothing: a text or an icon written
  // again is a new node, laid out and painted again in the window at each connection attempt.
  const drawStatus = (status) => {
    const t = statusTexts(status);
    const look = pillLook(status);
    freshDotAtChange(pill, look);
    if (pill.className !== `status-pill ${look}`) pill.className = `status-pill ${look}`;
    setText(pillText, t.text);
    pill.title = t.detail;
    const said = statusNote(status);
    setText(noteText, said || '');
    note.hidden = !said;
    note.title = said || '';
    const idle = t.state === 'idle';
    // Off while a live is followed (the @ it follows shown), the field keeps the keyboard that
    // connected with Enter, marked unusable, read-only (no caret, nothing pasted), and says why.
    markBusy(field, !idle);
    field.readOnly = !idle;
    drawFieldWhy(idle);
    if (!idle && status && status.username) {
      field.value = status.username;
      edited = false;
    }
    connect.classList.toggle('stop', !idle);
    setAttrs(buttonGlyph, { class: `fa-solid ${idle ? 'fa-plug' : 'fa-power-off'}` });
    setText(buttonText, idle ? 'Connecter' : 'Déconnecter');
    connect.setAttribute('aria-label', idle ? 'Connecter au live TikTok' : 'Déconnecter le live TikTok');
    if (t.state === 'connected' && lastState !== 'connected' && ready && !settings.get().sounds_muted) playChime();
    lastState = t.state;
  };
  let first = true;
  zezaStatus.subscribe((status) => {
    if (!first) {
      storeChanged = true;
      ready = true;
    }
    first = false;
    drawStatus(status);
  });
  getZezaStatus().then(
    (status) => {
      if (!storeChanged && status && typeof status === 'object') setZezaStatus(status);
      ready = true;
    },
    () => {
      ready = true;
    },
  );
  field.addEventListener('input', () => {
    edited = true;
  });
  settings.subscribe((s) => {
    if (!edited && zezaStatus.get().state === 'idle') field.value = s.tiktok_username || '';
    drawFieldWhy();
    drawMute(s);
  });
  async function toggleConnection() {
    if (busy) return;
    // A name typed is saved as the default @ before the connection starts.
    let typed = '';
    // Busy while it connects or disconnects, the button keeps the keyboard.
    busy = true;
    markBusy(connect, true);
    try {
      if (zezaStatus.get().state === 'idle') {
        typed = field.value.trim();
        const checked = checkHandle(typed);
        if (checked.error) {
          errorToast(checked.error);
          focusShown(field, { preventScroll: false });
          return;
        }
        const used = await connectTiktok({ username: typed === '' ? null : typed });
        field.value = used || '';
        edited = false;
        patchSettings({ tiktok_username: used });
      } else {
        await disconnectTiktok();
      }
    } catch (e) {
      errorToast(typed ? notSavedText(`@${typed} non enregistré, connexion non lancée`, e) : e);
    } finally {
      busy = false;
      markBusy(connect, false);
    }
  }
  connect.addEventListener('click', toggleConnection);
  onEnter(field, toggleConnection);

  // Sound switch.
  let muting = false;
  function drawMute(s) {
    const muted = !!s.sounds_muted;
    mute.classList.toggle('muted', muted);
    mute.setAttribute('aria-pressed', muted ? 'true' : 'false');
    mute.title = muted
      ? 'Sons coupés : cliquer pour remettre les sons des déclencheurs'
      : 'Couper les sons des déclencheurs (joués sur ce PC)';
    mute.setAttribute('aria-label', muted ? 'Remettre les sons' : 'Couper les sons');
    setAttrs(muteGlyph, { class: `fa-solid ${muted ? 'fa-volume-xmark' : 'fa-volume-high'}` });
  }
  mute.addEventListener('click', async () => {
    if (muting) return;
    muting = true;
    markBusy(mute, true);
    try {
      const answer = await soundsSetMuted({ muted: !settings.get().sounds_muted });
      patchSettings({ sounds_muted: !!(answer && answer.muted) });
    } catch (e) {
      errorToast(notSavedText(settings.get().sounds_muted ? 'Sons non remis' : 'Sons non coupés', e));
    } finally {
      muting = false;
      markBusy(mute, false);
    }
  });
  onSoundsMuted((muted) => {
    if (!!muted !== !!settings.get().sounds_muted) patchSettings({ sounds_muted: !!muted });
  });

  // Active scene.
  let presets = null; // the last scenes record
  let generation = 0; // answers older than the newest list are ignored
  let sending = false;
  // The options are rows of the select, written in place: a list opened or gone through with the
  // keys stays as it is when the scenes are pushed.
  function drawScenes() {
    const list = presets && Array.isArray(presets.presets) ? presets.presets : [];
    keyedRows(select, [['', 'Aucune scène'], ...list.map((p) => [p.id, `${p.name} — ${gameLabel(p.game)}`])], {
      key: ([id]) => id,
      build: (row) => el('option', { value: row.item[0] }),
      update: (row, [, text]) => setText(row.node, text),
    });
    if (!presets) {
      showValue(select, '');
      select.disabled = true;
      scene.title = 'Scènes indisponibles';
      scene.classList.remove('on');
      return;
    }
    showValue(select, list.some((p) => p.id === presets.active) ? presets.active : '');
    // Busy while the scene chosen is sent, the list keeps the keyboard.
    select.disabled = false;
    markBusy(select, sending);
    scene.title = `Scène active : ${select.options[select.selectedIndex].text}`;
    scene.classList.toggle('on', select.value !== '');
  }
  function askScenes(tries) {
    const mine = ++generation;
    getPresets().then(
      (record) => {
        if (mine !== generation) return;
        presets = record;
        if (!sending) drawScenes();
      },
      (e) => {
        console.warn('get_presets:', e);
        if (!presets && tries > 1) setTimeout(() => askScenes(tries - 1), 1000);
      },
    );
  }
  askScenes(3);
  onPresetsChanged((record) => {
    generation++;
    presets = record;
    if (!sending) drawScenes();
  });
  catalogues.subscribe(() => drawScenes());
  select.addEventListener('change', async () => {
    const id = select.value || null;
    sending = true;
    markBusy(select, true);
    try {
      await setActivePreset({ id });
      if (presets) presets = { ...presets, active: id };
    } catch (e) {
      errorToast(e);
      askScenes(1);
    } finally {
      sending = false;
      drawScenes();
    }
  });

  const setVersion = (text) => {
    setText(version, text || '');
  };
  setVersion(versionText());
  return { setVersion };
}
