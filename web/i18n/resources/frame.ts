// Texts of the application frame: root, header, sidebars, strategy picker, service status.

type FrameTexts = {
  common: {
    app: { closing: string; errorTitle: string; errorHint: string; reload: string };
    actions: {
      close: string;
      scrollToTop: string;
      scrollToBottom: string;
      hideSessionInfo: string;
      showSessionInfo: string;
      openSettings: string;
    };
    labels: { session: string };
    leftSidebar: { tooltipHistory: string; resize: string; historyUnavailable: string };
    rightSidebar: {
      title: string;
      tabs: { language: string; apiKeys: string; models: string };
      panelUnavailable: string;
    };
    language: { title: string };
  };
  strategies: {
    names: Record<
      | 'cross_dialogue'
      | 'cross_dialogue_adaptive'
      | 'alternating_dialogue'
      | 'alternating_dialogue_adaptive'
      | 'cross_trilogue'
      | 'cross_trilogue_adaptive',
      string
    >;
    picker: { label: string };
  };
  orchestration: {
    loading: { strategy: string; crossTrilogue: string; crossTrilogueAdaptive: string };
    frame: { viewUnavailable: string };
    serviceStatus: {
      checking: string;
      down: string;
      foreign: string;
      preparing: string;
      ready: string;
      degraded: string;
    };
  };
};

const enUS: FrameTexts = {
  common: {
    app: {
      closing: 'Closing…',
      errorTitle: 'Something went wrong',
      errorHint: 'The interface hit an unexpected error. Reload to continue; your saved sessions are kept.',
      reload: 'Reload',
    },
    actions: {
      close: 'Close',
      scrollToTop: 'Scroll to top',
      scrollToBottom: 'Scroll to bottom',
      hideSessionInfo: 'Hide session information',
      showSessionInfo: 'Show session information',
      openSettings: 'Settings',
    },
    labels: { session: 'Session' },
    leftSidebar: {
      tooltipHistory: 'History',
      resize: 'Resize the panel',
      historyUnavailable: 'The session history is not available in this version.',
    },
    rightSidebar: {
      title: 'Settings',
      tabs: { language: 'Language', apiKeys: 'API keys', models: 'Models' },
      panelUnavailable: 'This panel is not available in this version.',
    },
    language: { title: 'Interface language' },
  },
  strategies: {
    names: {
      cross_dialogue: 'Cross dialogue',
      cross_dialogue_adaptive: 'Adaptive cross dialogue',
      alternating_dialogue: 'Alternating dialogue',
      alternating_dialogue_adaptive: 'Adaptive alternating dialogue',
      cross_trilogue: 'Cross trilogue',
      cross_trilogue_adaptive: 'Adaptive Cross Trilogue',
    },
    picker: { label: 'Strategy' },
  },
  orchestration: {
    loading: {
      strategy: 'Loading…',
      crossTrilogue: 'Loading the cross trilogue…',
      crossTrilogueAdaptive: 'Loading the adaptive cross trilogue…',
    },
    frame: { viewUnavailable: 'The screen of this strategy is not available in this version.' },
    serviceStatus: {
      checking: 'Checking local server…',
      down: 'Local server not responding (port 8000)',
      foreign: 'Another program is using port 8000',
      preparing: 'Preparing…',
      ready: 'Local server connected',
      degraded: 'Local server degraded: sessions are not being saved',
    },
  },
};

