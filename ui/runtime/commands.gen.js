// Generated from ui/commands.json by ui/tools/gen-commands.mjs: do not edit by hand.
// One wrapper per back-end command; arguments go out under their camelCase keys, optional
// ones as null. Outside the application a wrapper with a fallback resolves with a fresh copy
// of it; the others reject with the outside-app message. A command of a feature not built yet
// answers the same way inside the application (its fallback, else "not available yet").
import { call, notBuilt } from './client.js';

// Orders the preview requests of a look: starts at the load time in microseconds.
let previewSeq = Date.now() * 1000;
function nextPreviewSeq() {
  previewSeq += 1;
  return previewSeq;
}

// A personal game travels without its connection settings, which have commands of their own.
function withoutRcon(game) {
  if (!game || typeof game !== 'object') return game;
  const { rcon, ...rest } = game;
  return rest;
}

export function closeStartupWarning(a = {}) {
  return call("close_startup_warning", { text: a.text }, () => (null));
}

export function getAutostart() {
  return call("get_autostart", {}, () => (false));
}

export function getSettings() {
  return call("get_settings", {}, () => ({"tiktok_username":null,"sounds_muted":false,"sound_output_device":null,"auto_connect":true,"close_to_tray":true,"tests_on_pages":true}));
}

export function getStartupWarnings() {
  return call("get_startup_warnings", {}, () => ([]));
}

export function setAutostart(a = {}) {
  return call("set_autostart", { on: a.on });
}

export function setCloseToTray(a = {}) {
  return call("set_close_to_tray", { on: a.on });
}

export function setTestsOnPages(a = {}) {
  return call("set_tests_on_pages", { on: a.on });
}

export function watchGameStartup(a = {}) {
  return call("watch_game_startup", { game: a.game });
}

// May reach the network: no page waits for its answer.
export function connectTiktok(a = {}) {
  return call("connect_tiktok", { username: a.username === undefined ? null : a.username });
}

export function disconnectTiktok() {
  return call("disconnect_tiktok", {});
}

export function getZezaStatus() {
  return call("get_zeza_status", {}, () => ({"state":"idle"}));
}

export function setAutoConnect(a = {}) {
  return call("set_auto_connect", { on: a.on });
}

export function setTiktokUsername(a = {}) {
  return call("set_tiktok_username", { username: a.username });
}

export function simulateZeza(a = {}) {
  return call("simulate_zeza", { viewerId: a.viewerId, viewerNick: a.viewerNick, giftName: a.giftName, giftId: a.giftId, groupId: a.groupId, gapMs: a.gapMs, diamonds: a.diamonds, countEach: a.countEach, events: a.events, streakable: a.streakable, finishedEach: a.finishedEach });
}

// May reach the network: no page waits for its answer.
export function tiktokAccountStatus() {
  return call("tiktok_account_status", {}, () => ({"enabled":false,"account":null}));
}

export function tiktokLoginCancel() {
  return call("tiktok_login_cancel", {});
}

// May reach the network: no page waits for its answer.
export function tiktokLoginPoll() {
  return call("tiktok_login_poll", {}, () => ({"status":"idle"}));
}

export function tiktokLoginStart() {
  return call("tiktok_login_start", {});
}

// May reach the network: no page waits for its answer.
export function tiktokLogout() {
  return call("tiktok_logout", {});
}

export function getGifts() {
  return call("get_gifts", {}, () => ([]));
}

export function getGiftsStatus() {
  return call("get_gifts_status", {}, () => ({"count":0,"images_cached":0,"images_total":0,"updated_at_ms":null,"updating":false}));
}

// May reach the network: no page waits for its answer.
export function refreshGifts() {
  return call("refresh_gifts", { username: null });
}

export function createPreset(a = {}) {
  return call("create_preset", { game: a.game, name: a.name });
}

export function deletePreset(a = {}) {
  return call("delete_preset", { id: a.id });
}

export function duplicatePreset(a = {}) {
  return call("duplicate_preset", { id: a.id });
}

export function exportPreset(a = {}) {
  return call("export_preset", { id: a.id, path: a.path, creation: a.creation === undefined ? null : a.creation });
}

export function getPresets() {
  return call("get_presets", {}, () => ({"version":1,"active":null,"presets":[]}));
}

export function importPreset(a = {}) {
  return call("import_preset", { path: a.path, acceptedHosts: a.acceptedHosts, acceptedActions: a.acceptedActions });
}

export function renamePreset(a = {}) {
  return call("rename_preset", { id: a.id, name: a.name });
}

export function reorderPresets(a = {}) {
  return call("reorder_presets", { ids: a.ids });
}

export function savePresetRules(a = {}) {
  return call("save_preset_rules", { id: a.id, rules: a.rules });
}

export function setActivePreset(a = {}) {
  return call("set_active_preset", { id: a.id });
}

export function getCatalogs() {
  return call("get_catalogs", {}, () => ([]));
}

export function modSettingsGet(a = {}) {
  return call("mod_settings_get", { game: a.game });
}

export function modSettingsSet(a = {}) {
  return call("mod_settings_set", { game: a.game, key: a.key, value: a.value === undefined ? null : a.value });
}

