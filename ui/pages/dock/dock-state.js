// The Dock page's state: one object that every part of the page (dock-*.js) receives. A part
// reads and writes the fields below and calls the other parts' operations through it
// (`dp.run(work)`, `dp.drawSide()`): the parts add their operations and their nodes to the object
// as the page is built (dock.js), so that one part can be read and changed without the others.
import { readLocal } from '../../runtime/storage.js';
import { designProfile } from '../../../overlay-pages/shared/dock-profile.js';
import { previewSize, readProfilesFile } from './dock-rules.js';

export const PART_KEY = 'trovalen.dockPage.part';
export const SIZE_KEY = 'trovalen.dock.previewSize';
export const LINK_KEY = 'trovalen.dock.obsLink';
export const mainProfile = () => designProfile('modern', { name: 'Mon Dock principal' });

export function createDockState() {
  return {
    alive: true,
    stops: [],
    part: readLocal(PART_KEY) === 'flottant' ? 'flottant' : 'obs',
    section: 'designs',
    // The dock's address on the overlay server, '' while the server does not serve, and why it
    // does not ('' while its state is not known yet).
    link: '',
    offline: '',
    file: readProfilesFile(null),
    // The edited profile, and its stored copy (null for a profile never saved).
    edited: mainProfile(),
    saved: null,
    // Whether a command runs (one at a time).
    busy: false,
    size: previewSize(readLocal(SIZE_KEY)),
    // The floating window's state, as its card reports it.
    floatState: null,
    // The preview frame. Until its page says it listens, the frame holds a blank document of
    // this page's origin, or an error page when the server did not answer: a message sent then
    // to the server's origin is refused (a console error) and lost, so sends wait for that word.
    frame: null,
    frameLoaded: false,
    lastSent: '',
    // The animation frame of the next profile sent.
    pending: 0,
  };
}