const frFR: FrameTexts = {
  common: {
    app: {
      closing: 'Fermeture…',
      errorTitle: 'Une erreur est survenue',
      errorHint:
        "L'interface a rencontré une erreur inattendue. Rechargez pour continuer ; vos sessions enregistrées sont conservées.",
      reload: 'Recharger',
    },
    actions: {
      close: 'Fermer',
      scrollToTop: 'Remonter en haut',
      scrollToBottom: 'Descendre en bas',
      hideSessionInfo: 'Masquer les informations de session',
      showSessionInfo: 'Afficher les informations de session',
      openSettings: 'Paramètres',
    },
    labels: { session: 'Session' },
    leftSidebar: {
      tooltipHistory: 'Historique',
      resize: 'Redimensionner le panneau',
      historyUnavailable: "L'historique des sessions n'est pas disponible dans cette version.",
    },
    rightSidebar: {
      title: 'Paramètres',
      tabs: { language: 'Langue', apiKeys: 'Clés API', models: 'Modèles' },
      panelUnavailable: "Ce panneau n'est pas disponible dans cette version.",
    },
    language: { title: "Langue de l'interface" },
  },
  strategies: {
    names: {
      cross_dialogue: 'Dialogue croisé',
      cross_dialogue_adaptive: 'Dialogue croisé adaptatif',
      alternating_dialogue: 'Dialogue alterné',
      alternating_dialogue_adaptive: 'Dialogue alterné adaptatif',
      cross_trilogue: 'Trilogue croisé',
      cross_trilogue_adaptive: 'Trilogue croisé adaptatif',
    },
    picker: { label: 'Stratégie' },
  },
  orchestration: {
    loading: {
      strategy: 'Chargement…',
      crossTrilogue: 'Chargement du trilogue croisé…',
      crossTrilogueAdaptive: 'Chargement du trilogue croisé adaptatif…',
    },
    frame: { viewUnavailable: "L'écran de cette stratégie n'est pas disponible dans cette version." },
    serviceStatus: {
      checking: 'Vérification du serveur local…',
      down: 'Le serveur local ne répond pas (port 8000)',
      foreign: 'Un autre programme utilise le port 8000',
      preparing: 'Préparation…',
      ready: 'Serveur local connecté',
      degraded: 'Serveur local dégradé : les sessions ne sont pas enregistrées',
    },
  },
};

const es: FrameTexts = {
  common: {
    app: {
      closing: 'Cerrando…',
      errorTitle: 'Algo ha salido mal',
      errorHint:
        'La interfaz ha encontrado un error inesperado. Recargue para continuar; sus sesiones guardadas se conservan.',
      reload: 'Recargar',
    },
    actions: {
      close: 'Cerrar',
      scrollToTop: 'Ir arriba',
      scrollToBottom: 'Ir abajo',
      hideSessionInfo: 'Ocultar la información de la sesión',
      showSessionInfo: 'Mostrar la información de la sesión',
      openSettings: 'Ajustes',
    },
    labels: { session: 'Sesión' },
    leftSidebar: {
      tooltipHistory: 'Historial',
      resize: 'Cambiar el tamaño del panel',
      historyUnavailable: 'El historial de sesiones no está disponible en esta versión.',
    },
    rightSidebar: {
      title: 'Ajustes',
      tabs: { language: 'Idioma', apiKeys: 'Claves API', models: 'Modelos' },
      panelUnavailable: 'Este panel no está disponible en esta versión.',
    },
    language: { title: 'Idioma de la interfaz' },
  },
  strategies: {
    names: {
      cross_dialogue: 'Diálogo cruzado',
      cross_dialogue_adaptive: 'Diálogo cruzado adaptativo',
      alternating_dialogue: 'Diálogo alterno',
      alternating_dialogue_adaptive: 'Diálogo alterno adaptativo',
      cross_trilogue: 'Trílogo cruzado',
      cross_trilogue_adaptive: 'Trílogo cruzado adaptativo',
    },
    picker: { label: 'Estrategia' },
  },
  orchestration: {
    loading: {
      strategy: 'Cargando…',
      crossTrilogue: 'Cargando el trílogo cruzado…',
      crossTrilogueAdaptive: 'Cargando el trílogo cruzado adaptativo…',
    },
    frame: { viewUnavailable: 'La pantalla de esta estrategia no está disponible en esta versión.' },
    serviceStatus: {
      checking: 'Comprobando el servidor local…',
      down: 'El servidor local no responde (puerto 8000)',
      foreign: 'Otro programa está usando el puerto 8000',
      preparing: 'Preparando…',
      ready: 'Servidor local conectado',
      degraded: 'Servidor local degradado: las sesiones no se guardan',
    },
  },
};

