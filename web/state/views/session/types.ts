// The contract between the session engine and a strategy family: the engine runs
// the lifecycle, an adapter says what differs (forms, requests, snapshot, policies).
import type { SynthesisGenerationParams } from '@core/debate/generationParams';
import type { SynthesisMode } from '@core/debate/modes';
import type { TranslateFn } from '@core/service/errors';
import type { restoreSession } from '@core/service/sessions';
import type { runOrchestrationStream } from '@core/service/stream';
import type {
  DeleteLastTurnResponse,
  OrchestratorResult,
  RunRequest,
  StrategyId,
  StrategySpecificState,
  Turn,
} from '@core/service/types';
import type { Activity } from '@core/session/activity';
import type { SaveFailure, SaveStatus, StoredTotals } from '@core/session/saving';
import type { SessionSnapshot, SynthesisRecord } from '@core/sessions/types';
import type { FallbackInfo } from '@core/trilogue/pivot';
import type { Question } from '@state/frame/questions';
import type { collectRunApiKeys } from '@state/settings/runKeys';
import type { SettingsState } from '@state/settings/settingsStore';
import type { UnsavedSessions } from './unsavedSessions';

/** What every family's form holds for the next turn and the analysis. */
export interface SessionForm {
  intervention: string;
  focusOnly: boolean;
  analysisModelId: string | null;
  analysisMode: SynthesisMode;
  sessionSynthesisParams: SynthesisGenerationParams;
}

export interface SessionState<F extends SessionForm, C> {
  sessionId: string;
  /** every record of the session, in index order; the screens may show fewer */
  turns: Turn[];
  /** the turn of the running request while its answers stream in */
  provisional: Turn | null;
  fallbacks: Record<string, FallbackInfo>;
  activity: Activity;
  error: string | null;
  saveStatus: SaveStatus;
  /** why the session is not saved; it stays until a save succeeds */
  saveFailure: SaveFailure | null;
  /** the snapshot last saved or loaded, the reference of dirty detection */
  savedSnapshot: SessionSnapshot | null;
  form: F;
  /** the configuration a launch stored (the cross views); others read theirs from the turns */
  config: C | null;
  strategyState: StrategySpecificState | null;
  /** analyses a loaded session keeps only as records */
  storedAnalyses: SynthesisRecord[];
  /** totals of a loaded session whose turns carry no figures */
  storedTotals: StoredTotals | null;
  /** the session being opened from the history */
  loading: string | null;
  /** increments on each new session; the screens close their dialogs on it */
  resetCount: number;
}

/** The keys a request needs. */
export interface KeyNeeds {
  models: readonly string[];
  summaryModelId?: string | null;
  enableSummary?: boolean;
  analysisModelId?: string | null;
}

/** What every request carries besides its strategy parameters. */
export interface RequestContext {
  sessionId: string;
  locale: string;
  useWebSearch: boolean;
  apiKeys: Record<string, string> | null;
}

/** A stored session as the screen shows it. */
export interface ReadSession<F, C> {
  turns: Turn[];
  config: C | null;
  form: Partial<F>;
  strategyState: StrategySpecificState | null;
  storedAnalyses: SynthesisRecord[];
}

export type ResultKind = 'launch' | 'continue' | 'analysis';

/**
 * What a strategy family adds to the lifecycle. `L` is what a launch starts from:
 * the screen's form, or the form a configuration panel produced.
 */
export interface SessionAdapter<F extends SessionForm, C, L> {
  strategyId: StrategyId;
  tag: string;
  initialForm: (deps: SessionDeps) => F;
  /** the form after "New session" ("new") or when the layout forgets the session ("clearing") */
  resetForm: (form: F, deps: SessionDeps, kind: 'new' | 'clearing') => F;
  /** the session's configuration: the stored one, or read from the turns */
  configuration: (state: SessionState<F, C>) => C | null;

  launchInput: (state: SessionState<F, C>, given: L | undefined) => L;
  /** a refusal text, or null when the launch may go on */
  checkLaunch: (input: L, deps: SessionDeps) => string | null;
  /** the configuration a launch stores at once (the session screen shows it while the first turn runs) */
  launchConfig: (input: L) => C | null;
  launchKeys: (input: L, deps: SessionDeps) => KeyNeeds;
  buildLaunch: (input: L, ctx: RequestContext, deps: SessionDeps) => RunRequest;

