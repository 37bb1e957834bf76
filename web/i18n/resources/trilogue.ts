// Texts of the two trilogue screens: rows, configuration panels, next turn and errors.

const modes = ['convergent', 'constructive', 'balanced', 'critical', 'refutative'] as const;

const enModeNames = {
  convergent: 'Convergent',
  constructive: 'Constructive',
  balanced: 'Balanced',
  critical: 'Critical',
  refutative: 'Refutative',
};
const frModeNames = {
  convergent: 'Convergent',
  constructive: 'Constructif',
  balanced: 'Équilibré',
  critical: 'Critique',
  refutative: 'Réfutatif',
};

const enModeDescriptions = {
  convergent: 'The three models look for common ground and build one shared answer.',
  constructive: 'The models add to each other’s ideas and improve them.',
  balanced: 'Agreement and disagreement in equal measure.',
  critical: 'The models test each other’s claims and point out weaknesses.',
  refutative: 'The models try to refute each other’s positions.',
};
const frModeDescriptions = {
  convergent: 'Les trois modèles cherchent un terrain d’entente et construisent une réponse commune.',
  constructive: 'Les modèles enrichissent et améliorent les idées des autres.',
  balanced: 'Accord et désaccord à parts égales.',
  critical: 'Les modèles éprouvent les affirmations des autres et en relèvent les faiblesses.',
  refutative: 'Les modèles cherchent à réfuter les positions des autres.',
};

const divergence = (title: string, names: Record<string, string>, descriptions: Record<string, string>) => ({
  title,
  ...Object.fromEntries(modes.map((m) => [m, { name: names[m], description: descriptions[m] }])),
});

const enAnalysisModes = {
  meta: 'Meta-analysis',
  balanced: 'Integrative synthesis',
  emergent: 'Emergence analysis',
  disagreements: 'Tension mapping',
  archaeology: 'Critical archaeology',
  prospective: 'Horizon of possibilities',
  argumentative_evaluation: 'Argument evaluation',
  default: 'Synthesis',
};
const frAnalysisModes = {
  meta: 'Méta-analyse',
  balanced: 'Synthèse intégrative',
  emergent: 'Analyse des émergences',
  disagreements: 'Cartographie des tensions',
  archaeology: 'Archéologie critique',
  prospective: 'Horizon des possibles',
  argumentative_evaluation: 'Évaluation argumentative',
  default: 'Synthèse',
};

