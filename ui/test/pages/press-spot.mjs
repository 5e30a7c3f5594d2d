// Pressing a button where a streamer's pointer lands on it: the centre of its icon, the centre of
// its text, or its padding (inside the button, beside both), with something happening between the
// press and the release.

export const SPOTS = ['icon', 'text', 'padding'];

// The page spot of `where` ('icon', 'text' or 'padding') on the button `selector`: the centre of
// its icon; the centre of its text (the element `text` inside it, else its first text that is not
// blank); its padding, 3 px inside its left edge halfway down (beside the icon and the text, clear
// of rounded corners). Read once the layout holds (the style and the icon font may still be
// arriving), once its page is shown (the frame draws the window's first page unseen, taking no
// press, until the start's warnings are in above it), the button brought into view first. `hit` says whether a press
// there lands on the part meant (the icon, the text's element, the button itself).
export async function pressSpot(page, selector, where, text = null) {
  const read = () =>
    page.evaluate(
      ([s, w, t]) =>
        new Promise((resolve) =>
          requestAnimationFrame(() => {
            const button = document.querySelector(s);
            if (!button || button.closest('.first-drawing')) return resolve(null);
            button.scrollIntoView({ block: 'center', inline: 'center' });
            let box = button;
            let part = button;
            if (w === 'icon') box = part = button.querySelector('i, svg');
            else if (w === 'text' && t) box = part = button.querySelector(t);
            else if (w === 'text') {
              const walk = document.createTreeWalker(button, NodeFilter.SHOW_TEXT);
              let node = walk.nextNode();
              while (node && !node.data.trim()) node = walk.nextNode();
              box = document.createRange();
              box.selectNodeContents(node);
              part = node.parentElement;
            }
            const r = box.getBoundingClientRect();
            const at =
              w === 'padding'
                ? { x: r.left + 3, y: r.top + r.height / 2 }
                : { x: r.left + r.width / 2, y: r.top + r.height / 2 };
            const on = document.elementFromPoint(at.x, at.y);
            resolve({ ...at, hit: w === 'icon' ? !!on && part.contains(on) : on === part });
          }),
        ),
      [selector, where, text],
    );
  let at = await read();
  for (;;) {
    await new Promise((r) => setTimeout(r, 100));
    const again = await read();
    if (again && at && again.x === at.x && again.y === at.y) return again;
    at = again;
  }
}

// Presses at `at`, runs `between` (a push, which it waits for), and releases.
export async function pressAcross(page, at, between) {
  await page.mouse.move(at.x, at.y);
  await page.mouse.down();
  if (between) await between();
  await page.mouse.up();
}