const it: FrameTexts = {
  common: {
    app: {
      closing: 'Chiusura…',
      errorTitle: 'Qualcosa è andato storto',
      errorHint:
        "L'interfaccia ha riscontrato un errore imprevisto. Ricarica per continuare; le sessioni salvate vengono conservate.",
      reload: 'Ricarica',
    },
    actions: {
      close: 'Chiudi',
      scrollToTop: "Torna all'inizio",
      scrollToBottom: 'Vai in fondo',
      hideSessionInfo: 'Nascondi le informazioni della sessione',
      showSessionInfo: 'Mostra le informazioni della sessione',
      openSettings: 'Impostazioni',
    },
    labels: { session: 'Sessione' },
    leftSidebar: {
      tooltipHistory: 'Cronologia',
      resize: 'Ridimensiona il pannello',
      historyUnavailable: 'La cronologia delle sessioni non è disponibile in questa versione.',
    },
    rightSidebar: {
      title: 'Impostazioni',
      tabs: { language: 'Lingua', apiKeys: 'Chiavi API', models: 'Modelli' },
      panelUnavailable: 'Questo pannello non è disponibile in questa versione.',
    },
    language: { title: "Lingua dell'interfaccia" },
  },
  strategies: {
    names: {
      cross_dialogue: 'Dialogo incrociato',
      cross_dialogue_adaptive: 'Dialogo incrociato adattivo',
      alternating_dialogue: 'Dialogo alternato',
      alternating_dialogue_adaptive: 'Dialogo alternato adattivo',
      cross_trilogue: 'Trilogo incrociato',
      cross_trilogue_adaptive: 'Trilogo incrociato adattivo',
    },
    picker: { label: 'Strategia' },
  },
  orchestration: {
    loading: {
      strategy: 'Caricamento…',
      crossTrilogue: 'Caricamento del trilogo incrociato…',
      crossTrilogueAdaptive: 'Caricamento del trilogo incrociato adattivo…',
    },
    frame: { viewUnavailable: 'La schermata di questa strategia non è disponibile in questa versione.' },
    serviceStatus: {
      checking: 'Verifica del server locale…',
      down: 'Il server locale non risponde (porta 8000)',
      foreign: 'Un altro programma sta usando la porta 8000',
      preparing: 'Preparazione…',
      ready: 'Server locale connesso',
      degraded: 'Server locale degradato: le sessioni non vengono salvate',
    },
  },
};

const de: FrameTexts = {
  common: {
    app: {
      closing: 'Wird geschlossen…',
      errorTitle: 'Etwas ist schiefgelaufen',
      errorHint:
        'Die Oberfläche ist auf einen unerwarteten Fehler gestoßen. Laden Sie neu, um fortzufahren; Ihre gespeicherten Sitzungen bleiben erhalten.',
      reload: 'Neu laden',
    },
    actions: {
      close: 'Schließen',
      scrollToTop: 'Nach oben',
      scrollToBottom: 'Nach unten',
      hideSessionInfo: 'Sitzungsinformationen ausblenden',
      showSessionInfo: 'Sitzungsinformationen einblenden',
      openSettings: 'Einstellungen',
    },
    labels: { session: 'Sitzung' },
    leftSidebar: {
      tooltipHistory: 'Verlauf',
      resize: 'Panelgröße ändern',
      historyUnavailable: 'Der Sitzungsverlauf ist in dieser Version nicht verfügbar.',
    },
    rightSidebar: {
      title: 'Einstellungen',
      tabs: { language: 'Sprache', apiKeys: 'API-Schlüssel', models: 'Modelle' },
      panelUnavailable: 'Dieses Panel ist in dieser Version nicht verfügbar.',
    },
    language: { title: 'Sprache der Oberfläche' },
  },
  strategies: {
    names: {
      cross_dialogue: 'Kreuzdialog',
      cross_dialogue_adaptive: 'Adaptiver Kreuzdialog',
      alternating_dialogue: 'Wechseldialog',
      alternating_dialogue_adaptive: 'Adaptiver Wechseldialog',
      cross_trilogue: 'Kreuztrilog',
      cross_trilogue_adaptive: 'Adaptiver Kreuztrilog',
    },
    picker: { label: 'Strategie' },
  },
  orchestration: {
    loading: {
      strategy: 'Wird geladen…',
      crossTrilogue: 'Kreuztrilog wird geladen…',
      crossTrilogueAdaptive: 'Adaptiver Kreuztrilog wird geladen…',
    },
    frame: { viewUnavailable: 'Die Ansicht dieser Strategie ist in dieser Version nicht verfügbar.' },
    serviceStatus: {
      checking: 'Lokaler Server wird geprüft…',
      down: 'Der lokale Server antwortet nicht (Port 8000)',
      foreign: 'Ein anderes Programm verwendet Port 8000',
      preparing: 'Wird vorbereitet…',
      ready: 'Lokaler Server verbunden',
      degraded: 'Lokaler Server eingeschränkt: Sitzungen werden nicht gespeichert',
    },
  },
};

