import { loadSessionModules, makeSnapshot, makeTurn, settle, resetStorageAndConsole } from './testing';
import type { SessionMetricsEntry } from '@core/sessions/types';

beforeEach(resetStorageAndConsole);

function legacy(sessionId: string, extra: Partial<SessionMetricsEntry> = {}): SessionMetricsEntry {
  return {
    sessionId,
    title: '',
    createdAt: '2025-01-01T00:00:00.000Z',
    updatedAt: '2025-01-01T00:00:00.000Z',
    strategyId: '',
    turnCount: 0,
    tokens_total: 0,
    tokens_in: 0,
    tokens_out: 0,
    cost_total: 0,
    latency_total: 0,
    tokens_per_model: {},
    cost_per_model: {},
    latency_per_model: {},
    ...extra,
  };
}

describe('legacy migration', () => {
  test('an entry without title, strategy and turns becomes "Session migrée" with the default configuration', async () => {
    const m = await loadSessionModules();
    m.useMetricsStore.setState({ sessions: [legacy('old', { is_pinned: true })] });
    await m.runSessionMigration();
    const snap = await m.sessionStorageAdapter.loadSnapshot('old');
    expect(snap).toMatchObject({
      title: 'Session migrée',
      strategyId: 'unknown',
      turns: [],
      config: { selectedModels: [], systemPrompts: {}, initialPrompt: '', maxInputTokens: 8000, maxOutputTokens: 2000 },
    });
    expect(m.useSessionStore.getState().getSessionCount()).toBe(1);
  });

  test('no migration while the session store already has an entry', async () => {
    const m = await loadSessionModules();
    await m.useSessionStore.getState().saveSession(makeSnapshot('cur', []));
    m.useMetricsStore.setState({ sessions: [legacy('old')] });
    await m.runSessionMigration();
    expect(m.useSessionStore.getState().getSession('old')).toBeUndefined();
  });

  test('an adaptive session with turns gets its configuration, adaptive metrics and recommendations rebuilt', async () => {
    const m = await loadSessionModules();
    const first = makeTurn(0);
    first.strategy_params = {
      action: 'initial',
      selected_models: ['gpt-4o'],
      initial_prompt: 'Why?',
      divergence_level: 0.3,
      max_input_tokens_per_model: 3000,
    };
    const last = makeTurn(1);
    last.cycles[0].steps[0].output_payload!.metrics = {
      adaptive_metrics: { interaction_depths: [2, 4], divergence_adjusted: 0.6 },
      router_recommendations: [
        { turn_index: 1, recommended_level: 0.75, reasoning: 'r', previous_level: 0.5, timestamp: 0 } as never,
      ],
    };
    m.useMetricsStore.setState({ sessions: [legacy('ad', { title: 'T', strategyId: 'cross_dialogue_adaptive' })] });
    m.useOrchestrationStore.setState({ persistedTurnsBySession: { ad: [first, last] } });
    await expect(m.migrateLegacySessions()).resolves.toBe(1);

    const snap = await m.sessionStorageAdapter.loadSnapshot('ad');
    expect(snap?.turns).toHaveLength(2);
    expect(snap?.config).toMatchObject({
      selectedModels: ['gpt-4o'],
      initialPrompt: 'Why?',
      maxInputTokens: 3000,
      maxOutputTokens: 2000,
      debateMode: 'constructive',
      divergenceLevel: 0.3,
      adaptiveMetrics: { convergence_score: null, novelty_score: null, interaction_depth: 3, divergence_adjusted: 0.6 },
      routerRecommendations: [{ recommended_pillar: 0.75, reasoning: 'r', timestamp: '1970-01-01T00:00:00.000Z' }],
    });
  });

  test('turns of earlier versions with camelCase debateMode and divergenceLevel keep their mode', async () => {
    const m = await loadSessionModules();
    const first = makeTurn(0);
    first.strategy_params = {
      action: 'initial',
      selected_models: ['gpt-4o'],
      debateMode: 'refutative',
      divergenceLevel: 1,
    };
    const byLevel = makeTurn(0);
    byLevel.strategy_params = { action: 'initial', selected_models: ['gpt-4o'], divergenceLevel: 0.8 };
    m.useMetricsStore.setState({
      sessions: [
        legacy('camel', { strategyId: 'cross_dialogue_adaptive' }),
        legacy('level', { strategyId: 'cross_dialogue_adaptive', updatedAt: '2025-01-02T00:00:00.000Z' }),
      ],
    });
    m.useOrchestrationStore.setState({ persistedTurnsBySession: { camel: [first], level: [byLevel] } });
    await expect(m.migrateLegacySessions()).resolves.toBe(2);

    expect((await m.sessionStorageAdapter.loadSnapshot('camel'))?.config).toMatchObject({
      debateMode: 'refutative',
      divergenceLevel: 1,
      adaptiveMetrics: { divergence_adjusted: 1 },
    });
    expect((await m.sessionStorageAdapter.loadSnapshot('level'))?.config).toMatchObject({
      debateMode: 'critical',
      divergenceLevel: 0.8,
    });
  });

  test('a save that fails ends the run; what was migrated stays', async () => {
    const m = await loadSessionModules({ withDatabase: false });
    m.useMetricsStore.setState({ sessions: [legacy('a'), legacy('b')] });
    const real = m.sessionStorageAdapter.saveSnapshot.bind(m.sessionStorageAdapter);
    vi.spyOn(m.sessionStorageAdapter, 'saveSnapshot').mockImplementation((s) =>
      s.id === 'b' ? Promise.reject(new Error('full')) : real(s),
    );
    await expect(m.migrateLegacySessions()).rejects.toThrow('full');
    expect(m.sessionStorageAdapter.loadSnapshotLegacy('a')?.title).toBe('Session migrée');
  });
});

