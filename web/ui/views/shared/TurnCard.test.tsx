import { render, screen, within } from '@testing-library/react';
import i18n from '@i18n';
import { modelCatalogue } from '@core/models/catalogue';
import type { Turn } from '@core/service/types';
import { useSettingsStore } from '@state/settings/settingsStore';
import { SessionLaunchingCard } from './SessionLaunchingCard';
import { TurnCard } from './TurnCard';

const config = { selectedModels: ['gpt-4o', 'claude-sonnet-4-6'], systemPrompts: { 'gpt-4o': 'p'.repeat(61) } };

function turn(outputs: object[], extra: Partial<Turn> = {}): Turn {
  return {
    turn_index: 3,
    strategy_id: 'cross_dialogue',
    strategy_params: { action: 'continue' },
    user_message: 'What **now**?',
    cycles: [
      {
        index: 0,
        steps: outputs.map((o) => ({
          step_type: 'generate',
          executor: 'llm',
          model_ids: [],
          prompt_frame_id: null,
          output_payload: { outputs: [o] },
        })),
      },
    ],
    ...extra,
  };
}

beforeEach(async () => {
  await i18n.changeLanguage('en-US');
  useSettingsStore.setState({ models: modelCatalogue.map((m) => ({ ...m })) });
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(async () => {
  await new Promise((r) => setTimeout(r, 30));
  vi.restoreAllMocks();
});

describe('TurnCard', () => {
  it('says under a cut answer, in the interface language, that it stopped at the output-token limit', async () => {
    await i18n.changeLanguage('fr-FR');
    render(
      <TurnCard
        turn={turn([
          { model_id: 'gpt-4o', response_text: 'Début', output_limit_reached: true },
          { model_id: 'claude-sonnet-4-6', response_text: 'Entière' },
        ])}
        isInitialTurn={false}
        config={config}
      />,
    );
    const [cut, whole] = screen.getAllByTestId('turn-response');
    expect(within(cut).getByRole('note').textContent).toBe(
      'Réponse coupée : le modèle a atteint sa limite de tokens de sortie.',
    );
    expect(within(whole).queryByRole('note')).toBeNull();
  });

  it('shows the answers in model order, the streaming one with a spinner, and pads a missing model', async () => {
    render(
      <TurnCard
        turn={turn([
          { model_id: 'claude-sonnet-4-6', response_text: '', streaming: true },
          { model_id: 'gpt-4o', response_text: 'Answer A', tokens_in: 1000, tokens_out: 500, cost_eur: 0 },
        ])}
        isInitialTurn={false}
        config={config}
        displayNumber={2}
      />,
    );
    const boxes = screen.getAllByTestId('turn-response');
    expect(boxes.map((b) => b.dataset.modelId)).toEqual(['gpt-4o', 'claude-sonnet-4-6']);
    // The Markdown module loads with the first card that shows some.
    expect(await within(boxes[0]).findByText('Answer A', {}, { timeout: 5000 })).toBeInTheDocument();
    expect(within(boxes[0]).getByTestId('turn-response-figures').textContent).toBe('1,500 tokens (1,000 in / 500 out)');
    expect(within(boxes[0]).getByTestId('turn-system-prompt').textContent).toBe(`${'p'.repeat(60)}...`);
    expect(within(boxes[0]).getByText('→ Claude 4.6 Sonnet')).toBeInTheDocument();
    expect(within(boxes[1]).getByTestId('turn-response-streaming')).toBeInTheDocument();
    expect(screen.getByTestId('turn-number').textContent).toBe('2');
    expect(screen.getByTestId('turn-mode-badge').textContent).toBe('Tone : Balanced');
    // The Markdown renderer loads with the first card that needs it: its first import takes a while on a busy machine.
    expect((await screen.findByText('now', {}, { timeout: 10_000 })).tagName).toBe('STRONG');
  });

  it('an answer written by a stand-in names it, with the reason on hover', async () => {
    render(
      <TurnCard
        turn={turn([
          {
            model_id: 'gpt-4o',
            response_text: 'Mini wrote this',
            fallback_model_id: 'gpt-4o-mini',
            fallback_reason: 'openai gpt-4o: HTTP 503',
          },
          { model_id: 'claude-sonnet-4-6', response_text: 'Claude wrote this', fallback_model_id: 'claude-sonnet-4-6' },
        ])}
        isInitialTurn={false}
        config={config}
      />,
    );
    const [asked, own] = screen.getAllByTestId('turn-response');
    const mark = within(asked).getByText('Answered by GPT-4o mini');
    expect(within(own).queryByTestId('answer-substitute')).toBeNull();
    mark.closest<HTMLElement>('[tabindex]')!.focus();
    expect((await screen.findByRole('tooltip')).textContent).toBe(
      'GPT-4o did not answer (openai gpt-4o: HTTP 503); GPT-4o mini answered in its place.',
    );
  });

  it('the initial turn has neither badge nor targets, and is numbered by its index', () => {
    render(
      <TurnCard
        turn={turn([{ model_id: 'gpt-4o', response_text: 'a' }], { turn_index: 0 })}
        isInitialTurn
        config={config}
        displayNumber={7}
      />,
    );
    expect(screen.getByTestId('turn-number').textContent).toBe('0');
    expect(screen.queryByTestId('turn-mode-badge')).toBeNull();
    expect(screen.queryByText(/^→/)).toBeNull();
    // the missing second model still gets its (empty) box
    expect(screen.getAllByTestId('turn-response')).toHaveLength(2);
  });

  it('an adaptive focus turn shows the focus badge; turn figures use the locale', async () => {
    await i18n.changeLanguage('fr-FR');
    render(
      <TurnCard
        turn={turn([{ model_id: 'gpt-4o', response_text: 'a' }], {
          strategy_id: 'cross_dialogue_adaptive',
          strategy_params: { intervention_focus_only: true },
        })}
        isInitialTurn={false}
        config={config}
        metrics={{
          tokens_total_turn: 1500,
          tokens_in_total_turn: 1000,
          tokens_out_total_turn: 500,
          cost_eur_turn: 0.0123,
        }}
      />,
    );
    expect(screen.getByTestId('turn-mode-badge').textContent).toBe("Mode : Focus sur l'intervention");
    expect(screen.getByTestId('turn-metrics').textContent?.replace(/\s/g, ' ')).toBe(
      '1 500 tokens (1 000 in / 500 out) | 0,0123 €',
    );
  });

  it('a turn without any response says so', () => {
    render(
      <TurnCard
        turn={turn([], { strategy_params: { action: 'generate_synthesis' } })}
        isInitialTurn={false}
        config={config}
      />,
    );
    expect(screen.getByText('Aucune réponse disponible pour ce tour')).toBeInTheDocument();
  });
});

describe('SessionLaunchingCard', () => {
  it('lists the models, the web search and the mode, with the launch text', () => {
    render(
      <SessionLaunchingCard
        modelEntries={[{ label: 'Model A', name: 'GPT-4o' }]}
        webSearch={false}
        debateModeLabel="Critical"
        isLoading={false}
        turnInProgressKey="strategies:crossDialogue.view.messages.turnInProgress"
        launchLabelKey="common:labels.session"
      />,
    );
    const card = screen.getByTestId('session-launching-card');
    expect(within(card).getByRole('button')).toBeDisabled();
    expect(card.textContent).toContain('Model A : GPT-4o');
    expect(card.textContent).toContain('Web search : No');
    expect(card.textContent).toContain('Mode : Critical');
  });
});
