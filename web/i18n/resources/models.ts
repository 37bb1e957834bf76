// Texts of the model catalogue marks, the debate and analysis modes, and the settings panels.
import { mergeResourceBundles, type ResourceBundle } from '@i18n/languages';
import { offeredSynthesisModes } from '@core/debate/modes';

const enUS = {
  common: {
    modelWarnings: {
      'deepseek-reasoner': 'Very long responses (~16k tokens). Best 2-5 turns, may saturate after 6 turns.',
      'gemini-2.5-pro':
        'Risk of truncation after 6-8 turns with verbose models. Stable 15+ turns with standard models.',
    },
    modelWebAccess: { badge: 'Web access', tooltip: 'This model can access the web.' },
    modelReasoning: { badge: 'Reasoning', tooltip: 'Displays the chain of reasoning in the interface.' },
    modelTemperatureLock: {
      badge: 'Locked',
      tooltip: 'Temperature locked by provider ({{value}}). Any user input is ignored at the API level.',
    },
    placeholders: { selectModel: 'Select a model...', selectSynthesisModel: 'Select an analysis model...' },
    labels: {
      strategies: 'Strategies',
      synthesisAnalysisTab: 'Analyses',
      summaries: 'Summaries',
      orchestrationDescription: 'Models used by default.',
      synthesisTabDescription: 'Default model and mode of the analyses written on request during a debate.',
      synthesisModelHint: 'Only models suited to long analyses are offered. The local model is not offered.',
      synthesisModeFooterNote: 'The mode can also be changed in each session before an analysis is written.',
      contextSummaries: 'Context summaries',
      contextSummariesDescription:
        'During long debates, a summary model periodically condenses the dialogue so that the models keep the thread without exceeding their context.',
      summaryModel: 'Summary model',
    },
    actions: { reset: 'Reset', show: 'Show', hide: 'Hide', validate: 'Validate', validating: 'Validating...' },
    modelSelection: {
      unavailableInSelection_one: '{{count}} selected model is unavailable:',
      unavailableInSelection_other: '{{count}} selected models are unavailable:',
      removeUnavailable: 'Remove unavailable',
      resetAll: 'Reset all',
      minTwoModelsRequired: 'At least 2 models required',
    },
    alerts: {
      cacheResetSuccess:
        'Cache reset successfully!\n\nAPI keys have been preserved.\nModels have been synchronized and updated.',
      error: 'Error: {{message}}',
    },
  },
  settings: {
    resetCacheTooltip: 'Reset the key tests and synchronize the models again',
    syncModelsTooltip: 'Synchronize the models offered by your providers',
    apiKeysSection: {
      securityNoteTitle: 'Security:',
      securityNote:
        "your keys are kept in your system's secure credential store and are only sent to the local server with each request.",
      localBackendStartingTitle: 'Starting local server…',
      localBackendStartingBody: 'The local server is starting. Key tests will be available in a few seconds.',
      localBackendBannerTitle: 'Local server unavailable',
      localBackendBannerBody:
        'The local Quillastro server (port 8000) does not answer. Keys cannot be tested and debates cannot run until it is back.',
      localBackendRetry: 'Retry',
      localBackendShowDiagnostics: 'Show diagnostics',
      localBackendDiagTitle: 'Diagnostic files',
      localBackendDiagFolderError: 'The log folder could not be determined: {{error}}',
      localBackendDiagStartup: 'Start-up log',
      localBackendDiagPython: 'Server error output',
      localBackendDiagStatus: 'Redirection status',
      localBackendDiagCopy: 'Copy path',
      localBackendCopied: 'Path copied to the clipboard.',
      localBackendLogFolder: "The local server's log files are in this folder:",
      localBackendValidationBlocked:
        'The local Quillastro server (port 8000) is unreachable. Retry in a few seconds; if the problem persists, restart Quillastro.',
      validationTimeout: 'The key could not be tested: the answer took too long. Try again later.',
      validationServiceUnreachable:
        'The key could not be tested: the local server did not answer. Try again in a few seconds.',
      validationProviderUnreachable:
        'The key could not be tested: the provider could not be reached or answered with an error. Try again later.',
      valid: 'Valid',
      invalid: 'Invalid',
      notConfigured: 'Not configured',
      notValidated: 'Not validated',
      getApiKey: 'Get an API key',
      keyShouldStartWith: 'Key should start with "{{prefix}}"',
      keyNotStored:
        "This key could not be saved in the system's secure storage. It works for now but will be lost when the program closes.",
      invalidKeyOrNoModels: 'Invalid or expired key, or no models available for this account.',
      keysStatusTitle: 'Key status',
      syncSuccess:
        'Model sync complete!\n\nNewly available models have been added.\nUnavailable models have been disabled.',
      syncError: 'Model sync failed: {{error}}',
    },
  },
  strategies: {
    debateMode: {
      convergent: 'Convergent',
      constructive: 'Constructive',
      balanced: 'Balanced',
      critical: 'Critical',
      refutative: 'Refutational',
    },
    crossDialogue: {
      turnCard: { modelAlias: 'Model {{letter}}', modelAliasNumber: 'Model {{number}}' },
      view: {
        messages: {
          contextSummaryTooltip:
            'The summary model condenses the dialogue every few turns.\nThe cheapest available model is chosen after each sync unless you pick one.',
        },
        placeholders: { chooseSummaryModel: 'Choose a summary model...' },
      },
    },
    crossDialogueAdaptive: {
      view: {
        messages: {
          synthesisGenerationParams: {
            synthesisTemperatureConfigTitle: 'Temperature configuration (analyses)',
            synthesisTemperatureConfigTooltip:
              'Temperature of each analysis mode, per model. Lower values give steadier analyses, higher values more inventive ones.',
          },
          generationParams: { show: 'Show', hide: 'Hide', default: 'default' },
        },
      },
    },
  },
  orchestration: {
    synthesisModesTooltipTitle: 'Analysis modes',
    synthesisMode: {
      meta: 'Meta-analysis',
      metaDesc: 'Steps back from the debate: how the models argued, which frames and assumptions shaped the exchange.',
      balanced: 'Integrative synthesis',
      balancedDesc: 'Brings the positions together into one coherent account, keeping what each model contributed.',
      emergent: 'Emergence analysis',
      emergentDesc: 'Looks for ideas that no model stated alone but that arise from the exchange.',
      disagreements: 'Tension mapping',
      disagreementsDesc: 'Maps the points of disagreement, their causes and how far apart the positions are.',
      archaeology: 'Critical archaeology',
      archaeologyDesc: 'Digs under the arguments for their hidden premises, values and blind spots.',
      prospective: 'Horizon of possibilities',
      prospectiveDesc: 'Opens the debate onto scenarios, consequences and questions for what comes next.',
      argumentative_evaluation: 'Argumentative evaluation',
      argumentative_evaluationDesc: 'Weighs the strength of each argument: evidence, logic and possible fallacies.',
    },
  },
};

type Shape<T> = { [K in keyof T]: T[K] extends string ? string : Shape<T[K]> };
type ModelsTexts = Shape<typeof enUS>;

const frFR: ModelsTexts = {
  common: {
    modelWarnings: {
      'deepseek-reasoner': 'Réponses très longues (~16k tokens). Idéal sur 2 à 5 tours, peut saturer après 6 tours.',
      'gemini-2.5-pro':
        'Risque de troncature après 6 à 8 tours avec des modèles verbeux. Stable sur 15 tours et plus avec des modèles standard.',
    },
    modelWebAccess: { badge: 'Accès web', tooltip: 'Ce modèle peut accéder au web.' },
    modelReasoning: { badge: 'Raisonnement', tooltip: "Affiche la chaîne de raisonnement dans l'interface." },
    modelTemperatureLock: {
      badge: 'Verrouillée',
      tooltip: "Température imposée par le fournisseur ({{value}}). Toute saisie est ignorée au niveau de l'API.",
    },
    placeholders: {
      selectModel: 'Sélectionner un modèle...',
      selectSynthesisModel: "Sélectionner un modèle d'analyse...",
    },
    labels: {
      strategies: 'Stratégies',
      synthesisAnalysisTab: 'Analyses',
      summaries: 'Résumés',
      orchestrationDescription: 'Modèles utilisés par défaut.',
      synthesisTabDescription: 'Modèle et mode par défaut des analyses rédigées à la demande pendant un débat.',
      synthesisModelHint:
        "Seuls les modèles adaptés aux analyses longues sont proposés. Le modèle local n'est pas proposé.",
      synthesisModeFooterNote: 'Le mode peut aussi être changé dans chaque session avant de rédiger une analyse.',
      contextSummaries: 'Résumés de contexte',
      contextSummariesDescription:
        'Pendant les longs débats, un modèle de résumé condense régulièrement le dialogue pour que les modèles gardent le fil sans dépasser leur contexte.',
      summaryModel: 'Modèle de résumé',
    },
    actions: {
      reset: 'Réinitialiser',
      show: 'Afficher',
      hide: 'Masquer',
      validate: 'Valider',
      validating: 'Validation...',
    },
    modelSelection: {
      unavailableInSelection_one: '{{count}} modèle sélectionné est indisponible :',
      unavailableInSelection_other: '{{count}} modèles sélectionnés sont indisponibles :',
      removeUnavailable: 'Retirer les indisponibles',
      resetAll: 'Tout réinitialiser',
      minTwoModelsRequired: 'Au moins 2 modèles requis',
    },
    alerts: {
      cacheResetSuccess:
        'Cache réinitialisé avec succès !\n\nLes clés API ont été conservées.\nLes modèles ont été synchronisés et mis à jour.',
      error: 'Erreur : {{message}}',
    },
  },
  settings: {
    resetCacheTooltip: 'Réinitialiser les tests de clés et resynchroniser les modèles',
    syncModelsTooltip: 'Synchroniser les modèles proposés par vos fournisseurs',
    apiKeysSection: {
      securityNoteTitle: 'Sécurité :',
      securityNote:
        "vos clés sont conservées dans le coffre sécurisé de votre système et ne sont envoyées qu'au serveur local, avec chaque requête.",
      localBackendStartingTitle: 'Démarrage du serveur local…',
      localBackendStartingBody: 'Le serveur local démarre. Le test des clés sera disponible dans quelques secondes.',
      localBackendBannerTitle: 'Serveur local indisponible',
      localBackendBannerBody:
        "Le serveur local Quillastro (port 8000) ne répond pas. Les clés ne peuvent pas être testées et les débats ne peuvent pas être lancés tant qu'il n'est pas revenu.",
      localBackendRetry: 'Réessayer',
      localBackendShowDiagnostics: 'Afficher le diagnostic',
      localBackendDiagTitle: 'Fichiers de diagnostic',
      localBackendDiagFolderError: "Le dossier des journaux n'a pas pu être déterminé : {{error}}",
      localBackendDiagStartup: 'Journal de démarrage',
      localBackendDiagPython: 'Sortie d’erreur du serveur',
      localBackendDiagStatus: 'État de la redirection',
      localBackendDiagCopy: 'Copier le chemin',
      localBackendCopied: 'Chemin copié dans le presse-papiers.',
      localBackendLogFolder: 'Les journaux du serveur local se trouvent dans ce dossier :',
      localBackendValidationBlocked:
        'Le serveur local Quillastro (port 8000) est injoignable. Réessayez dans quelques secondes ; si le problème persiste, redémarrez Quillastro.',
      validationTimeout: "La clé n'a pas pu être testée : la réponse a pris trop de temps. Réessayez plus tard.",
      validationServiceUnreachable:
        "La clé n'a pas pu être testée : le serveur local n'a pas répondu. Réessayez dans quelques secondes.",
      validationProviderUnreachable:
        "La clé n'a pas pu être testée : le fournisseur est injoignable ou a répondu par une erreur. Réessayez plus tard.",
      valid: 'Valide',
      invalid: 'Invalide',
      notConfigured: 'Non configurée',
      notValidated: 'Non validée',
      getApiKey: 'Obtenir une clé API',
      keyShouldStartWith: 'La clé devrait commencer par « {{prefix}} »',
      keyNotStored:
        "Cette clé n'a pas pu être enregistrée dans le coffre sécurisé du système. Elle fonctionne pour l'instant mais sera perdue à la fermeture du programme.",
      invalidKeyOrNoModels: 'Clé invalide ou expirée, ou aucun modèle disponible pour ce compte.',
      keysStatusTitle: 'État des clés',
      syncSuccess:
        'Synchronisation des modèles terminée !\n\nLes nouveaux modèles disponibles ont été ajoutés.\nLes modèles indisponibles ont été désactivés.',
      syncError: 'La synchronisation des modèles a échoué : {{error}}',
    },
  },
  strategies: {
    debateMode: {
      convergent: 'Convergent',
      constructive: 'Constructif',
      balanced: 'Équilibré',
      critical: 'Critique',
      refutative: 'Réfutatif',
    },
    crossDialogue: {
      turnCard: { modelAlias: 'Modèle {{letter}}', modelAliasNumber: 'Modèle {{number}}' },
      view: {
        messages: {
          contextSummaryTooltip:
            'Le modèle de résumé condense le dialogue tous les quelques tours.\nLe modèle disponible le moins cher est choisi après chaque synchronisation, sauf si vous en choisissez un.',
        },
        placeholders: { chooseSummaryModel: 'Choisir un modèle de résumé...' },
      },
    },
    crossDialogueAdaptive: {
      view: {
        messages: {
          synthesisGenerationParams: {
            synthesisTemperatureConfigTitle: 'Configuration des températures (analyses)',
            synthesisTemperatureConfigTooltip:
              "Température de chaque mode d'analyse, par modèle. Des valeurs basses donnent des analyses plus stables, des valeurs hautes des analyses plus inventives.",
          },
          generationParams: { show: 'Afficher', hide: 'Masquer', default: 'défaut' },
        },
      },
    },
  },
  orchestration: {
    synthesisModesTooltipTitle: "Modes d'analyse",
    synthesisMode: {
      meta: 'Méta-analyse',
      metaDesc:
        "Prend du recul sur le débat : comment les modèles ont argumenté, quels cadres et présupposés ont orienté l'échange.",
      balanced: 'Synthèse intégrative',
      balancedDesc: 'Réunit les positions en un exposé cohérent, en gardant ce que chaque modèle a apporté.',
      emergent: "Analyse d'émergence",
      emergentDesc: "Cherche les idées qu'aucun modèle n'a formulées seul mais qui naissent de l'échange.",
      disagreements: 'Cartographie des tensions',
      disagreementsDesc: 'Cartographie les points de désaccord, leurs causes et la distance entre les positions.',
      archaeology: 'Archéologie critique',
      archaeologyDesc:
        'Creuse sous les arguments pour en dégager les prémisses cachées, les valeurs et les angles morts.',
      prospective: 'Horizon des possibles',
      prospectiveDesc: 'Ouvre le débat sur des scénarios, des conséquences et des questions pour la suite.',
      argumentative_evaluation: 'Évaluation argumentative',
      argumentative_evaluationDesc: 'Pèse la solidité de chaque argument : preuves, logique et sophismes éventuels.',
    },
  },
};