// May reach the network: no page waits for its answer.
export function testAction(a = {}) {
  return call("test_action", { game: a.game, action: a.action, count: a.count, params: a.params === undefined ? null : a.params });
}

export function minecraftDeleteAction(a = {}) {
  return call("minecraft_delete_action", { id: a.id });
}

export function minecraftGetConfig() {
  return call("minecraft_get_config", {});
}

export function minecraftListActions() {
  return call("minecraft_list_actions", {}, () => ([]));
}

export function minecraftRestoreDefaults() {
  return call("minecraft_restore_defaults", {});
}

export function minecraftSaveAction(a = {}) {
  return call("minecraft_save_action", { action: a.action });
}

export function minecraftSetConfig(a = {}) {
  return call("minecraft_set_config", { method: a.method, host: a.host, port: a.port, player: a.player });
}

export function minecraftSetSecret(a = {}) {
  return call("minecraft_set_secret", { secret: a.secret });
}

// May reach the network: no page waits for its answer.
export function minecraftTest() {
  return call("minecraft_test", {});
}

// May reach the network: no page waits for its answer.
export function minecraftTestAction(a = {}) {
  return call("minecraft_test_action", { id: a.id });
}

export function customGameCreate(a = {}) {
  return call("custom_game_create", { name: a.name, exe: a.exe });
}

export function customGameDelete(a = {}) {
  return call("custom_game_delete", { id: a.id });
}

export function customGameSetRcon(a = {}) {
  return call("custom_game_set_rcon", { gameId: a.gameId, method: a.method, host: a.host, port: a.port });
}

export function customGameSetRconPassword(a = {}) {
  return call("custom_game_set_rcon_password", { gameId: a.gameId, password: a.password });
}

// May reach the network: no page waits for its answer.
export function customGameTestAction(a = {}) {
  return call("custom_game_test_action", { gameId: a.gameId, actionId: a.actionId, delayMs: a.delayMs === undefined ? 0 : a.delayMs });
}

// May reach the network: no page waits for its answer.
export function customGameTestRcon(a = {}) {
  return call("custom_game_test_rcon", { gameId: a.gameId, command: a.command });
}

export function customGameUpdate(a = {}) {
  return call("custom_game_update", { game: withoutRcon(a.game) });
}

export function customGamesList() {
  return call("custom_games_list", {}, () => ([]));
}

export function getOverlayStatus() {
  return call("get_overlay_status", {}, () => ({"addr":"","port":0,"base_url":"","link_base_url":"","link_blocked":false,"link_repair":false,"error":"Serveur d'overlays indisponible hors de l'application.","port_held":false}));
}

// May reach the network: no page waits for its answer.
export function overlayCheckLinks() {
  return call("overlay_check_links", {}, () => ({"addr":"","port":0,"base_url":"","link_base_url":"","link_blocked":false,"link_repair":false,"error":"Serveur d'overlays indisponible hors de l'application.","port_held":false}));
}

// May reach the network: no page waits for its answer.
export function overlayDiag(a = {}) {
  return call("overlay_diag", { pageId: a.pageId });
}

// May reach the network: no page waits for its answer.
export function overlayFixLinks() {
  return call("overlay_fix_links", {});
}

export function overlayNewLinkCode() {
  return call("overlay_new_link_code", {});
}

export function overlayOlderInstall() {
  return call("overlay_older_install", {}, () => (false));
}

export function overlayPreviewClear() {
  return call("overlay_preview_clear", {});
}

export function overlaySimulate(a = {}) {
  return call("overlay_simulate", { kind: a.kind });
}

export function overlayViewReports() {
  return call("overlay_view_reports", {}, () => ([]));
}

export function dockTest() {
  return call("dock_test", {});
}

export function overlayStylesApplyAll(a = {}) {
  return call("overlay_styles_apply_all", { id: a.id });
}

export function overlayStylesDelete(a = {}) {
  return call("overlay_styles_delete", { id: a.id });
}

export function overlayStylesList() {
  return call("overlay_styles_list", {}, () => ([]));
}

export function overlayStylesRename(a = {}) {
  return call("overlay_styles_rename", { id: a.id, name: a.name });
}

export function overlayStylesSave(a = {}) {
  return call("overlay_styles_save", { name: a.name, design: a.design, style: a.style });
}

export function overlayTemplatesList() {
  return call("overlay_templates_list", {}, () => ([]));
}

export function overlaysCreate(a = {}) {
  return call("overlays_create", { kind: a.kind, name: a.name === undefined ? null : a.name, metric: a.metric === undefined ? null : a.metric });
}

export function overlaysDelete(a = {}) {
  return call("overlays_delete", { id: a.id });
}

export function overlaysDuplicate(a = {}) {
  return call("overlays_duplicate", { id: a.id });
}

export function overlaysExport(a = {}) {
  return call("overlays_export", { id: a.id, path: a.path });
}

export function overlaysGameControl(a = {}) {
  return call("overlays_game_control", { id: a.id, action: a.action, apercu: a.apercu === undefined ? false : a.apercu });
}

export function overlaysGameStatuses() {
  return call("overlays_game_statuses", {}, () => ({}));
}

export function overlaysGoalReset(a = {}) {
  return call("overlays_goal_reset", { id: a.id });
}

