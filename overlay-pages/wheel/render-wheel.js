// The wheel and loup-louve overlays: the same drawn wheel; loup-louve cases carry their team.
import { mountView } from '../games/game-view.js';
import { wheelView } from './wheel-view.js';

mountView('wheel', wheelView);
mountView('loup_louve', wheelView);