const es: ModelsTexts = {
  common: {
    modelWarnings: {
      'deepseek-reasoner':
        'Respuestas muy largas (~16k tokens). Ideal para 2-5 turnos, puede saturarse después de 6 turnos.',
      'gemini-2.5-pro':
        'Riesgo de truncamiento tras 6-8 turnos con modelos prolijos. Estable durante más de 15 turnos con modelos estándar.',
    },
    modelWebAccess: { badge: 'Acceso web', tooltip: 'Este modelo puede acceder a la web.' },
    modelReasoning: { badge: 'Razonamiento', tooltip: 'Muestra la cadena de razonamiento en la interfaz.' },
    modelTemperatureLock: {
      badge: 'Bloqueada',
      tooltip: 'Temperatura fijada por el proveedor ({{value}}). Cualquier valor introducido se ignora en la API.',
    },
    placeholders: {
      selectModel: 'Seleccionar un modelo...',
      selectSynthesisModel: 'Seleccionar un modelo de análisis...',
    },
    labels: {
      strategies: 'Estrategias',
      synthesisAnalysisTab: 'Análisis',
      summaries: 'Resúmenes',
      orchestrationDescription: 'Modelos usados por defecto.',
      synthesisTabDescription: 'Modelo y modo por defecto de los análisis redactados a petición durante un debate.',
      synthesisModelHint: 'Solo se ofrecen modelos adecuados para análisis largos. El modelo local no se ofrece.',
      synthesisModeFooterNote: 'El modo también puede cambiarse en cada sesión antes de redactar un análisis.',
      contextSummaries: 'Resúmenes de contexto',
      contextSummariesDescription:
        'En los debates largos, un modelo de resumen condensa periódicamente el diálogo para que los modelos no pierdan el hilo sin superar su contexto.',
      summaryModel: 'Modelo de resumen',
    },
    actions: {
      reset: 'Restablecer',
      show: 'Mostrar',
      hide: 'Ocultar',
      validate: 'Validar',
      validating: 'Validando...',
    },
    modelSelection: {
      unavailableInSelection_one: '{{count}} modelo seleccionado no está disponible:',
      unavailableInSelection_other: '{{count}} modelos seleccionados no están disponibles:',
      removeUnavailable: 'Quitar los no disponibles',
      resetAll: 'Restablecer todo',
      minTwoModelsRequired: 'Se necesitan al menos 2 modelos',
    },
    alerts: {
      cacheResetSuccess:
        '¡Caché restablecida correctamente!\n\nLas claves API se han conservado.\nLos modelos se han sincronizado y actualizado.',
      error: 'Error: {{message}}',
    },
  },
  settings: {
    resetCacheTooltip: 'Restablecer las pruebas de claves y volver a sincronizar los modelos',
    syncModelsTooltip: 'Sincronizar los modelos que ofrecen sus proveedores',
    apiKeysSection: {
      securityNoteTitle: 'Seguridad:',
      securityNote:
        'sus claves se guardan en el almacén seguro de credenciales del sistema y solo se envían al servidor local con cada solicitud.',
      localBackendStartingTitle: 'Iniciando el servidor local…',
      localBackendStartingBody:
        'El servidor local se está iniciando. La prueba de claves estará disponible en unos segundos.',
      localBackendBannerTitle: 'Servidor local no disponible',
      localBackendBannerBody:
        'El servidor local de Quillastro (puerto 8000) no responde. No se pueden probar claves ni lanzar debates hasta que vuelva.',
      localBackendRetry: 'Reintentar',
      localBackendShowDiagnostics: 'Mostrar el diagnóstico',
      localBackendDiagTitle: 'Archivos de diagnóstico',
      localBackendDiagFolderError: 'No se pudo determinar la carpeta de registros: {{error}}',
      localBackendDiagStartup: 'Registro de inicio',
      localBackendDiagPython: 'Salida de errores del servidor',
      localBackendDiagStatus: 'Estado de la redirección',
      localBackendDiagCopy: 'Copiar la ruta',
      localBackendCopied: 'Ruta copiada al portapapeles.',
      localBackendLogFolder: 'Los registros del servidor local están en esta carpeta:',
      localBackendValidationBlocked:
        'El servidor local de Quillastro (puerto 8000) no está accesible. Vuelva a intentarlo en unos segundos; si el problema persiste, reinicie Quillastro.',
      validationTimeout: 'No se pudo probar la clave: la respuesta tardó demasiado. Vuelva a intentarlo más tarde.',
      validationServiceUnreachable:
        'No se pudo probar la clave: el servidor local no respondió. Vuelva a intentarlo en unos segundos.',
      validationProviderUnreachable:
        'No se pudo probar la clave: no se pudo contactar con el proveedor o respondió con un error. Vuelva a intentarlo más tarde.',
      valid: 'Válida',
      invalid: 'No válida',
      notConfigured: 'No configurada',
      notValidated: 'No validada',
      getApiKey: 'Obtener una clave API',
      keyShouldStartWith: 'La clave debería empezar por «{{prefix}}»',
      keyNotStored:
        'Esta clave no se pudo guardar en el almacén seguro del sistema. Funciona por ahora, pero se perderá al cerrar el programa.',
      invalidKeyOrNoModels: 'Clave no válida o caducada, o no hay modelos disponibles para esta cuenta.',
      keysStatusTitle: 'Estado de las claves',
      syncSuccess:
        '¡Sincronización de modelos completada!\n\nSe han añadido los nuevos modelos disponibles.\nSe han desactivado los modelos no disponibles.',
      syncError: 'La sincronización de modelos falló: {{error}}',
    },
  },
  strategies: {
    debateMode: {
      convergent: 'Convergente',
      constructive: 'Constructivo',
      balanced: 'Equilibrado',
      critical: 'Crítico',
      refutative: 'Refutativo',
    },
    crossDialogue: {
      turnCard: { modelAlias: 'Modelo {{letter}}', modelAliasNumber: 'Modelo {{number}}' },
      view: {
        messages: {
          contextSummaryTooltip:
            'El modelo de resumen condensa el diálogo cada pocos turnos.\nTras cada sincronización se elige el modelo disponible más barato, salvo que usted elija uno.',
        },
        placeholders: { chooseSummaryModel: 'Elegir un modelo de resumen...' },
      },
    },
    crossDialogueAdaptive: {
      view: {
        messages: {
          synthesisGenerationParams: {
            synthesisTemperatureConfigTitle: 'Configuración de temperaturas (análisis)',
            synthesisTemperatureConfigTooltip:
              'Temperatura de cada modo de análisis, por modelo. Los valores bajos dan análisis más estables; los altos, más inventivos.',
          },
          generationParams: { show: 'Mostrar', hide: 'Ocultar', default: 'por defecto' },
        },
      },
    },
  },
  orchestration: {
    synthesisModesTooltipTitle: 'Modos de análisis',
    synthesisMode: {
      meta: 'Metaanálisis',
      metaDesc:
        'Toma distancia del debate: cómo argumentaron los modelos y qué marcos y supuestos orientaron el intercambio.',
      balanced: 'Síntesis integradora',
      balancedDesc: 'Reúne las posiciones en una exposición coherente, conservando lo que aportó cada modelo.',
      emergent: 'Análisis de emergencia',
      emergentDesc: 'Busca ideas que ningún modelo formuló por sí solo pero que surgen del intercambio.',
      disagreements: 'Mapa de tensiones',
      disagreementsDesc: 'Traza los puntos de desacuerdo, sus causas y la distancia entre las posiciones.',
      archaeology: 'Arqueología crítica',
      archaeologyDesc: 'Excava bajo los argumentos para sacar a la luz premisas ocultas, valores y puntos ciegos.',
      prospective: 'Horizonte de posibilidades',
      prospectiveDesc: 'Abre el debate a escenarios, consecuencias y preguntas para lo que viene.',
      argumentative_evaluation: 'Evaluación argumentativa',
      argumentative_evaluationDesc: 'Sopesa la solidez de cada argumento: pruebas, lógica y posibles falacias.',
    },
  },
};

