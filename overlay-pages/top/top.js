// The top-board pages.
import { followPageStream } from "./page-stream.js";

followPageStream(["snapshot", "board"]);