export function overlaysGoalTestCelebration(a = {}) {
  return call("overlays_goal_test_celebration", { id: a.id });
}

export function overlaysGoalTestLinks(a = {}) {
  return call("overlays_goal_test_links", { id: a.id, links: a.links });
}

export function overlaysImport(a = {}) {
  return call("overlays_import", { path: a.path });
}

export function overlaysJarEmpty(a = {}) {
  return call("overlays_jar_empty", { id: a.id, apercu: a.apercu === undefined ? false : a.apercu });
}

export function overlaysLaunch(a = {}) {
  return call("overlays_launch", { id: a.id });
}

export function overlaysList(a = {}) {
  return call("overlays_list", { legacy: a.legacy === undefined ? null : a.legacy }, () => ([]));
}

export function overlaysPreviewLook(a = {}) {
  return call("overlays_preview_look", { id: a.id, design: a.design, style: a.style === undefined ? null : a.style, settings: a.settings === undefined ? null : a.settings, focus: a.focus === undefined ? null : a.focus, seq: nextPreviewSeq() });
}

export function overlaysReorder(a = {}) {
  return call("overlays_reorder", { ids: a.ids });
}

export function overlaysSimulate(a = {}) {
  return call("overlays_simulate", { id: a.id, kind: a.kind === undefined ? null : a.kind, silent: a.silent === undefined ? false : a.silent });
}

export function overlaysUpdate(a = {}) {
  return call("overlays_update", { instance: a.instance });
}

// May reach the network: no page waits for its answer.
export function overlaysValorantAgents() {
  return call("overlays_valorant_agents", {});
}

export function overlaysValorantReset(a = {}) {
  return call("overlays_valorant_reset", { id: a.id });
}

export function overlaysWinReset(a = {}) {
  return call("overlays_win_reset", { id: a.id });
}

export function overlaysWordBoardReset(a = {}) {
  return call("overlays_word_board_reset", { id: a.id });
}

export function overlaysWordBoardStartRound(a = {}) {
  return call("overlays_word_board_start_round", { id: a.id });
}

export function valorantKeySet(a = {}) {
  return call("valorant_key_set", { key: a.key });
}

export function valorantKeyStatus() {
  return call("valorant_key_status", {});
}

export function mediaDelete(a = {}) {
  return call("media_delete", { file: a.file, force: a.force === undefined ? false : a.force });
}

export function mediaImport(a = {}) {
  return call("media_import", { path: a.path });
}

export function mediaList() {
  return call("media_list", {}, () => ([]));
}

export function mediaRename(a = {}) {
  return call("media_rename", { file: a.file, name: a.name });
}

export function mediaUsers(a = {}) {
  return call("media_users", { file: a.file }, () => ([]));
}

// May reach the network: no page waits for its answer.
export function myinstantsAdd(a = {}) {
  return call("myinstants_add", { path: a.path, title: a.title });
}

// May reach the network: no page waits for its answer.
export function myinstantsPreview(a = {}) {
  return call("myinstants_preview", { path: a.path });
}

// May reach the network: no page waits for its answer.
export function myinstantsSearch(a = {}) {
  return call("myinstants_search", { query: a.query, page: a.page === undefined ? 1 : a.page }, () => ([]));
}

export function soundsDataUrl(a = {}) {
  return call("sounds_data_url", { file: a.file });
}

export function soundsDelete(a = {}) {
  return call("sounds_delete", { file: a.file, force: a.force === undefined ? false : a.force });
}

export function soundsImport(a = {}) {
  return call("sounds_import", { path: a.path });
}

export function soundsList() {
  return call("sounds_list", {}, () => ([]));
}

export function soundsOutputDevices() {
  return call("sounds_output_devices", {}, () => ([]));
}

export function soundsOutputTest() {
  return call("sounds_output_test", {});
}

export function soundsPreview(a = {}) {
  return call("sounds_preview", { sound: a.sound });
}

export function soundsPreviewStop() {
  return call("sounds_preview_stop", {}, () => (null));
}

export function soundsRename(a = {}) {
  return call("sounds_rename", { file: a.file, name: a.name });
}

export function soundsSetMuted(a = {}) {
  return call("sounds_set_muted", { muted: a.muted });
}

export function soundsSetOutputDevice(a = {}) {
  return call("sounds_set_output_device", { id: a.id });
}

export function soundsStatus() {
  return call("sounds_status", {});
}

export function soundsTest(a = {}) {
  return call("sounds_test", { sound: a.sound });
}

export function soundsUsers(a = {}) {
  return call("sounds_users", { file: a.file }, () => ([]));
}

export function ttsAcceptSupertonicTerms() {
  return call("tts_accept_supertonic_terms", {});
}

export function ttsGetConfig() {
  return call("tts_get_config", {});
}

export function ttsPacks() {
  return call("tts_packs", {}, () => ([]));
}

// May reach the network: no page waits for its answer.
export function ttsPreviewVoice(a = {}) {
  return call("tts_preview_voice", { voice: a.voice });
}

export function ttsSetConfig(a = {}) {
  return call("tts_set_config", { config: a.config });
}

export function ttsSkip() {
  return call("tts_skip", {}, () => (false));
}

export function ttsStatus() {
  return call("tts_status", {}, () => ({"pending":0,"speaking":false}));
}

