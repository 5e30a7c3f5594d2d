// What the fest overlays show of their stream's picture, as plain values: points written with
// French digit grouping, the winner's message with its nick in place of "{pseudo}", the ball's
// fill, and the gift rows the records board and the guide draw. Pure: no DOM.

const GROUPING = new Intl.NumberFormat("fr-FR", { maximumFractionDigits: 0 });

// "48 200" for 48200; "0" for anything that is no finite number.
export function formatPoints(value) {
  const n = Number(value);
  return GROUPING.format(Number.isFinite(n) ? Math.round(n) : 0);
}

// The message with every "{pseudo}" replaced by the nick, as text.
export function winnerMessage(message, nick) {
  return String(message || "").split("{pseudo}").join(String(nick || ""));
}

// The ball's fill between 0 and 1.
export function ballFill(charge, seuil) {
  const c = Number(charge);
  const s = Number(seuil);
  if (!Number.isFinite(c) || !Number.isFinite(s) || s <= 0) return 0;
  return Math.max(0, Math.min(1, c / s));
}

// The picture checked enough to draw: an overlay with a kind, lists where lists are expected.
export function festModel(picture) {
  if (!picture || typeof picture !== "object" || !picture.overlay || typeof picture.overlay !== "object") return null;
  const overlay = picture.overlay;
  const list = (v) => (Array.isArray(v) ? v.filter((x) => x && typeof x === "object" && x.gift) : []);
  return {
    overlay,
    kind: ["records", "guide", "pop", "rang"].includes(overlay.kind) ? overlay.kind : "rang",
    points: picture.points,
    records: list(picture.records),
    guide: list(picture.guide),
    newRecord: typeof picture.new_record === "number" ? picture.new_record : null,
    charge: Number(picture.charge) || 0,
    winner: picture.winner && typeof picture.winner === "object" ? picture.winner : null,
    sample: picture.sample === true,
  };
}
