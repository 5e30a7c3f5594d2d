// The overlays' look registry (designs, fonts, style choices, named elements) is the overlay
// pages' own module: the interface offers exactly what the pages accept.
export * from '../../overlay-pages/shared/ov-styles.js';
