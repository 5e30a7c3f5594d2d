// The settings editors of every overlay kind, registered by their modules.
import './effects.js';
import './alerts.js';
import './timer.js';
import './boards.js';
import './games.js';
import './spinners.js';
import './win.js';
import './feeds.js';

export { createKindEditor } from './registry.js';
