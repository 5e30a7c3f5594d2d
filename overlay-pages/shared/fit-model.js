// The maths of fitting a text into its box: the factor by which its font size shrinks so that its
// natural extent fits the room it has. Pure: the page measures, this decides.

// The smallest factor a text is brought to: below it a text is unreadable, it may overflow instead.
export const FIT_MIN = 0.5;

// The factor for a text whose natural size (at factor 1) is `natural` and whose box offers
// `room`, each { w, h } in pixels (a missing or zero room side does not constrain). Text grows
// about linearly with its font size; the factor is floored to a hundredth so that rounding never
// leaves it a pixel too wide.
export function fitScale(natural, room, min = FIT_MIN) {
  let k = 1;
  for (const side of ['w', 'h']) {
    const need = natural && Number.isFinite(natural[side]) ? natural[side] : 0;
    const have = room && Number.isFinite(room[side]) ? room[side] : 0;
    if (need > 0 && have > 0 && need > have) k = Math.min(k, have / need);
  }
  return Math.max(min, Math.floor(k * 100) / 100);
}

// The next factor when a text measured at factor `k` still overflows by `natural` against `room`:
// a further shrink of at least 3 %, never under `min`; the same factor when it fits.
export function refitScale(k, natural, room, min = FIT_MIN) {
  const step = fitScale(natural, room, 0);
  if (step >= 1) return k;
  return Math.max(min, Math.floor(k * Math.min(step, 0.97) * 100) / 100);
}
