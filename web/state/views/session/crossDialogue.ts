// The cross dialogue family (plain and adaptive): two models, a form that is the
// launch, a configuration stored by the launch.
import {
  adaptiveVariant,
  buildAnalysisRequest,
  buildContinueRequest,
  buildLaunchRequest,
  checkLaunch,
  configFromFirstEntry,
  configFromForm,
  CONTINUE_TIMEOUT_MS,
  continueEnableSummary,
  continueSummaryModel,
  continueSummaryTokens,
  lastStrategyStateInTurns,
  plainModelsNotAvailableText,
  plainVariant,
  strategyStateOfResult,
  type CrossConfig,
  type CrossForm,
  type CrossVariant,
  type RequestFallbacks,
} from '@core/debate/crossDialogue';
import {
  analysesKeptAsRecords,
  buildCrossSnapshot,
  loadCrossSnapshot,
  mergeAnalyses,
  viewConfigFromStored,
} from '@core/debate/crossSessionRecords';
import { isDebateMode, normalizeDebateMode, type DebateMode } from '@core/debate/modes';
import { isSynthesisPseudoTurn } from '@core/debate/synthesisTurn';
import { extractConfigFromTurn } from '@core/debate/turnMetrics';
import { currentAdaptiveMetrics, sessionTotals } from '@core/session/metrics';
import { sessionTitle } from '@core/session/saving';
import { normalizeTurnList } from '@core/session/turns';
import type { SessionSnapshot, SynthesisRecord } from '@core/sessions/types';
import { createSession } from './engine';
import type { SessionAdapter, SessionDeps, SessionState } from './types';

/** The form of a cross dialogue screen, with its configuration card's state. */
export type CrossSessionForm = CrossForm & { configCardOpen: boolean };

export type CrossState = SessionState<CrossSessionForm, CrossConfig>;
export type CrossAdapter = SessionAdapter<CrossSessionForm, CrossConfig, CrossSessionForm>;

export const PLAIN_SHOWN_TURNS = 50;
export const ADAPTIVE_SHOWN_TURNS = 500;

/** The user's pair of models: the slots start from it, and go back to it with a new session. */
const savedPair = (deps: SessionDeps) => deps.settings().selectedOrchestrationModels.slice(0, 2);

function firstForm(variant: CrossVariant, deps: SessionDeps): CrossSessionForm {
  const settings = deps.settings();
  const adaptive = variant.id === 'adaptive';
  return {
    selectedModels: savedPair(deps),
    systemPrompts: {},
    maxInputTokens: variant.firstInputTokens,
    maxOutputTokens: variant.firstOutputTokens,
    continueMaxInput: variant.firstContinueInput,
    continueMaxOutput: variant.firstContinueOutput,
    subject: '',
    summaryModelId: null,
    enableSummary: true,
    maxSummaryTokens: variant.summaryTokens,
    debateMode: 'balanced',
    adaptiveTemperature: true,
    generationOverrides: {},
    routerAutoAdjust: false,
    anonymization: false,
    analysisModelId: adaptive ? settings.defaultSynthesisModelId : null,
    analysisMode: adaptive ? settings.defaultSynthesisModeId : 'meta',
    sessionSynthesisParams: {},
    intervention: '',
    focusOnly: false,
    configCardOpen: true,
  };
}

function resetForm(
  variant: CrossVariant,
  form: CrossSessionForm,
  deps: SessionDeps,
  kind: 'new' | 'clearing',
): CrossSessionForm {
  const adaptive = variant.id === 'adaptive';
  const next: CrossSessionForm = {
    ...form,
    selectedModels: savedPair(deps),
    systemPrompts: {},
    maxInputTokens: kind === 'new' ? variant.newSessionInput : variant.clearingInput,
    maxOutputTokens: kind === 'new' ? variant.newSessionOutput : variant.clearingOutput,
    continueMaxInput: kind === 'new' ? variant.newSessionContinueInput : variant.clearingContinueInput,
    continueMaxOutput: kind === 'new' ? variant.newSessionContinueOutput : variant.clearingContinueOutput,
    subject: '',
    summaryModelId: null,
    maxSummaryTokens: variant.summaryTokens,
    debateMode: 'balanced',
    intervention: '',
    focusOnly: false,
    configCardOpen: true,
  };
  if (adaptive || kind === 'clearing') {
    next.analysisModelId = null;
    next.sessionSynthesisParams = {};
  }
  if (kind === 'new' && adaptive) {
    next.anonymization = false;
    next.routerAutoAdjust = false;
  }
  if (kind === 'clearing') next.enableSummary = true;
  return next;
}

