// The WIN page dialog: a blank WIN page or one of the WIN themes, built for the main creation's
// format with the streamer's cheapest known gifts, then created by the back end. Answers the new
// WIN creation, or null (closed, or refused with the error toast).
import { el, icon, setChildren } from '../../runtime/dom.js';
import { errorToast } from '../../runtime/toast.js';
import { sketch } from './sketch.js';
import { modal } from '../../runtime/dialog.js';
import { creationsAddWin, getGifts } from '../../runtime/commands.gen.js';
import { WIN_THEMES, buildWinTheme, isColour, winGifts } from '../../../overlay-pages/shared/creation-model.js';
import { focusShown } from '../../runtime/focus.js';

export async function winPageDialog(main) {
  const format = main.format === 'portrait' ? 'portrait' : 'paysage';
  let gifts = null;
  const content = el('div', { class: 'crt-win-dialog' });
  let finish = null;

  const choice = (id, ic, label, line, onclick) =>
    el(
      'button',
      { type: 'button', class: 'crt-win-choice', 'data-choice': id, onclick },
      icon(ic),
      el('b', null, label),
      el('span', { class: 'hint' }, line),
    );

  // A step of the dialog takes the place of the other; the keyboard goes to the new step's first
  // control, never left on the page behind the dialog.
  const showChoices = () => {
    setChildren(
      content,
      el(
        'p',
        null,
        `La page WIN appartient à « ${main.name} » : c'est un deuxième visuel, avec son propre lien OBS, que tu places où tu veux. Les valeurs y sont de simples textes.`,
      ),
      el(
        'div',
        { class: 'crt-win-choices' },
        choice(
          'blanche',
          'fa-file',
          'Page blanche',
          'Une page WIN vide : ajoute des images de cadeaux, des textes (« +75 WIN »), des cadres…',
          () => finish && finish({ elements: [] }),
        ),
        choice(
          'modele',
          'fa-wand-magic-sparkles',
          'Choisir un modèle',
          'Une page WIN déjà composée, dont tu modifies chaque élément',
          () => showThemes(),
        ),
      ),
    );
    const back = content.querySelector('[data-choice="modele"]');
    if (back && content.isConnected) focusShown(back);
  };

  const stops = [];
  const showThemes = async () => {
    if (!gifts) {
      try {
        gifts = winGifts(await getGifts());
      } catch {
        gifts = winGifts([]);
      }
    }
    for (const stop of stops.splice(0)) stop();
    setChildren(
      content,
      el(
        'button',
        { type: 'button', class: 'btn btn-ghost btn-sm crt-back', onclick: showChoices },
        icon('fa-arrow-left'),
        ' Retour',
      ),
      el(
        'div',
        { class: 'crt-models' },
        WIN_THEMES.map((t) => {
          const b = el(
            'button',
            { type: 'button', class: 'crt-model', 'data-model': t.id, 'aria-label': t.label },
            sketch(buildWinTheme(t.id, format, gifts), format, stops),
            el('b', null, t.label),
            el('span', { class: 'hint' }, t.line),
          );
          if (isColour(t.swatch[0])) b.style.setProperty('--crt-model-bg', t.swatch[0]);
          if (isColour(t.swatch[1])) b.style.setProperty('--crt-model-accent', t.swatch[1]);
          b.addEventListener('click', () => finish && finish({ elements: buildWinTheme(t.id, format, gifts) }));
          return b;
        }),
      ),
    );
    focusShown(content.querySelector('.crt-back'));
  };

  showChoices();
  let picked = null;
  await modal({
    title: 'Créer la page WIN',
    body: content,
    large: true,
    buttons: [{ label: 'Annuler', value: 'cancel', class: 'btn-ghost' }],
    onOpen: (close) => {
      finish = (value) => {
        picked = value;
        close('ok');
      };
    },
  });
  for (const stop of stops.splice(0)) stop();
  if (!picked) return null;
  try {
    return await creationsAddWin({ key: main.key, elements: picked.elements });
  } catch (e) {
    errorToast(e);
    return null;
  }
}
