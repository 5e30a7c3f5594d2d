// A viewer's avatar: a coloured letter, with the viewer's picture laid over it when the picture
// comes from the platform's image hosts and loads.
import { el } from '../../runtime/dom.js';
import { avatarHue, avatarLetter, isPlatformImage } from './avatar-rules.js';

export function viewerAvatar(name, picture, cls = 'viewer-avatar') {
  const node = el(
    'span',
    { class: cls, 'aria-hidden': 'true' },
    el('span', { class: 'viewer-avatar-letter' }, avatarLetter(name)),
  );
  node.style.setProperty('background-color', `hsl(${avatarHue(name)}, 65%, 38%)`);
  if (isPlatformImage(picture)) {
    const img = el('img', {
      src: picture.trim(),
      alt: '',
      referrerpolicy: 'no-referrer',
      loading: 'lazy',
      draggable: 'false',
    });
    img.addEventListener('error', () => img.remove(), { once: true });
    node.appendChild(img);
  }
  return node;
}
