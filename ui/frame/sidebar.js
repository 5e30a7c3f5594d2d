// The sidebar: the brand block, the ZEZA Fest entry, the page groups and the bottom entries.
import { el, icon } from '../runtime/dom.js';
import { festEntryText } from '../components/fest-calendar.js';

export function buildSidebar(root, pages, navigate, now = Date.now()) {
  root.classList.add('sidenav');
  root.setAttribute('aria-label', 'Navigation principale');
  const entries = new Map();
  const entry = (page, extraClass, content) => {
    const button = el(
      'button',
      {
        type: 'button',
        class: extraClass ? `nav-item ${extraClass}` : 'nav-item',
        'data-page': page.id,
        title: page.label,
        onclick: () => navigate(page.id),
      },
      content,
    );
    entries.set(page.id, button);
    return button;
  };
  root.appendChild(
    el(
      'div',
      { class: 'sidenav-marque' },
      el('img', { class: 'sidenav-logo', src: '/img/logo.webp', alt: '', 'aria-hidden': 'true', draggable: 'false' }),
      el('span', { class: 'sidenav-baseline' }, 'Stream · Interact', el('br'), 'Together'),
    ),
  );
  for (const page of pages.filter((p) => p.special === 'fest')) {
    root.appendChild(
      entry(page, 'nav-fest', [
        el('span', { class: 'nav-fest-ic' }, icon(page.icon)),
        el('span', { class: 'nav-fest-txt' }, el('b', null, page.label), el('small', null, festEntryText(now))),
      ]),
    );
  }
  let group = null;
  let groupName = null;
  for (const page of pages.filter((p) => !p.special && !p.bottom)) {
    const section = page.section || 'Menu';
    if (section !== groupName) {
      groupName = section;
      group = el('nav', { class: 'sidenav-nav', 'aria-label': section });
      root.appendChild(el('div', { class: 'sidenav-group' }, el('span', { class: 'sidenav-section' }, section), group));
    }
    group.appendChild(entry(page, null, [icon(page.icon), el('span', null, page.label)]));
  }
  const bottom = el('nav', { class: 'sidenav-nav sidenav-bottom' });
  for (const page of pages.filter((p) => p.bottom))
    bottom.appendChild(entry(page, null, [icon(page.icon), el('span', null, page.label)]));
  root.appendChild(bottom);
  return {
    setActive(id) {
      for (const [pageId, button] of entries) {
        const on = pageId === id;
        button.classList.toggle('active', on);
        if (on) button.setAttribute('aria-current', 'page');
        else button.removeAttribute('aria-current');
      }
    },
  };
}
