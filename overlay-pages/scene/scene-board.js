// The scene and legend board pages: their stream's "board" pictures go to the renderer of
// "scene_board".
import { followPageStream } from '../shared/page-stream.js';

followPageStream('scene_board', ['board', 'gone'], { root: document.getElementById('board') });
