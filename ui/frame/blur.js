// Whether an overlay is shown reduced in the broadcasting software, and what to do about it.
const SCALE_LIMIT = 0.95;
const MAX_AGE_S = 600;
const STUDIO_HEIGHT = 960;

export function blurText(report, nowSeconds) {
  if (!report || !(report.scale < SCALE_LIMIT) || nowSeconds - report.at > MAX_AGE_S) return null;
  const { vw, vh, dw, dh, dpr, host } = report;
  const percent = Math.max(1, Math.round(report.scale * 100));
  if (host === 'studio' && dh > STUDIO_HEIGHT) {
    const advice =
      "Colle plutôt ses deux liens « haut » et « bas » (bouton « Copier le lien »), ils tiennent dans l'écran et restent nets.";
    if (vw * dpr >= SCALE_LIMIT * dw && vh < dh) {
      return `ZEZA Studio a réduit la source à la hauteur de ton écran (${vw} × ${vh}) : l'overlay est réduit à ${percent} %. ${advice}`;
    }
    return `Source ${vw} × ${vh} dans ZEZA Studio : l'overlay est réduit à ${percent} % et devient flou une fois agrandi. ${advice}`;
  }
  const advice =
    host !== 'obs' && dh > STUDIO_HEIGHT
      ? `Dans OBS, règle la source sur ${dw} × ${dh} ; dans ZEZA Studio, colle plutôt ses deux liens « haut » et « bas » (bouton « Copier le lien »).`
      : `Règle la source sur ${dw} × ${dh}.`;
  const hostName = host === 'studio' ? 'ZEZA Studio' : host === 'obs' ? 'OBS' : 'la source navigateur';
  return `Source ${vw} × ${vh} dans ${hostName} : l'overlay est réduit à ${percent} % et devient flou une fois agrandi. ${advice}`;
}