const it: ModelsTexts = {
  common: {
    modelWarnings: {
      'deepseek-reasoner': 'Risposte molto lunghe (~16k token). Ideale per 2-5 turni, può saturarsi dopo 6 turni.',
      'gemini-2.5-pro':
        'Rischio di troncamento dopo 6-8 turni con modelli prolissi. Stabile per oltre 15 turni con modelli standard.',
    },
    modelWebAccess: { badge: 'Accesso web', tooltip: 'Questo modello può accedere al web.' },
    modelReasoning: { badge: 'Ragionamento', tooltip: "Mostra la catena di ragionamento nell'interfaccia." },
    modelTemperatureLock: {
      badge: 'Bloccata',
      tooltip:
        "Temperatura imposta dal fornitore ({{value}}). Qualsiasi valore inserito viene ignorato a livello dell'API.",
    },
    placeholders: {
      selectModel: 'Seleziona un modello...',
      selectSynthesisModel: 'Seleziona un modello di analisi...',
    },
    labels: {
      strategies: 'Strategie',
      synthesisAnalysisTab: 'Analisi',
      summaries: 'Riassunti',
      orchestrationDescription: 'Modelli usati per impostazione predefinita.',
      synthesisTabDescription:
        'Modello e modalità predefiniti delle analisi scritte su richiesta durante un dibattito.',
      synthesisModelHint: 'Sono proposti solo i modelli adatti ad analisi lunghe. Il modello locale non è proposto.',
      synthesisModeFooterNote: "La modalità si può cambiare anche in ogni sessione prima di scrivere un'analisi.",
      contextSummaries: 'Riassunti del contesto',
      contextSummariesDescription:
        'Nei dibattiti lunghi, un modello di riassunto condensa periodicamente il dialogo perché i modelli non perdano il filo senza superare il loro contesto.',
      summaryModel: 'Modello di riassunto',
    },
    actions: {
      reset: 'Reimposta',
      show: 'Mostra',
      hide: 'Nascondi',
      validate: 'Verifica',
      validating: 'Verifica in corso...',
    },
    modelSelection: {
      unavailableInSelection_one: '{{count}} modello selezionato non è disponibile:',
      unavailableInSelection_other: '{{count}} modelli selezionati non sono disponibili:',
      removeUnavailable: 'Rimuovi i non disponibili',
      resetAll: 'Reimposta tutto',
      minTwoModelsRequired: 'Servono almeno 2 modelli',
    },
    alerts: {
      cacheResetSuccess:
        'Cache reimpostata correttamente!\n\nLe chiavi API sono state conservate.\nI modelli sono stati sincronizzati e aggiornati.',
      error: 'Errore: {{message}}',
    },
  },
  settings: {
    resetCacheTooltip: 'Reimposta le verifiche delle chiavi e risincronizza i modelli',
    syncModelsTooltip: 'Sincronizza i modelli offerti dai tuoi fornitori',
    apiKeysSection: {
      securityNoteTitle: 'Sicurezza:',
      securityNote:
        'le tue chiavi sono conservate nell’archivio sicuro delle credenziali del sistema e vengono inviate solo al server locale, con ogni richiesta.',
      localBackendStartingTitle: 'Avvio del server locale…',
      localBackendStartingBody:
        'Il server locale si sta avviando. La verifica delle chiavi sarà disponibile tra pochi secondi.',
      localBackendBannerTitle: 'Server locale non disponibile',
      localBackendBannerBody:
        'Il server locale di Quillastro (porta 8000) non risponde. Non è possibile verificare le chiavi né avviare dibattiti finché non torna disponibile.',
      localBackendRetry: 'Riprova',
      localBackendShowDiagnostics: 'Mostra la diagnostica',
      localBackendDiagTitle: 'File di diagnostica',
      localBackendDiagFolderError: 'Impossibile determinare la cartella dei log: {{error}}',
      localBackendDiagStartup: 'Log di avvio',
      localBackendDiagPython: 'Output di errore del server',
      localBackendDiagStatus: 'Stato del reindirizzamento',
      localBackendDiagCopy: 'Copia il percorso',
      localBackendCopied: 'Percorso copiato negli appunti.',
      localBackendLogFolder: 'I log del server locale si trovano in questa cartella:',
      localBackendValidationBlocked:
        'Il server locale di Quillastro (porta 8000) non è raggiungibile. Riprova tra qualche secondo; se il problema persiste, riavvia Quillastro.',
      validationTimeout: 'Impossibile verificare la chiave: la risposta ha richiesto troppo tempo. Riprova più tardi.',
      validationServiceUnreachable:
        'Impossibile verificare la chiave: il server locale non ha risposto. Riprova tra qualche secondo.',
      validationProviderUnreachable:
        'Impossibile verificare la chiave: il fornitore non è raggiungibile o ha risposto con un errore. Riprova più tardi.',
      valid: 'Valida',
      invalid: 'Non valida',
      notConfigured: 'Non configurata',
      notValidated: 'Non verificata',
      getApiKey: 'Ottieni una chiave API',
      keyShouldStartWith: 'La chiave dovrebbe iniziare con "{{prefix}}"',
      keyNotStored:
        'Non è stato possibile salvare questa chiave nell’archivio sicuro del sistema. Per ora funziona, ma andrà persa alla chiusura del programma.',
      invalidKeyOrNoModels: 'Chiave non valida o scaduta, oppure nessun modello disponibile per questo account.',
      keysStatusTitle: 'Stato delle chiavi',
      syncSuccess:
        'Sincronizzazione dei modelli completata!\n\nI nuovi modelli disponibili sono stati aggiunti.\nI modelli non disponibili sono stati disattivati.',
      syncError: 'Sincronizzazione dei modelli non riuscita: {{error}}',
    },
  },
  strategies: {
    debateMode: {
      convergent: 'Convergente',
      constructive: 'Costruttivo',
      balanced: 'Equilibrato',
      critical: 'Critico',
      refutative: 'Confutativo',
    },
    crossDialogue: {
      turnCard: { modelAlias: 'Modello {{letter}}', modelAliasNumber: 'Modello {{number}}' },
      view: {
        messages: {
          contextSummaryTooltip:
            'Il modello di riassunto condensa il dialogo ogni pochi turni.\nDopo ogni sincronizzazione viene scelto il modello disponibile più economico, a meno che tu non ne scelga uno.',
        },
        placeholders: { chooseSummaryModel: 'Scegli un modello di riassunto...' },
      },
    },
    crossDialogueAdaptive: {
      view: {
        messages: {
          synthesisGenerationParams: {
            synthesisTemperatureConfigTitle: 'Configurazione delle temperature (analisi)',
            synthesisTemperatureConfigTooltip:
              'Temperatura di ogni modalità di analisi, per modello. Valori bassi danno analisi più stabili, valori alti analisi più inventive.',
          },
          generationParams: { show: 'Mostra', hide: 'Nascondi', default: 'predefinito' },
        },
      },
    },
  },
  orchestration: {
    synthesisModesTooltipTitle: 'Modalità di analisi',
    synthesisMode: {
      meta: 'Meta-analisi',
      metaDesc:
        'Prende le distanze dal dibattito: come hanno argomentato i modelli, quali quadri e presupposti hanno orientato lo scambio.',
      balanced: 'Sintesi integrativa',
      balancedDesc: 'Riunisce le posizioni in un resoconto coerente, conservando il contributo di ogni modello.',
      emergent: 'Analisi dell’emergenza',
      emergentDesc: 'Cerca le idee che nessun modello ha formulato da solo ma che nascono dallo scambio.',
      disagreements: 'Mappa delle tensioni',
      disagreementsDesc: 'Traccia i punti di disaccordo, le loro cause e la distanza tra le posizioni.',
      archaeology: 'Archeologia critica',
      archaeologyDesc: 'Scava sotto gli argomenti per portare alla luce premesse nascoste, valori e punti ciechi.',
      prospective: 'Orizzonte delle possibilità',
      prospectiveDesc: 'Apre il dibattito a scenari, conseguenze e domande per il seguito.',
      argumentative_evaluation: 'Valutazione argomentativa',
      argumentative_evaluationDesc: 'Valuta la solidità di ogni argomento: prove, logica ed eventuali fallacie.',
    },
  },
};

