// The trilogue family (plain and adaptive): three models, launched from the form a
// configuration panel produces; the configuration is read from the first turn.
import { strategyStateOfResult } from '@core/debate/crossDialogue';
import type { SynthesisGenerationParams } from '@core/debate/generationParams';
import { anonymizedModelAlias } from '@core/debate/modelAliases';
import { normalizeSynthesisMode, type DebateMode } from '@core/debate/modes';
import { isSynthesisPseudoTurn } from '@core/debate/synthesisTurn';
import type { StrategySpecificState, Turn } from '@core/service/types';
import { currentAdaptiveMetrics } from '@core/session/metrics';
import { sessionTitle } from '@core/session/saving';
import { debateTurnsOf, normalizeTurnList } from '@core/session/turns';
import type { SessionSnapshot } from '@core/sessions/types';
import { LEGACY_STRATEGY_ID } from '@core/strategies';
import {
  buildTrilogueLaunchRequest,
  checkTrilogueLaunch,
  launchSummaryModel,
  type TriloguePanelForm,
  type TrilogueVariantId,
} from '@core/trilogue/panel';
import {
  analysisTurnFromRecord,
  buildAdaptiveContinueRequest,
  buildPlainContinueRequest,
  buildTrilogueAnalysisRequest,
  buildTrilogueSnapshot,
  configurationFromFirstTurn,
  stateHoldsThreeModels,
  stateOnTurn,
  triloguePart,
  TRILOGUE_STATE_KEY,
  type TrilogueConfiguration,
  type TrilogueStrategyId,
} from '@core/trilogue/session';
import { createSession } from './engine';
import type { ReadSession, SessionAdapter, SessionDeps, SessionForm, SessionState } from './types';

/** The next-turn settings of a trilogue session. */
export interface TrilogueForm extends SessionForm {
  debateMode: DebateMode;
  summaryModelId: string | null;
  enableSummary: boolean;
  maxSummaryTokens: number;
  routerAutoAdjust: boolean;
}

export type TrilogueState = SessionState<TrilogueForm, TrilogueConfiguration>;
export type TrilogueAdapter = SessionAdapter<TrilogueForm, TrilogueConfiguration, TriloguePanelForm>;

/** The adaptive view's next-turn settings start from the session's configuration. */
function settingsOf(config: TrilogueConfiguration | null): Partial<TrilogueForm> {
  return config
    ? {
        debateMode: config.debateMode,
        summaryModelId: config.summaryModelId,
        enableSummary: config.enableSummary,
        maxSummaryTokens: config.maxSummaryTokens,
      }
    : {};
}

/** The plain view's service state: its trilogue part. */
export const trilogueStateOf = (state: Pick<TrilogueState, 'strategyState'>): Record<string, unknown> | null =>
  triloguePart(state.strategyState);

/** A stored list: its turns, or for earlier snapshots the analyses rebuilt from its records. */
function turnsOfSnapshot(snapshot: SessionSnapshot, strategyId: TrilogueStrategyId): Turn[] {
  const turns = (snapshot.turns ?? [])
    .filter((turn) => turn && (turn.strategy_id === undefined || turn.strategy_id === strategyId))
    .map((turn) => ({ ...turn, strategy_id: strategyId }));
  const rebuilt = turns.some((turn) => isSynthesisPseudoTurn(turn))
    ? []
    : (snapshot.syntheses ?? []).map((record) => analysisTurnFromRecord(record, strategyId));
  return normalizeTurnList([...turns, ...rebuilt]);
}

/** Sessions whose fallbacks named a fourth model are still trilogues; a turn of more than three models is not. */
function mixesStrategies(turns: readonly Turn[]): boolean {
  return debateTurnsOf(turns).some(
    (turn) => new Set(turn.cycles.flatMap((c) => c.steps.flatMap((s) => s.model_ids ?? []))).size > 3,
  );
}

