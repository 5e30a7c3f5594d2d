// The words of the system the program runs on: the back end's settings answer names it
// (`system`, "windows" or "linux"; pages read it from the shared settings store), and the texts
// that speak of the system's start-up, sound output, voices, hosts file or web engine take them
// from here. An answer that names no known system (none has come yet, or outside the
// application) gets Windows's words.

const WORDS = {
  windows: {
    name: 'Windows',
    autostartLabel: 'Lancer Trovalen ZEZA au démarrage de Windows',
    autostartOn: 'Trovalen ZEZA se lancera avec Windows (caché dans la zone de notification).',
    autostartOff: 'Trovalen ZEZA ne se lancera plus avec Windows.',
    defaultOutput: 'Sortie par défaut de Windows',
    defaultOutputChosen: 'Sortie audio : celle par défaut de Windows.',
    localVoices: 'Windows',
    aLocalVoice: 'une voix Windows',
    theLocalVoices: 'les voix Windows',
    hostsFile: 'au fichier hosts de Windows',
    systemUpdate: 'une mise à jour de Windows',
    installPrompt: "l'invite Windows",
    webEngine: 'WebView2',
    webEngineBlocks: "WebView2 bloque l'accès au réseau local : l'aperçu ne se charge pas dans l'app",
    webEngineUpdate:
      'Mets à jour Microsoft Edge WebView2 (Windows Update ou le site de Microsoft), redémarre le PC puis refais le diagnostic. Si ça continue, envoie ce rapport.',
    webEngineVersion: 'la version de WebView2',
    inWebEngine: 'dans la WebView',
  },
  linux: {
    name: 'Linux',
    autostartLabel: "Lancer Trovalen ZEZA à l'ouverture de la session",
    autostartOn: "Trovalen ZEZA se lancera à l'ouverture de la session (caché dans la zone de notification).",
    autostartOff: "Trovalen ZEZA ne se lancera plus à l'ouverture de la session.",
    defaultOutput: 'Sortie par défaut du système',
    defaultOutputChosen: 'Sortie audio : celle par défaut du système.',
    localVoices: 'Linux',
    aLocalVoice: 'une voix Linux',
    theLocalVoices: 'les voix Linux',
    hostsFile: 'au fichier /etc/hosts',
    systemUpdate: 'une mise à jour du système',
    installPrompt: "l'invite du système",
    webEngine: 'moteur web',
    webEngineBlocks: "Le moteur web de l'app bloque l'accès au réseau local : l'aperçu ne se charge pas dans l'app",
    webEngineUpdate:
      'Mets à jour les paquets du système (dont Trovalen ZEZA et son moteur web), redémarre le PC puis refais le diagnostic. Si ça continue, envoie ce rapport.',
    webEngineVersion: 'la version du moteur web',
    inWebEngine: "dans le moteur web de l'app",
  },
};

// "linux" or "windows" from a settings answer.
export function systemOf(record) {
  return record && record.system === 'linux' ? 'linux' : 'windows';
}

// The words of `system` ("windows", "linux").
export function systemWords(system) {
  return WORDS[system] || WORDS.windows;
}

// The words of the system that a settings answer names.
export function wordsFor(record) {
  return systemWords(systemOf(record));
}