const de: ModelsTexts = {
  common: {
    modelWarnings: {
      'deepseek-reasoner': 'Sehr lange Antworten (~16k Tokens). Am besten 2–5 Runden, kann nach 6 Runden überlasten.',
      'gemini-2.5-pro':
        'Gefahr des Abschneidens nach 6–8 Runden mit ausführlichen Modellen. Stabil über 15 Runden mit Standardmodellen.',
    },
    modelWebAccess: { badge: 'Webzugriff', tooltip: 'Dieses Modell kann auf das Web zugreifen.' },
    modelReasoning: { badge: 'Reasoning', tooltip: 'Zeigt die Gedankenkette in der Oberfläche an.' },
    modelTemperatureLock: {
      badge: 'Gesperrt',
      tooltip: 'Temperatur vom Anbieter festgelegt ({{value}}). Jede Eingabe wird auf API-Ebene ignoriert.',
    },
    placeholders: { selectModel: 'Modell auswählen...', selectSynthesisModel: 'Analysemodell auswählen...' },
    labels: {
      strategies: 'Strategien',
      synthesisAnalysisTab: 'Analysen',
      summaries: 'Resümees',
      orchestrationDescription: 'Standardmäßig verwendete Modelle.',
      synthesisTabDescription:
        'Standardmodell und -modus der Analysen, die während einer Debatte auf Anfrage geschrieben werden.',
      synthesisModelHint:
        'Nur für lange Analysen geeignete Modelle werden angeboten. Das lokale Modell wird nicht angeboten.',
      synthesisModeFooterNote:
        'Der Modus kann auch in jeder Sitzung geändert werden, bevor eine Analyse geschrieben wird.',
      contextSummaries: 'Kontextzusammenfassungen',
      contextSummariesDescription:
        'In langen Debatten fasst ein Zusammenfassungsmodell den Dialog regelmäßig zusammen, damit die Modelle den Faden behalten, ohne ihren Kontext zu überschreiten.',
      summaryModel: 'Zusammenfassungsmodell',
    },
    actions: {
      reset: 'Zurücksetzen',
      show: 'Anzeigen',
      hide: 'Ausblenden',
      validate: 'Prüfen',
      validating: 'Wird geprüft...',
    },
    modelSelection: {
      unavailableInSelection_one: '{{count}} ausgewähltes Modell ist nicht verfügbar:',
      unavailableInSelection_other: '{{count}} ausgewählte Modelle sind nicht verfügbar:',
      removeUnavailable: 'Nicht verfügbare entfernen',
      resetAll: 'Alles zurücksetzen',
      minTwoModelsRequired: 'Mindestens 2 Modelle erforderlich',
    },
    alerts: {
      cacheResetSuccess:
        'Cache erfolgreich zurückgesetzt!\n\nDie API-Schlüssel wurden beibehalten.\nDie Modelle wurden synchronisiert und aktualisiert.',
      error: 'Fehler: {{message}}',
    },
  },
  settings: {
    resetCacheTooltip: 'Schlüsselprüfungen zurücksetzen und Modelle neu synchronisieren',
    syncModelsTooltip: 'Die von Ihren Anbietern angebotenen Modelle synchronisieren',
    apiKeysSection: {
      securityNoteTitle: 'Sicherheit:',
      securityNote:
        'Ihre Schlüssel liegen im sicheren Anmeldedatenspeicher Ihres Systems und werden nur mit jeder Anfrage an den lokalen Server gesendet.',
      localBackendStartingTitle: 'Lokaler Server wird gestartet…',
      localBackendStartingBody: 'Der lokale Server startet. Die Schlüsselprüfung ist in wenigen Sekunden verfügbar.',
      localBackendBannerTitle: 'Lokaler Server nicht verfügbar',
      localBackendBannerBody:
        'Der lokale Quillastro-Server (Port 8000) antwortet nicht. Bis er wieder da ist, können weder Schlüssel geprüft noch Debatten gestartet werden.',
      localBackendRetry: 'Erneut versuchen',
      localBackendShowDiagnostics: 'Diagnose anzeigen',
      localBackendDiagTitle: 'Diagnosedateien',
      localBackendDiagFolderError: 'Der Protokollordner konnte nicht ermittelt werden: {{error}}',
      localBackendDiagStartup: 'Startprotokoll',
      localBackendDiagPython: 'Fehlerausgabe des Servers',
      localBackendDiagStatus: 'Umleitungsstatus',
      localBackendDiagCopy: 'Pfad kopieren',
      localBackendCopied: 'Pfad in die Zwischenablage kopiert.',
      localBackendLogFolder: 'Die Protokolldateien des lokalen Servers liegen in diesem Ordner:',
      localBackendValidationBlocked:
        'Der lokale Quillastro-Server (Port 8000) ist nicht erreichbar. Versuchen Sie es in einigen Sekunden erneut; besteht das Problem weiter, starten Sie Quillastro neu.',
      validationTimeout:
        'Der Schlüssel konnte nicht geprüft werden: Die Antwort hat zu lange gedauert. Versuchen Sie es später erneut.',
      validationServiceUnreachable:
        'Der Schlüssel konnte nicht geprüft werden: Der lokale Server hat nicht geantwortet. Versuchen Sie es in einigen Sekunden erneut.',
      validationProviderUnreachable:
        'Der Schlüssel konnte nicht geprüft werden: Der Anbieter war nicht erreichbar oder hat mit einem Fehler geantwortet. Versuchen Sie es später erneut.',
      valid: 'Gültig',
      invalid: 'Ungültig',
      notConfigured: 'Nicht eingerichtet',
      notValidated: 'Nicht geprüft',
      getApiKey: 'API-Schlüssel holen',
      keyShouldStartWith: 'Der Schlüssel sollte mit „{{prefix}}“ beginnen',
      keyNotStored:
        'Dieser Schlüssel konnte nicht im sicheren Speicher des Systems abgelegt werden. Er funktioniert vorerst, geht aber beim Schließen des Programms verloren.',
      invalidKeyOrNoModels:
        'Ungültiger oder abgelaufener Schlüssel, oder für dieses Konto sind keine Modelle verfügbar.',
      keysStatusTitle: 'Status der Schlüssel',
      syncSuccess:
        'Modellsynchronisierung abgeschlossen!\n\nNeu verfügbare Modelle wurden hinzugefügt.\nNicht verfügbare Modelle wurden deaktiviert.',
      syncError: 'Modellsynchronisierung fehlgeschlagen: {{error}}',
    },
  },
  strategies: {
    debateMode: {
      convergent: 'Konvergent',
      constructive: 'Konstruktiv',
      balanced: 'Ausgewogen',
      critical: 'Kritisch',
      refutative: 'Widerlegend',
    },
    crossDialogue: {
      turnCard: { modelAlias: 'Modell {{letter}}', modelAliasNumber: 'Modell {{number}}' },
      view: {
        messages: {
          contextSummaryTooltip:
            'Das Zusammenfassungsmodell verdichtet den Dialog alle paar Runden.\nNach jeder Synchronisierung wird das günstigste verfügbare Modell gewählt, sofern Sie keines auswählen.',
        },
        placeholders: { chooseSummaryModel: 'Zusammenfassungsmodell wählen...' },
      },
    },
    crossDialogueAdaptive: {
      view: {
        messages: {
          synthesisGenerationParams: {
            synthesisTemperatureConfigTitle: 'Temperatureinstellungen (Analysen)',
            synthesisTemperatureConfigTooltip:
              'Temperatur jedes Analysemodus, pro Modell. Niedrige Werte ergeben beständigere, hohe Werte einfallsreichere Analysen.',
          },
          generationParams: { show: 'Anzeigen', hide: 'Ausblenden', default: 'Standard' },
        },
      },
    },
  },
  orchestration: {
    synthesisModesTooltipTitle: 'Analysemodi',
    synthesisMode: {
      meta: 'Metaanalyse',
      metaDesc:
        'Tritt von der Debatte zurück: wie die Modelle argumentierten und welche Rahmen und Annahmen den Austausch prägten.',
      balanced: 'Integrative Synthese',
      balancedDesc:
        'Führt die Positionen zu einer schlüssigen Darstellung zusammen und bewahrt den Beitrag jedes Modells.',
      emergent: 'Emergenzanalyse',
      emergentDesc: 'Sucht nach Ideen, die kein Modell allein geäußert hat, die aber aus dem Austausch entstehen.',
      disagreements: 'Spannungskarte',
      disagreementsDesc: 'Kartiert die Streitpunkte, ihre Ursachen und wie weit die Positionen auseinanderliegen.',
      archaeology: 'Kritische Archäologie',
      archaeologyDesc: 'Gräbt unter den Argumenten nach verborgenen Prämissen, Werten und blinden Flecken.',
      prospective: 'Horizont der Möglichkeiten',
      prospectiveDesc: 'Öffnet die Debatte für Szenarien, Folgen und Fragen für das Weitere.',
      argumentative_evaluation: 'Argumentative Bewertung',
      argumentative_evaluationDesc: 'Wägt die Stärke jedes Arguments ab: Belege, Logik und mögliche Fehlschlüsse.',
    },
  },
};

const nl: ModelsTexts = {
  common: {
    modelWarnings: {
      'deepseek-reasoner':
        'Zeer lange antwoorden (~16k tokens). Het best voor 2-5 beurten, kan na 6 beurten verzadigen.',
      'gemini-2.5-pro':
        'Kans op afkapping na 6-8 beurten met breedsprakige modellen. Stabiel over 15+ beurten met standaardmodellen.',
    },
    modelWebAccess: { badge: 'Webtoegang', tooltip: 'Dit model heeft toegang tot het web.' },
    modelReasoning: { badge: 'Redenering', tooltip: 'Toont de redeneerketen in de interface.' },
    modelTemperatureLock: {
      badge: 'Vergrendeld',
      tooltip: 'Temperatuur vastgelegd door de aanbieder ({{value}}). Elke invoer wordt op API-niveau genegeerd.',
    },
    placeholders: { selectModel: 'Kies een model...', selectSynthesisModel: 'Kies een analysemodel...' },
    labels: {
      strategies: 'Strategieën',
      synthesisAnalysisTab: 'Analyses',
      summaries: 'Resumés',
      orchestrationDescription: 'Standaard gebruikte modellen.',
      synthesisTabDescription:
        'Standaardmodel en -modus van de analyses die tijdens een debat op verzoek worden geschreven.',
      synthesisModelHint:
        'Alleen modellen die geschikt zijn voor lange analyses worden aangeboden. Het lokale model wordt niet aangeboden.',
      synthesisModeFooterNote: 'De modus kan ook per sessie worden gewijzigd voordat een analyse wordt geschreven.',
      contextSummaries: 'Contextsamenvattingen',
      contextSummariesDescription:
        'Tijdens lange debatten vat een samenvattingsmodel de dialoog regelmatig samen, zodat de modellen de draad niet kwijtraken zonder hun context te overschrijden.',
      summaryModel: 'Samenvattingsmodel',
    },
    actions: {
      reset: 'Herstellen',
      show: 'Tonen',
      hide: 'Verbergen',
      validate: 'Controleren',
      validating: 'Bezig met controleren...',
    },
    modelSelection: {
      unavailableInSelection_one: '{{count}} geselecteerd model is niet beschikbaar:',
      unavailableInSelection_other: '{{count}} geselecteerde modellen zijn niet beschikbaar:',
      removeUnavailable: 'Niet-beschikbare verwijderen',
      resetAll: 'Alles herstellen',
      minTwoModelsRequired: 'Minstens 2 modellen vereist',
    },
    alerts: {
      cacheResetSuccess:
        'Cache met succes hersteld!\n\nDe API-sleutels zijn behouden.\nDe modellen zijn gesynchroniseerd en bijgewerkt.',
      error: 'Fout: {{message}}',
    },
  },
  settings: {
    resetCacheTooltip: 'Sleuteltests herstellen en de modellen opnieuw synchroniseren',
    syncModelsTooltip: 'De modellen van uw aanbieders synchroniseren',
    apiKeysSection: {
      securityNoteTitle: 'Beveiliging:',
      securityNote:
        'uw sleutels worden bewaard in de beveiligde referentieopslag van uw systeem en alleen met elk verzoek naar de lokale server gestuurd.',
      localBackendStartingTitle: 'Lokale server wordt gestart…',
      localBackendStartingBody: 'De lokale server start op. Sleuteltests zijn over enkele seconden beschikbaar.',
      localBackendBannerTitle: 'Lokale server niet beschikbaar',
      localBackendBannerBody:
        'De lokale Quillastro-server (poort 8000) antwoordt niet. Sleutels kunnen niet worden getest en debatten niet worden gestart tot hij terug is.',
      localBackendRetry: 'Opnieuw proberen',
      localBackendShowDiagnostics: 'Diagnose tonen',
      localBackendDiagTitle: 'Diagnosebestanden',
      localBackendDiagFolderError: 'De logmap kon niet worden bepaald: {{error}}',
      localBackendDiagStartup: 'Opstartlog',
      localBackendDiagPython: 'Foutuitvoer van de server',
      localBackendDiagStatus: 'Status van de omleiding',
      localBackendDiagCopy: 'Pad kopiëren',
      localBackendCopied: 'Pad naar het klembord gekopieerd.',
      localBackendLogFolder: 'De logbestanden van de lokale server staan in deze map:',
      localBackendValidationBlocked:
        'De lokale Quillastro-server (poort 8000) is onbereikbaar. Probeer het over enkele seconden opnieuw; blijft het probleem bestaan, start Quillastro dan opnieuw.',
      validationTimeout: 'De sleutel kon niet worden getest: het antwoord duurde te lang. Probeer het later opnieuw.',
      validationServiceUnreachable:
        'De sleutel kon niet worden getest: de lokale server antwoordde niet. Probeer het over enkele seconden opnieuw.',
      validationProviderUnreachable:
        'De sleutel kon niet worden getest: de aanbieder was onbereikbaar of antwoordde met een fout. Probeer het later opnieuw.',
      valid: 'Geldig',
      invalid: 'Ongeldig',
      notConfigured: 'Niet ingesteld',
      notValidated: 'Niet gecontroleerd',
      getApiKey: 'Een API-sleutel aanvragen',
      keyShouldStartWith: 'De sleutel zou moeten beginnen met "{{prefix}}"',
      keyNotStored:
        'Deze sleutel kon niet in de beveiligde opslag van het systeem worden bewaard. Hij werkt voorlopig, maar gaat verloren wanneer het programma sluit.',
      invalidKeyOrNoModels: 'Ongeldige of verlopen sleutel, of geen modellen beschikbaar voor dit account.',
      keysStatusTitle: 'Status van de sleutels',
      syncSuccess:
        'Modelsynchronisatie voltooid!\n\nNieuw beschikbare modellen zijn toegevoegd.\nNiet-beschikbare modellen zijn uitgeschakeld.',
      syncError: 'Modelsynchronisatie mislukt: {{error}}',
    },
  },
  strategies: {
    debateMode: {
      convergent: 'Convergent',
      constructive: 'Constructief',
      balanced: 'Evenwichtig',
      critical: 'Kritisch',
      refutative: 'Weerleggend',
    },
    crossDialogue: {
      turnCard: { modelAlias: 'Model {{letter}}', modelAliasNumber: 'Model {{number}}' },
      view: {
        messages: {
          contextSummaryTooltip:
            'Het samenvattingsmodel vat de dialoog om de paar beurten samen.\nNa elke synchronisatie wordt het goedkoopste beschikbare model gekozen, tenzij u er zelf een kiest.',
        },
        placeholders: { chooseSummaryModel: 'Kies een samenvattingsmodel...' },
      },
    },
    crossDialogueAdaptive: {
      view: {
        messages: {
          synthesisGenerationParams: {
            synthesisTemperatureConfigTitle: 'Temperatuurinstellingen (analyses)',
            synthesisTemperatureConfigTooltip:
              'Temperatuur van elke analysemodus, per model. Lage waarden geven stabielere analyses, hoge waarden inventievere.',
          },
          generationParams: { show: 'Tonen', hide: 'Verbergen', default: 'standaard' },
        },
      },
    },
  },
  orchestration: {
    synthesisModesTooltipTitle: 'Analysemodi',
    synthesisMode: {
      meta: 'Meta-analyse',
      metaDesc:
        'Neemt afstand van het debat: hoe de modellen argumenteerden en welke kaders en aannames de uitwisseling stuurden.',
      balanced: 'Integratieve synthese',
      balancedDesc: 'Brengt de standpunten samen in één samenhangend verslag en bewaart wat elk model bijdroeg.',
      emergent: 'Emergentieanalyse',
      emergentDesc: 'Zoekt ideeën die geen model alleen uitsprak maar die uit de uitwisseling ontstaan.',
      disagreements: 'Spanningskaart',
      disagreementsDesc: 'Brengt de twistpunten in kaart, hun oorzaken en hoe ver de standpunten uiteenliggen.',
      archaeology: 'Kritische archeologie',
      archaeologyDesc: 'Graaft onder de argumenten naar verborgen premissen, waarden en blinde vlekken.',
      prospective: 'Horizon van mogelijkheden',
      prospectiveDesc: 'Opent het debat naar scenario’s, gevolgen en vragen voor het vervolg.',
      argumentative_evaluation: 'Argumentatieve evaluatie',
      argumentative_evaluationDesc: 'Weegt de kracht van elk argument: bewijs, logica en mogelijke drogredenen.',
    },
  },
};