function trilogueAdapter(variant: TrilogueVariantId): TrilogueAdapter {
  const adaptive = variant === 'adaptive';
  const strategyId: TrilogueStrategyId = adaptive ? 'cross_trilogue_adaptive' : 'cross_trilogue';
  const configuration = (state: Pick<TrilogueState, 'turns'>) =>
    configurationFromFirstTurn(debateTurnsOf(state.turns)[0], adaptive);
  const sessionModels = (state: TrilogueState, config: TrilogueConfiguration) =>
    config.selectedModels.length > 0
      ? config.selectedModels
      : ((trilogueStateOf(state)?.model_ids as string[] | undefined) ?? []);

  return {
    strategyId,
    tag: adaptive ? '[CrossTrilogueAdaptiveView]' : '[CrossTrilogueView]',
    initialForm: (deps) => ({
      intervention: '',
      focusOnly: false,
      analysisModelId: null,
      analysisMode: adaptive ? 'meta' : normalizeSynthesisMode(deps.settings().defaultSynthesisModeId),
      sessionSynthesisParams: {},
      debateMode: 'balanced',
      summaryModelId: null,
      enableSummary: true,
      maxSummaryTokens: 1500,
      routerAutoAdjust: false,
    }),
    resetForm: (form) => ({
      ...form,
      intervention: '',
      focusOnly: false,
      analysisModelId: null,
      sessionSynthesisParams: {},
      debateMode: 'balanced',
      summaryModelId: null,
      enableSummary: true,
      maxSummaryTokens: 1500,
    }),
    configuration,

    launchInput: (_state, given) => {
      if (!given) throw new Error('A trilogue starts from the form of its configuration panel');
      return given;
    },
    checkLaunch: (form, deps) => {
      const refusal = checkTrilogueLaunch(variant, form, deps.settings().models);
      if (!refusal) return null;
      return 'text' in refusal ? refusal.text : deps.translate(refusal.key);
    },
    launchConfig: () => null,
    launchKeys: (form, deps) => {
      // The summary model sent (the chosen one, else the default) is the one whose key is needed.
      const summary = launchSummaryModel(form, deps.settings().defaultSummaryModelId) || null;
      return { models: form.selectedModels, summaryModelId: summary, enableSummary: form.enableSummary };
    },
    buildLaunch: (form, ctx, deps) =>
      buildTrilogueLaunchRequest(variant, form, ctx, deps.settings().defaultSummaryModelId),

    checkContinue: (state, config) => {
      if (!config) return 'strategies:crossDialogue.view.errors.missingConfiguration';
      const held = trilogueStateOf(state);
      return !adaptive && held && !stateHoldsThreeModels(held) ? 'errors:invalidSessionState' : null;
    },
    continueKeys: (state, config) =>
      adaptive
        ? {
            models: config.selectedModels,
            summaryModelId: state.form.summaryModelId ?? '',
            enableSummary: state.form.enableSummary,
          }
        : { models: sessionModels(state, config), summaryModelId: null, enableSummary: false },
    buildContinue: (state, config, ctx, deps) => {
      const f = state.form;
      // The service holds the session: its state does not travel with the request.
      if (!adaptive) return { request: buildPlainContinueRequest(ctx, { intervention: f.intervention, state: null }) };
      const models = config.selectedModels;
      let aliases: Record<string, string> | null = null;
      if (config.anonymizationEnabled && models.length === 3) {
        aliases = {};
        for (const id of models) aliases[id] = anonymizedModelAlias(id, models, true, deps.translate) ?? id;
      }
      return {
        request: buildAdaptiveContinueRequest(ctx, {
          intervention: f.intervention,
          focusOnly: f.focusOnly,
          debateMode: f.debateMode,
          routerAutoAdjust: f.routerAutoAdjust,
          enableSummary: f.enableSummary,
          summaryModelId: f.summaryModelId,
          maxSummaryTokens: f.maxSummaryTokens,
          aliases,
          generationParams: config.modelGenerationParams,
        }),
      };
    },
    checkAnalysis: (state, config) =>
      config && state.form.analysisModelId
        ? null
        : 'strategies:crossDialogue.view.errors.missingConfigurationOrSummaryModel',
    analysisKeys: (state, config) => ({
      models: sessionModels(state, config),
      enableSummary: false,
      analysisModelId: state.form.analysisModelId,
    }),
    buildAnalysis: (state, config, ctx, deps) =>
      buildTrilogueAnalysisRequest(strategyId, ctx, {
        modelId: state.form.analysisModelId ?? '',
        mode: state.form.analysisMode,
        anonymise: adaptive
          ? config.anonymizationEnabled
          : !!config.modelAliasMap && Object.keys(config.modelAliasMap).length > 0,
        globalParams: deps.settings().synthesisGenerationParams,
        sessionParams: state.form.sessionSynthesisParams,
      }),
    provisionalModels: (state, request) =>
      request.strategy_params.selected_models ?? configuration(state)?.selectedModels ?? [],

    stateOfResult: (result, turn) => stateOnTurn(turn) ?? strategyStateOfResult(result),
    afterResult: (state, _turn, kind) =>
      adaptive && kind === 'launch' ? { form: { ...state.form, ...settingsOf(configuration(state)) } } : {},
    afterCancel: () => (adaptive ? {} : { strategyState: null }),
    restoreState: (state): StrategySpecificState | null => {
      if (adaptive) return stateOnTurn(debateTurnsOf(state.turns).at(-1)) ?? null;
      const part = trilogueStateOf(state);
      return part ? { [TRILOGUE_STATE_KEY]: part } : null;
    },

    buildSnapshot: (state, stored, deps) => {
      const snapshot = buildTrilogueSnapshot({
        id: state.sessionId,
        strategyId,
        turns: state.turns,
        configuration: configuration(state),
        previous: stored,
        sessionSynthesisParams: state.form.sessionSynthesisParams,
        state: adaptive ? null : trilogueStateOf(state),
        adaptiveMetrics: adaptive ? currentAdaptiveMetrics(state.turns) : null,
        defaultTitle: adaptive
          ? deps.translate('strategies:crossTrilogueAdaptive.view.fallbacks.defaultTitle')
          : deps.translate('strategies:crossTrilogue.view.title'),
        now: new Date(),
      });
      return snapshot && { ...snapshot, title: sessionTitle(stored, snapshot.title) };
    },
    readSnapshot: (snapshot): ReadSession<TrilogueForm, TrilogueConfiguration> | null => {
      // A session an earlier version kept without a strategy opens here when its turns are trilogue turns.
      if (snapshot.strategyId && snapshot.strategyId !== strategyId && snapshot.strategyId !== LEGACY_STRATEGY_ID)
        return null;
      const turns = turnsOfSnapshot(snapshot, strategyId);
      if (turns.length === 0 || (adaptive && mixesStrategies(turns))) return null;
      const stored = snapshot.strategy_specific_state as Record<string, unknown> | undefined;
      const sessionSynthesisParams =
        (snapshot.config?.sessionSynthesisGenerationParams as SynthesisGenerationParams | undefined) ?? {};
      return {
        turns,
        config: null,
        form: {
          sessionSynthesisParams,
          analysisModelId: null,
          ...(adaptive ? settingsOf(configuration({ turns })) : {}),
        },
        strategyState:
          !adaptive && stored && triloguePart(stored) ? { [TRILOGUE_STATE_KEY]: triloguePart(stored) } : null,
        storedAnalyses: [],
      };
    },

    continueTimeoutMs: null,
    shownCap: null,
    mirrorSnapshot: false,
  };
}

export const trilogue = trilogueAdapter('plain');
export const trilogueAdaptive = trilogueAdapter('adaptive');

export function trilogueFamily(variant: TrilogueVariantId): TrilogueAdapter {
  return variant === 'adaptive' ? trilogueAdaptive : trilogue;
}

/** A trilogue screen's session: the engine with the trilogue adapter of its variant. */
export function createTrilogueSession(variant: TrilogueVariantId, deps: SessionDeps) {
  return { ...createSession(trilogueFamily(variant), deps), variant };
}

export type TrilogueSession = ReturnType<typeof createTrilogueSession>;
