// Generated from ui/commands.json by ui/tools/gen-commands.mjs: do not edit by hand.
// One listener per event the back end pushes: `onXxx(handler)` hands the handler each payload
// and returns at once a stop function. Outside the application nothing is registered.
import { onEvent } from './events.js';

export function onGameStartupHang(handler) {
  return onEvent("game_startup_hang", handler);
}

export function onModCompanion(handler) {
  return onEvent("mod_companion", handler);
}

export function onDispatchResult(handler) {
  return onEvent("dispatch_result", handler);
}

export function onZezaEvent(handler) {
  return onEvent("zeza_event", handler);
}

export function onZezaStatus(handler) {
  return onEvent("zeza_status", handler);
}

export function onZezaWarning(handler) {
  return onEvent("zeza_warning", handler);
}

export function onGiftsProgress(handler) {
  return onEvent("gifts_progress", handler);
}

export function onGiftsUpdated(handler) {
  return onEvent("gifts_updated", handler);
}

export function onPresetsChanged(handler) {
  return onEvent("presets_changed", handler);
}

export function onSequenceResult(handler) {
  return onEvent("sequence_result", handler);
}

export function onMinecraftChanged(handler) {
  return onEvent("minecraft_changed", handler);
}

export function onCustomGamesChanged(handler) {
  return onEvent("custom_games_changed", handler);
}

export function onOverlayStatus(handler) {
  return onEvent("overlay_status", handler);
}

export function onOverlayView(handler) {
  return onEvent("overlay_view", handler);
}

export function onOverlayResult(handler) {
  return onEvent("overlay_result", handler);
}

export function onOverlayGames(handler) {
  return onEvent("overlay_games", handler);
}

export function onOverlaysChanged(handler) {
  return onEvent("overlays_changed", handler);
}

export function onMediaChanged(handler) {
  return onEvent("media_changed", handler);
}

export function onSoundPreviewEnded(handler) {
  return onEvent("sound_preview_ended", handler);
}

export function onSoundsChanged(handler) {
  return onEvent("sounds_changed", handler);
}

export function onSoundsMuted(handler) {
  return onEvent("sounds_muted", handler);
}

export function onTtsStatus(handler) {
  return onEvent("tts_status", handler);
}

export function onTtsVoiceDownload(handler) {
  return onEvent("tts_voice_download", handler);
}

export function onTtsWarning(handler) {
  return onEvent("tts_warning", handler);
}

export function onPointsChanged(handler) {
  return onEvent("points_changed", handler);
}

export function onTapsChanged(handler) {
  return onEvent("taps_changed", handler);
}

export function onTik360FetchProgress(handler) {
  return onEvent("tik360_fetch_progress", handler);
}

export function onGiftBoardsChanged(handler) {
  return onEvent("gift_boards_changed", handler);
}

export function onGiftBoardsHistoryProgress(handler) {
  return onEvent("gift_boards_history_progress", handler);
}

export function onScreensChanged(handler) {
  return onEvent("screens_changed", handler);
}

export function onGiftFxDiag(handler) {
  return onEvent("gift_fx_diag", handler);
}

export function onGiftFxDownloaded(handler) {
  return onEvent("gift_fx_downloaded", handler);
}

export function onGiftFxProgress(handler) {
  return onEvent("gift_fx_progress", handler);
}

export function onCreationsChanged(handler) {
  return onEvent("creations_changed", handler);
}

export function onDockFloatReload(handler) {
  return onEvent("dock_float_reload", handler);
}

export function onDockFloatState(handler) {
  return onEvent("dock_float_state", handler);
}

export function onIrlDisplayState(handler) {
  return onEvent("irl_display_state", handler);
}

export function onModInstallProgress(handler) {
  return onEvent("mod_install_progress", handler);
}

export function onCollabGamesChanged(handler) {
  return onEvent("collab_games_changed", handler);
}

export function onGamePackProgress(handler) {
  return onEvent("game_pack_progress", handler);
}

export function onLivefestChanged(handler) {
  return onEvent("livefest_changed", handler);
}

export function onNewsUpdated(handler) {
  return onEvent("news_updated", handler);
}