const pt: ModelsTexts = {
  common: {
    modelWarnings: {
      'deepseek-reasoner': 'Respostas muito longas (~16k tokens). Ideal para 2-5 turnos, pode saturar após 6 turnos.',
      'gemini-2.5-pro':
        'Risco de truncagem após 6-8 turnos com modelos prolixos. Estável durante mais de 15 turnos com modelos padrão.',
    },
    modelWebAccess: { badge: 'Acesso à web', tooltip: 'Este modelo pode aceder à web.' },
    modelReasoning: { badge: 'Raciocínio', tooltip: 'Mostra a cadeia de raciocínio na interface.' },
    modelTemperatureLock: {
      badge: 'Bloqueada',
      tooltip:
        'Temperatura imposta pelo fornecedor ({{value}}). Qualquer valor introduzido é ignorado ao nível da API.',
    },
    placeholders: {
      selectModel: 'Selecionar um modelo...',
      selectSynthesisModel: 'Selecionar um modelo de análise...',
    },
    labels: {
      strategies: 'Estratégias',
      synthesisAnalysisTab: 'Análises',
      summaries: 'Resumos',
      orchestrationDescription: 'Modelos usados por predefinição.',
      synthesisTabDescription: 'Modelo e modo predefinidos das análises escritas a pedido durante um debate.',
      synthesisModelHint: 'Só são propostos modelos adequados a análises longas. O modelo local não é proposto.',
      synthesisModeFooterNote: 'O modo também pode ser alterado em cada sessão antes de escrever uma análise.',
      contextSummaries: 'Resumos de contexto',
      contextSummariesDescription:
        'Nos debates longos, um modelo de resumo condensa periodicamente o diálogo para que os modelos não percam o fio sem exceder o seu contexto.',
      summaryModel: 'Modelo de resumo',
    },
    actions: { reset: 'Repor', show: 'Mostrar', hide: 'Ocultar', validate: 'Validar', validating: 'A validar...' },
    modelSelection: {
      unavailableInSelection_one: '{{count}} modelo selecionado está indisponível:',
      unavailableInSelection_other: '{{count}} modelos selecionados estão indisponíveis:',
      removeUnavailable: 'Remover os indisponíveis',
      resetAll: 'Repor tudo',
      minTwoModelsRequired: 'São necessários pelo menos 2 modelos',
    },
    alerts: {
      cacheResetSuccess:
        'Cache reposta com sucesso!\n\nAs chaves API foram mantidas.\nOs modelos foram sincronizados e atualizados.',
      error: 'Erro: {{message}}',
    },
  },
  settings: {
    resetCacheTooltip: 'Repor os testes de chaves e voltar a sincronizar os modelos',
    syncModelsTooltip: 'Sincronizar os modelos oferecidos pelos seus fornecedores',
    apiKeysSection: {
      securityNoteTitle: 'Segurança:',
      securityNote:
        'as suas chaves são guardadas no cofre seguro de credenciais do sistema e só são enviadas ao servidor local, com cada pedido.',
      localBackendStartingTitle: 'A iniciar o servidor local…',
      localBackendStartingBody:
        'O servidor local está a iniciar. O teste das chaves ficará disponível dentro de segundos.',
      localBackendBannerTitle: 'Servidor local indisponível',
      localBackendBannerBody:
        'O servidor local do Quillastro (porta 8000) não responde. Não é possível testar chaves nem iniciar debates até que volte.',
      localBackendRetry: 'Tentar novamente',
      localBackendShowDiagnostics: 'Mostrar o diagnóstico',
      localBackendDiagTitle: 'Ficheiros de diagnóstico',
      localBackendDiagFolderError: 'Não foi possível determinar a pasta de registos: {{error}}',
      localBackendDiagStartup: 'Registo de arranque',
      localBackendDiagPython: 'Saída de erros do servidor',
      localBackendDiagStatus: 'Estado do redirecionamento',
      localBackendDiagCopy: 'Copiar o caminho',
      localBackendCopied: 'Caminho copiado para a área de transferência.',
      localBackendLogFolder: 'Os registos do servidor local estão nesta pasta:',
      localBackendValidationBlocked:
        'O servidor local do Quillastro (porta 8000) está inacessível. Tente novamente dentro de segundos; se o problema persistir, reinicie o Quillastro.',
      validationTimeout: 'Não foi possível testar a chave: a resposta demorou demasiado. Tente mais tarde.',
      validationServiceUnreachable:
        'Não foi possível testar a chave: o servidor local não respondeu. Tente novamente dentro de segundos.',
      validationProviderUnreachable:
        'Não foi possível testar a chave: o fornecedor está inacessível ou respondeu com um erro. Tente mais tarde.',
      valid: 'Válida',
      invalid: 'Inválida',
      notConfigured: 'Não configurada',
      notValidated: 'Não validada',
      getApiKey: 'Obter uma chave API',
      keyShouldStartWith: 'A chave deveria começar por "{{prefix}}"',
      keyNotStored:
        'Não foi possível guardar esta chave no cofre seguro do sistema. Funciona por agora, mas perder-se-á quando o programa fechar.',
      invalidKeyOrNoModels: 'Chave inválida ou expirada, ou nenhum modelo disponível para esta conta.',
      keysStatusTitle: 'Estado das chaves',
      syncSuccess:
        'Sincronização de modelos concluída!\n\nOs novos modelos disponíveis foram adicionados.\nOs modelos indisponíveis foram desativados.',
      syncError: 'A sincronização de modelos falhou: {{error}}',
    },
  },
  strategies: {
    debateMode: {
      convergent: 'Convergente',
      constructive: 'Construtivo',
      balanced: 'Equilibrado',
      critical: 'Crítico',
      refutative: 'Refutativo',
    },
    crossDialogue: {
      turnCard: { modelAlias: 'Modelo {{letter}}', modelAliasNumber: 'Modelo {{number}}' },
      view: {
        messages: {
          contextSummaryTooltip:
            'O modelo de resumo condensa o diálogo a cada poucos turnos.\nApós cada sincronização é escolhido o modelo disponível mais barato, a menos que escolha um.',
        },
        placeholders: { chooseSummaryModel: 'Escolher um modelo de resumo...' },
      },
    },
    crossDialogueAdaptive: {
      view: {
        messages: {
          synthesisGenerationParams: {
            synthesisTemperatureConfigTitle: 'Configuração das temperaturas (análises)',
            synthesisTemperatureConfigTooltip:
              'Temperatura de cada modo de análise, por modelo. Valores baixos dão análises mais estáveis; valores altos, mais inventivas.',
          },
          generationParams: { show: 'Mostrar', hide: 'Ocultar', default: 'predefinido' },
        },
      },
    },
  },
  orchestration: {
    synthesisModesTooltipTitle: 'Modos de análise',
    synthesisMode: {
      meta: 'Meta-análise',
      metaDesc:
        'Toma distância do debate: como os modelos argumentaram e que quadros e pressupostos orientaram a troca.',
      balanced: 'Síntese integradora',
      balancedDesc: 'Reúne as posições num relato coerente, mantendo o contributo de cada modelo.',
      emergent: 'Análise de emergência',
      emergentDesc: 'Procura ideias que nenhum modelo formulou sozinho mas que nascem da troca.',
      disagreements: 'Mapa de tensões',
      disagreementsDesc: 'Mapeia os pontos de desacordo, as suas causas e a distância entre as posições.',
      archaeology: 'Arqueologia crítica',
      archaeologyDesc: 'Escava sob os argumentos para revelar premissas ocultas, valores e pontos cegos.',
      prospective: 'Horizonte de possibilidades',
      prospectiveDesc: 'Abre o debate a cenários, consequências e perguntas para o que vem a seguir.',
      argumentative_evaluation: 'Avaliação argumentativa',
      argumentative_evaluationDesc: 'Pesa a solidez de cada argumento: provas, lógica e possíveis falácias.',
    },
  },
};

