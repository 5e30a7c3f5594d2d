// The pages of the main window, in sidebar order.
import { placeholderPage } from '../pages/placeholder.js';
import { mountHome } from '../pages/accueil/home.js';
import { mountSettings } from '../pages/parametres/settings.js';
import { mountMinecraft } from '../pages/minecraft/minecraft.js';
import { mountPoints } from '../pages/points/points.js';
import { mountGames } from '../pages/jeux/games.js';
import { mountScenes } from '../pages/presets/scenes.js';
import { mountOverlays } from '../pages/overlay/overlay.js';
import { mountStats } from '../pages/stats/stats.js';
import { mountOutil } from '../pages/outil/outil.js';
import { mountTts } from '../pages/tts/tts.js';
import { mountLivefest } from '../pages/livefest/livefest.js';
import { mountScreens } from '../pages/ecrans/screens.js';
import { mountDock } from '../pages/dock/dock.js';
import { mountCreations } from '../pages/creations/creations.js';
import { mountIrl } from '../pages/irl/irl.js';
import { mountAnimations } from '../pages/animations/animations.js';

const PAGES = [
  { id: 'livefest', label: 'ZEZA Fest 2026', icon: 'fa-star', special: 'fest', mount: mountLivefest },
  { id: 'accueil', label: 'Accueil', icon: 'fa-house', section: 'Zeza', mount: mountHome },
  { id: 'jeux', label: 'Jeux', icon: 'fa-gamepad', section: 'Zeza', mount: mountGames },
  { id: 'presets', label: 'Scènes', icon: 'fa-layer-group', section: 'Zeza', mount: mountScenes },
  { id: 'minecraft', label: 'Minecraft', icon: 'fa-cube', section: 'Zeza', mount: mountMinecraft },
  { id: 'overlay', label: 'Overlay', icon: 'fa-tv', section: 'Affichage', mount: mountOverlays },
  { id: 'dock', label: 'Dock / Plugin', icon: 'fa-puzzle-piece', section: 'Affichage', mount: mountDock },
  {
    id: 'animations',
    label: 'Animations cadeaux',
    icon: 'fa-wand-magic-sparkles',
    section: 'Affichage',
    mount: mountAnimations,
  },
  { id: 'ecrans', label: 'Écrans', icon: 'fa-display', section: 'Affichage', mount: mountScreens },
  { id: 'irl', label: 'Affichage IRL', icon: 'fa-street-view', section: 'Affichage', mount: mountIrl },
  { id: 'creations', label: "Création d'overlay", icon: 'fa-pen-ruler', section: 'Affichage', mount: mountCreations },
  { id: 'points', label: 'Classement spectateurs', icon: 'fa-ranking-star', section: 'Affichage', mount: mountPoints },
  { id: 'tts', label: 'TTS', icon: 'fa-comment-dots', section: 'Affichage', mount: mountTts },
  { id: 'stats', label: 'Mes stats', icon: 'fa-chart-line', section: 'Analyse', mount: mountStats },
  { id: 'outil', label: 'Outil', icon: 'fa-screwdriver-wrench', section: 'Analyse', mount: mountOutil },
  { id: 'parametres', label: 'Paramètres', icon: 'fa-gear', bottom: true, mount: mountSettings },
];

export const pages = PAGES.map((p) => ({ ...p, mount: p.mount || placeholderPage(p) }));
