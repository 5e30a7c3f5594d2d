// The pieces of a rule card that edit its actions and its sound, for the scene editor.
export { actionsPart, actionTexts } from './actions.js';
export { soundControl, dropMissingSounds } from './sound.js';
