// The timer overlay: a countdown that gifts and other events lengthen.
import { mountView } from '../games/game-view.js';
import { timerView } from './timer-view.js';

mountView('timer', timerView);