function fallbacksOf(config: CrossConfig, deps: SessionDeps): RequestFallbacks {
  return {
    defaultSummaryModelId: deps.settings().defaultSummaryModelId,
    storeSummaryModelId: config.summaryModelId,
    storeEnableSummary: config.enableSummary,
  };
}

/** The form as a stored configuration fills it. */
function formOfConfig(variant: CrossVariant, config: CrossConfig): Partial<CrossSessionForm> {
  return {
    selectedModels: [...config.selectedModels],
    systemPrompts: { ...config.systemPrompts },
    maxInputTokens: config.maxInputTokensPerModel,
    maxOutputTokens: config.maxOutputTokensPerModel,
    continueMaxInput: config.maxInputTokensPerModel,
    continueMaxOutput: config.maxOutputTokensPerModel,
    subject: config.initialPrompt,
    summaryModelId: config.summaryModelId,
    enableSummary: config.enableSummary,
    maxSummaryTokens: config.maxSummaryTokens,
    anonymization: config.anonymizationEnabled,
    ...(variant.id === 'adaptive' ? { debateMode: normalizeDebateMode(config.debateMode) } : {}),
    ...(config.modelGenerationParams ? { generationOverrides: config.modelGenerationParams } : {}),
    configCardOpen: false,
  };
}

/** The analysis records of a session: those of its analysis turns, and those a loaded session kept only as records. */
export function crossAnalysisRecords(state: Pick<CrossState, 'turns' | 'storedAnalyses'>): SynthesisRecord[] {
  return mergeAnalyses(state.storedAnalyses, state.turns);
}

