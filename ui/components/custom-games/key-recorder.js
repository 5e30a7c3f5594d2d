// The key recorder of a key action: records a key or a combination by the physical position of
// its keys, or takes one typed in its field.
import { el } from '../../runtime/dom.js';
import { setAttrs, setText } from '../../runtime/drawing.js';
import { MODIFIERS, bindingNames, isModifier, keyName, modifierKind, typedBinding } from './rules.js';

const KINDS = ['Control', 'Shift', 'Alt'];
const FLAG = { Control: 'ctrlKey', Shift: 'shiftKey', Alt: 'altKey' };

// The modifier codes of `held` in their fixed order.
function ordered(held) {
  return MODIFIERS.filter((m) => held.has(m));
}

// {el, value(), stop(), onOpen()}: `binding` is the starting binding.
export function keyRecorder(binding) {
  let value = String(binding ?? '');
  let recording = false;
  let held = new Set();
  const shown = el('div', { class: 'key-shown' });
  const layout = el('div', { class: 'key-layout', hidden: true });
  const status = el('div', { class: 'key-status', role: 'status' });
  const buttonIcon = el('i', { 'aria-hidden': 'true' });
  const buttonText = el('span');
  const button = el('button', { type: 'button', class: 'btn btn-secondary key-record' }, buttonIcon, ' ', buttonText);
  const typed = el('input', {
    type: 'text',
    class: 'form-control',
    id: 'cga-key-typed',
    placeholder: 'Exemples : F5, Ctrl+Shift+1, Echap',
    spellcheck: 'false',
    autocomplete: 'off',
  });

  const draw = () => {
    setText(shown, recording ? '…' : value ? bindingNames(value) : 'Aucune touche');
    setAttrs(buttonIcon, { class: `fa-solid ${recording ? 'fa-xmark' : 'fa-keyboard'}` });
    setText(buttonText, recording ? 'Annuler' : 'Enregistrer une touche');
  };
  const setLayout = (text) => {
    layout.hidden = !text;
    layout.textContent = text ? `Sur votre clavier : ${text}` : '';
  };

  const finish = (next, text) => {
    stop();
    if (next !== null) {
      value = next;
      typed.value = bindingNames(value);
    }
    status.textContent = text || '';
    draw();
  };

  const onKeyDown = (e) => {
    e.preventDefault();
    e.stopImmediatePropagation();
    if (e.repeat) return;
    if (e.code === 'Escape')
      return finish(null, 'Enregistrement annulé. Pour la touche Échap, écrivez « Echap » dans le champ ci-dessous.');
    if (isModifier(e.code)) {
      held.add(e.code);
      return;
    }
    if (!keyName(e.code)) return finish(null, `Touche non prise en charge : ${e.code || 'inconnue'}`);
    const mods = new Set(held);
    for (const kind of KINDS) {
      if (e[FLAG[kind]] && !ordered(mods).some((m) => modifierKind(m) === kind)) mods.add(`${kind}Left`);
    }
    const list = ordered(mods);
    const name = keyName(e.code);
    const ch = typeof e.key === 'string' && [...e.key].length === 1 && e.key.trim() ? e.key.toUpperCase() : null;
    const hint =
      ch && ch !== name && name.length === 1
        ? [...list.map(keyName), `${ch} (touche ${name} physique)`].join(' + ')
        : null;
    finish([...list, e.code].join('+'), '');
    setLayout(hint);
  };
  const onKeyUp = (e) => {
    e.preventDefault();
    e.stopImmediatePropagation();
    if (!isModifier(e.code)) return;
    const mods = new Set(held);
    mods.add(e.code);
    setLayout(null);
    finish(ordered(mods).join('+'), '');
  };
  const onMouse = (e) => {
    if (!button.contains(e.target)) finish(null, '');
  };
  const onBlur = () => finish(null, '');

  function start() {
    recording = true;
    held = new Set();
    status.textContent = 'Appuyez sur la touche ou la combinaison (Ctrl, Shift, Alt possibles)…';
    window.addEventListener('keydown', onKeyDown, true);
    window.addEventListener('keyup', onKeyUp, true);
    window.addEventListener('mousedown', onMouse, true);
    window.addEventListener('blur', onBlur);
    draw();
  }
  function stop() {
    if (!recording) return;
    recording = false;
    window.removeEventListener('keydown', onKeyDown, true);
    window.removeEventListener('keyup', onKeyUp, true);
    window.removeEventListener('mousedown', onMouse, true);
    window.removeEventListener('blur', onBlur);
    draw();
  }

  button.addEventListener('click', () => {
    if (recording) finish(null, '');
    else start();
  });
  typed.value = bindingNames(value);
  typed.addEventListener('input', () => {
    value = typedBinding(typed.value);
    setLayout(null);
    draw();
  });

  // A letter or digit binding opened in the editor: the layout map says where its key is.
  async function onOpen() {
    const last = value.split('+').pop();
    const name = keyName(last);
    if (!name || name.length !== 1 || !navigator.keyboard || typeof navigator.keyboard.getLayoutMap !== 'function')
      return;
    try {
      const map = await navigator.keyboard.getLayoutMap();
      const ch = map.get(last);
      if (typeof ch === 'string' && ch.trim() && ch.toUpperCase() !== name) {
        const mods = value
          .split('+')
          .slice(0, -1)
          .map((p) => keyName(p) ?? p);
        setLayout([...mods, `${ch.toUpperCase()} (touche ${name} physique)`].join(' + '));
      }
    } catch {
      // no layout map: no line
    }
  }

  draw();
  const root = el(
    'div',
    { class: 'key-recorder' },
    el('div', { class: 'key-box' }, shown, layout, status, button),
    el('label', { for: 'cga-key-typed' }, 'Ou tapez-la (Échap : écrivez « Echap ») :'),
    typed,
  );
  return { el: root, value: () => value, stop, onOpen };
}
