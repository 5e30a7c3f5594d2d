// The jar overlay: the jar's coins, its totals and its title, from the kind's snapshot.
import { mountView } from '../games/game-view.js';
import { jarView } from './jar-view.js';

mountView('jar', jarView);
