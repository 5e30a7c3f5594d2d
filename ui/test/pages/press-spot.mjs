// Pressing a button where a streamer's pointer lands on it: the centre of its icon, the centre of
// its text, or its padding (inside the button, beside both), with something happening between the
// press and the release.

// The page spot of `where` ('icon', 'text' or 'padding') on the button `selector` (its text: the
// `text` selector inside it; none: the button's own text, at its centre), read once the layout holds (the style and the icon font may still be
// arriving). The button is brought into view first.
export async function pressSpot(page, selector, where, text = 'span') {
  const read = () =>
    page.evaluate(
      ([s, w, t]) =>
        new Promise((resolve) =>
          requestAnimationFrame(() => {
            const button = document.querySelector(s);
            if (!button) return resolve(null);
            button.scrollIntoView({ block: 'center', inline: 'center' });
            const part =
              w === 'icon' ? button.querySelector('i, svg') : w === 'text' && t ? button.querySelector(t) : button;
            const r = part.getBoundingClientRect();
            resolve(
              w === 'padding' ? { x: r.left + 3, y: r.top + 3 } : { x: r.left + r.width / 2, y: r.top + r.height / 2 },
            );
          }),
        ),
      [selector, where, text],
    );
  let at = await read();
  for (;;) {
    await new Promise((r) => setTimeout(r, 100));
    const again = await read();
    if (again && at && again.x === at.x && again.y === at.y) return at;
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