const nl: FrameTexts = {
  common: {
    app: {
      closing: 'Bezig met afsluiten…',
      errorTitle: 'Er is iets misgegaan',
      errorHint:
        'De interface is op een onverwachte fout gestuit. Laad opnieuw om verder te gaan; uw opgeslagen sessies blijven bewaard.',
      reload: 'Opnieuw laden',
    },
    actions: {
      close: 'Sluiten',
      scrollToTop: 'Naar boven',
      scrollToBottom: 'Naar beneden',
      hideSessionInfo: 'Sessie-informatie verbergen',
      showSessionInfo: 'Sessie-informatie tonen',
      openSettings: 'Instellingen',
    },
    labels: { session: 'Sessie' },
    leftSidebar: {
      tooltipHistory: 'Geschiedenis',
      resize: 'Paneelgrootte wijzigen',
      historyUnavailable: 'De sessiegeschiedenis is in deze versie niet beschikbaar.',
    },
    rightSidebar: {
      title: 'Instellingen',
      tabs: { language: 'Taal', apiKeys: 'API-sleutels', models: 'Modellen' },
      panelUnavailable: 'Dit paneel is in deze versie niet beschikbaar.',
    },
    language: { title: 'Taal van de interface' },
  },
  strategies: {
    names: {
      cross_dialogue: 'Kruisdialoog',
      cross_dialogue_adaptive: 'Adaptieve kruisdialoog',
      alternating_dialogue: 'Afwisselende dialoog',
      alternating_dialogue_adaptive: 'Adaptieve afwisselende dialoog',
      cross_trilogue: 'Kruistrialoog',
      cross_trilogue_adaptive: 'Adaptieve kruistrialoog',
    },
    picker: { label: 'Strategie' },
  },
  orchestration: {
    loading: {
      strategy: 'Laden…',
      crossTrilogue: 'Kruistrialoog laden…',
      crossTrilogueAdaptive: 'Adaptieve kruistrialoog laden…',
    },
    frame: { viewUnavailable: 'Het scherm van deze strategie is in deze versie niet beschikbaar.' },
    serviceStatus: {
      checking: 'Lokale server controleren…',
      down: 'De lokale server reageert niet (poort 8000)',
      foreign: 'Een ander programma gebruikt poort 8000',
      preparing: 'Voorbereiden…',
      ready: 'Lokale server verbonden',
      degraded: 'Lokale server beperkt: sessies worden niet opgeslagen',
    },
  },
};

