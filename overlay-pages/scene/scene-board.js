// The scene and legend board pages.
import { followPageStream } from "./page-stream.js";

followPageStream(["board", "gone"]);