const pl = {
  common: {
    modelWarnings: {
      'deepseek-reasoner':
        'Bardzo długie odpowiedzi (~16k tokenów). Najlepiej 2–5 tur, po 6 turach może się przeciążyć.',
      'gemini-2.5-pro':
        'Ryzyko ucięcia po 6–8 turach z rozwlekłymi modelami. Stabilny przez ponad 15 tur ze standardowymi modelami.',
    },
    modelWebAccess: { badge: 'Dostęp do sieci', tooltip: 'Ten model ma dostęp do internetu.' },
    modelReasoning: { badge: 'Rozumowanie', tooltip: 'Pokazuje łańcuch rozumowania w interfejsie.' },
    modelTemperatureLock: {
      badge: 'Zablokowana',
      tooltip:
        'Temperatura narzucona przez dostawcę ({{value}}). Każda wpisana wartość jest ignorowana na poziomie API.',
    },
    placeholders: { selectModel: 'Wybierz model...', selectSynthesisModel: 'Wybierz model analizy...' },
    labels: {
      strategies: 'Strategie',
      synthesisAnalysisTab: 'Analizy',
      summaries: 'Streszczenia',
      orchestrationDescription: 'Modele używane domyślnie.',
      synthesisTabDescription: 'Domyślny model i tryb analiz pisanych na żądanie w trakcie debaty.',
      synthesisModelHint:
        'Proponowane są tylko modele odpowiednie do długich analiz. Model lokalny nie jest proponowany.',
      synthesisModeFooterNote: 'Tryb można też zmienić w każdej sesji przed napisaniem analizy.',
      contextSummaries: 'Streszczenia kontekstu',
      contextSummariesDescription:
        'W długich debatach model streszczający regularnie kondensuje dialog, aby modele nie gubiły wątku i nie przekraczały swojego kontekstu.',
      summaryModel: 'Model streszczeń',
    },
    actions: { reset: 'Resetuj', show: 'Pokaż', hide: 'Ukryj', validate: 'Sprawdź', validating: 'Sprawdzanie...' },
    modelSelection: {
      unavailableInSelection_one: '{{count}} wybrany model jest niedostępny:',
      unavailableInSelection_few: '{{count}} wybrane modele są niedostępne:',
      unavailableInSelection_many: '{{count}} wybranych modeli jest niedostępnych:',
      unavailableInSelection_other: '{{count}} wybranych modeli jest niedostępnych:',
      removeUnavailable: 'Usuń niedostępne',
      resetAll: 'Resetuj wszystko',
      minTwoModelsRequired: 'Wymagane są co najmniej 2 modele',
    },
    alerts: {
      cacheResetSuccess:
        'Pamięć podręczna została zresetowana!\n\nKlucze API zostały zachowane.\nModele zostały zsynchronizowane i zaktualizowane.',
      error: 'Błąd: {{message}}',
    },
  },
  settings: {
    resetCacheTooltip: 'Zresetuj testy kluczy i ponownie zsynchronizuj modele',
    syncModelsTooltip: 'Zsynchronizuj modele oferowane przez Twoich dostawców',
    apiKeysSection: {
      securityNoteTitle: 'Bezpieczeństwo:',
      securityNote:
        'Twoje klucze są przechowywane w bezpiecznym magazynie poświadczeń systemu i wysyłane tylko do lokalnego serwera, z każdym żądaniem.',
      localBackendStartingTitle: 'Uruchamianie lokalnego serwera…',
      localBackendStartingBody: 'Lokalny serwer się uruchamia. Sprawdzanie kluczy będzie dostępne za kilka sekund.',
      localBackendBannerTitle: 'Lokalny serwer niedostępny',
      localBackendBannerBody:
        'Lokalny serwer Quillastro (port 8000) nie odpowiada. Dopóki nie wróci, nie można sprawdzać kluczy ani uruchamiać debat.',
      localBackendRetry: 'Ponów',
      localBackendShowDiagnostics: 'Pokaż diagnostykę',
      localBackendDiagTitle: 'Pliki diagnostyczne',
      localBackendDiagFolderError: 'Nie udało się ustalić folderu dzienników: {{error}}',
      localBackendDiagStartup: 'Dziennik uruchamiania',
      localBackendDiagPython: 'Wyjście błędów serwera',
      localBackendDiagStatus: 'Stan przekierowania',
      localBackendDiagCopy: 'Kopiuj ścieżkę',
      localBackendCopied: 'Ścieżka skopiowana do schowka.',
      localBackendLogFolder: 'Pliki dziennika lokalnego serwera znajdują się w tym folderze:',
      localBackendValidationBlocked:
        'Lokalny serwer Quillastro (port 8000) jest nieosiągalny. Spróbuj ponownie za kilka sekund; jeśli problem się utrzymuje, uruchom Quillastro ponownie.',
      validationTimeout: 'Nie udało się sprawdzić klucza: odpowiedź trwała zbyt długo. Spróbuj ponownie później.',
      validationServiceUnreachable:
        'Nie udało się sprawdzić klucza: lokalny serwer nie odpowiedział. Spróbuj ponownie za kilka sekund.',
      validationProviderUnreachable:
        'Nie udało się sprawdzić klucza: dostawca jest nieosiągalny lub odpowiedział błędem. Spróbuj ponownie później.',
      valid: 'Prawidłowy',
      invalid: 'Nieprawidłowy',
      notConfigured: 'Nieskonfigurowany',
      notValidated: 'Niesprawdzony',
      getApiKey: 'Uzyskaj klucz API',
      keyShouldStartWith: 'Klucz powinien zaczynać się od „{{prefix}}”',
      keyNotStored:
        'Nie udało się zapisać tego klucza w bezpiecznym magazynie systemu. Na razie działa, ale zostanie utracony po zamknięciu programu.',
      invalidKeyOrNoModels: 'Nieprawidłowy lub wygasły klucz albo brak dostępnych modeli dla tego konta.',
      keysStatusTitle: 'Stan kluczy',
      syncSuccess: 'Synchronizacja modeli zakończona!\n\nDodano nowo dostępne modele.\nWyłączono niedostępne modele.',
      syncError: 'Synchronizacja modeli nie powiodła się: {{error}}',
    },
  },
  strategies: {
    debateMode: {
      convergent: 'Zbieżny',
      constructive: 'Konstruktywny',
      balanced: 'Zrównoważony',
      critical: 'Krytyczny',
      refutative: 'Obalający',
    },
    crossDialogue: {
      turnCard: { modelAlias: 'Model {{letter}}', modelAliasNumber: 'Model {{number}}' },
      view: {
        messages: {
          contextSummaryTooltip:
            'Model streszczeń kondensuje dialog co kilka tur.\nPo każdej synchronizacji wybierany jest najtańszy dostępny model, chyba że wybierzesz go sam.',
        },
        placeholders: { chooseSummaryModel: 'Wybierz model streszczeń...' },
      },
    },
    crossDialogueAdaptive: {
      view: {
        messages: {
          synthesisGenerationParams: {
            synthesisTemperatureConfigTitle: 'Konfiguracja temperatur (analizy)',
            synthesisTemperatureConfigTooltip:
              'Temperatura każdego trybu analizy, dla każdego modelu. Niskie wartości dają stabilniejsze analizy, wysokie — bardziej pomysłowe.',
          },
          generationParams: { show: 'Pokaż', hide: 'Ukryj', default: 'domyślnie' },
        },
      },
    },
  },
  orchestration: {
    synthesisModesTooltipTitle: 'Tryby analizy',
    synthesisMode: {
      meta: 'Metaanaliza',
      metaDesc:
        'Spogląda na debatę z dystansu: jak argumentowały modele i jakie ramy oraz założenia kształtowały wymianę.',
      balanced: 'Synteza integrująca',
      balancedDesc: 'Łączy stanowiska w spójny obraz, zachowując wkład każdego modelu.',
      emergent: 'Analiza emergencji',
      emergentDesc: 'Szuka idei, których żaden model nie wyraził sam, a które rodzą się z wymiany.',
      disagreements: 'Mapa napięć',
      disagreementsDesc: 'Mapuje punkty sporne, ich przyczyny i dystans między stanowiskami.',
      archaeology: 'Archeologia krytyczna',
      archaeologyDesc: 'Kopie pod argumentami w poszukiwaniu ukrytych przesłanek, wartości i martwych punktów.',
      prospective: 'Horyzont możliwości',
      prospectiveDesc: 'Otwiera debatę na scenariusze, konsekwencje i pytania na przyszłość.',
      argumentative_evaluation: 'Ocena argumentacji',
      argumentative_evaluationDesc: 'Waży siłę każdego argumentu: dowody, logikę i możliwe błędy rozumowania.',
    },
  },
} as ModelsTexts;