const pt: FrameTexts = {
  common: {
    app: {
      closing: 'A fechar…',
      errorTitle: 'Algo correu mal',
      errorHint:
        'A interface encontrou um erro inesperado. Recarregue para continuar; as suas sessões guardadas são mantidas.',
      reload: 'Recarregar',
    },
    actions: {
      close: 'Fechar',
      scrollToTop: 'Ir para o topo',
      scrollToBottom: 'Ir para o fim',
      hideSessionInfo: 'Ocultar as informações da sessão',
      showSessionInfo: 'Mostrar as informações da sessão',
      openSettings: 'Definições',
    },
    labels: { session: 'Sessão' },
    leftSidebar: {
      tooltipHistory: 'Histórico',
      resize: 'Redimensionar o painel',
      historyUnavailable: 'O histórico de sessões não está disponível nesta versão.',
    },
    rightSidebar: {
      title: 'Definições',
      tabs: { language: 'Idioma', apiKeys: 'Chaves de API', models: 'Modelos' },
      panelUnavailable: 'Este painel não está disponível nesta versão.',
    },
    language: { title: 'Idioma da interface' },
  },
  strategies: {
    names: {
      cross_dialogue: 'Diálogo cruzado',
      cross_dialogue_adaptive: 'Diálogo cruzado adaptativo',
      alternating_dialogue: 'Diálogo alternado',
      alternating_dialogue_adaptive: 'Diálogo alternado adaptativo',
      cross_trilogue: 'Trílogo cruzado',
      cross_trilogue_adaptive: 'Trílogo cruzado adaptativo',
    },
    picker: { label: 'Estratégia' },
  },
  orchestration: {
    loading: {
      strategy: 'A carregar…',
      crossTrilogue: 'A carregar o trílogo cruzado…',
      crossTrilogueAdaptive: 'A carregar o trílogo cruzado adaptativo…',
    },
    frame: { viewUnavailable: 'O ecrã desta estratégia não está disponível nesta versão.' },
    serviceStatus: {
      checking: 'A verificar o servidor local…',
      down: 'O servidor local não responde (porta 8000)',
      foreign: 'Outro programa está a usar a porta 8000',
      preparing: 'A preparar…',
      ready: 'Servidor local ligado',
      degraded: 'Servidor local degradado: as sessões não estão a ser guardadas',
    },
  },
};

const pl: FrameTexts = {
  common: {
    app: {
      closing: 'Zamykanie…',
      errorTitle: 'Coś poszło nie tak',
      errorHint:
        'W interfejsie wystąpił nieoczekiwany błąd. Odśwież, aby kontynuować; zapisane sesje zostaną zachowane.',
      reload: 'Odśwież',
    },
    actions: {
      close: 'Zamknij',
      scrollToTop: 'Przewiń na górę',
      scrollToBottom: 'Przewiń na dół',
      hideSessionInfo: 'Ukryj informacje o sesji',
      showSessionInfo: 'Pokaż informacje o sesji',
      openSettings: 'Ustawienia',
    },
    labels: { session: 'Sesja' },
    leftSidebar: {
      tooltipHistory: 'Historia',
      resize: 'Zmień rozmiar panelu',
      historyUnavailable: 'Historia sesji nie jest dostępna w tej wersji.',
    },
    rightSidebar: {
      title: 'Ustawienia',
      tabs: { language: 'Język', apiKeys: 'Klucze API', models: 'Modele' },
      panelUnavailable: 'Ten panel nie jest dostępny w tej wersji.',
    },
    language: { title: 'Język interfejsu' },
  },
  strategies: {
    names: {
      cross_dialogue: 'Dialog krzyżowy',
      cross_dialogue_adaptive: 'Adaptacyjny dialog krzyżowy',
      alternating_dialogue: 'Dialog naprzemienny',
      alternating_dialogue_adaptive: 'Adaptacyjny dialog naprzemienny',
      cross_trilogue: 'Trilog krzyżowy',
      cross_trilogue_adaptive: 'Adaptacyjny trilog krzyżowy',
    },
    picker: { label: 'Strategia' },
  },
  orchestration: {
    loading: {
      strategy: 'Wczytywanie…',
      crossTrilogue: 'Wczytywanie trilogu krzyżowego…',
      crossTrilogueAdaptive: 'Wczytywanie adaptacyjnego trilogu krzyżowego…',
    },
    frame: { viewUnavailable: 'Ekran tej strategii nie jest dostępny w tej wersji.' },
    serviceStatus: {
      checking: 'Sprawdzanie lokalnego serwera…',
      down: 'Lokalny serwer nie odpowiada (port 8000)',
      foreign: 'Inny program używa portu 8000',
      preparing: 'Przygotowywanie…',
      ready: 'Połączono z lokalnym serwerem',
      degraded: 'Lokalny serwer działa w ograniczonym trybie: sesje nie są zapisywane',
    },
  },
};

