// The text shown for a failure: the back end's French sentence as it came, an error's message,
// else the value's JSON form, else its plain string form.
export function errorText(e) {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  try {
    const json = JSON.stringify(e);
    if (json !== undefined) return json;
  } catch {
    // a cyclic value
  }
  return String(e);
}

// The text shown when a command that saves a setting fails. The settings file's refusal comes as
// its cause alone, in lower case like every file cause (« accès refusé », « un dossier occupe la
// place du fichier »): `what` says before it what was not saved (« Connexion automatique non
// enregistrée : accès refusé »). A refusal that is a sentence of its own (« Sortie audio
// introuvable : branchez-la puis réessayez. ») shows as it is.
export function notSavedText(what, e) {
  const text = errorText(e);
  return /^\p{Ll}/u.test(text) ? `${what} : ${text}` : text;
}