describe('duplicates', () => {
  test('two metrics entries with the same id: one reported, the second removed, 1 removed and 2 kept', async () => {
    const m = await loadSessionModules();
    const first = legacy('x', { title: 'first' });
    const second = legacy('x', { title: 'second' });
    m.useMetricsStore.setState({ sessions: [first, second] });
    const report = m.analyzeDuplicateSessions();
    expect(report.totalDuplicates).toBe(1);
    expect(report.duplicates[0]).toMatchObject({ sessionId: 'x', duplicateType: 'within_metrics_store' });

    const cleanup = m.cleanupDuplicateSessions();
    expect(cleanup).toMatchObject({ removedFromMetricsStore: 1, keptSessions: 2, removedFromSessionStore: 0 });
    expect(m.useMetricsStore.getState().sessions).toEqual([first]);
  });

  test('a session in both stores is reported cross-store; the clean-up removes the metrics entry only', async () => {
    const m = await loadSessionModules();
    await m.useSessionStore.getState().saveSession(makeSnapshot('both', [makeTurn(0)]));
    m.useMetricsStore.setState({ sessions: [legacy('both', { turnCount: 3 })] });
    expect(m.analyzeDuplicateSessions().duplicates).toEqual([
      expect.objectContaining({
        sessionId: 'both',
        duplicateType: 'cross_store',
        sessionStoreTurnCount: 1,
        metricsStoreTurnCount: 3,
      }),
    ]);
    expect(m.cleanupDuplicateSessions().removedFromMetricsStore).toBe(1);
    expect(m.useMetricsStore.getState().sessions).toEqual([]);
    expect(m.useSessionStore.getState().getSession('both')).toBeDefined();
  });

  test.each([
    { apartMs: 30_000, analysed: 1, removed: 1 },
    { apartMs: 120_000, analysed: 1, removed: 0 },
  ])(
    'same title in another case, created $apartMs ms apart: similar $analysed, removed $removed',
    async ({ apartMs, analysed, removed }) => {
      const m = await loadSessionModules();
      const base = Date.UTC(2025, 0, 1);
      const at = (ms: number) => new Date(base + ms).toISOString();
      await m.useSessionStore
        .getState()
        .saveSession(makeSnapshot('older', [makeTurn(0)], { title: 'Débat ', createdAt: at(0), updatedAt: at(0) }));
      await m.useSessionStore
        .getState()
        .saveSession(
          makeSnapshot('newer', [makeTurn(0)], { title: 'débat', createdAt: at(apartMs), updatedAt: at(apartMs) }),
        );
      // The index holds no configuration: the models part of the clean-up key is empty for both.
      const report = m.analyzeDuplicateSessions();
      expect(report.duplicates.filter((d) => d.duplicateType === 'similar')).toHaveLength(analysed);

      const cleanup = m.cleanupDuplicateSessions();
      await settle();
      expect(cleanup.removedFromSessionStore).toBe(removed);
      const ids = m.useSessionStore
        .getState()
        .getAllSessions()
        .map((s) => s.id);
      expect(ids).toEqual(removed ? ['newer'] : ['newer', 'older']);
    },
  );
});
