// The application's release notes, newest first.
export const RELEASE_NOTES = [
  {
    version: '1.0.94',
    date: '2026-12-10',
    title: 'La fenêtre principale en français, de bout en bout',
    items: [
      'La barre du haut connecte ton live, montre son état en direct et la scène active.',
      "L'accueil montre l'activité de ton live, tes annonces et ta scène active.",
      'Les paramètres règlent la connexion automatique, la sortie audio, les cadeaux et les mises à jour.',
      "Les avertissements de démarrage (un fichier abîmé mis de côté) s'affichent dès l'ouverture.",
    ],
  },
  {
    version: '1.0.93',
    date: '2026-12-03',
    title: 'Connexion au live plus sûre',
    items: [
      'La connexion attend le début de ton live et se reconnecte seule après une coupure.',
      'Les cadeaux vus pendant le live rejoignent le catalogue des cadeaux.',
    ],
  },
];
