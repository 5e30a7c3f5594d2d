// Puts an overlay's design and style on its page's body: the design's class, then the style's
// custom properties and classes, each set through the body's style declaration (never as CSS
// text), and removed again when a later style no longer has it.
import { STYLE_CLASSES, STYLE_VARS } from './ov-styles.js';
import { animScale, designIndex, styleCss } from './style-model.js';

export { animScale, hexColor, isDark, styleCss } from './style-model.js';

// Applies one snapshot's look; `memo` keeps what was applied last. Answers whether the look
// changed (the page's texts are then fitted again) and the animation factor of the style. `base`
// is the palette of the design kit's row the page draws, if any (see `styleCss`).
export function applyStyle(body, memo, style, design, base = null) {
  const d = designIndex(design);
  for (const cls of [...body.classList]) {
    if (/^d\d+$/.test(cls) && cls !== `d${d}`) body.classList.remove(cls);
  }
  body.classList.add(`d${d}`);
  const { vars, classes } = styleCss(style, d, base);
  for (const name of STYLE_VARS) {
    if (Object.prototype.hasOwnProperty.call(vars, name)) {
      if (body.style.getPropertyValue(name) !== vars[name]) body.style.setProperty(name, vars[name]);
    } else {
      body.style.removeProperty(name);
    }
  }
  const wanted = new Set(classes);
  for (const cls of STYLE_CLASSES) body.classList.toggle(cls, wanted.has(cls));
  const key = JSON.stringify([d, vars, classes]);
  const changed = memo.look !== key;
  memo.look = key;
  return { changed, animScale: animScale(style) };
}
