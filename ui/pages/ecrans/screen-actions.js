// What the Screens page does to a whole screen: rename it, delete it, give its links, test it,
// and its menu (in the tabs and on its card).
import { confirmPrompt, textPrompt } from '../../runtime/dialog.js';
import { errorToast } from '../../runtime/toast.js';
import { SEPARATOR } from '../../runtime/menu.js';
import { linksDialog } from '../../components/links-dialog.js';
import { screensDelete, screensRename, screensTest } from '../../runtime/commands.gen.js';
import { screenLinks } from '../../components/screens/screens-rules.js';
import { run } from './core.js';

const WHOLE = '1080 × 1920 (live vertical) ou 1920 × 1080 (live horizontal)';
const HALF = '1080 × 960 (live vertical) ou 1920 × 540 (live horizontal)';
const LINKS_NOTE =
  'Les deux moitiés montrent les mêmes médias au même endroit, même « au hasard » ; seule la moitié du haut joue le son.';

export const rename = async (p, screen) => {
  const answer = await textPrompt("Renommer l'écran", 'Nom', screen.name, 'Renommer');
  const name = typeof answer === 'string' ? answer.trim() : '';
  if (!name || name === screen.name) return;
  await run(p, screensRename({ id: screen.id, name: name.slice(0, 40) }));
};
export const remove = async (p, screen) => {
  const ok = await confirmPrompt(
    "Supprimer l'écran",
    `« ${screen.name} » et ses ${screen.items.length} média(s) seront supprimés de ce PC. Son lien ne montrera plus rien.`,
    'Supprimer',
    true,
  );
  if (ok) await run(p, screensDelete({ id: screen.id }));
};
export const openLinks = (p, screen) => {
  const { link } = screenLinks(p.status, screen.id);
  if (link) linksDialog({ name: screen.name, link, whole: WHOLE, half: HALF, note: LINKS_NOTE });
};
export const testScreen = (screenId, item = null) => screensTest({ screen: screenId, item }).catch(errorToast);
export const screenMenu = (p, screen) => [
  {
    label: 'Modifier',
    disabled: screen.id === p.selected,
    onSelect: () => {
      p.selected = screen.id;
      p.render();
    },
  },
  { label: 'Renommer', onSelect: () => rename(p, screen) },
  { label: 'Copier le lien', disabled: !screenLinks(p.status, screen.id).link, onSelect: () => openLinks(p, screen) },
  { label: 'Tester', disabled: !screen.items.length, onSelect: () => testScreen(screen.id) },
  SEPARATOR,
  { label: 'Supprimer', danger: true, disabled: p.screens.length <= 1, onSelect: () => remove(p, screen) },
];