const sv: ModelsTexts = {
  common: {
    modelWarnings: {
      'deepseek-reasoner': 'Mycket långa svar (~16k tokens). Bäst för 2–5 rundor, kan mättas efter 6 rundor.',
      'gemini-2.5-pro':
        'Risk för avkortning efter 6–8 rundor med mångordiga modeller. Stabil i 15+ rundor med standardmodeller.',
    },
    modelWebAccess: { badge: 'Webbåtkomst', tooltip: 'Den här modellen kan nå webben.' },
    modelReasoning: { badge: 'Resonemang', tooltip: 'Visar resonemangskedjan i gränssnittet.' },
    modelTemperatureLock: {
      badge: 'Låst',
      tooltip: 'Temperaturen är låst av leverantören ({{value}}). All inmatning ignoreras på API-nivå.',
    },
    placeholders: { selectModel: 'Välj en modell...', selectSynthesisModel: 'Välj en analysmodell...' },
    labels: {
      strategies: 'Strategier',
      synthesisAnalysisTab: 'Analyser',
      summaries: 'Resuméer',
      orchestrationDescription: 'Modeller som används som standard.',
      synthesisTabDescription: 'Standardmodell och -läge för analyser som skrivs på begäran under en debatt.',
      synthesisModelHint: 'Bara modeller som passar för långa analyser erbjuds. Den lokala modellen erbjuds inte.',
      synthesisModeFooterNote: 'Läget kan också ändras i varje session innan en analys skrivs.',
      contextSummaries: 'Kontextsammanfattningar',
      contextSummariesDescription:
        'Under långa debatter sammanfattar en sammanfattningsmodell dialogen med jämna mellanrum så att modellerna behåller tråden utan att överskrida sin kontext.',
      summaryModel: 'Sammanfattningsmodell',
    },
    actions: { reset: 'Återställ', show: 'Visa', hide: 'Dölj', validate: 'Kontrollera', validating: 'Kontrollerar...' },
    modelSelection: {
      unavailableInSelection_one: '{{count}} vald modell är inte tillgänglig:',
      unavailableInSelection_other: '{{count}} valda modeller är inte tillgängliga:',
      removeUnavailable: 'Ta bort otillgängliga',
      resetAll: 'Återställ allt',
      minTwoModelsRequired: 'Minst 2 modeller krävs',
    },
    alerts: {
      cacheResetSuccess:
        'Cachen har återställts!\n\nAPI-nycklarna har behållits.\nModellerna har synkroniserats och uppdaterats.',
      error: 'Fel: {{message}}',
    },
  },
  settings: {
    resetCacheTooltip: 'Återställ nyckeltesterna och synkronisera modellerna igen',
    syncModelsTooltip: 'Synkronisera modellerna som dina leverantörer erbjuder',
    apiKeysSection: {
      securityNoteTitle: 'Säkerhet:',
      securityNote:
        'dina nycklar förvaras i systemets säkra lagring för inloggningsuppgifter och skickas bara till den lokala servern, med varje förfrågan.',
      localBackendStartingTitle: 'Startar den lokala servern…',
      localBackendStartingBody: 'Den lokala servern startar. Nyckeltester blir tillgängliga om några sekunder.',
      localBackendBannerTitle: 'Lokal server otillgänglig',
      localBackendBannerBody:
        'Den lokala Quillastro-servern (port 8000) svarar inte. Nycklar kan inte testas och debatter kan inte startas förrän den är tillbaka.',
      localBackendRetry: 'Försök igen',
      localBackendShowDiagnostics: 'Visa diagnostik',
      localBackendDiagTitle: 'Diagnostikfiler',
      localBackendDiagFolderError: 'Loggmappen kunde inte fastställas: {{error}}',
      localBackendDiagStartup: 'Startlogg',
      localBackendDiagPython: 'Serverns felutdata',
      localBackendDiagStatus: 'Omdirigeringsstatus',
      localBackendDiagCopy: 'Kopiera sökväg',
      localBackendCopied: 'Sökvägen har kopierats till urklipp.',
      localBackendLogFolder: 'Den lokala serverns loggfiler finns i den här mappen:',
      localBackendValidationBlocked:
        'Den lokala Quillastro-servern (port 8000) går inte att nå. Försök igen om några sekunder; om problemet kvarstår, starta om Quillastro.',
      validationTimeout: 'Nyckeln kunde inte testas: svaret tog för lång tid. Försök igen senare.',
      validationServiceUnreachable:
        'Nyckeln kunde inte testas: den lokala servern svarade inte. Försök igen om några sekunder.',
      validationProviderUnreachable:
        'Nyckeln kunde inte testas: leverantören gick inte att nå eller svarade med ett fel. Försök igen senare.',
      valid: 'Giltig',
      invalid: 'Ogiltig',
      notConfigured: 'Inte konfigurerad',
      notValidated: 'Inte kontrollerad',
      getApiKey: 'Skaffa en API-nyckel',
      keyShouldStartWith: 'Nyckeln bör börja med ”{{prefix}}”',
      keyNotStored:
        'Den här nyckeln kunde inte sparas i systemets säkra lagring. Den fungerar tills vidare men försvinner när programmet stängs.',
      invalidKeyOrNoModels: 'Ogiltig eller utgången nyckel, eller inga modeller tillgängliga för det här kontot.',
      keysStatusTitle: 'Nycklarnas status',
      syncSuccess:
        'Modellsynkroniseringen är klar!\n\nNya tillgängliga modeller har lagts till.\nOtillgängliga modeller har inaktiverats.',
      syncError: 'Modellsynkroniseringen misslyckades: {{error}}',
    },
  },
  strategies: {
    debateMode: {
      convergent: 'Konvergent',
      constructive: 'Konstruktiv',
      balanced: 'Balanserad',
      critical: 'Kritisk',
      refutative: 'Vederläggande',
    },
    crossDialogue: {
      turnCard: { modelAlias: 'Modell {{letter}}', modelAliasNumber: 'Modell {{number}}' },
      view: {
        messages: {
          contextSummaryTooltip:
            'Sammanfattningsmodellen kondenserar dialogen med några rundors mellanrum.\nEfter varje synkronisering väljs den billigaste tillgängliga modellen, om du inte väljer en själv.',
        },
        placeholders: { chooseSummaryModel: 'Välj en sammanfattningsmodell...' },
      },
    },
    crossDialogueAdaptive: {
      view: {
        messages: {
          synthesisGenerationParams: {
            synthesisTemperatureConfigTitle: 'Temperaturinställningar (analyser)',
            synthesisTemperatureConfigTooltip:
              'Temperatur för varje analysläge, per modell. Låga värden ger stabilare analyser, höga värden mer uppfinningsrika.',
          },
          generationParams: { show: 'Visa', hide: 'Dölj', default: 'standard' },
        },
      },
    },
  },
  orchestration: {
    synthesisModesTooltipTitle: 'Analyslägen',
    synthesisMode: {
      meta: 'Metaanalys',
      metaDesc:
        'Tar ett steg tillbaka från debatten: hur modellerna argumenterade och vilka ramar och antaganden som styrde utbytet.',
      balanced: 'Integrerande syntes',
      balancedDesc:
        'För samman ståndpunkterna till en sammanhängande framställning och behåller vad varje modell bidrog med.',
      emergent: 'Emergensanalys',
      emergentDesc: 'Söker idéer som ingen modell uttryckte ensam men som växer fram ur utbytet.',
      disagreements: 'Spänningskarta',
      disagreementsDesc: 'Kartlägger oenigheterna, deras orsaker och hur långt ifrån varandra ståndpunkterna ligger.',
      archaeology: 'Kritisk arkeologi',
      archaeologyDesc: 'Gräver under argumenten efter dolda premisser, värderingar och blinda fläckar.',
      prospective: 'Möjligheternas horisont',
      prospectiveDesc: 'Öppnar debatten mot scenarier, följder och frågor för fortsättningen.',
      argumentative_evaluation: 'Argumentationsbedömning',
      argumentative_evaluationDesc: 'Väger styrkan i varje argument: belägg, logik och möjliga felslut.',
    },
  },
};

const da: ModelsTexts = {
  common: {
    modelWarnings: {
      'deepseek-reasoner': 'Meget lange svar (~16k tokens). Bedst til 2-5 runder, kan blive mættet efter 6 runder.',
      'gemini-2.5-pro':
        'Risiko for afkortning efter 6-8 runder med ordrige modeller. Stabil i 15+ runder med standardmodeller.',
    },
    modelWebAccess: { badge: 'Webadgang', tooltip: 'Denne model har adgang til nettet.' },
    modelReasoning: { badge: 'Ræsonnement', tooltip: 'Viser ræsonnementskæden i brugerfladen.' },
    modelTemperatureLock: {
      badge: 'Låst',
      tooltip: 'Temperaturen er låst af udbyderen ({{value}}). Enhver indtastning ignoreres på API-niveau.',
    },
    placeholders: { selectModel: 'Vælg en model...', selectSynthesisModel: 'Vælg en analysemodel...' },
    labels: {
      strategies: 'Strategier',
      synthesisAnalysisTab: 'Analyser',
      summaries: 'Resuméer',
      orchestrationDescription: 'Modeller, der bruges som standard.',
      synthesisTabDescription: 'Standardmodel og -tilstand for analyser, der skrives efter ønske under en debat.',
      synthesisModelHint: 'Kun modeller, der egner sig til lange analyser, tilbydes. Den lokale model tilbydes ikke.',
      synthesisModeFooterNote: 'Tilstanden kan også ændres i hver session, før en analyse skrives.',
      contextSummaries: 'Kontekstresuméer',
      contextSummariesDescription:
        'Under lange debatter sammenfatter en resumémodel jævnligt dialogen, så modellerne holder tråden uden at overskride deres kontekst.',
      summaryModel: 'Resumémodel',
    },
    actions: { reset: 'Nulstil', show: 'Vis', hide: 'Skjul', validate: 'Kontrollér', validating: 'Kontrollerer...' },
    modelSelection: {
      unavailableInSelection_one: '{{count}} valgt model er ikke tilgængelig:',
      unavailableInSelection_other: '{{count}} valgte modeller er ikke tilgængelige:',
      removeUnavailable: 'Fjern utilgængelige',
      resetAll: 'Nulstil alt',
      minTwoModelsRequired: 'Mindst 2 modeller kræves',
    },
    alerts: {
      cacheResetSuccess: 'Cachen er nulstillet!\n\nAPI-nøglerne er bevaret.\nModellerne er synkroniseret og opdateret.',
      error: 'Fejl: {{message}}',
    },
  },
  settings: {
    resetCacheTooltip: 'Nulstil nøgletestene og synkroniser modellerne igen',
    syncModelsTooltip: 'Synkroniser de modeller, dine udbydere tilbyder',
    apiKeysSection: {
      securityNoteTitle: 'Sikkerhed:',
      securityNote:
        'dine nøgler opbevares i systemets sikre lager for loginoplysninger og sendes kun til den lokale server med hver anmodning.',
      localBackendStartingTitle: 'Starter den lokale server…',
      localBackendStartingBody: 'Den lokale server starter. Nøgletest bliver tilgængelig om få sekunder.',
      localBackendBannerTitle: 'Lokal server utilgængelig',
      localBackendBannerBody:
        'Den lokale Quillastro-server (port 8000) svarer ikke. Nøgler kan ikke testes, og debatter kan ikke startes, før den er tilbage.',
      localBackendRetry: 'Prøv igen',
      localBackendShowDiagnostics: 'Vis diagnostik',
      localBackendDiagTitle: 'Diagnosefiler',
      localBackendDiagFolderError: 'Logmappen kunne ikke bestemmes: {{error}}',
      localBackendDiagStartup: 'Startlog',
      localBackendDiagPython: 'Serverens fejloutput',
      localBackendDiagStatus: 'Omdirigeringsstatus',
      localBackendDiagCopy: 'Kopiér sti',
      localBackendCopied: 'Stien er kopieret til udklipsholderen.',
      localBackendLogFolder: 'Den lokale servers logfiler ligger i denne mappe:',
      localBackendValidationBlocked:
        'Den lokale Quillastro-server (port 8000) kan ikke nås. Prøv igen om et par sekunder; hvis problemet fortsætter, så genstart Quillastro.',
      validationTimeout: 'Nøglen kunne ikke testes: svaret tog for lang tid. Prøv igen senere.',
      validationServiceUnreachable:
        'Nøglen kunne ikke testes: den lokale server svarede ikke. Prøv igen om et par sekunder.',
      validationProviderUnreachable:
        'Nøglen kunne ikke testes: udbyderen kunne ikke nås eller svarede med en fejl. Prøv igen senere.',
      valid: 'Gyldig',
      invalid: 'Ugyldig',
      notConfigured: 'Ikke konfigureret',
      notValidated: 'Ikke kontrolleret',
      getApiKey: 'Hent en API-nøgle',
      keyShouldStartWith: 'Nøglen bør begynde med "{{prefix}}"',
      keyNotStored:
        'Denne nøgle kunne ikke gemmes i systemets sikre lager. Den virker indtil videre, men går tabt, når programmet lukkes.',
      invalidKeyOrNoModels: 'Ugyldig eller udløbet nøgle, eller ingen modeller tilgængelige for denne konto.',
      keysStatusTitle: 'Nøglernes status',
      syncSuccess:
        'Modelsynkroniseringen er fuldført!\n\nNye tilgængelige modeller er tilføjet.\nUtilgængelige modeller er deaktiveret.',
      syncError: 'Modelsynkroniseringen mislykkedes: {{error}}',
    },
  },
  strategies: {
    debateMode: {
      convergent: 'Konvergent',
      constructive: 'Konstruktiv',
      balanced: 'Afbalanceret',
      critical: 'Kritisk',
      refutative: 'Gendrivende',
    },
    crossDialogue: {
      turnCard: { modelAlias: 'Model {{letter}}', modelAliasNumber: 'Model {{number}}' },
      view: {
        messages: {
          contextSummaryTooltip:
            'Resumémodellen sammenfatter dialogen med få runders mellemrum.\nEfter hver synkronisering vælges den billigste tilgængelige model, medmindre du selv vælger en.',
        },
        placeholders: { chooseSummaryModel: 'Vælg en resumémodel...' },
      },
    },
    crossDialogueAdaptive: {
      view: {
        messages: {
          synthesisGenerationParams: {
            synthesisTemperatureConfigTitle: 'Temperaturindstillinger (analyser)',
            synthesisTemperatureConfigTooltip:
              'Temperatur for hver analysetilstand, pr. model. Lave værdier giver mere stabile analyser, høje værdier mere opfindsomme.',
          },
          generationParams: { show: 'Vis', hide: 'Skjul', default: 'standard' },
        },
      },
    },
  },
  orchestration: {
    synthesisModesTooltipTitle: 'Analysetilstande',
    synthesisMode: {
      meta: 'Metaanalyse',
      metaDesc:
        'Træder et skridt tilbage fra debatten: hvordan modellerne argumenterede, og hvilke rammer og antagelser der prægede udvekslingen.',
      balanced: 'Integrerende syntese',
      balancedDesc: 'Samler holdningerne i én sammenhængende fremstilling og bevarer hver models bidrag.',
      emergent: 'Emergensanalyse',
      emergentDesc: 'Leder efter idéer, som ingen model udtrykte alene, men som opstår af udvekslingen.',
      disagreements: 'Spændingskort',
      disagreementsDesc: 'Kortlægger uenighederne, deres årsager og hvor langt holdningerne ligger fra hinanden.',
      archaeology: 'Kritisk arkæologi',
      archaeologyDesc: 'Graver under argumenterne efter skjulte præmisser, værdier og blinde vinkler.',
      prospective: 'Mulighedernes horisont',
      prospectiveDesc: 'Åbner debatten mod scenarier, konsekvenser og spørgsmål til det videre forløb.',
      argumentative_evaluation: 'Argumentationsvurdering',
      argumentative_evaluationDesc: 'Vejer styrken af hvert argument: belæg, logik og mulige fejlslutninger.',
    },
  },
};