export function ttsTest() {
  return call("tts_test", { voice: null, text: null });
}

// May reach the network: no page waits for its answer.
export function ttsVoiceDownloadStart(a = {}) {
  return call("tts_voice_download_start", { duringZeza: a.duringZeza });
}

export function ttsVoiceDownloadStatus() {
  return call("tts_voice_download_status", {});
}

export function ttsVoices(a = {}) {
  return call("tts_voices", { refresh: a.refresh === undefined ? false : a.refresh }, () => ([]));
}

export function classementBoard(a = {}) {
  return call("classement_board", { board: a.board, periode: a.periode, query: a.query, sort: a.sort, desc: a.desc, n: a.n }, () => ([]));
}

export function exportViewersCsv(a = {}) {
  return call("export_viewers_csv", { path: a.path, periode: a.periode });
}

export function pointsBoard(a = {}) {
  return call("points_board", { periode: a.periode, n: a.n === undefined ? null : a.n });
}

export function pointsReset(a = {}) {
  return call("points_reset", { periode: a.periode });
}

export function pointsScale() {
  return call("points_scale", {}, () => ({"diamond":1,"like":0,"follow":0,"share":0,"subscribe":0,"chat":0}));
}

export function pointsSearch(a = {}) {
  return call("points_search", { periode: a.periode, query: a.query, n: a.n === undefined ? null : a.n });
}

export function tapsReset(a = {}) {
  return call("taps_reset", { periode: a.periode });
}

export function viewerRemove(a = {}) {
  return call("viewer_remove", { id: a.id, periode: a.periode, all: a.all, what: a.what });
}

export function viewerRestore(a = {}) {
  return call("viewer_restore", { token: a.token });
}

export function viewerSetValue(a = {}) {
  return call("viewer_set_value", { id: a.id, nick: a.nick, board: a.board, periode: a.periode, value: a.value });
}

// May reach the network: no page waits for its answer.
export function tik360Fetch() {
  return call("tik360_fetch", {});
}

export function tik360FetchCancel() {
  return call("tik360_fetch_cancel", {}, () => (false));
}

export function tik360FetchJournal() {
  return call("tik360_fetch_journal", {}, () => ([]));
}

// May reach the network: no page waits for its answer.
export function tik360FetchReplace(a = {}) {
  return call("tik360_fetch_replace", { fingerprint: a.fingerprint });
}

export function tik360LaunchReader() {
  return call("tik360_launch_reader", {});
}

export function tik360Preview(a = {}) {
  return call("tik360_preview", { path: a.path });
}

export function tik360Replace(a = {}) {
  return call("tik360_replace", { path: a.path, fingerprint: a.fingerprint });
}

export function giftBoardsAdd(a = {}) {
  return call("gift_boards_add", { giftId: a.giftId, giftName: a.giftName });
}

export function giftBoardsDelete(a = {}) {
  return call("gift_boards_delete", { key: a.key });
}

export function giftBoardsGet() {
  return call("gift_boards_get", {}, () => ({"settings":{"top":3,"sort":"combo","periode":"toujours","from":"","to":"","look":"or","accent":"#f5c542","title":true,"duration_s":12,"viewer_cooldown_s":30},"boards":[]}));
}

export function giftBoardsGiftsSeen() {
  return call("gift_boards_gifts_seen", {}, () => ([]));
}

export function giftBoardsSetSettings(a = {}) {
  return call("gift_boards_set_settings", { settings: a.settings });
}

export function giftBoardsShow(a = {}) {
  return call("gift_boards_show", { key: a.key });
}

export function giftBoardsTik360Apply(a = {}) {
  return call("gift_boards_tik360_apply", { fingerprint: a.fingerprint });
}

// May reach the network: no page waits for its answer.
export function giftBoardsTik360Fetch() {
  return call("gift_boards_tik360_fetch", {});
}

// May reach the network: no page waits for its answer.
export function giftBoardsTik360History() {
  return call("gift_boards_tik360_history", {});
}

export function giftBoardsUpdate(a = {}) {
  return call("gift_boards_update", { board: a.board });
}

export function getStatsOverview(a = {}) {
  return call("get_stats_overview", { period: a.period });
}

export function getTopDonors(a = {}) {
  return call("get_top_donors", { period: a.period, n: a.n === undefined ? null : a.n }, () => ([]));
}

export function getZezaDetail(a = {}) {
  return call("get_zeza_detail", { id: a.id });
}

export function listLives(a = {}) {
  return call("list_lives", { period: a.period }, () => ([]));
}

export function resetStats(a = {}) {
  return call("reset_stats", { periode: a.periode });
}

export function setZezaBoost(a = {}) {
  return call("set_zeza_boost", { id: a.id, atMs: a.atMs });
}

export function backstageApply(a = {}) {
  return call("backstage_apply", { path: a.path, mapping: a.mapping, overwrite: a.overwrite });
}

export function backstagePreview(a = {}) {
  return call("backstage_preview", { path: a.path, mapping: a.mapping });
}

export function screenLegend(a = {}) {
  return call("screen_legend", { id: a.id });
}

export function screenLegendSave(a = {}) {
  return call("screen_legend_save", { id: a.id, settings: a.settings });
}