const sv: FrameTexts = {
  common: {
    app: {
      closing: 'Stänger…',
      errorTitle: 'Något gick fel',
      errorHint:
        'Gränssnittet stötte på ett oväntat fel. Läs in sidan igen för att fortsätta; dina sparade sessioner finns kvar.',
      reload: 'Läs in igen',
    },
    actions: {
      close: 'Stäng',
      scrollToTop: 'Till toppen',
      scrollToBottom: 'Till slutet',
      hideSessionInfo: 'Dölj sessionsinformation',
      showSessionInfo: 'Visa sessionsinformation',
      openSettings: 'Inställningar',
    },
    labels: { session: 'Session' },
    leftSidebar: {
      tooltipHistory: 'Historik',
      resize: 'Ändra panelens storlek',
      historyUnavailable: 'Sessionshistoriken är inte tillgänglig i den här versionen.',
    },
    rightSidebar: {
      title: 'Inställningar',
      tabs: { language: 'Språk', apiKeys: 'API-nycklar', models: 'Modeller' },
      panelUnavailable: 'Den här panelen är inte tillgänglig i den här versionen.',
    },
    language: { title: 'Gränssnittets språk' },
  },
  strategies: {
    names: {
      cross_dialogue: 'Korsdialog',
      cross_dialogue_adaptive: 'Adaptiv korsdialog',
      alternating_dialogue: 'Växelvis dialog',
      alternating_dialogue_adaptive: 'Adaptiv växelvis dialog',
      cross_trilogue: 'Korstrilog',
      cross_trilogue_adaptive: 'Adaptiv korstrilog',
    },
    picker: { label: 'Strategi' },
  },
  orchestration: {
    loading: {
      strategy: 'Läser in…',
      crossTrilogue: 'Läser in korstrilogen…',
      crossTrilogueAdaptive: 'Läser in den adaptiva korstrilogen…',
    },
    frame: { viewUnavailable: 'Skärmen för den här strategin är inte tillgänglig i den här versionen.' },
    serviceStatus: {
      checking: 'Kontrollerar den lokala servern…',
      down: 'Den lokala servern svarar inte (port 8000)',
      foreign: 'Ett annat program använder port 8000',
      preparing: 'Förbereder…',
      ready: 'Ansluten till den lokala servern',
      degraded: 'Den lokala servern är begränsad: sessioner sparas inte',
    },
  },
};

