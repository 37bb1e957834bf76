// Texts of the shared session components: turn cards, metrics panel and charts,
// readiness line, web-search toggles, analysis temperature and turn errors.

export default {
  'fr-FR': {
    common: {
      details: 'Détails',
      labels: {
        enabled: 'Activé',
        disabled: 'Désactivé',
      },
      modelWebAccess: {
        sessionOption: 'Recherche web',
        sessionOptionCostNote:
          'Activer la recherche web pour cette session (modèles compatibles uniquement). Peut augmenter les tokens et le coût.',
        sessionOptionTooltipAria: 'Aide : recherche web pour cette session',
      },
      yes: 'Oui',
      no: 'Non',
      reasoning: {
        collapsibleTitle: 'Raisonnement',
      },
      router: {
        noJustification: 'Aucune justification fournie.',
      },
      turnBadges: {
        contextSummaryCollapsibleTitle: 'Résumé de contexte',
      },
    },
    errors: {
      invalidApiKeyError:
        'La clé API de {{models}} a été refusée (invalide ou expirée). Vérifiez-la dans les paramètres des clés API, puis relancez le tour.',
      quotaError:
        'Le modèle {{models}} a atteint sa limite de requêtes. Patientez un moment avant de relancer le tour.',
      contextLengthError:
        'Le modèle {{models}} ne peut pas traiter un contexte aussi long. Démarrez une nouvelle session ou changez de modèle.',
      missingApiKeyAtRuntime:
        "Clé API non configurée ({{models}}). Dans l'application de bureau, saisissez vos clés dans les Paramètres — le fichier backend/.env du mode développement n'est pas utilisé.",
      partialModelError:
        "Le modèle {{models}} n'a pas pu répondre. La session n'a pas été modifiée — vous pouvez relancer le tour.",
      invalidTurnLegacy: 'Tour invalide (enregistré par une version antérieure)',
      sessionRestoreFailedReason: 'Échec de la restauration de la session sur le serveur local : {{reason}}',
      sessionRestoreTimedOut: "le serveur local n'a pas répondu à temps.",
    },
    metrics: {
      sessionCosts: 'Coûts de la session',
      tokens: 'Tokens',
      tokensIn: 'Tokens entrants',
      tokensOut: 'Tokens sortants',
      total: 'Total',
      cost: 'Coût',
      costModels: 'Modèles',
      costSummaries: 'Résumés',
      costSyntheses: 'Analyses',
      tokensEvolution: 'Évolution des tokens',
      costEvolution: 'Évolution du coût',
      showCostPerModel: 'Par modèle',
      showCostSummaries: 'Résumés',
      showCostSyntheses: 'Analyses',
      metricsEvolution: 'Évolution des métriques',
      noDataYet: 'Pas encore de données.',
      onlyOneTurn: "Un seul tour pour l'instant : les graphiques apparaissent à partir du deuxième tour.",
      interactionDepthEvolution: "Profondeur d'interaction",
      interactionDepthEvolutionTooltip:
        "Dans quelle mesure chaque modèle s'empare des arguments de l'autre, tour après tour.",
      average: 'Moyenne',
      convergenceDivergence: 'Mode de débat (divergence)',
      convergenceDivergenceTooltip: 'Divergence appliquée à chaque tour, de 0 (convergent) à 1 (réfutatif).',
      divergenceAdjustedByUser: 'Divergence (mode choisi)',
    },
    orchestration: {
      sessionHistory: {
        units: {
          model_one: 'Modèle',
        },
      },
      sessionReadiness: {
        ready: 'Prêt pour la session',
        backendUnavailableBanner:
          'Le serveur local ne répond pas (port 8000). Démarrez-le ou utilisez Réessayer dans les paramètres, puis rechargez si nécessaire.',
        reload: 'Recharger',
        needModels: 'Aucun modèle activé — clés API ou Ollama',
        checkingBackend: 'Vérification du serveur local…',
        preparingSession: 'Préparation de la session…',
        syncingModels: 'Synchronisation des modèles…',
      },
      synthesisTemperatureInline: {
        tooltip: "Température d'analyse (par défaut {{value}}) — pour cette session uniquement.",
        ariaLabel: "Température d'analyse",
      },
      turnList: {
        labels: {
          turnNumber: 'Tour {{index}}',
        },
      },
    },
    strategies: {
      crossDialogue: {
        turnCard: {
          initialTurn: 'Tour initial',
          crossTurn: 'Tour croisé n° {{number}}',
          userLabel: 'Utilisateur',
          mode: 'Mode',
          tone: 'Ton',
          anonymized: 'Anonymisé',
          anonymizedTooltip: 'Les modèles se voient sous un alias.',
          lengthCharacters_one: 'Longueur : {{count}} caractère',
          lengthCharacters_other: 'Longueur : {{count}} caractères',
          cutAtTokenLimit: 'Réponse coupée : le modèle a atteint sa limite de tokens de sortie.',
          modeLabels: {
            convergent: 'Convergent',
            constructive: 'Constructif',
            balanced: 'Équilibré',
            critical: 'Critique',
            refutative: 'Réfutatif',
          },
        },
        view: {
          messages: {
            focusToggleLabel: "Focus sur l'intervention",
            turnInProgress: 'Tour en cours…',
          },
        },
      },
      crossDialogueAdaptive: {
        view: {
          messages: {
            focusToggleLabel: "Focus sur l'intervention",
          },
        },
      },
    },
  },
  'en-US': {
    common: {
      details: 'Details',
      labels: {
        enabled: 'Enabled',
        disabled: 'Disabled',
      },
      modelWebAccess: {
        sessionOption: 'Web search',
        sessionOptionCostNote:
          'Enable web search for this session (supported models only). May increase tokens and cost.',
        sessionOptionTooltipAria: 'Help: web search for this session',
      },
      yes: 'Yes',
      no: 'No',
      reasoning: {
        collapsibleTitle: 'Reasoning',
      },
      router: {
        noJustification: 'No justification given.',
      },
      turnBadges: {
        contextSummaryCollapsibleTitle: 'Context summary',
      },
    },
    errors: {
      invalidApiKeyError:
        'The API key for {{models}} was refused (invalid or expired). Check it in the API keys settings, then retry the turn.',
      quotaError: 'Model {{models}} has reached its request limit. Wait a moment before retrying the turn.',
      contextLengthError:
        'Model {{models}} cannot process such a long context. Start a new session or change the model.',
      missingApiKeyAtRuntime:
        'API key not configured ({{models}}). In the desktop app, enter your keys in Settings — the backend/.env file from dev mode is not used.',
      partialModelError:
        'Model {{models}} could not respond. The session has not been modified — you can retry the turn.',
      invalidTurnLegacy: 'Invalid turn (saved by an earlier version)',
      sessionRestoreFailedReason: 'Failed to restore the session on the local server: {{reason}}',
      sessionRestoreTimedOut: 'the local server did not answer in time.',
    },
    metrics: {
      sessionCosts: 'Session costs',
      tokens: 'Tokens',
      tokensIn: 'Tokens in',
      tokensOut: 'Tokens out',
      total: 'Total',
      cost: 'Cost',
      costModels: 'Models',
      costSummaries: 'Summaries',
      costSyntheses: 'Analyses',
      tokensEvolution: 'Token evolution',
      costEvolution: 'Cost evolution',
      showCostPerModel: 'Per model',
      showCostSummaries: 'Summaries',
      showCostSyntheses: 'Analyses',
      metricsEvolution: 'Metrics evolution',
      noDataYet: 'No data yet.',
      onlyOneTurn: 'Only one turn so far: the charts appear from the second turn.',
      interactionDepthEvolution: 'Interaction depth',
      interactionDepthEvolutionTooltip: "How deeply each model engages with the other's arguments, turn by turn.",
      average: 'Average',
      convergenceDivergence: 'Debate mode (divergence)',
      convergenceDivergenceTooltip: 'Divergence applied to each turn, from 0 (convergent) to 1 (refutative).',
      divergenceAdjustedByUser: 'Divergence (chosen mode)',
    },
    orchestration: {
      sessionHistory: {
        units: {
          model_one: 'Model',
        },
      },
      sessionReadiness: {
        ready: 'Ready for the session',
        backendUnavailableBanner:
          'The local server is not responding (port 8000). Start it or use Retry in settings, then reload if needed.',
        reload: 'Reload',
        needModels: 'No model enabled — API keys or Ollama',
        checkingBackend: 'Checking local server…',
        preparingSession: 'Preparing session…',
        syncingModels: 'Syncing models…',
      },
      synthesisTemperatureInline: {
        tooltip: 'Analysis temperature (default {{value}}) — this session only.',
        ariaLabel: 'Analysis temperature',
      },
      turnList: {
        labels: {
          turnNumber: 'Turn {{index}}',
        },
      },
    },
    strategies: {
      crossDialogue: {
        turnCard: {
          initialTurn: 'Initial turn',
          crossTurn: 'Cross turn #{{number}}',
          userLabel: 'User',
          mode: 'Mode',
          tone: 'Tone',
          anonymized: 'Anonymized',
          anonymizedTooltip: 'The models see each other under an alias.',
          lengthCharacters_one: 'Length: {{count}} character',
          lengthCharacters_other: 'Length: {{count}} characters',
          cutAtTokenLimit: 'Answer cut off: the model reached its output-token limit.',
          modeLabels: {
            convergent: 'Convergent',
            constructive: 'Constructive',
            balanced: 'Balanced',
            critical: 'Critical',
            refutative: 'Refutative',
          },
        },
        view: {
          messages: {
            focusToggleLabel: 'Focus on the intervention',
            turnInProgress: 'Turn in progress...',
          },
        },
      },
      crossDialogueAdaptive: {
        view: {
          messages: {
            focusToggleLabel: 'Focus on the intervention',
          },
        },
      },
    },
  },
  es: {
    common: {
      details: 'Detalles',
      labels: {
        enabled: 'Activado',
        disabled: 'Desactivado',
      },
      modelWebAccess: {
        sessionOption: 'Búsqueda web',
        sessionOptionCostNote:
          'Activar la búsqueda web para esta sesión (solo modelos compatibles). Puede aumentar los tokens y el coste.',
        sessionOptionTooltipAria: 'Ayuda: búsqueda web para esta sesión',
      },
      yes: 'Sí',
      no: 'No',
      reasoning: {
        collapsibleTitle: 'Razonamiento',
      },
      router: {
        noJustification: 'No se ha dado ninguna justificación.',
      },
      turnBadges: {
        contextSummaryCollapsibleTitle: 'Resumen de contexto',
      },
    },
    errors: {
      invalidApiKeyError:
        'La clave API de {{models}} fue rechazada (no válida o caducada). Compruébela en los ajustes de claves API y repita el turno.',
      quotaError:
        'El modelo {{models}} ha alcanzado su límite de solicitudes. Espere un momento antes de repetir el turno.',
      contextLengthError:
        'El modelo {{models}} no puede procesar un contexto tan largo. Inicia una nueva sesión o cambia de modelo.',
      missingApiKeyAtRuntime:
        'Clave API no configurada ({{models}}). En la aplicación de escritorio, introduzca sus claves en Ajustes; el archivo backend/.env del modo de desarrollo no se usa.',
      partialModelError:
        'El modelo {{models}} no pudo responder. La sesión no se ha modificado; puedes repetir el turno.',
      invalidTurnLegacy: 'Turno no válido (guardado por una versión anterior)',
      sessionRestoreFailedReason: 'No se pudo restaurar la sesión en el servidor local: {{reason}}',
      sessionRestoreTimedOut: 'el servidor local no respondió a tiempo.',
    },
    metrics: {
      sessionCosts: 'Costes de la sesión',
      tokens: 'Tokens',
      tokensIn: 'Tokens de entrada',
      tokensOut: 'Tokens de salida',
      total: 'Total',
      cost: 'Coste',
      costModels: 'Modelos',
      costSummaries: 'Resúmenes',
      costSyntheses: 'Análisis',
      tokensEvolution: 'Evolución de los tokens',
      costEvolution: 'Evolución del coste',
      showCostPerModel: 'Por modelo',
      showCostSummaries: 'Resúmenes',
      showCostSyntheses: 'Análisis',
      metricsEvolution: 'Evolución de las métricas',
      noDataYet: 'Aún no hay datos.',
      onlyOneTurn: 'Solo hay un turno: los gráficos aparecen a partir del segundo turno.',
      interactionDepthEvolution: 'Profundidad de interacción',
      interactionDepthEvolutionTooltip: 'Hasta qué punto cada modelo aborda los argumentos del otro, turno a turno.',
      average: 'Media',
      convergenceDivergence: 'Modo de debate (divergencia)',
      convergenceDivergenceTooltip: 'Divergencia aplicada a cada turno, de 0 (convergente) a 1 (refutativo).',
      divergenceAdjustedByUser: 'Divergencia (modo elegido)',
    },
    orchestration: {
      sessionHistory: {
        units: {
          model_one: 'Modelo',
        },
      },
      sessionReadiness: {
        ready: 'Listo para la sesión',
        backendUnavailableBanner:
          'El servidor local no responde (puerto 8000). Inícialo o usa Reintentar en los ajustes y recarga si es necesario.',
        reload: 'Recargar',
        needModels: 'Ningún modelo activado — claves API u Ollama',
        checkingBackend: 'Comprobando el servidor local…',
        preparingSession: 'Preparando la sesión…',
        syncingModels: 'Sincronizando modelos…',
      },
      synthesisTemperatureInline: {
        tooltip: 'Temperatura de análisis (por defecto {{value}}) — solo para esta sesión.',
        ariaLabel: 'Temperatura de análisis',
      },
      turnList: {
        labels: {
          turnNumber: 'Turno {{index}}',
        },
      },
    },
    strategies: {
      crossDialogue: {
        turnCard: {
          initialTurn: 'Turno inicial',
          crossTurn: 'Turno cruzado n.º {{number}}',
          userLabel: 'Usuario',
          mode: 'Modo',
          tone: 'Tono',
          anonymized: 'Anonimizado',
          anonymizedTooltip: 'Los modelos se ven bajo un alias.',
          lengthCharacters_one: 'Longitud: {{count}} carácter',
          lengthCharacters_other: 'Longitud: {{count}} caracteres',
          cutAtTokenLimit: 'Respuesta cortada: el modelo alcanzó su límite de tokens de salida.',
          modeLabels: {
            convergent: 'Convergente',
            constructive: 'Constructivo',
            balanced: 'Equilibrado',
            critical: 'Crítico',
            refutative: 'Refutativo',
          },
        },
        view: {
          messages: {
            focusToggleLabel: 'Centrarse en la intervención',
            turnInProgress: 'Turno en curso…',
          },
        },
      },
      crossDialogueAdaptive: {
        view: {
          messages: {
            focusToggleLabel: 'Centrarse en la intervención',
          },
        },
      },
    },
  },
  it: {
    common: {
      details: 'Dettagli',
      labels: {
        enabled: 'Attivato',
        disabled: 'Disattivato',
      },
      modelWebAccess: {
        sessionOption: 'Ricerca web',
        sessionOptionCostNote:
          'Attiva la ricerca web per questa sessione (solo modelli compatibili). Può aumentare token e costi.',
        sessionOptionTooltipAria: 'Aiuto: ricerca web per questa sessione',
      },
      yes: 'Sì',
      no: 'No',
      reasoning: {
        collapsibleTitle: 'Ragionamento',
      },
      router: {
        noJustification: 'Nessuna giustificazione fornita.',
      },
      turnBadges: {
        contextSummaryCollapsibleTitle: 'Riepilogo del contesto',
      },
    },
    errors: {
      invalidApiKeyError:
        'La chiave API di {{models}} è stata rifiutata (non valida o scaduta). Controllala nelle impostazioni delle chiavi API, poi ripeti il turno.',
      quotaError:
        'Il modello {{models}} ha raggiunto il limite di richieste. Attendi un momento prima di ripetere il turno.',
      contextLengthError:
        'Il modello {{models}} non può elaborare un contesto così lungo. Avvia una nuova sessione o cambia modello.',
      missingApiKeyAtRuntime:
        "Chiave API non configurata ({{models}}). Nell'app desktop, inserisci le tue chiavi nelle Impostazioni: il file backend/.env della modalità sviluppo non viene usato.",
      partialModelError:
        'Il modello {{models}} non ha potuto rispondere. La sessione non è stata modificata: puoi ripetere il turno.',
      invalidTurnLegacy: 'Turno non valido (salvato da una versione precedente)',
      sessionRestoreFailedReason: 'Impossibile ripristinare la sessione sul server locale: {{reason}}',
      sessionRestoreTimedOut: 'il server locale non ha risposto in tempo.',
    },
    metrics: {
      sessionCosts: 'Costi della sessione',
      tokens: 'Token',
      tokensIn: 'Token in ingresso',
      tokensOut: 'Token in uscita',
      total: 'Totale',
      cost: 'Costo',
      costModels: 'Modelli',
      costSummaries: 'Riepiloghi',
      costSyntheses: 'Analisi',
      tokensEvolution: 'Evoluzione dei token',
      costEvolution: 'Evoluzione del costo',
      showCostPerModel: 'Per modello',
      showCostSummaries: 'Riepiloghi',
      showCostSyntheses: 'Analisi',
      metricsEvolution: 'Evoluzione delle metriche',
      noDataYet: 'Ancora nessun dato.',
      onlyOneTurn: 'Un solo turno finora: i grafici compaiono dal secondo turno.',
      interactionDepthEvolution: 'Profondità di interazione',
      interactionDepthEvolutionTooltip:
        "Quanto ogni modello si confronta con gli argomenti dell'altro, turno per turno.",
      average: 'Media',
      convergenceDivergence: 'Modalità di dibattito (divergenza)',
      convergenceDivergenceTooltip: 'Divergenza applicata a ogni turno, da 0 (convergente) a 1 (confutativo).',
      divergenceAdjustedByUser: 'Divergenza (modalità scelta)',
    },
    orchestration: {
      sessionHistory: {
        units: {
          model_one: 'Modello',
        },
      },
      sessionReadiness: {
        ready: 'Pronto per la sessione',
        backendUnavailableBanner:
          'Il server locale non risponde (porta 8000). Avvialo o usa Riprova nelle impostazioni, poi ricarica se necessario.',
        reload: 'Ricarica',
        needModels: 'Nessun modello attivato — chiavi API o Ollama',
        checkingBackend: 'Verifica del server locale…',
        preparingSession: 'Preparazione della sessione…',
        syncingModels: 'Sincronizzazione dei modelli…',
      },
      synthesisTemperatureInline: {
        tooltip: 'Temperatura di analisi (predefinita {{value}}) — solo per questa sessione.',
        ariaLabel: 'Temperatura di analisi',
      },
      turnList: {
        labels: {
          turnNumber: 'Turno {{index}}',
        },
      },
    },
    strategies: {
      crossDialogue: {
        turnCard: {
          initialTurn: 'Turno iniziale',
          crossTurn: 'Turno incrociato n. {{number}}',
          userLabel: 'Utente',
          mode: 'Modalità',
          tone: 'Tono',
          anonymized: 'Anonimizzato',
          anonymizedTooltip: 'I modelli si vedono sotto un alias.',
          lengthCharacters_one: 'Lunghezza: {{count}} carattere',
          lengthCharacters_other: 'Lunghezza: {{count}} caratteri',
          cutAtTokenLimit: 'Risposta troncata: il modello ha raggiunto il limite di token in uscita.',
          modeLabels: {
            convergent: 'Convergente',
            constructive: 'Costruttivo',
            balanced: 'Equilibrato',
            critical: 'Critico',
            refutative: 'Confutativo',
          },
        },
        view: {
          messages: {
            focusToggleLabel: "Focus sull'intervento",
            turnInProgress: 'Turno in corso…',
          },
        },
      },
      crossDialogueAdaptive: {
        view: {
          messages: {
            focusToggleLabel: "Focus sull'intervento",
          },
        },
      },
    },
  },
  de: {
    common: {
      details: 'Details',
      labels: {
        enabled: 'Aktiviert',
        disabled: 'Deaktiviert',
      },
      modelWebAccess: {
        sessionOption: 'Websuche',
        sessionOptionCostNote:
          'Websuche für diese Sitzung aktivieren (nur unterstützte Modelle). Kann Tokens und Kosten erhöhen.',
        sessionOptionTooltipAria: 'Hilfe: Websuche für diese Sitzung',
      },
      yes: 'Ja',
      no: 'Nein',
      reasoning: {
        collapsibleTitle: 'Begründung',
      },
      router: {
        noJustification: 'Keine Begründung angegeben.',
      },
      turnBadges: {
        contextSummaryCollapsibleTitle: 'Kontextzusammenfassung',
      },
    },
    errors: {
      invalidApiKeyError:
        'Der API-Schlüssel für {{models}} wurde abgelehnt (ungültig oder abgelaufen). Prüfen Sie ihn in den API-Schlüssel-Einstellungen und wiederholen Sie dann die Runde.',
      quotaError:
        'Das Modell {{models}} hat sein Anfragelimit erreicht. Warten Sie einen Moment, bevor Sie die Runde wiederholen.',
      contextLengthError:
        'Das Modell {{models}} kann einen so langen Kontext nicht verarbeiten. Starte eine neue Sitzung oder wechsle das Modell.',
      missingApiKeyAtRuntime:
        'API-Schlüssel nicht konfiguriert ({{models}}). Geben Sie Ihre Schlüssel in der Desktop-App unter Einstellungen ein – die Datei backend/.env des Entwicklungsmodus wird nicht verwendet.',
      partialModelError:
        'Das Modell {{models}} konnte nicht antworten. Die Sitzung wurde nicht verändert – Sie können die Runde wiederholen.',
      invalidTurnLegacy: 'Ungültige Runde (von einer früheren Version gespeichert)',
      sessionRestoreFailedReason:
        'Die Sitzung konnte auf dem lokalen Server nicht wiederhergestellt werden: {{reason}}',
      sessionRestoreTimedOut: 'der lokale Server hat nicht rechtzeitig geantwortet.',
    },
    metrics: {
      sessionCosts: 'Sitzungskosten',
      tokens: 'Tokens',
      tokensIn: 'Eingabe-Tokens',
      tokensOut: 'Ausgabe-Tokens',
      total: 'Gesamt',
      cost: 'Kosten',
      costModels: 'Modelle',
      costSummaries: 'Zusammenfassungen',
      costSyntheses: 'Analysen',
      tokensEvolution: 'Token-Verlauf',
      costEvolution: 'Kostenverlauf',
      showCostPerModel: 'Pro Modell',
      showCostSummaries: 'Zusammenfassungen',
      showCostSyntheses: 'Analysen',
      metricsEvolution: 'Verlauf der Metriken',
      noDataYet: 'Noch keine Daten.',
      onlyOneTurn: 'Bisher nur eine Runde: Die Diagramme erscheinen ab der zweiten Runde.',
      interactionDepthEvolution: 'Interaktionstiefe',
      interactionDepthEvolutionTooltip:
        'Wie stark jedes Modell auf die Argumente des anderen eingeht, Runde für Runde.',
      average: 'Durchschnitt',
      convergenceDivergence: 'Debattenmodus (Divergenz)',
      convergenceDivergenceTooltip: 'Divergenz jeder Runde, von 0 (konvergent) bis 1 (widerlegend).',
      divergenceAdjustedByUser: 'Divergenz (gewählter Modus)',
    },
    orchestration: {
      sessionHistory: {
        units: {
          model_one: 'Modell',
        },
      },
      sessionReadiness: {
        ready: 'Bereit für die Sitzung',
        backendUnavailableBanner:
          'Der lokale Server antwortet nicht (Port 8000). Starte ihn oder nutze „Erneut versuchen“ in den Einstellungen und lade bei Bedarf neu.',
        reload: 'Neu laden',
        needModels: 'Kein Modell aktiviert — API-Schlüssel oder Ollama',
        checkingBackend: 'Lokaler Server wird geprüft…',
        preparingSession: 'Sitzung wird vorbereitet…',
        syncingModels: 'Modelle werden synchronisiert…',
      },
      synthesisTemperatureInline: {
        tooltip: 'Analysetemperatur (Standard {{value}}) — nur für diese Sitzung.',
        ariaLabel: 'Analysetemperatur',
      },
      turnList: {
        labels: {
          turnNumber: 'Runde {{index}}',
        },
      },
    },
    strategies: {
      crossDialogue: {
        turnCard: {
          initialTurn: 'Erste Runde',
          crossTurn: 'Kreuzrunde Nr. {{number}}',
          userLabel: 'Benutzer',
          mode: 'Modus',
          tone: 'Ton',
          anonymized: 'Anonymisiert',
          anonymizedTooltip: 'Die Modelle sehen einander unter einem Alias.',
          lengthCharacters_one: 'Länge: {{count}} Zeichen',
          lengthCharacters_other: 'Länge: {{count}} Zeichen',
          cutAtTokenLimit: 'Antwort abgeschnitten: Das Modell hat sein Limit an Ausgabe-Tokens erreicht.',
          modeLabels: {
            convergent: 'Konvergent',
            constructive: 'Konstruktiv',
            balanced: 'Ausgewogen',
            critical: 'Kritisch',
            refutative: 'Widerlegend',
          },
        },
        view: {
          messages: {
            focusToggleLabel: 'Fokus auf die Intervention',
            turnInProgress: 'Runde läuft…',
          },
        },
      },
      crossDialogueAdaptive: {
        view: {
          messages: {
            focusToggleLabel: 'Fokus auf die Intervention',
          },
        },
      },
    },
  },
  nl: {
    common: {
      details: 'Details',
      labels: {
        enabled: 'Ingeschakeld',
        disabled: 'Uitgeschakeld',
      },
      modelWebAccess: {
        sessionOption: 'Zoeken op het web',
        sessionOptionCostNote:
          'Zoeken op het web inschakelen voor deze sessie (alleen ondersteunde modellen). Kan tokens en kosten verhogen.',
        sessionOptionTooltipAria: 'Hulp: zoeken op het web voor deze sessie',
      },
      yes: 'Ja',
      no: 'Nee',
      reasoning: {
        collapsibleTitle: 'Redenering',
      },
      router: {
        noJustification: 'Geen onderbouwing gegeven.',
      },
      turnBadges: {
        contextSummaryCollapsibleTitle: 'Contextsamenvatting',
      },
    },
    errors: {
      invalidApiKeyError:
        'De API-sleutel voor {{models}} is geweigerd (ongeldig of verlopen). Controleer hem bij de API-sleutelinstellingen en probeer de beurt daarna opnieuw.',
      quotaError: 'Model {{models}} heeft zijn verzoeklimiet bereikt. Wacht even voordat u de beurt opnieuw probeert.',
      contextLengthError:
        "Model {{models}} kan zo'n lange context niet verwerken. Start een nieuwe sessie of kies een ander model.",
      missingApiKeyAtRuntime:
        'API-sleutel niet ingesteld ({{models}}). Voer in de desktop-app uw sleutels in bij Instellingen — het bestand backend/.env uit de ontwikkelmodus wordt niet gebruikt.',
      partialModelError:
        'Model {{models}} kon niet antwoorden. De sessie is niet gewijzigd — u kunt de beurt opnieuw proberen.',
      invalidTurnLegacy: 'Ongeldige beurt (opgeslagen door een eerdere versie)',
      sessionRestoreFailedReason: 'Herstellen van de sessie op de lokale server mislukt: {{reason}}',
      sessionRestoreTimedOut: 'de lokale server antwoordde niet op tijd.',
    },
    metrics: {
      sessionCosts: 'Sessiekosten',
      tokens: 'Tokens',
      tokensIn: 'Invoertokens',
      tokensOut: 'Uitvoertokens',
      total: 'Totaal',
      cost: 'Kosten',
      costModels: 'Modellen',
      costSummaries: 'Samenvattingen',
      costSyntheses: 'Analyses',
      tokensEvolution: 'Verloop van de tokens',
      costEvolution: 'Verloop van de kosten',
      showCostPerModel: 'Per model',
      showCostSummaries: 'Samenvattingen',
      showCostSyntheses: 'Analyses',
      metricsEvolution: 'Verloop van de metrieken',
      noDataYet: 'Nog geen gegevens.',
      onlyOneTurn: 'Nog maar één beurt: de grafieken verschijnen vanaf de tweede beurt.',
      interactionDepthEvolution: 'Interactiediepte',
      interactionDepthEvolutionTooltip: 'Hoe diep elk model ingaat op de argumenten van het andere, beurt na beurt.',
      average: 'Gemiddelde',
      convergenceDivergence: 'Debatmodus (divergentie)',
      convergenceDivergenceTooltip: 'Divergentie per beurt, van 0 (convergent) tot 1 (weerleggend).',
      divergenceAdjustedByUser: 'Divergentie (gekozen modus)',
    },
    orchestration: {
      sessionHistory: {
        units: {
          model_one: 'Model',
        },
      },
      sessionReadiness: {
        ready: 'Klaar voor de sessie',
        backendUnavailableBanner:
          'De lokale server reageert niet (poort 8000). Start hem of gebruik Opnieuw proberen in de instellingen en herlaad zo nodig.',
        reload: 'Herladen',
        needModels: 'Geen model ingeschakeld — API-sleutels of Ollama',
        checkingBackend: 'Lokale server controleren…',
        preparingSession: 'Sessie voorbereiden…',
        syncingModels: 'Modellen synchroniseren…',
      },
      synthesisTemperatureInline: {
        tooltip: 'Analysetemperatuur (standaard {{value}}) — alleen voor deze sessie.',
        ariaLabel: 'Analysetemperatuur',
      },
      turnList: {
        labels: {
          turnNumber: 'Beurt {{index}}',
        },
      },
    },
    strategies: {
      crossDialogue: {
        turnCard: {
          initialTurn: 'Eerste beurt',
          crossTurn: 'Kruisbeurt nr. {{number}}',
          userLabel: 'Gebruiker',
          mode: 'Modus',
          tone: 'Toon',
          anonymized: 'Geanonimiseerd',
          anonymizedTooltip: 'De modellen zien elkaar onder een alias.',
          lengthCharacters_one: 'Lengte: {{count}} teken',
          lengthCharacters_other: 'Lengte: {{count}} tekens',
          cutAtTokenLimit: 'Antwoord afgebroken: het model heeft zijn limiet voor uitvoertokens bereikt.',
          modeLabels: {
            convergent: 'Convergent',
            constructive: 'Constructief',
            balanced: 'Evenwichtig',
            critical: 'Kritisch',
            refutative: 'Weerleggend',
          },
        },
        view: {
          messages: {
            focusToggleLabel: 'Focus op de interventie',
            turnInProgress: 'Beurt bezig…',
          },
        },
      },
      crossDialogueAdaptive: {
        view: {
          messages: {
            focusToggleLabel: 'Focus op de interventie',
          },
        },
      },
    },
  },
  pt: {
    common: {
      details: 'Detalhes',
      labels: {
        enabled: 'Ativado',
        disabled: 'Desativado',
      },
      modelWebAccess: {
        sessionOption: 'Pesquisa na web',
        sessionOptionCostNote:
          'Ativar a pesquisa na web para esta sessão (apenas modelos compatíveis). Pode aumentar os tokens e o custo.',
        sessionOptionTooltipAria: 'Ajuda: pesquisa na web para esta sessão',
      },
      yes: 'Sim',
      no: 'Não',
      reasoning: {
        collapsibleTitle: 'Raciocínio',
      },
      router: {
        noJustification: 'Nenhuma justificação fornecida.',
      },
      turnBadges: {
        contextSummaryCollapsibleTitle: 'Resumo de contexto',
      },
    },
    errors: {
      invalidApiKeyError:
        'A chave API de {{models}} foi recusada (inválida ou expirada). Verifique-a nas definições das chaves API e repita o turno.',
      quotaError: 'O modelo {{models}} atingiu o seu limite de pedidos. Aguarde um momento antes de repetir o turno.',
      contextLengthError:
        'O modelo {{models}} não consegue processar um contexto tão longo. Inicie uma nova sessão ou mude de modelo.',
      missingApiKeyAtRuntime:
        'Chave API não configurada ({{models}}). Na aplicação de desktop, introduza as suas chaves nas Definições — o ficheiro backend/.env do modo de desenvolvimento não é usado.',
      partialModelError:
        'O modelo {{models}} não conseguiu responder. A sessão não foi alterada — pode repetir o turno.',
      invalidTurnLegacy: 'Turno inválido (guardado por uma versão anterior)',
      sessionRestoreFailedReason: 'Falha ao restaurar a sessão no servidor local: {{reason}}',
      sessionRestoreTimedOut: 'o servidor local não respondeu a tempo.',
    },
    metrics: {
      sessionCosts: 'Custos da sessão',
      tokens: 'Tokens',
      tokensIn: 'Tokens de entrada',
      tokensOut: 'Tokens de saída',
      total: 'Total',
      cost: 'Custo',
      costModels: 'Modelos',
      costSummaries: 'Resumos',
      costSyntheses: 'Análises',
      tokensEvolution: 'Evolução dos tokens',
      costEvolution: 'Evolução do custo',
      showCostPerModel: 'Por modelo',
      showCostSummaries: 'Resumos',
      showCostSyntheses: 'Análises',
      metricsEvolution: 'Evolução das métricas',
      noDataYet: 'Ainda sem dados.',
      onlyOneTurn: 'Apenas um turno até agora: os gráficos aparecem a partir do segundo turno.',
      interactionDepthEvolution: 'Profundidade de interação',
      interactionDepthEvolutionTooltip: 'Até que ponto cada modelo aborda os argumentos do outro, turno a turno.',
      average: 'Média',
      convergenceDivergence: 'Modo de debate (divergência)',
      convergenceDivergenceTooltip: 'Divergência aplicada a cada turno, de 0 (convergente) a 1 (refutativo).',
      divergenceAdjustedByUser: 'Divergência (modo escolhido)',
    },
    orchestration: {
      sessionHistory: {
        units: {
          model_one: 'Modelo',
        },
      },
      sessionReadiness: {
        ready: 'Pronto para a sessão',
        backendUnavailableBanner:
          'O servidor local não responde (porta 8000). Inicie-o ou use Tentar novamente nas definições e recarregue se necessário.',
        reload: 'Recarregar',
        needModels: 'Nenhum modelo ativado — chaves API ou Ollama',
        checkingBackend: 'A verificar o servidor local…',
        preparingSession: 'A preparar a sessão…',
        syncingModels: 'A sincronizar os modelos…',
      },
      synthesisTemperatureInline: {
        tooltip: 'Temperatura de análise (predefinição {{value}}) — apenas nesta sessão.',
        ariaLabel: 'Temperatura de análise',
      },
      turnList: {
        labels: {
          turnNumber: 'Turno {{index}}',
        },
      },
    },
    strategies: {
      crossDialogue: {
        turnCard: {
          initialTurn: 'Turno inicial',
          crossTurn: 'Turno cruzado n.º {{number}}',
          userLabel: 'Utilizador',
          mode: 'Modo',
          tone: 'Tom',
          anonymized: 'Anonimizado',
          anonymizedTooltip: 'Os modelos veem-se sob um pseudónimo.',
          lengthCharacters_one: 'Comprimento: {{count}} carácter',
          lengthCharacters_other: 'Comprimento: {{count}} caracteres',
          cutAtTokenLimit: 'Resposta cortada: o modelo atingiu o seu limite de tokens de saída.',
          modeLabels: {
            convergent: 'Convergente',
            constructive: 'Construtivo',
            balanced: 'Equilibrado',
            critical: 'Crítico',
            refutative: 'Refutativo',
          },
        },
        view: {
          messages: {
            focusToggleLabel: 'Foco na intervenção',
            turnInProgress: 'Turno em curso…',
          },
        },
      },
      crossDialogueAdaptive: {
        view: {
          messages: {
            focusToggleLabel: 'Foco na intervenção',
          },
        },
      },
    },
  },
  pl: {
    common: {
      details: 'Szczegóły',
      labels: {
        enabled: 'Włączone',
        disabled: 'Wyłączone',
      },
      modelWebAccess: {
        sessionOption: 'Wyszukiwanie w sieci',
        sessionOptionCostNote:
          'Włącz wyszukiwanie w sieci dla tej sesji (tylko obsługiwane modele). Może zwiększyć liczbę tokenów i koszt.',
        sessionOptionTooltipAria: 'Pomoc: wyszukiwanie w sieci dla tej sesji',
      },
      yes: 'Tak',
      no: 'Nie',
      reasoning: {
        collapsibleTitle: 'Rozumowanie',
      },
      router: {
        noJustification: 'Nie podano uzasadnienia.',
      },
      turnBadges: {
        contextSummaryCollapsibleTitle: 'Podsumowanie kontekstu',
      },
    },
    errors: {
      invalidApiKeyError:
        'Klucz API dla {{models}} został odrzucony (nieprawidłowy lub wygasły). Sprawdź go w ustawieniach kluczy API, a następnie powtórz turę.',
      quotaError: 'Model {{models}} osiągnął limit zapytań. Odczekaj chwilę przed ponowieniem tury.',
      contextLengthError:
        'Model {{models}} nie może przetworzyć tak długiego kontekstu. Rozpocznij nową sesję lub zmień model.',
      missingApiKeyAtRuntime:
        'Klucz API nie jest skonfigurowany ({{models}}). W aplikacji desktopowej wpisz klucze w Ustawieniach — plik backend/.env z trybu deweloperskiego nie jest używany.',
      partialModelError: 'Model {{models}} nie mógł odpowiedzieć. Sesja nie została zmieniona — możesz ponowić turę.',
      invalidTurnLegacy: 'Nieprawidłowa tura (zapisana przez wcześniejszą wersję)',
      sessionRestoreFailedReason: 'Nie udało się przywrócić sesji na serwerze lokalnym: {{reason}}',
      sessionRestoreTimedOut: 'serwer lokalny nie odpowiedział na czas.',
    },
    metrics: {
      sessionCosts: 'Koszty sesji',
      tokens: 'Tokeny',
      tokensIn: 'Tokeny wejściowe',
      tokensOut: 'Tokeny wyjściowe',
      total: 'Razem',
      cost: 'Koszt',
      costModels: 'Modele',
      costSummaries: 'Podsumowania',
      costSyntheses: 'Analizy',
      tokensEvolution: 'Zmiana liczby tokenów',
      costEvolution: 'Zmiana kosztu',
      showCostPerModel: 'Według modelu',
      showCostSummaries: 'Podsumowania',
      showCostSyntheses: 'Analizy',
      metricsEvolution: 'Zmiana metryk',
      noDataYet: 'Brak danych.',
      onlyOneTurn: 'Na razie jedna tura: wykresy pojawią się od drugiej tury.',
      interactionDepthEvolution: 'Głębokość interakcji',
      interactionDepthEvolutionTooltip: 'Na ile każdy model odnosi się do argumentów drugiego, tura po turze.',
      average: 'Średnia',
      convergenceDivergence: 'Tryb debaty (rozbieżność)',
      convergenceDivergenceTooltip: 'Rozbieżność zastosowana w każdej turze, od 0 (zbieżny) do 1 (obalający).',
      divergenceAdjustedByUser: 'Rozbieżność (wybrany tryb)',
    },
    orchestration: {
      sessionHistory: {
        units: {
          model_one: 'Model',
        },
      },
      sessionReadiness: {
        ready: 'Gotowe do sesji',
        backendUnavailableBanner:
          'Serwer lokalny nie odpowiada (port 8000). Uruchom go lub użyj opcji Ponów w ustawieniach, a w razie potrzeby przeładuj.',
        reload: 'Przeładuj',
        needModels: 'Brak włączonego modelu — klucze API lub Ollama',
        checkingBackend: 'Sprawdzanie serwera lokalnego…',
        preparingSession: 'Przygotowywanie sesji…',
        syncingModels: 'Synchronizacja modeli…',
      },
      synthesisTemperatureInline: {
        tooltip: 'Temperatura analizy (domyślnie {{value}}) — tylko w tej sesji.',
        ariaLabel: 'Temperatura analizy',
      },
      turnList: {
        labels: {
          turnNumber: 'Tura {{index}}',
        },
      },
    },
    strategies: {
      crossDialogue: {
        turnCard: {
          initialTurn: 'Tura początkowa',
          crossTurn: 'Tura krzyżowa nr {{number}}',
          userLabel: 'Użytkownik',
          mode: 'Tryb',
          tone: 'Ton',
          anonymized: 'Zanonimizowano',
          anonymizedTooltip: 'Modele widzą się nawzajem pod aliasem.',
          lengthCharacters_one: 'Długość: {{count}} znak',
          lengthCharacters_few: 'Długość: {{count}} znaki',
          lengthCharacters_many: 'Długość: {{count}} znaków',
          lengthCharacters_other: 'Długość: {{count}} znaków',
          cutAtTokenLimit: 'Odpowiedź ucięta: model osiągnął limit tokenów wyjściowych.',
          modeLabels: {
            convergent: 'Zbieżny',
            constructive: 'Konstruktywny',
            balanced: 'Zrównoważony',
            critical: 'Krytyczny',
            refutative: 'Obalający',
          },
        },
        view: {
          messages: {
            focusToggleLabel: 'Skupienie na interwencji',
            turnInProgress: 'Tura w toku…',
          },
        },
      },
      crossDialogueAdaptive: {
        view: {
          messages: {
            focusToggleLabel: 'Skupienie na interwencji',
          },
        },
      },
    },
  },
  sv: {
    common: {
      details: 'Detaljer',
      labels: {
        enabled: 'Aktiverad',
        disabled: 'Inaktiverad',
      },
      modelWebAccess: {
        sessionOption: 'Webbsökning',
        sessionOptionCostNote:
          'Aktivera webbsökning för den här sessionen (endast modeller som stöder det). Kan öka antalet tokens och kostnaden.',
        sessionOptionTooltipAria: 'Hjälp: webbsökning för den här sessionen',
      },
      yes: 'Ja',
      no: 'Nej',
      reasoning: {
        collapsibleTitle: 'Resonemang',
      },
      router: {
        noJustification: 'Ingen motivering angiven.',
      },
      turnBadges: {
        contextSummaryCollapsibleTitle: 'Kontextsammanfattning',
      },
    },
    errors: {
      invalidApiKeyError:
        'API-nyckeln för {{models}} avvisades (ogiltig eller utgången). Kontrollera den i inställningarna för API-nycklar och försök sedan med omgången igen.',
      quotaError:
        'Modellen {{models}} har nått sin gräns för förfrågningar. Vänta en stund innan du försöker omgången igen.',
      contextLengthError:
        'Modellen {{models}} kan inte hantera så lång kontext. Starta en ny session eller byt modell.',
      missingApiKeyAtRuntime:
        'API-nyckel inte konfigurerad ({{models}}). Ange dina nycklar under Inställningar i skrivbordsappen — filen backend/.env från utvecklingsläget används inte.',
      partialModelError:
        'Modellen {{models}} kunde inte svara. Sessionen har inte ändrats — du kan försöka omgången igen.',
      invalidTurnLegacy: 'Ogiltig omgång (sparad av en tidigare version)',
      sessionRestoreFailedReason: 'Det gick inte att återställa sessionen på den lokala servern: {{reason}}',
      sessionRestoreTimedOut: 'den lokala servern svarade inte i tid.',
    },
    metrics: {
      sessionCosts: 'Sessionskostnader',
      tokens: 'Tokens',
      tokensIn: 'Inkommande tokens',
      tokensOut: 'Utgående tokens',
      total: 'Totalt',
      cost: 'Kostnad',
      costModels: 'Modeller',
      costSummaries: 'Sammanfattningar',
      costSyntheses: 'Analyser',
      tokensEvolution: 'Utveckling av tokens',
      costEvolution: 'Utveckling av kostnad',
      showCostPerModel: 'Per modell',
      showCostSummaries: 'Sammanfattningar',
      showCostSyntheses: 'Analyser',
      metricsEvolution: 'Utveckling av mätvärden',
      noDataYet: 'Inga data än.',
      onlyOneTurn: 'Bara en omgång hittills: diagrammen visas från andra omgången.',
      interactionDepthEvolution: 'Interaktionsdjup',
      interactionDepthEvolutionTooltip: 'Hur djupt varje modell går in på den andras argument, omgång för omgång.',
      average: 'Medelvärde',
      convergenceDivergence: 'Debattläge (divergens)',
      convergenceDivergenceTooltip: 'Divergens i varje omgång, från 0 (konvergent) till 1 (vederläggande).',
      divergenceAdjustedByUser: 'Divergens (valt läge)',
    },
    orchestration: {
      sessionHistory: {
        units: {
          model_one: 'Modell',
        },
      },
      sessionReadiness: {
        ready: 'Redo för sessionen',
        backendUnavailableBanner:
          'Den lokala servern svarar inte (port 8000). Starta den eller använd Försök igen i inställningarna och ladda om vid behov.',
        reload: 'Ladda om',
        needModels: 'Ingen modell aktiverad — API-nycklar eller Ollama',
        checkingBackend: 'Kontrollerar lokal server…',
        preparingSession: 'Förbereder sessionen…',
        syncingModels: 'Synkroniserar modeller…',
      },
      synthesisTemperatureInline: {
        tooltip: 'Analystemperatur (standard {{value}}) — endast för den här sessionen.',
        ariaLabel: 'Analystemperatur',
      },
      turnList: {
        labels: {
          turnNumber: 'Omgång {{index}}',
        },
      },
    },
    strategies: {
      crossDialogue: {
        turnCard: {
          initialTurn: 'Första omgången',
          crossTurn: 'Korsomgång nr {{number}}',
          userLabel: 'Användare',
          mode: 'Läge',
          tone: 'Ton',
          anonymized: 'Anonymiserad',
          anonymizedTooltip: 'Modellerna ser varandra under ett alias.',
          lengthCharacters_one: 'Längd: {{count}} tecken',
          lengthCharacters_other: 'Längd: {{count}} tecken',
          cutAtTokenLimit: 'Svaret avbröts: modellen nådde sin gräns för utdatatokens.',
          modeLabels: {
            convergent: 'Konvergent',
            constructive: 'Konstruktiv',
            balanced: 'Balanserad',
            critical: 'Kritisk',
            refutative: 'Vederläggande',
          },
        },
        view: {
          messages: {
            focusToggleLabel: 'Fokus på inlägget',
            turnInProgress: 'Omgång pågår…',
          },
        },
      },
      crossDialogueAdaptive: {
        view: {
          messages: {
            focusToggleLabel: 'Fokus på inlägget',
          },
        },
      },
    },
  },
  da: {
    common: {
      details: 'Detaljer',
      labels: {
        enabled: 'Aktiveret',
        disabled: 'Deaktiveret',
      },
      modelWebAccess: {
        sessionOption: 'Websøgning',
        sessionOptionCostNote:
          'Aktivér websøgning for denne session (kun understøttede modeller). Kan øge antallet af tokens og omkostningen.',
        sessionOptionTooltipAria: 'Hjælp: websøgning for denne session',
      },
      yes: 'Ja',
      no: 'Nej',
      reasoning: {
        collapsibleTitle: 'Ræsonnement',
      },
      router: {
        noJustification: 'Ingen begrundelse angivet.',
      },
      turnBadges: {
        contextSummaryCollapsibleTitle: 'Kontekstresumé',
      },
    },
    errors: {
      invalidApiKeyError:
        'API-nøglen til {{models}} blev afvist (ugyldig eller udløbet). Kontrollér den under API-nøgler i indstillingerne, og prøv runden igen.',
      quotaError:
        'Modellen {{models}} har nået sin grænse for forespørgsler. Vent et øjeblik, før du prøver runden igen.',
      contextLengthError:
        'Modellen {{models}} kan ikke behandle så lang en kontekst. Start en ny session, eller skift model.',
      missingApiKeyAtRuntime:
        'API-nøgle ikke konfigureret ({{models}}). Indtast dine nøgler under Indstillinger i skrivebordsappen — filen backend/.env fra udviklingstilstand bruges ikke.',
      partialModelError: 'Modellen {{models}} kunne ikke svare. Sessionen er ikke ændret — du kan prøve runden igen.',
      invalidTurnLegacy: 'Ugyldig runde (gemt af en tidligere version)',
      sessionRestoreFailedReason: 'Sessionen kunne ikke gendannes på den lokale server: {{reason}}',
      sessionRestoreTimedOut: 'den lokale server svarede ikke i tide.',
    },
    metrics: {
      sessionCosts: 'Sessionsomkostninger',
      tokens: 'Tokens',
      tokensIn: 'Input-tokens',
      tokensOut: 'Output-tokens',
      total: 'I alt',
      cost: 'Omkostning',
      costModels: 'Modeller',
      costSummaries: 'Resuméer',
      costSyntheses: 'Analyser',
      tokensEvolution: 'Udvikling i tokens',
      costEvolution: 'Udvikling i omkostning',
      showCostPerModel: 'Pr. model',
      showCostSummaries: 'Resuméer',
      showCostSyntheses: 'Analyser',
      metricsEvolution: 'Udvikling i målinger',
      noDataYet: 'Ingen data endnu.',
      onlyOneTurn: 'Kun én runde indtil videre: graferne vises fra anden runde.',
      interactionDepthEvolution: 'Interaktionsdybde',
      interactionDepthEvolutionTooltip: 'Hvor dybt hver model går ind i den andens argumenter, runde for runde.',
      average: 'Gennemsnit',
      convergenceDivergence: 'Debattilstand (divergens)',
      convergenceDivergenceTooltip: 'Divergens i hver runde, fra 0 (konvergent) til 1 (gendrivende).',
      divergenceAdjustedByUser: 'Divergens (valgt tilstand)',
    },
    orchestration: {
      sessionHistory: {
        units: {
          model_one: 'Model',
        },
      },
      sessionReadiness: {
        ready: 'Klar til sessionen',
        backendUnavailableBanner:
          'Den lokale server svarer ikke (port 8000). Start den, eller brug Prøv igen i indstillingerne, og genindlæs om nødvendigt.',
        reload: 'Genindlæs',
        needModels: 'Ingen model aktiveret — API-nøgler eller Ollama',
        checkingBackend: 'Kontrollerer lokal server…',
        preparingSession: 'Forbereder sessionen…',
        syncingModels: 'Synkroniserer modeller…',
      },
      synthesisTemperatureInline: {
        tooltip: 'Analysetemperatur (standard {{value}}) — kun for denne session.',
        ariaLabel: 'Analysetemperatur',
      },
      turnList: {
        labels: {
          turnNumber: 'Runde {{index}}',
        },
      },
    },
    strategies: {
      crossDialogue: {
        turnCard: {
          initialTurn: 'Første runde',
          crossTurn: 'Krydsrunde nr. {{number}}',
          userLabel: 'Bruger',
          mode: 'Tilstand',
          tone: 'Tone',
          anonymized: 'Anonymiseret',
          anonymizedTooltip: 'Modellerne ser hinanden under et alias.',
          lengthCharacters_one: 'Længde: {{count}} tegn',
          lengthCharacters_other: 'Længde: {{count}} tegn',
          cutAtTokenLimit: 'Svaret blev afbrudt: modellen nåede sin grænse for output-tokens.',
          modeLabels: {
            convergent: 'Konvergent',
            constructive: 'Konstruktiv',
            balanced: 'Afbalanceret',
            critical: 'Kritisk',
            refutative: 'Gendrivende',
          },
        },
        view: {
          messages: {
            focusToggleLabel: 'Fokus på indlægget',
            turnInProgress: 'Runde i gang…',
          },
        },
      },
      crossDialogueAdaptive: {
        view: {
          messages: {
            focusToggleLabel: 'Fokus på indlægget',
          },
        },
      },
    },
  },
  no: {
    common: {
      details: 'Detaljer',
      labels: {
        enabled: 'Aktivert',
        disabled: 'Deaktivert',
      },
      modelWebAccess: {
        sessionOption: 'Nettsøk',
        sessionOptionCostNote:
          'Aktiver nettsøk for denne økten (bare støttede modeller). Kan øke antall tokens og kostnaden.',
        sessionOptionTooltipAria: 'Hjelp: nettsøk for denne økten',
      },
      yes: 'Ja',
      no: 'Nei',
      reasoning: {
        collapsibleTitle: 'Resonnement',
      },
      router: {
        noJustification: 'Ingen begrunnelse oppgitt.',
      },
      turnBadges: {
        contextSummaryCollapsibleTitle: 'Kontekstsammendrag',
      },
    },
    errors: {
      invalidApiKeyError:
        'API-nøkkelen for {{models}} ble avvist (ugyldig eller utløpt). Kontroller den under API-nøkler i innstillingene, og prøv runden på nytt.',
      quotaError: 'Modellen {{models}} har nådd grensen for forespørsler. Vent litt før du prøver runden på nytt.',
      contextLengthError: 'Modellen {{models}} kan ikke behandle så lang kontekst. Start en ny økt eller bytt modell.',
      missingApiKeyAtRuntime:
        'API-nøkkel ikke konfigurert ({{models}}). Skriv inn nøklene under Innstillinger i skrivebordsappen — filen backend/.env fra utviklingsmodus brukes ikke.',
      partialModelError: 'Modellen {{models}} kunne ikke svare. Økten er ikke endret — du kan prøve runden på nytt.',
      invalidTurnLegacy: 'Ugyldig runde (lagret av en tidligere versjon)',
      sessionRestoreFailedReason: 'Kunne ikke gjenopprette økten på den lokale serveren: {{reason}}',
      sessionRestoreTimedOut: 'den lokale serveren svarte ikke i tide.',
    },
    metrics: {
      sessionCosts: 'Øktkostnader',
      tokens: 'Tokens',
      tokensIn: 'Inndata-tokens',
      tokensOut: 'Utdata-tokens',
      total: 'Totalt',
      cost: 'Kostnad',
      costModels: 'Modeller',
      costSummaries: 'Sammendrag',
      costSyntheses: 'Analyser',
      tokensEvolution: 'Utvikling i tokens',
      costEvolution: 'Utvikling i kostnad',
      showCostPerModel: 'Per modell',
      showCostSummaries: 'Sammendrag',
      showCostSyntheses: 'Analyser',
      metricsEvolution: 'Utvikling i målinger',
      noDataYet: 'Ingen data ennå.',
      onlyOneTurn: 'Bare én runde så langt: diagrammene vises fra andre runde.',
      interactionDepthEvolution: 'Interaksjonsdybde',
      interactionDepthEvolutionTooltip: 'Hvor dypt hver modell går inn i den andres argumenter, runde for runde.',
      average: 'Gjennomsnitt',
      convergenceDivergence: 'Debattmodus (divergens)',
      convergenceDivergenceTooltip: 'Divergens i hver runde, fra 0 (konvergent) til 1 (tilbakevisende).',
      divergenceAdjustedByUser: 'Divergens (valgt modus)',
    },
    orchestration: {
      sessionHistory: {
        units: {
          model_one: 'Modell',
        },
      },
      sessionReadiness: {
        ready: 'Klar for økten',
        backendUnavailableBanner:
          'Den lokale serveren svarer ikke (port 8000). Start den eller bruk Prøv igjen i innstillingene, og last inn på nytt ved behov.',
        reload: 'Last inn på nytt',
        needModels: 'Ingen modell aktivert — API-nøkler eller Ollama',
        checkingBackend: 'Sjekker lokal server…',
        preparingSession: 'Forbereder økten…',
        syncingModels: 'Synkroniserer modeller…',
      },
      synthesisTemperatureInline: {
        tooltip: 'Analysetemperatur (standard {{value}}) — bare for denne økten.',
        ariaLabel: 'Analysetemperatur',
      },
      turnList: {
        labels: {
          turnNumber: 'Runde {{index}}',
        },
      },
    },
    strategies: {
      crossDialogue: {
        turnCard: {
          initialTurn: 'Første runde',
          crossTurn: 'Kryssrunde nr. {{number}}',
          userLabel: 'Bruker',
          mode: 'Modus',
          tone: 'Tone',
          anonymized: 'Anonymisert',
          anonymizedTooltip: 'Modellene ser hverandre under et alias.',
          lengthCharacters_one: 'Lengde: {{count}} tegn',
          lengthCharacters_other: 'Lengde: {{count}} tegn',
          cutAtTokenLimit: 'Svaret ble avbrutt: modellen nådde grensen for utdata-tokens.',
          modeLabels: {
            convergent: 'Konvergent',
            constructive: 'Konstruktiv',
            balanced: 'Balansert',
            critical: 'Kritisk',
            refutative: 'Tilbakevisende',
          },
        },
        view: {
          messages: {
            focusToggleLabel: 'Fokus på innspillet',
            turnInProgress: 'Runde pågår…',
          },
        },
      },
      crossDialogueAdaptive: {
        view: {
          messages: {
            focusToggleLabel: 'Fokus på innspillet',
          },
        },
      },
    },
  },
};
