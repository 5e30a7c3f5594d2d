// The chat overlay: the messages the application keeps on screen, oldest first at the bottom of
// the page ("bottom_up") or newest first from the top ("top_down"), each with the viewer's photo,
// colour and badges; nicks and messages are text.
import { el, h, setText } from '../shared/dom.js';
import { avatar, keyedList, sheetFor, useSheet } from '../event-kit/event-kit.js';
import { hueColor } from '../event-kit/event-model.js';
import { wearDesign } from '../shared/design-look.js';
import { registerRenderer } from '../shared/render.js';

sheetFor(['chat'], '/o/assets/chat/chat.css');

function make(message) {
  const user = message.user && typeof message.user === 'object' ? message.user : {};
  const nick = h('span', { class: 'chat-nick dk-font', ...el('nick') });
  nick.style.setProperty('--hue-c', hueColor(message.hue));
  setText(nick, user.nick);
  return h(
    'div',
    {
      class: `chat-msg${message.moderator === true ? ' mod' : ''}${message.subscriber === true ? ' sub' : ''}`,
      ...el('row'),
    },
    avatar(user),
    h(
      'div',
      { class: 'chat-line' },
      message.moderator === true ? h('span', { class: 'chat-badge chat-mod', ...el('badge') }, 'MODO') : null,
      message.subscriber === true ? h('span', { class: 'chat-badge chat-sub', ...el('badge') }, 'ABO') : null,
      nick,
      h('span', { class: 'chat-text', ...el('text') }, typeof message.text === 'string' ? message.text : ''),
    ),
  );
}

registerRenderer('chat', (root, snapshot, context) => {
  const messages = Array.isArray(snapshot.messages) ? snapshot.messages : [];
  let list = context.state.list;
  if (!list && messages.length === 0) return;
  if (!list) {
    useSheet('/o/assets/event-kit/event-kit.css');
    useSheet('/o/assets/chat/chat.css');
    list = context.state.list = h('div', { class: 'chat-list', ...el('card') });
    root.replaceChildren(h('div', { class: 'chat' }, list));
  }
  const downward = snapshot.direction === 'top_down';
  list.parentNode.classList.toggle('chat-top-down', downward);
  list.parentNode.classList.toggle('chat-no-avatars', snapshot.show_avatars === false);
  // Each message wears the chat design the settings name, on its own plate or bubble; a new
  // design goes on the messages already shown too.
  const design = context.design;
  if (context.state.design !== design) {
    context.state.design = design;
    for (const row of list.children) wearDesign(row, design);
  }
  const made = (message) => {
    const row = make(message);
    wearDesign(row, design);
    return row;
  };
  // The snapshot runs oldest first; the top-down column shows the newest first.
  keyedList(list, context, 'messages', downward ? messages.slice().reverse() : messages, made, null);
});