  checkContinue: (state: SessionState<F, C>, config: C | null) => string | null;
  continueKeys: (state: SessionState<F, C>, config: C, deps: SessionDeps) => KeyNeeds;
  /** the request, and the configuration to store once the turn is in */
  buildContinue: (
    state: SessionState<F, C>,
    config: C,
    ctx: RequestContext,
    deps: SessionDeps,
  ) => { request: RunRequest; config?: C };
  checkAnalysis: (state: SessionState<F, C>, config: C | null) => string | null;
  analysisKeys: (state: SessionState<F, C>, config: C, deps: SessionDeps) => KeyNeeds;
  buildAnalysis: (state: SessionState<F, C>, config: C, ctx: RequestContext, deps: SessionDeps) => RunRequest;
  /** the models whose answers the provisional turn shows, in order */
  provisionalModels: (state: SessionState<F, C>, request: RunRequest) => string[];

  /** the service's strategy state a result brings, when any */
  stateOfResult: (result: OrchestratorResult, turn: Turn) => StrategySpecificState | undefined;
  /** what a completed turn changes besides the list (form, configuration), on the state with the turn placed */
  afterResult: (
    state: SessionState<F, C>,
    turn: Turn,
    kind: ResultKind,
    deps: SessionDeps,
  ) => Partial<SessionState<F, C>>;
  /** the state a full restore gives the service with the turns */
  restoreState: (state: SessionState<F, C>) => StrategySpecificState | null;
  /** after a cancelled turn */
  afterCancel?: (state: SessionState<F, C>, deps: SessionDeps) => Partial<SessionState<F, C>>;

  /** the snapshot of a save, or null when there is nothing to save */
  buildSnapshot: (
    state: SessionState<F, C>,
    stored: SessionSnapshot | undefined,
    deps: SessionDeps,
  ) => SessionSnapshot | null;
  /** a stored session as this screen shows it, or null when it is not one this screen shows */
  readSnapshot: (snapshot: SessionSnapshot, deps: SessionDeps) => ReadSession<F, C> | null;

  /** a continue that has not settled after this long is reported as timed out */
  continueTimeoutMs: number | null;
  /** the screens show at most the last this many entries (saving and restore use every turn) */
  shownCap: number | null;
  /** a saved snapshot is also sent to the service */
  mirrorSnapshot: boolean;
}

/** The service, storage and settings calls of a session; tests replace them. */
export interface SessionDeps {
  runStream: typeof runOrchestrationStream;
  restoreSession: typeof restoreSession;
  deleteLastTurn: (sessionId: string) => Promise<DeleteLastTurnResponse>;
  collectKeys: typeof collectRunApiKeys;
  /** resolves once storage holds the session; rejects when it does not */
  saveSession: (snapshot: SessionSnapshot) => Promise<void>;
  getSession: (sessionId: string) => SessionSnapshot | undefined;
  /** a stored session with its turns, from whichever storage holds it */
  findSnapshot: (sessionId: string) => Promise<SessionSnapshot | null>;
  mirrorSnapshot: (sessionId: string, snapshot: SessionSnapshot) => Promise<unknown>;
  /** resolves once the page has painted what the current task changed */
  afterPaint: () => Promise<void>;
  /** the recent-turns cache of the shown session */
  cacheTurns: (sessionId: string, turns: Turn[]) => void;
  settings: () => SettingsState;
  translate: TranslateFn;
  locale: () => string;
  newSessionId: () => string;
  /** asks a yes-or-no question; resolves true for its action */
  confirm: (question: Question) => Promise<boolean>;
  /** whether a request holds the shown session (the strategy picker follows it) */
  setRunning: (running: boolean) => void;
  /** a new session was asked for: a session still being opened from the history is not shown */
  cancelOpening: () => void;
  /** the sessions the service is known to hold as the page does */
  serviceSessions: Set<string>;
  unsaved: UnsavedSessions;
}
