// What searches compare: lower case without accents, "œ" written "oe" and "æ" written "ae"
// ("Cœur Été" gives "coeur ete").
export function fold(text) {
  return String(text ?? '')
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .replace(/[œŒ]/g, 'oe')
    .replace(/[æÆ]/g, 'ae')
    .toLowerCase();
}