export default {
  'en-US': {
    common: {
      reset: 'Reset',
      turnBadges: {
        summaryAndMetrics: 'Summary and metrics',
        metrics: 'Metrics',
        contextSummaryCollapsibleTitle: 'Context summary',
      },
    },
    errors: {
      invalidSessionState: 'The session state is invalid (missing models). Please launch an initial turn.',
      noResponse: 'No response',
    },
    orchestration: {
      fallback: { tooltip: 'Switching from {{from}} to {{to}} ({{reason}})' },
      loading: { session: 'Loading session...' },
    },
    strategies: {
      crossDialogue: {
        turnCard: { lengthCharacters: 'Length: {{count}} characters', mode: 'Mode', byRouter: 'the router' },
        view: {
          errors: { emptyInitialPrompt: 'Enter a subject first.' },
          messages: { summaryUsedInSynthesis: 'This analysis used the context summary.' },
          options: { disableSummary: 'None (disable automatic summaries)' },
          placeholders: { selectModel: 'Select a model…', selectSummaryModel: 'Select an analysis model…' },
        },
      },
      crossDialogueAdaptive: { view: { debateModes: enModeNames } },
      crossTrilogue: {
        view: {
          title: 'Cross trilogue',
          description: 'Three models answer the subject, then, turn after turn, each answers the other two.',
          labels: {
            nextTurn: 'Next turn',
            userIntervention: 'User intervention (optional)',
            subject: 'Trilogue subject',
          },
          messages: {
            launchDialogue: 'Launch trilogue',
            continueTrilogue: 'Continue trilogue',
            selectMoreModels: 'Select {{count}} more model(s) (exactly 3 required)',
            sessionTurnsOnly: '{{turns}} turn{{turnsPlural}}',
            costLabel: 'Cost',
          },
          placeholders: { userIntervention: 'Add a remark, a question or a direction for the three models…' },
          errors: { exactlyThreeModelsRequired: 'Exactly 3 models must be selected for a trilogue' },
        },
      },
      crossTrilogueAdaptive: {
        view: {
          title: 'Adaptive Cross Trilogue',
          description:
            'A cross trilogue in which you choose the debate mode of each turn; a router recommends the next level.',
          labels: {
            nextTurn: 'Next turn',
            userIntervention: 'Intervention in trilogue (optional)',
            subject: 'Trilogue subject',
            debateMode: 'Debate mode',
          },
          messages: {
            launchDialogue: 'Launch trilogue',
            continueTrilogue: 'Continue trilogue',
            turnInProgress: 'Turn in progress...',
            generateButton: 'Generate',
            generating: 'Generating...',
            selectMoreModels: 'Select {{count}} more model(s) (exactly 3 required)',
            sessionTurnsOnly: '{{turns}} turn{{turnsPlural}}',
            userLabel: 'User',
            focusToggleLabel: 'Focus',
            focusToggleTooltip: 'The next turn answers your intervention only, not the other models.',
            guidanceTooltip: 'Your intervention is given to the three models with the next turn.',
            interventionPlaceholder: 'Your remark, question or direction for the three models…',
            synthesisCardTitleFormat: 'Analysis #{{number}} - {{mode}} - {{modelName}}',
            validationResult: 'Validation result',
            noChangeDetected: 'No change detected.',
            advancedSettingsTitle: 'Advanced settings',
            adaptiveTemperatureTitle: 'Adaptive temperature',
            adaptiveTemperatureTooltip: 'Each model uses a temperature suited to the debate mode of the turn.',
            default: 'default',
            topP: 'Top-P',
            thinking: 'Thinking level',
            generationParams: {
              show: 'Show',
              hide: 'Hide',
              temperatureConfigTitle: 'Temperature configuration per model',
              temperatureConfigTooltip: 'The temperature each model uses in each debate mode.',
            },
          },
          placeholders: { initialPrompt: 'The subject the three models debate…' },
          errors: {
            exactlyThreeModelsRequired: 'Exactly 3 models must be selected for a trilogue',
            apiKeyRequired: '{{provider}} API key required',
          },
          fallbacks: { defaultTitle: 'Adaptive trilogue' },
          tooltips: { syncModels: 'Sync the model lists', advancedSettings: 'Advanced settings', close: 'Close' },
          stats: { available: 'available', new: 'new', unavailable: 'unavailable' },
          divergence: divergence('Debate modes', enModeNames, enModeDescriptions),
          synthesisModes: enAnalysisModes,
        },
      },
    },
  },
  'fr-FR': {
    common: {
      reset: 'Réinitialiser',
      turnBadges: {
        summaryAndMetrics: 'Résumé et métriques',
        metrics: 'Métriques',
        contextSummaryCollapsibleTitle: 'Résumé de contexte',
      },
    },
    errors: {
      invalidSessionState: 'L’état de la session est invalide (modèles manquants). Veuillez lancer un tour initial.',
      noResponse: 'Pas de réponse',
    },
    orchestration: {
      fallback: { tooltip: 'Passage de {{from}} à {{to}} ({{reason}})' },
      loading: { session: 'Chargement de la session...' },
    },
    strategies: {
      crossDialogue: {
        turnCard: { lengthCharacters: 'Longueur : {{count}} caractères', mode: 'Mode', byRouter: 'le routeur' },
        view: {
          errors: { emptyInitialPrompt: 'Saisissez d’abord un sujet.' },
          messages: { summaryUsedInSynthesis: 'Cette analyse a utilisé le résumé de contexte.' },
          options: { disableSummary: 'Aucun (désactiver les résumés automatiques)' },
          placeholders: {
            selectModel: 'Sélectionnez un modèle…',
            selectSummaryModel: 'Sélectionnez un modèle d’analyse…',
          },
        },
      },
      crossDialogueAdaptive: { view: { debateModes: frModeNames } },
      crossTrilogue: {
        view: {
          title: 'Trilogue croisé',
          description: 'Trois modèles répondent au sujet puis, tour après tour, chacun répond aux deux autres.',
          labels: {
            nextTurn: 'Tour suivant',
            userIntervention: 'Intervention de l’utilisateur (facultative)',
            subject: 'Sujet du trilogue',
          },
          messages: {
            launchDialogue: 'Lancer le trilogue',
            continueTrilogue: 'Poursuivre le trilogue',
            selectMoreModels: 'Sélectionnez encore {{count}} modèle(s) (exactement 3 requis)',
            sessionTurnsOnly: '{{turns}} tour{{turnsPlural}}',
            costLabel: 'Coût',
          },
          placeholders: {
            userIntervention: 'Ajoutez une remarque, une question ou une orientation pour les trois modèles…',
          },
          errors: { exactlyThreeModelsRequired: 'Exactement 3 modèles doivent être sélectionnés pour un trilogue' },
        },
      },
      crossTrilogueAdaptive: {
        view: {
          title: 'Trilogue croisé adaptatif',
          description:
            'Un trilogue croisé dont vous choisissez le mode de débat à chaque tour ; un routeur recommande le niveau suivant.',
          labels: {
            nextTurn: 'Tour suivant',
            userIntervention: 'Intervention dans le trilogue (facultative)',
            subject: 'Sujet du trilogue',
            debateMode: 'Mode de débat',
          },
          messages: {
            launchDialogue: 'Lancer le trilogue',
            continueTrilogue: 'Poursuivre le trilogue',
            turnInProgress: 'Tour en cours...',
            generateButton: 'Générer',
            generating: 'Génération...',
            selectMoreModels: 'Sélectionnez encore {{count}} modèle(s) (exactement 3 requis)',
            sessionTurnsOnly: '{{turns}} tour{{turnsPlural}}',
            userLabel: 'Utilisateur',
            focusToggleLabel: 'Focus',
            focusToggleTooltip: 'Le tour suivant répond à votre seule intervention, pas aux autres modèles.',
            guidanceTooltip: 'Votre intervention est transmise aux trois modèles avec le tour suivant.',
            interventionPlaceholder: 'Votre remarque, question ou orientation pour les trois modèles…',
            synthesisCardTitleFormat: 'Analyse n°{{number}} - {{mode}} - {{modelName}}',
            validationResult: 'Résultat de la validation',
            noChangeDetected: 'Aucun changement détecté.',
            advancedSettingsTitle: 'Paramètres avancés',
            adaptiveTemperatureTitle: 'Température adaptative',
            adaptiveTemperatureTooltip: 'Chaque modèle utilise une température adaptée au mode de débat du tour.',
            default: 'défaut',
            topP: 'Top-P',
            thinking: 'Niveau de réflexion',
            generationParams: {
              show: 'Afficher',
              hide: 'Masquer',
              temperatureConfigTitle: 'Configuration de la température par modèle',
              temperatureConfigTooltip: 'La température de chaque modèle dans chaque mode de débat.',
            },
          },
          placeholders: { initialPrompt: 'Le sujet que débattent les trois modèles…' },
          errors: {
            exactlyThreeModelsRequired: 'Exactement 3 modèles doivent être sélectionnés pour un trilogue',
            apiKeyRequired: 'Clé API {{provider}} requise',
          },
          fallbacks: { defaultTitle: 'Trilogue adaptatif' },
          tooltips: {
            syncModels: 'Synchroniser les listes de modèles',
            advancedSettings: 'Paramètres avancés',
            close: 'Fermer',
          },
          stats: { available: 'disponibles', new: 'nouveaux', unavailable: 'indisponibles' },
          divergence: divergence('Modes de débat', frModeNames, frModeDescriptions),
          synthesisModes: frAnalysisModes,
        },
      },
    },
  },
};