export function screensAddEffect(a = {}) {
  return call("screens_add_effect", { screen: a.screen, effectId: a.effectId, giftId: a.giftId });
}

export function screensAddFiles(a = {}) {
  return call("screens_add_files", { id: a.id, paths: a.paths });
}

export function screensAddIrl(a = {}) {
  return call("screens_add_irl", { screen: a.screen, anim: a.anim });
}

export function screensClearQueue(a = {}) {
  return call("screens_clear_queue", { id: a.id });
}

export function screensCreate(a = {}) {
  return call("screens_create", { name: a.name });
}

export function screensDelete(a = {}) {
  return call("screens_delete", { id: a.id });
}

export function screensDeleteItem(a = {}) {
  return call("screens_delete_item", { screen: a.screen, item: a.item });
}

export function screensList() {
  return call("screens_list", {}, () => ([]));
}

export function screensMoveItem(a = {}) {
  return call("screens_move_item", { screen: a.screen, item: a.item, to: a.to });
}

export function screensQueueStatus() {
  return call("screens_queue_status", {});
}

export function screensQueueView(a = {}) {
  return call("screens_queue_view", { id: a.id }, () => (null));
}

export function screensRemoveQueued(a = {}) {
  return call("screens_remove_queued", { id: a.id, entry: a.entry });
}

export function screensRename(a = {}) {
  return call("screens_rename", { id: a.id, name: a.name });
}

export function screensSetGap(a = {}) {
  return call("screens_set_gap", { id: a.id, gapMs: a.gapMs });
}

export function screensSetSimultaneous(a = {}) {
  return call("screens_set_simultaneous", { id: a.id, on: a.on });
}

export function screensTest(a = {}) {
  return call("screens_test", { screen: a.screen, item: a.item === undefined ? null : a.item });
}

export function screensUpdateItem(a = {}) {
  return call("screens_update_item", { screen: a.screen, item: a.item });
}

export function giftFxCacheInfo() {
  return call("gift_fx_cache_info", {}, () => ({"count":0,"bytes":0}));
}

export function giftFxClearCache() {
  return call("gift_fx_clear_cache", {});
}

export function giftFxClearQueue() {
  return call("gift_fx_clear_queue", {});
}

export function giftFxDiag() {
  return call("gift_fx_diag", {}, () => (null));
}

// May reach the network: no page waits for its answer.
export function giftFxList() {
  return call("gift_fx_list", {}, () => ({"settings":{"enabled":true,"min_coins":0,"sound":true,"volume":80,"queue_limit":0,"caption":false,"silent_sound":null,"silent_volume":80},"gifts":[],"unknown":0,"message":null}));
}

// May reach the network: no page waits for its answer.
export function giftFxPreview(a = {}) {
  return call("gift_fx_preview", { effectId: a.effectId });
}

export function giftFxProgress() {
  return call("gift_fx_progress", {}, () => ({"total":0,"done":0,"failed":0,"done_bytes":0,"total_bytes":0,"estimated":false,"running":false}));
}

export function giftFxQueueStatus() {
  return call("gift_fx_queue_status", {}, () => ({"pending":0,"dropped":0,"pages":0}));
}

export function giftFxRetry() {
  return call("gift_fx_retry", {});
}

export function giftFxSetAll(a = {}) {
  return call("gift_fx_set_all", { on: a.on });
}

export function giftFxSetGift(a = {}) {
  return call("gift_fx_set_gift", { giftId: a.giftId, on: a.on });
}

export function giftFxSetPredownload(a = {}) {
  return call("gift_fx_set_predownload", { on: a.on });
}

export function giftFxSetScreen(a = {}) {
  return call("gift_fx_set_screen", { screen: a.screen === undefined ? null : a.screen });
}

export function giftFxSetSettings(a = {}) {
  return call("gift_fx_set_settings", { settings: a.settings });
}

// May reach the network: no page waits for its answer.
export function giftFxTest(a = {}) {
  return call("gift_fx_test", { giftId: a.giftId === undefined ? null : a.giftId });
}

// May reach the network: no page waits for its answer.
export function cutoutInstall(a = {}) {
  return call("cutout_install", { duringZeza: a.duringZeza });
}

export function cutoutMask(a = {}) {
  return call("cutout_mask", { rgb: a.rgb });
}

export function cutoutStatus() {
  return call("cutout_status", {});
}

export function creationsAddImage(a = {}) {
  return call("creations_add_image", { key: a.key, path: a.path });
}

export function creationsAddImageData(a = {}) {
  return call("creations_add_image_data", { key: a.key, png: a.png });
}

export function creationsAddPage(a = {}) {
  return call("creations_add_page", { key: a.key });
}

export function creationsAddWin(a = {}) {
  return call("creations_add_win", { key: a.key, elements: a.elements === undefined ? [] : a.elements });
}

export function creationsCopyPictures(a = {}) {
  return call("creations_copy_pictures", { from: a.from, to: a.to, files: a.files });
}

export function creationsCreate(a = {}) {
  return call("creations_create", { name: a.name, format: a.format });
}

export function creationsDelete(a = {}) {
  return call("creations_delete", { key: a.key });
}

