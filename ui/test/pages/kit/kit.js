// A test page holding the shared components, under the real style sheet and content policy:
// the page tests mount them through `window.kit`. (The test runner also loads this file under
// node, where there is no page: it then does nothing.)
if (globalThis.document) {
  const stats = await import('../../../components/stats/index.js');
  const { createGiftPicker, giftPicture } = await import('../../../components/gift-picker.js');
  const { linkRepairBanner } = await import('../../../frame/link-repair.js');
  const { modal, confirmPrompt, textPrompt } = await import('../../../runtime/dialog.js');
  const { getGifts, refreshGifts, overlayCheckLinks } = await import('../../../runtime/commands.gen.js');
  const launch = await import('../../../components/games/launch.js');
  const modSettings = await import('../../../components/games/mod-settings.js');
  const gen = await import('../../../runtime/commands.gen.js');
  const { mountCustomGameSheet } = await import('../../../pages/jeux/custom-game.js');
  const customDialogs = await import('../../../components/custom-games/dialogs.js');
  const { editAction } = await import('../../../components/custom-games/action-editor.js');
  const { connectionPanel } = await import('../../../components/custom-games/connection-panel.js');
  const { countdown } = await import('../../../components/custom-games/countdown.js');
  const { installContextMenus, openMenu, registerMenuProvider } = await import('../../../runtime/menu.js');
  const { toast } = await import('../../../runtime/toast.js');
  const dom = await import('../../../runtime/dom.js');
  const drawing = await import('../../../runtime/drawing.js');
  const focus = await import('../../../runtime/focus.js');
  const { mountGames } = await import('../../../pages/jeux/games.js');
  const { catalogues } = await import('../../../runtime/stores.js');
  const ruleActions = await import('../../../components/rule-actions/index.js');
  const sceneEditor = await import('../../../components/scene-editor/index.js');
  const { createBoardPanel } = await import('../../../components/board-panel/board-panel.js');
  const { mountScenes } = await import('../../../pages/presets/scenes.js');
  const overlayForm = {
    controls: await import('../../../components/overlay-form/controls.js'),
    rules: await import('../../../components/overlay-form/rule-picker.js'),
    sound: await import('../../../components/overlay-form/sound-field.js'),
    links: await import('../../../components/links-dialog.js'),
    kinds: await import('../../../components/overlay-editor/kinds/index.js'),
  };
  // Each call a test makes through `window.kit` stands for the streamer's own doing (an editor
  // opened, a picker shown, a list drawn for the test): the check of the page moving by itself
  // counts what it runs as the streamer's act, as it counts the streamer's click that opens the part
  // in the program.
  const wrapped = new WeakMap();
  const acting = (target) => {
    if (wrapped.has(target)) return wrapped.get(target);
    const proxy = new Proxy(target, {
      get(t, key) {
        const value = Reflect.get(t, key);
        if (typeof value === 'function')
          return function (...args) {
            const run = () => value.apply(this === proxy ? t : this, args);
            return window.__layoutShifts ? window.__layoutShifts.act(run) : run();
          };
        if (value && typeof value === 'object' && !(value instanceof Node) && !(value instanceof Promise))
          return acting(value);
        return value;
      },
    });
    wrapped.set(target, proxy);
    return proxy;
  };
  window.kit = acting({
    dom,
    drawing,
    focus,
    createBoardPanel,
    overlayForm,
    ruleActions,
    sceneEditor,
    mountScenes,
    mountGames,
    catalogues,
    mountCustomGameSheet,
    customDialogs,
    editAction,
    connectionPanel,
    countdown,
    installContextMenus,
    openMenu,
    registerMenuProvider,
    toast,
    launch,
    modSettings,
    available: gen.available,
    stats,
    createGiftPicker,
    giftPicture,
    linkRepairBanner,
    modal,
    confirmPrompt,
    textPrompt,
    commands: { getGifts, refreshGifts, overlayCheckLinks, getPresets: gen.getPresets, getCatalogs: gen.getCatalogs },
    generated: gen,
  });
  window.kitReady = true;
}
