// The jar overlay: the jar's coins, its totals and its title, from the kind's snapshot.
import { registerRenderer } from "./render.js";
import { jarView } from "./jar-view.js";

registerRenderer("jar", (root, snapshot, context) => {
  if (!context.state.view) {
    context.state.view = jarView();
    root.replaceChildren(context.state.view.node);
  }
  context.state.view.update(snapshot, context);
});
