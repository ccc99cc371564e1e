// Every French text the screen writes itself; data from the native side is
// inserted as plain text elsewhere.

export const TEXT = Object.freeze({
  outside: 'Ouvrez cet écran dans ZEVA Notara.',
  checking: 'Vérification de la connexion…',
  checkFailed: 'Vérification impossible',
  available: 'Serveur disponible',
  degraded: 'Service de données indisponible',
  unreachable: 'Serveur injoignable',
  offline: 'Ce PC est hors connexion',
  autoOpened: 'ZEVA Notara ouvert automatiquement. Cette fenêtre reste disponible pour changer de serveur.',
  startUnreachable:
    'Serveur injoignable : ZEVA Notara affiche la dernière copie de vos séances. Vos notes partiront à son retour.',
  openPlatform: 'Ouvrir la plateforme',
  backToPlatform: 'Revenir à la plateforme',
  lastSuccess: ' · dernière connexion réussie : ',
  netOn: 'Réseau disponible',
  netOff: 'Hors connexion',
  noServer: 'Aucun serveur enregistré.',
  closeFirst: 'Fermez d’abord la fenêtre de la plateforme pour changer de serveur.',
  use: 'Utiliser',
  edit: 'Modifier',
  remove: 'Retirer',
  confirmHint: 'Cliquer de nouveau pour confirmer',
  savedHere: 'Serveur vérifié et enregistré sur ce PC.',
  savedOpening: 'Serveur vérifié et enregistré. Ouverture de ZEVA Notara…',
  personalDown:
    'Le serveur des comptes personnels ne répond pas. Vérifiez votre connexion Internet et réessayez.',
  personalLabel: 'ZEVA Notara — compte personnel',
  signupOpened: 'Inscription ouverte : adresse, code reçu par e-mail, puis mot de passe.',
  signIn: 'Connectez-vous avec votre adresse e-mail et votre mot de passe.',
  autoOn: 'ZEVA Notara s’ouvrira automatiquement au prochain démarrage.',
  autoOff: 'Cet écran s’affichera au prochain démarrage.',
  never: 'jamais vérifié',
  justNow: 'à l’instant',
});

export const DIAG_STEPS = Object.freeze([
  'Adresse valide et sécurisée (HTTPS)',
  'Serveur Web ZEVA joignable',
  'Service de données (Backend) disponible',
]);
// Read by screen readers after each step name; the marks themselves are hidden.
export const DIAG_SPOKEN = Object.freeze({
  idle: '',
  pending: ' : en cours',
  pass: ' : réussi',
  fail: ' : échec',
  skip: ' : non testé',
});
export const DIAG_MARK = Object.freeze({ idle: '', pending: '…', pass: '✓', fail: '✕', skip: '–' });

export const MONTHS = Object.freeze([
  'janv.', 'févr.', 'mars', 'avr.', 'mai', 'juin',
  'juil.', 'août', 'sept.', 'oct.', 'nov.', 'déc.',
]);