export function creationsDeleteTile(a = {}) {
  return call("creations_delete_tile", { key: a.key });
}

export function creationsDuplicate(a = {}) {
  return call("creations_duplicate", { key: a.key });
}

export function creationsGridCases(a = {}) {
  return call("creations_grid_cases", { scene: a.scene }, () => (null));
}

export function creationsImageData(a = {}) {
  return call("creations_image_data", { key: a.key, file: a.file });
}

export function creationsList() {
  return call("creations_list", {}, () => ([]));
}

export function creationsRename(a = {}) {
  return call("creations_rename", { key: a.key, name: a.name });
}

export function creationsSave(a = {}) {
  return call("creations_save", { creation: a.creation });
}

export function creationsSetGame(a = {}) {
  return call("creations_set_game", { key: a.key, game: a.game });
}

// May reach the network: no page waits for its answer.
export function libraryAdd(a = {}) {
  return call("library_add", { name: a.name, game: a.game, image: a.image });
}

// May reach the network: no page waits for its answer.
export function libraryDelete(a = {}) {
  return call("library_delete", { id: a.id });
}

// May reach the network: no page waits for its answer.
export function libraryEdit(a = {}) {
  return call("library_edit", { id: a.id, name: a.name, game: a.game });
}

// May reach the network: no page waits for its answer.
export function libraryImage(a = {}) {
  return call("library_image", { name: a.name });
}

// May reach the network: no page waits for its answer.
export function libraryList(a = {}) {
  return call("library_list", { jeu: a.jeu, q: a.q }, () => ({"items":[],"games":[]}));
}

export function libraryReadFile(a = {}) {
  return call("library_read_file", { path: a.path });
}

// May reach the network: no page waits for its answer.
export function sceneImportCode(a = {}) {
  return call("scene_import_code", { code: a.code, acceptedHosts: a.acceptedHosts === undefined ? [] : a.acceptedHosts, acceptedActions: a.acceptedActions === undefined ? [] : a.acceptedActions });
}

// May reach the network: no page waits for its answer.
export function sceneShareCode(a = {}) {
  return call("scene_share_code", { id: a.id, creation: a.creation === undefined ? null : a.creation });
}

// May reach the network: no page waits for its answer.
export function shareAdopt(a = {}) {
  return call("share_adopt", { id: a.id, scene: a.scene });
}

// May reach the network: no page waits for its answer.
export function shareMe() {
  return call("share_me", {}, () => ({"moderator":false,"id":""}));
}

// May reach the network: no page waits for its answer.
export function shareModDecide(a = {}) {
  return call("share_mod_decide", { id: a.id, action: a.action });
}

// May reach the network: no page waits for its answer.
export function shareModImport(a = {}) {
  return call("share_mod_import", { id: a.id });
}

// May reach the network: no page waits for its answer.
export function shareModList(a = {}) {
  return call("share_mod_list", { statut: a.statut }, () => ([]));
}

// May reach the network: no page waits for its answer.
export function shareModPreview(a = {}) {
  return call("share_mod_preview", { id: a.id });
}

// May reach the network: no page waits for its answer.
export function shareModSave(a = {}) {
  return call("share_mod_save", { key: a.key, title: a.title, games: a.games, smaller: a.smaller === undefined ? null : a.smaller });
}

// May reach the network: no page waits for its answer.
export function shareModUndo(a = {}) {
  return call("share_mod_undo", { id: a.id });
}

// May reach the network: no page waits for its answer.
export function shareModerating() {
  return call("share_moderating", {}, () => ({}));
}

// May reach the network: no page waits for its answer.
export function shareOversized(a = {}) {
  return call("share_oversized", { key: a.key });
}

// May reach the network: no page waits for its answer.
export function sharePublish(a = {}) {
  return call("share_publish", { key: a.key, title: a.title, games: a.games, author: a.author, scene: a.scene === undefined ? null : a.scene, smaller: a.smaller === undefined ? null : a.smaller });
}

// May reach the network: no page waits for its answer.
export function shareReport(a = {}) {
  return call("share_report", { id: a.id, motif: a.motif });
}

// May reach the network: no page waits for its answer.
export function shareUnshare(a = {}) {
  return call("share_unshare", { id: a.id });
}

// May reach the network: no page waits for its answer.
export function sharesList(a = {}) {
  return call("shares_list", { jeu: a.jeu, q: a.q, page: a.page }, () => ({"items":[],"more":false}));
}

// May reach the network: no page waits for its answer.
export function sharesMine() {
  return call("shares_mine", {}, () => ([]));
}

export function sceneBoard(a = {}) {
  return call("scene_board", { id: a.id });
}

export function sceneBoardClearImage(a = {}) {
  return call("scene_board_clear_image", { id: a.id, rule: a.rule });
}

export function sceneBoardSave(a = {}) {
  return call("scene_board_save", { id: a.id, settings: a.settings });
}

export function sceneBoardSetImage(a = {}) {
  return call("scene_board_set_image", { id: a.id, rule: a.rule, path: a.path });
}

export function dockOpenInBrowser(a = {}) {
  return call("dock_open_in_browser", { url: a.url });
}

export function dockProfileApply(a = {}) {
  return call("dock_profile_apply", { id: a.id });
}