function crossAdapter(variant: CrossVariant): CrossAdapter {
  const adaptive = variant.id === 'adaptive';
  const missingConfiguration = adaptive
    ? 'errors:missingConfiguration'
    : 'strategies:crossDialogue.view.errors.missingConfiguration';
  return {
    strategyId: variant.strategyId,
    tag: variant.tag,
    initialForm: (deps) => firstForm(variant, deps),
    resetForm: (form, deps, kind) => resetForm(variant, form, deps, kind),
    configuration: (state) => state.config,

    launchInput: (state) => state.form,
    checkLaunch: (form, deps) => {
      const refusal = checkLaunch(form.subject, form.selectedModels, deps.settings().models);
      if (!refusal) return null;
      if (refusal.key !== 'strategies:crossDialogue.view.errors.modelsNotAvailable') return deps.translate(refusal.key);
      return adaptive
        ? deps.translate(refusal.key, { models: refusal.models })
        : plainModelsNotAvailableText(refusal.models);
    },
    launchConfig: (form) => {
      const config = configFromForm(variant, form);
      if (adaptive && Object.keys(form.generationOverrides).length > 0)
        config.modelGenerationParams = form.generationOverrides;
      return config;
    },
    launchKeys: (form, deps) => ({
      models: form.selectedModels,
      summaryModelId: form.summaryModelId ?? deps.settings().defaultSummaryModelId ?? null,
      enableSummary: form.enableSummary,
    }),
    buildLaunch: (form, ctx, deps) =>
      buildLaunchRequest(variant, form, ctx, { defaultSummaryModelId: deps.settings().defaultSummaryModelId }),

    checkContinue: (_state, config) => (config ? null : missingConfiguration),
    continueKeys: (state, config, deps) => {
      const fallbacks = fallbacksOf(config, deps);
      return {
        models: config.selectedModels,
        summaryModelId: continueSummaryModel(state.form, fallbacks) || null,
        enableSummary: adaptive ? continueEnableSummary(state.form, fallbacks) : state.form.enableSummary,
      };
    },
    buildContinue: (state, config, ctx, deps) => {
      const f = state.form;
      const fallbacks = fallbacksOf(config, deps);
      // The service holds the session: its state does not travel with the request.
      const request = buildContinueRequest(variant, f, config, ctx, null, fallbacks);
      const summaryModel = continueSummaryModel(f, fallbacks);
      const enableSummary = adaptive ? continueEnableSummary(f, fallbacks) : f.enableSummary;
      const next: CrossConfig = {
        ...config,
        maxInputTokensPerModel: f.continueMaxInput,
        maxOutputTokensPerModel: f.continueMaxOutput,
        summaryModelId: summaryModel || null,
        enableSummary,
        maxSummaryTokens: continueSummaryTokens(variant, f, config),
        debateMode: adaptive ? normalizeDebateMode(f.debateMode) : 'balanced',
      };
      const changed = (Object.keys(next) as (keyof CrossConfig)[]).some((key) => next[key] !== config[key]);
      return { request, config: changed ? next : undefined };
    },
    checkAnalysis: (state, config) =>
      config && state.form.analysisModelId
        ? null
        : 'strategies:crossDialogue.view.errors.missingConfigurationOrSummaryModel',
    analysisKeys: (state, config) => ({
      models: config.selectedModels,
      enableSummary: false,
      analysisModelId: state.form.analysisModelId,
    }),
    buildAnalysis: (state, config, ctx, deps) =>
      buildAnalysisRequest(variant, state.form, config, ctx, null, deps.settings().synthesisGenerationParams),
    provisionalModels: (state) => state.config?.selectedModels ?? state.form.selectedModels,

    stateOfResult: (result) => strategyStateOfResult(result),
    afterResult: (state, turn) => {
      // The service may name the summary model it chose: the next continue uses it.
      const chosen = turn.strategy_params?.summary_model_id;
      if (isSynthesisPseudoTurn(turn) || typeof chosen !== 'string' || !chosen.trim()) return {};
      return { form: { ...state.form, summaryModelId: chosen } };
    },
    restoreState: (state) => (adaptive ? (state.strategyState ?? lastStrategyStateInTurns(state.turns) ?? null) : null),
    // The service's state of the last result still tells of the cancelled entry (its analysis, its
    // summary): the state the remaining last turn carries takes its place.
    afterCancel: () => ({ strategyState: null }),

    buildSnapshot: (state, stored, deps) => {
      if (state.turns.length === 0) return null;
      const snapshot = buildCrossSnapshot({
        variant,
        sessionId: state.sessionId,
        turns: state.turns,
        config: state.config,
        storeMetrics: sessionTotals(state.turns, state.storedTotals),
        adaptiveMetrics: adaptive ? currentAdaptiveMetrics(state.turns) : null,
        formDebateMode: state.form.debateMode,
        generationOverrides: state.form.generationOverrides,
        sessionSynthesisParams: state.form.sessionSynthesisParams,
        strategyState: adaptive ? state.strategyState : null,
        previous: stored,
        purpose: 'save',
        defaultTitle: deps.translate('strategies:crossDialogue.view.fallbacks.defaultTitle'),
      });
      // Analyses kept only as records by an earlier version stay with the session.
      const records = adaptive ? crossAnalysisRecords(state) : [];
      return {
        ...snapshot,
        title: sessionTitle(stored, snapshot.title),
        ...(records.length > (snapshot.syntheses?.length ?? 0) ? { syntheses: records } : {}),
      };
    },
    readSnapshot: (snapshot: SessionSnapshot, deps) => {
      if (snapshot.strategyId && snapshot.strategyId !== 'unknown' && snapshot.strategyId !== variant.strategyId)
        return null;
      const turns = normalizeTurnList(Array.isArray(snapshot.turns) ? snapshot.turns : []);
      if (turns.length === 0) return null;
      const view = loadCrossSnapshot(variant, { ...snapshot, turns });
      let config: CrossConfig | null = view.config.selectedModels.length > 0 ? view.config : null;
      if (!config) {
        // Sessions of earlier versions: the configuration their first turn carries.
        const rebuilt = extractConfigFromTurn(turns[0], deps.settings().models);
        config = rebuilt ? viewConfigFromStored(variant, rebuilt) : null;
        if (config && config.selectedModels.length === 0) config = null;
      }
      if (!config && !adaptive) config = configFromFirstEntry(turns[0]);
      return {
        turns,
        config,
        form: {
          ...(config ? formOfConfig(variant, config) : {}),
          ...(adaptive && config && isDebateMode(config.debateMode) ? { debateMode: config.debateMode } : {}),
          sessionSynthesisParams: view.sessionSynthesisParams,
          configCardOpen: false,
        },
        strategyState: view.strategyState ?? null,
        storedAnalyses: analysesKeptAsRecords(view.analyses, turns),
      };
    },

    continueTimeoutMs: adaptive ? CONTINUE_TIMEOUT_MS : null,
    shownCap: adaptive ? ADAPTIVE_SHOWN_TURNS : PLAIN_SHOWN_TURNS,
    mirrorSnapshot: !adaptive,
  };
}

export const crossDialogueAdaptive = crossAdapter(adaptiveVariant);
export const crossDialoguePlain = crossAdapter(plainVariant);

export function crossDialogue(variant: CrossVariant): CrossAdapter {
  return variant.id === 'adaptive' ? crossDialogueAdaptive : crossDialoguePlain;
}

/** A cross dialogue screen's session: the engine with the cross adapter of its variant. */
export function createCrossSession(variant: CrossVariant, deps: SessionDeps) {
  const session = createSession(crossDialogue(variant), deps);
  return {
    ...session,
    variant,
    setDebateMode: (mode: DebateMode) => session.setForm({ debateMode: mode }),
  };
}

export type CrossSession = ReturnType<typeof createCrossSession>;
