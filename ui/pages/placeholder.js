// The pages whose features are not built yet show what they will hold.
import { el, icon } from '../runtime/dom.js';

export function placeholderPage(page) {
  return (root) => {
    root.appendChild(
      el(
        'div',
        { class: 'page' },
        el(
          'div',
          { class: 'placeholder' },
          el('div', { class: 'placeholder-ico' }, icon(page.icon)),
          el('h2', null, page.label),
          el('p', null, 'Cette page arrive avec sa fonctionnalité dans une prochaine version de Trovalen ZEZA.'),
        ),
      ),
    );
  };
}
