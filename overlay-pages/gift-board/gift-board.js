// The gift-board page: its stream's "board" pictures go to the renderer of "gift_board".
import { followPageStream } from '../shared/page-stream.js';

followPageStream('gift_board', ['board', 'gone']);
