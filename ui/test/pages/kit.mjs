// The harness with the sound components' test page (built with the interface: see served.mjs).
import { startHarness } from './harness.mjs';
import { SOUND_KIT_PAGE } from './served.mjs';

// The page harness and the path of the sound components' page: {h, kit}.
export async function startKitHarness() {
  return { h: await startHarness(), kit: SOUND_KIT_PAGE };
}
