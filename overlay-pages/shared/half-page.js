// Half pages: a source of the broadcasting software may be no taller than its height limit, so a
// taller overlay is added as two sources of half its height, its address with "moitie=haut" and
// "moitie=bas". Each half frames the whole page (the same address without "moitie") at twice
// its own height and shows its own half of it, so the two halves laid one under the other show
// the whole page. Only the top half plays the overlay's sound: the bottom half's whole page is
// asked with "muet=1".

// The half that a page's query asks for ("haut" or "bas"), or null for the whole page.
export function halfOf(search) {
  const half = new URLSearchParams(search).get('moitie');
  return half === 'haut' || half === 'bas' ? half : null;
}

// The query of the whole page that a half frames: the half's own, without "moitie", with
// "muet=1" for the bottom half (and without a "muet" of its own for the top one).
export function wholeQuery(search, half) {
  const params = new URLSearchParams(search);
  params.delete('moitie');
  params.delete('muet');
  if (half === 'bas') params.set('muet', '1');
  const text = params.toString();
  return text ? `?${text}` : '';
}

// Whether the page is a whole page that must not play sound (a bottom half frames it).
export function mutedPage(search) {
  return new URLSearchParams(search).get('muet') === '1';
}

// Turns the page into the half `half` of the whole page at the same address: one frame of twice
// the page's height, moved up by the page's height for the bottom half.
export function showHalf(win, half) {
  const doc = win.document;
  doc.documentElement.classList.add('ov-half');
  const frame = doc.createElement('iframe');
  frame.className = `ov-half-frame ov-half-${half}`;
  frame.title = half === 'haut' ? 'Moitié du haut' : 'Moitié du bas';
  frame.setAttribute('scrolling', 'no');
  frame.src = `${win.location.pathname}${wholeQuery(win.location.search, half)}`;
  doc.body.replaceChildren(frame);
  return frame;
}
