// The slots overlay: three reels that stop on the drawn symbols.
import { mountView } from '../games/game-view.js';
import { slotsView } from './slots-view.js';

mountView('slots', slotsView);