const da: FrameTexts = {
  common: {
    app: {
      closing: 'Lukker…',
      errorTitle: 'Noget gik galt',
      errorHint: 'Brugerfladen stødte på en uventet fejl. Genindlæs for at fortsætte; dine gemte sessioner bevares.',
      reload: 'Genindlæs',
    },
    actions: {
      close: 'Luk',
      scrollToTop: 'Til toppen',
      scrollToBottom: 'Til bunden',
      hideSessionInfo: 'Skjul sessionsoplysninger',
      showSessionInfo: 'Vis sessionsoplysninger',
      openSettings: 'Indstillinger',
    },
    labels: { session: 'Session' },
    leftSidebar: {
      tooltipHistory: 'Historik',
      resize: 'Tilpas panelets størrelse',
      historyUnavailable: 'Sessionshistorikken er ikke tilgængelig i denne version.',
    },
    rightSidebar: {
      title: 'Indstillinger',
      tabs: { language: 'Sprog', apiKeys: 'API-nøgler', models: 'Modeller' },
      panelUnavailable: 'Dette panel er ikke tilgængeligt i denne version.',
    },
    language: { title: 'Brugerfladens sprog' },
  },
  strategies: {
    names: {
      cross_dialogue: 'Krydsdialog',
      cross_dialogue_adaptive: 'Adaptiv krydsdialog',
      alternating_dialogue: 'Skiftevis dialog',
      alternating_dialogue_adaptive: 'Adaptiv skiftevis dialog',
      cross_trilogue: 'Krydstrilog',
      cross_trilogue_adaptive: 'Adaptiv krydstrilog',
    },
    picker: { label: 'Strategi' },
  },
  orchestration: {
    loading: {
      strategy: 'Indlæser…',
      crossTrilogue: 'Indlæser krydstrilogen…',
      crossTrilogueAdaptive: 'Indlæser den adaptive krydstrilog…',
    },
    frame: { viewUnavailable: 'Skærmen for denne strategi er ikke tilgængelig i denne version.' },
    serviceStatus: {
      checking: 'Kontrollerer den lokale server…',
      down: 'Den lokale server svarer ikke (port 8000)',
      foreign: 'Et andet program bruger port 8000',
      preparing: 'Forbereder…',
      ready: 'Forbundet til den lokale server',
      degraded: 'Den lokale server er begrænset: sessioner gemmes ikke',
    },
  },
};

const no: FrameTexts = {
  common: {
    app: {
      closing: 'Lukker…',
      errorTitle: 'Noe gikk galt',
      errorHint:
        'Grensesnittet støtte på en uventet feil. Last inn på nytt for å fortsette; de lagrede øktene dine beholdes.',
      reload: 'Last inn på nytt',
    },
    actions: {
      close: 'Lukk',
      scrollToTop: 'Til toppen',
      scrollToBottom: 'Til bunnen',
      hideSessionInfo: 'Skjul øktinformasjon',
      showSessionInfo: 'Vis øktinformasjon',
      openSettings: 'Innstillinger',
    },
    labels: { session: 'Økt' },
    leftSidebar: {
      tooltipHistory: 'Historikk',
      resize: 'Endre panelets størrelse',
      historyUnavailable: 'Økthistorikken er ikke tilgjengelig i denne versjonen.',
    },
    rightSidebar: {
      title: 'Innstillinger',
      tabs: { language: 'Språk', apiKeys: 'API-nøkler', models: 'Modeller' },
      panelUnavailable: 'Dette panelet er ikke tilgjengelig i denne versjonen.',
    },
    language: { title: 'Språk for grensesnittet' },
  },
  strategies: {
    names: {
      cross_dialogue: 'Kryssdialog',
      cross_dialogue_adaptive: 'Adaptiv kryssdialog',
      alternating_dialogue: 'Vekslende dialog',
      alternating_dialogue_adaptive: 'Adaptiv vekslende dialog',
      cross_trilogue: 'Krysstrilog',
      cross_trilogue_adaptive: 'Adaptiv krysstrilog',
    },
    picker: { label: 'Strategi' },
  },
  orchestration: {
    loading: {
      strategy: 'Laster inn…',
      crossTrilogue: 'Laster inn krysstrilogen…',
      crossTrilogueAdaptive: 'Laster inn den adaptive krysstrilogen…',
    },
    frame: { viewUnavailable: 'Skjermen for denne strategien er ikke tilgjengelig i denne versjonen.' },
    serviceStatus: {
      checking: 'Kontrollerer den lokale serveren…',
      down: 'Den lokale serveren svarer ikke (port 8000)',
      foreign: 'Et annet program bruker port 8000',
      preparing: 'Forbereder…',
      ready: 'Koblet til den lokale serveren',
      degraded: 'Den lokale serveren er begrenset: økter lagres ikke',
    },
  },
};

export default { 'fr-FR': frFR, 'en-US': enUS, es, it, de, nl, pt, pl, sv, da, no };
