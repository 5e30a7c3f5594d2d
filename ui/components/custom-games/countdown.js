// The countdown that covers the window before a key test, so that the streamer can switch to the
// game: every key press is swallowed while it shows.
import { el, icon } from '../../runtime/dom.js';

// {finished(), close()}: `finished` shows the sending state, `close` removes the layer.
export function countdown(delayMs, hint) {
  let n = Math.max(1, Math.ceil(delayMs / 1000));
  const number = el('div', { class: 'countdown-number' }, String(n));
  const live = el('div', { class: 'countdown-live', 'aria-live': 'assertive' }, `Envoi dans ${n} s`);
  const layer = el(
    'div',
    { class: 'countdown-layer', role: 'dialog', 'aria-modal': 'true', 'aria-label': 'Basculez sur le jeu…' },
    el(
      'div',
      { class: 'countdown-box' },
      el('h3', null, icon('fa-window-restore'), ' Basculez sur le jeu…'),
      number,
      live,
      el('p', { class: 'hint' }, hint),
    ),
  );
  const swallow = (e) => {
    e.preventDefault();
    e.stopImmediatePropagation();
  };
  window.addEventListener('keydown', swallow, true);
  window.addEventListener('keyup', swallow, true);
  document.body.appendChild(layer);
  const finished = () => {
    clearInterval(timer);
    number.textContent = '';
    number.appendChild(icon('fa-spinner fa-spin'));
    live.textContent = 'Envoi…';
  };
  const timer = setInterval(() => {
    n -= 1;
    if (n < 1) return finished();
    number.textContent = String(n);
    live.textContent = `Envoi dans ${n} s`;
  }, 1000);
  const close = () => {
    clearInterval(timer);
    window.removeEventListener('keydown', swallow, true);
    window.removeEventListener('keyup', swallow, true);
    layer.remove();
  };
  return { finished, close };
}

export function keyTestHint(exe) {
  return exe
    ? `La touche sera envoyée seulement si ${exe} est au premier plan.`
    : "Aucun exécutable n'est indiqué pour ce jeu : la touche ne sera pas envoyée.";
}