const no: ModelsTexts = {
  common: {
    modelWarnings: {
      'deepseek-reasoner': 'Svært lange svar (~16k tokens). Best for 2–5 runder, kan bli mettet etter 6 runder.',
      'gemini-2.5-pro':
        'Fare for avkorting etter 6–8 runder med ordrike modeller. Stabil i 15+ runder med standardmodeller.',
    },
    modelWebAccess: { badge: 'Nettilgang', tooltip: 'Denne modellen har tilgang til nettet.' },
    modelReasoning: { badge: 'Resonnering', tooltip: 'Viser resonneringskjeden i grensesnittet.' },
    modelTemperatureLock: {
      badge: 'Låst',
      tooltip: 'Temperaturen er låst av leverandøren ({{value}}). All inndata ignoreres på API-nivå.',
    },
    placeholders: { selectModel: 'Velg en modell...', selectSynthesisModel: 'Velg en analysemodell...' },
    labels: {
      strategies: 'Strategier',
      synthesisAnalysisTab: 'Analyser',
      summaries: 'Sammendrag',
      orchestrationDescription: 'Modeller som brukes som standard.',
      synthesisTabDescription: 'Standardmodell og -modus for analyser som skrives på forespørsel under en debatt.',
      synthesisModelHint: 'Bare modeller som egner seg for lange analyser tilbys. Den lokale modellen tilbys ikke.',
      synthesisModeFooterNote: 'Modusen kan også endres i hver økt før en analyse skrives.',
      contextSummaries: 'Kontekstsammendrag',
      contextSummariesDescription:
        'Under lange debatter oppsummerer en sammendragsmodell dialogen jevnlig, slik at modellene holder tråden uten å overskride konteksten sin.',
      summaryModel: 'Sammendragsmodell',
    },
    actions: {
      reset: 'Tilbakestill',
      show: 'Vis',
      hide: 'Skjul',
      validate: 'Kontroller',
      validating: 'Kontrollerer...',
    },
    modelSelection: {
      unavailableInSelection_one: '{{count}} valgt modell er ikke tilgjengelig:',
      unavailableInSelection_other: '{{count}} valgte modeller er ikke tilgjengelige:',
      removeUnavailable: 'Fjern utilgjengelige',
      resetAll: 'Tilbakestill alt',
      minTwoModelsRequired: 'Minst 2 modeller kreves',
    },
    alerts: {
      cacheResetSuccess:
        'Hurtigbufferen er tilbakestilt!\n\nAPI-nøklene er beholdt.\nModellene er synkronisert og oppdatert.',
      error: 'Feil: {{message}}',
    },
  },
  settings: {
    resetCacheTooltip: 'Tilbakestill nøkkeltestene og synkroniser modellene på nytt',
    syncModelsTooltip: 'Synkroniser modellene leverandørene dine tilbyr',
    apiKeysSection: {
      securityNoteTitle: 'Sikkerhet:',
      securityNote:
        'nøklene dine lagres i systemets sikre lager for påloggingsinformasjon og sendes bare til den lokale serveren, med hver forespørsel.',
      localBackendStartingTitle: 'Starter den lokale serveren…',
      localBackendStartingBody: 'Den lokale serveren starter. Nøkkeltesting blir tilgjengelig om noen sekunder.',
      localBackendBannerTitle: 'Lokal server utilgjengelig',
      localBackendBannerBody:
        'Den lokale Quillastro-serveren (port 8000) svarer ikke. Nøkler kan ikke testes og debatter kan ikke startes før den er tilbake.',
      localBackendRetry: 'Prøv igjen',
      localBackendShowDiagnostics: 'Vis diagnostikk',
      localBackendDiagTitle: 'Diagnosefiler',
      localBackendDiagFolderError: 'Loggmappen kunne ikke fastslås: {{error}}',
      localBackendDiagStartup: 'Oppstartslogg',
      localBackendDiagPython: 'Serverens feilutdata',
      localBackendDiagStatus: 'Omdirigeringsstatus',
      localBackendDiagCopy: 'Kopier sti',
      localBackendCopied: 'Stien er kopiert til utklippstavlen.',
      localBackendLogFolder: 'Loggfilene til den lokale serveren ligger i denne mappen:',
      localBackendValidationBlocked:
        'Den lokale Quillastro-serveren (port 8000) kan ikke nås. Prøv igjen om noen sekunder; hvis problemet vedvarer, start Quillastro på nytt.',
      validationTimeout: 'Nøkkelen kunne ikke testes: svaret tok for lang tid. Prøv igjen senere.',
      validationServiceUnreachable:
        'Nøkkelen kunne ikke testes: den lokale serveren svarte ikke. Prøv igjen om noen sekunder.',
      validationProviderUnreachable:
        'Nøkkelen kunne ikke testes: leverandøren kunne ikke nås eller svarte med en feil. Prøv igjen senere.',
      valid: 'Gyldig',
      invalid: 'Ugyldig',
      notConfigured: 'Ikke konfigurert',
      notValidated: 'Ikke kontrollert',
      getApiKey: 'Skaff en API-nøkkel',
      keyShouldStartWith: 'Nøkkelen bør begynne med «{{prefix}}»',
      keyNotStored:
        'Denne nøkkelen kunne ikke lagres i systemets sikre lager. Den virker foreløpig, men går tapt når programmet lukkes.',
      invalidKeyOrNoModels: 'Ugyldig eller utløpt nøkkel, eller ingen modeller tilgjengelige for denne kontoen.',
      keysStatusTitle: 'Status for nøklene',
      syncSuccess:
        'Modellsynkroniseringen er fullført!\n\nNye tilgjengelige modeller er lagt til.\nUtilgjengelige modeller er deaktivert.',
      syncError: 'Modellsynkroniseringen mislyktes: {{error}}',
    },
  },
  strategies: {
    debateMode: {
      convergent: 'Konvergent',
      constructive: 'Konstruktiv',
      balanced: 'Balansert',
      critical: 'Kritisk',
      refutative: 'Tilbakevisende',
    },
    crossDialogue: {
      turnCard: { modelAlias: 'Modell {{letter}}', modelAliasNumber: 'Modell {{number}}' },
      view: {
        messages: {
          contextSummaryTooltip:
            'Sammendragsmodellen kondenserer dialogen med noen runders mellomrom.\nEtter hver synkronisering velges den billigste tilgjengelige modellen, med mindre du velger en selv.',
        },
        placeholders: { chooseSummaryModel: 'Velg en sammendragsmodell...' },
      },
    },
    crossDialogueAdaptive: {
      view: {
        messages: {
          synthesisGenerationParams: {
            synthesisTemperatureConfigTitle: 'Temperaturinnstillinger (analyser)',
            synthesisTemperatureConfigTooltip:
              'Temperatur for hver analysemodus, per modell. Lave verdier gir stødigere analyser, høye verdier mer oppfinnsomme.',
          },
          generationParams: { show: 'Vis', hide: 'Skjul', default: 'standard' },
        },
      },
    },
  },
  orchestration: {
    synthesisModesTooltipTitle: 'Analysemoduser',
    synthesisMode: {
      meta: 'Metaanalyse',
      metaDesc:
        'Tar et skritt tilbake fra debatten: hvordan modellene argumenterte, og hvilke rammer og antakelser som preget utvekslingen.',
      balanced: 'Integrerende syntese',
      balancedDesc: 'Samler standpunktene i én sammenhengende fremstilling og beholder hver modells bidrag.',
      emergent: 'Emergensanalyse',
      emergentDesc: 'Leter etter ideer som ingen modell uttrykte alene, men som vokser fram av utvekslingen.',
      disagreements: 'Spenningskart',
      disagreementsDesc: 'Kartlegger uenighetene, årsakene og hvor langt fra hverandre standpunktene ligger.',
      archaeology: 'Kritisk arkeologi',
      archaeologyDesc: 'Graver under argumentene etter skjulte premisser, verdier og blindsoner.',
      prospective: 'Mulighetenes horisont',
      prospectiveDesc: 'Åpner debatten mot scenarier, konsekvenser og spørsmål for det videre.',
      argumentative_evaluation: 'Argumentasjonsvurdering',
      argumentative_evaluationDesc: 'Veier styrken i hvert argument: belegg, logikk og mulige feilslutninger.',
    },
  },
};

const texts = { 'fr-FR': frFR, 'en-US': enUS, es, it, de, nl, pt, pl, sv, da, no };
type Language = keyof typeof texts;

const apiKeysMissing: Record<Language, string> = {
  'fr-FR': 'Clés API manquantes pour : {{keys}}. Configurez vos clés API dans les paramètres.',
  'en-US': 'Missing API keys for: {{keys}}. Configure your API keys in settings.',
  es: 'Faltan claves API para: {{keys}}. Configure sus claves API en los ajustes.',
  it: 'Chiavi API mancanti per: {{keys}}. Configura le tue chiavi API nelle impostazioni.',
  de: 'Fehlende API-Schlüssel für: {{keys}}. Richten Sie Ihre API-Schlüssel in den Einstellungen ein.',
  nl: 'Ontbrekende API-sleutels voor: {{keys}}. Stel uw API-sleutels in bij de instellingen.',
  pt: 'Chaves de API em falta para: {{keys}}. Configure as suas chaves de API nas definições.',
  pl: 'Brak kluczy API dla: {{keys}}. Skonfiguruj klucze API w ustawieniach.',
  sv: 'API-nycklar saknas för: {{keys}}. Ange dina API-nycklar i inställningarna.',
  da: 'Manglende API-nøgler for: {{keys}}. Angiv dine API-nøgler i indstillingerne.',
  no: 'Manglende API-nøkler for: {{keys}}. Legg inn API-nøklene dine i innstillingene.',
};

// Label of an analysis turn that carries no mode.
const synthesisWithoutMode: Record<Language, string> = {
  'fr-FR': 'Synthèse',
  'en-US': 'Synthesis',
  es: 'Síntesis',
  it: 'Sintesi',
  de: 'Synthese',
  nl: 'Synthese',
  pt: 'Síntese',
  pl: 'Synteza',
  sv: 'Syntes',
  da: 'Syntese',
  no: 'Syntese',
};

/** The strategy views name the analysis modes under keys of their own, with the same texts. */
function viewTexts(language: Language): ResourceBundle[string] {
  const names = texts[language].orchestration.synthesisMode as Record<string, string>;
  const synthesisModes: Record<string, string> = { default: synthesisWithoutMode[language] };
  for (const mode of offeredSynthesisModes) synthesisModes[mode] = names[mode];
  return {
    errors: { apiKeysMissing: apiKeysMissing[language] },
    strategies: {
      crossDialogue: { view: { synthesisModes } },
      crossDialogueAdaptive: { view: { synthesisModes } },
    },
  };
}

export default mergeResourceBundles([
  texts,
  Object.fromEntries((Object.keys(texts) as Language[]).map((language) => [language, viewTexts(language)])),
]);