export function dockProfileDelete(a = {}) {
  return call("dock_profile_delete", { id: a.id });
}

export function dockProfileExport(a = {}) {
  return call("dock_profile_export", { id: a.id, path: a.path });
}

export function dockProfileReadFile(a = {}) {
  return call("dock_profile_read_file", { path: a.path });
}

export function dockProfileSave(a = {}) {
  return call("dock_profile_save", { profile: a.profile });
}

export function dockProfileSetFloat(a = {}) {
  return call("dock_profile_set_float", { id: a.id });
}

export function dockProfilesGet() {
  return call("dock_profiles_get", {}, () => ({"version":1,"rev":0,"obs":null,"float":null,"profiles":[]}));
}

export function dockFloatClose() {
  return call("dock_float_close", {});
}

export function dockFloatOpen() {
  return call("dock_float_open", {});
}

export function dockFloatResetPosition() {
  return call("dock_float_reset_position", {});
}

export function dockFloatSetLocked(a = {}) {
  return call("dock_float_set_locked", { locked: a.locked });
}

export function dockFloatSetSettings(a = {}) {
  return call("dock_float_set_settings", { settings: a.settings });
}

export function dockFloatStatus() {
  return call("dock_float_status", {}, () => (null));
}

export function irlCatalog() {
  return call("irl_catalog", {}, () => ({"categories":[],"items":[]}));
}

export function irlMonitors() {
  return call("irl_monitors", {}, () => ([]));
}

export function irlSetMonitor(a = {}) {
  return call("irl_set_monitor", { monitor: a.monitor });
}

export function irlSetOn(a = {}) {
  return call("irl_set_on", { on: a.on });
}

export function irlStatus() {
  return call("irl_status", {}, () => (null));
}

export function irlWipe() {
  return call("irl_wipe", {});
}

// May reach the network: no page waits for its answer.
export function installMod(a = {}) {
  return call("install_mod", { game: a.game });
}

export function launchModCompanion(a = {}) {
  return call("launch_mod_companion", { game: a.game });
}

export function launchModGame(a = {}) {
  return call("launch_mod_game", { game: a.game });
}

export function launchOwnGame(a = {}) {
  return call("launch_own_game", { game: a.game });
}

export function listMods() {
  return call("list_mods", {}, () => ([]));
}

export function setGameFolder(a = {}) {
  return call("set_game_folder", { game: a.game, folder: a.folder });
}

export function setModForceSend(a = {}) {
  return call("set_mod_force_send", { game: a.game, on: a.on });
}

export function stopModCompanion(a = {}) {
  return call("stop_mod_companion", { game: a.game });
}

export function stopModServer(a = {}) {
  return call("stop_mod_server", { game: a.game });
}

export function uninstallMod(a = {}) {
  return call("uninstall_mod", { game: a.game });
}

export function gamePackAllowZeza() {
  return call("game_pack_allow_zeza", {});
}

export function gamePackCancel() {
  return call("game_pack_cancel", {});
}

// May reach the network: no page waits for its answer.
export function gamePackCheck(a = {}) {
  return call("game_pack_check", { game: a.game });
}

// May reach the network: no page waits for its answer.
export function gamePackInstall(a = {}) {
  return call("game_pack_install", { game: a.game, duringZeza: a.duringZeza });
}

export function gamePackStatus(a = {}) {
  return call("game_pack_status", { game: a.game });
}

export function gamePackUninstall(a = {}) {
  return call("game_pack_uninstall", { game: a.game, wipeData: a.wipeData === undefined ? false : a.wipeData });
}

export function livefestAdd(a = {}) {
  return call("livefest_add", { kind: a.kind });
}

export function livefestDelete(a = {}) {
  return call("livefest_delete", { key: a.key });
}

export function livefestGet() {
  return call("livefest_get", {}, () => ({"overlays":[],"total":0,"today":0,"zeza":0,"rank":null,"supporters":[]}));
}

export function livefestResetBall(a = {}) {
  return call("livefest_reset_ball", { key: a.key });
}

export function livefestTestBurst(a = {}) {
  return call("livefest_test_burst", { key: a.key });
}

export function livefestUpdate(a = {}) {
  return call("livefest_update", { overlay: a.overlay });
}

export function getNews() {
  return call("get_news", {}, () => ([]));
}

export function openLdplayer() {
  return call("open_ldplayer", {});
}

export function openMumu() {
  return call("open_mumu", {});
}

