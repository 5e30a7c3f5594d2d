// The gift-board page.
import { followPageStream } from "./page-stream.js";

followPageStream(["board", "gone"]);
