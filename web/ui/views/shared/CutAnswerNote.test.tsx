import { render, screen, within } from '@testing-library/react';
import i18n from '@i18n';
import type { SynthesisPseudoTurn } from '@core/debate/synthesisTurn';
import { AnalysisCard } from '@ui/views/cross/AnalysisCard';
import { TrilogueSynthesisRow } from '@ui/views/trilogue/TrilogueRows';

function analysis(cut: boolean): SynthesisPseudoTurn {
  return {
    turn_index: 2,
    strategy_params: {
      action: 'generate_synthesis',
      synthesis_text: 'Synthèse : d’abord',
      synthesis_model_id: 'gpt-4o',
      synthesis_mode: 'balanced',
      ...(cut ? { synthesis_output_limit_reached: true } : {}),
    },
  };
}

const views = [
  [
    'the cross analysis card',
    (turn: SynthesisPseudoTurn) => <AnalysisCard turn={turn} adaptive analysesBefore={0} turnsBefore={2} />,
  ],
  [
    'the trilogue analysis row',
    (turn: SynthesisPseudoTurn) => (
      <TrilogueSynthesisRow
        turn={turn}
        synthesisIndex={1}
        highlightedTurnIndex={null}
        getModelDisplayName={(id) => id}
      />
    ),
  ],
] as const;

beforeEach(() => i18n.changeLanguage('en-US'));

describe.each(views)('%s', (_name, view) => {
  it.each([true, false])('says whether the analysis was cut at the output-token limit (%s)', (cut) => {
    render(view(analysis(cut)));
    const notes = screen.queryAllByRole('note').map((note) => note.textContent);
    expect(notes).toEqual(cut ? ['Answer cut off: the model reached its output-token limit.'] : []);
  });
});

describe.each(views)('%s', (_name, view) => {
  it('names the model that wrote the analysis when the fallback stood in for the one asked', () => {
    const turn = analysis(false);
    turn.cycles = [
      {
        index: 0,
        steps: [
          {
            step_type: 'synthesis',
            model_ids: ['gpt-4o'],
            output_payload: {
              outputs: [
                {
                  model_id: 'gpt-4o',
                  response_text: 'Synthèse : d’abord',
                  fallback_model_id: 'gpt-4o-mini',
                  fallback_reason: 'openai gpt-4o: HTTP 503',
                },
              ],
            },
          },
        ],
      },
    ];
    render(view(turn));
    expect(screen.getByTestId('answer-substitute')).toHaveAttribute('data-model-id', 'gpt-4o-mini');
    expect(within(screen.getByTestId('answer-substitute')).getByText(/gpt-4o-mini|GPT-4o mini/)).toBeInTheDocument();
  });
});