export const COMMAND_NAMES = Object.freeze(["close_startup_warning","get_autostart","get_settings","get_startup_warnings","set_autostart","set_close_to_tray","set_tests_on_pages","watch_game_startup","connect_tiktok","disconnect_tiktok","get_zeza_status","set_auto_connect","set_tiktok_username","simulate_zeza","tiktok_account_status","tiktok_login_cancel","tiktok_login_poll","tiktok_login_start","tiktok_logout","get_gifts","get_gifts_status","refresh_gifts","create_preset","delete_preset","duplicate_preset","export_preset","get_presets","import_preset","rename_preset","reorder_presets","save_preset_rules","set_active_preset","get_catalogs","mod_settings_get","mod_settings_set","test_action","minecraft_delete_action","minecraft_get_config","minecraft_list_actions","minecraft_restore_defaults","minecraft_save_action","minecraft_set_config","minecraft_set_secret","minecraft_test","minecraft_test_action","custom_game_create","custom_game_delete","custom_game_set_rcon","custom_game_set_rcon_password","custom_game_test_action","custom_game_test_rcon","custom_game_update","custom_games_list","get_overlay_status","overlay_check_links","overlay_diag","overlay_fix_links","overlay_new_link_code","overlay_older_install","overlay_preview_clear","overlay_simulate","overlay_view_reports","dock_test","overlay_styles_apply_all","overlay_styles_delete","overlay_styles_list","overlay_styles_rename","overlay_styles_save","overlay_templates_list","overlays_create","overlays_delete","overlays_duplicate","overlays_export","overlays_game_control","overlays_game_statuses","overlays_goal_reset","overlays_goal_test_celebration","overlays_goal_test_links","overlays_import","overlays_jar_empty","overlays_launch","overlays_list","overlays_preview_look","overlays_reorder","overlays_simulate","overlays_update","overlays_valorant_agents","overlays_valorant_reset","overlays_win_reset","overlays_word_board_reset","overlays_word_board_start_round","valorant_key_set","valorant_key_status","media_delete","media_import","media_list","media_rename","media_users","myinstants_add","myinstants_preview","myinstants_search","sounds_data_url","sounds_delete","sounds_import","sounds_list","sounds_output_devices","sounds_output_test","sounds_preview","sounds_preview_stop","sounds_rename","sounds_set_muted","sounds_set_output_device","sounds_status","sounds_test","sounds_users","tts_accept_supertonic_terms","tts_get_config","tts_packs","tts_preview_voice","tts_set_config","tts_skip","tts_status","tts_test","tts_voice_download_start","tts_voice_download_status","tts_voices","classement_board","export_viewers_csv","points_board","points_reset","points_scale","points_search","taps_reset","viewer_remove","viewer_restore","viewer_set_value","tik360_fetch","tik360_fetch_cancel","tik360_fetch_journal","tik360_fetch_replace","tik360_launch_reader","tik360_preview","tik360_replace","gift_boards_add","gift_boards_delete","gift_boards_get","gift_boards_gifts_seen","gift_boards_set_settings","gift_boards_show","gift_boards_tik360_apply","gift_boards_tik360_fetch","gift_boards_tik360_history","gift_boards_update","get_stats_overview","get_top_donors","get_zeza_detail","list_lives","reset_stats","set_zeza_boost","backstage_apply","backstage_preview","screen_legend","screen_legend_save","screens_add_effect","screens_add_files","screens_add_irl","screens_clear_queue","screens_create","screens_delete","screens_delete_item","screens_list","screens_move_item","screens_queue_status","screens_queue_view","screens_remove_queued","screens_rename","screens_set_gap","screens_set_simultaneous","screens_test","screens_update_item","gift_fx_cache_info","gift_fx_clear_cache","gift_fx_clear_queue","gift_fx_diag","gift_fx_list","gift_fx_preview","gift_fx_progress","gift_fx_queue_status","gift_fx_retry","gift_fx_set_all","gift_fx_set_gift","gift_fx_set_predownload","gift_fx_set_screen","gift_fx_set_settings","gift_fx_test","cutout_install","cutout_mask","cutout_status","creations_add_image","creations_add_image_data","creations_add_page","creations_add_win","creations_copy_pictures","creations_create","creations_delete","creations_delete_tile","creations_duplicate","creations_grid_cases","creations_image_data","creations_list","creations_rename","creations_save","creations_set_game","library_add","library_delete","library_edit","library_image","library_list","library_read_file","scene_import_code","scene_share_code","share_adopt","share_me","share_mod_decide","share_mod_import","share_mod_list","share_mod_preview","share_mod_save","share_mod_undo","share_moderating","share_oversized","share_publish","share_report","share_unshare","shares_list","shares_mine","scene_board","scene_board_clear_image","scene_board_save","scene_board_set_image","dock_open_in_browser","dock_profile_apply","dock_profile_delete","dock_profile_export","dock_profile_read_file","dock_profile_save","dock_profile_set_float","dock_profiles_get","dock_float_close","dock_float_open","dock_float_reset_position","dock_float_set_locked","dock_float_set_settings","dock_float_status","irl_catalog","irl_monitors","irl_set_monitor","irl_set_on","irl_status","irl_wipe","install_mod","launch_mod_companion","launch_mod_game","launch_own_game","list_mods","set_game_folder","set_mod_force_send","stop_mod_companion","stop_mod_server","uninstall_mod","game_pack_allow_zeza","game_pack_cancel","game_pack_check","game_pack_install","game_pack_status","game_pack_uninstall","livefest_add","livefest_delete","livefest_get","livefest_reset_ball","livefest_test_burst","livefest_update","get_news","open_ldplayer","open_mumu"]);

// The commands of features this version does not have yet: their wrappers send nothing.
const NOT_BUILT_COMMANDS = new Set([]);

// Whether the back end of this version answers `name` (a command name): controls of a feature
// not built yet are shown disabled, titled with the "not available yet" text.
export function available(name) {
  return COMMAND_NAMES.includes(name) && !NOT_BUILT_COMMANDS.has(name);
}
