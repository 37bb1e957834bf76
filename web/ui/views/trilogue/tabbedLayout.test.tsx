import { render, screen } from '@testing-library/react';
import type { Turn } from '@core/service/types';
import { buildItemLookup, triloguePivot } from '@core/trilogue/pivot';
import { TrilogueTabbedLayout } from './TrilogueTabbedLayout';

const turn = (index: number, text: string): Turn => ({
  turn_index: index,
  strategy_id: 'cross_trilogue',
  cycles: [
    {
      index: 0,
      steps: ['a', 'b', 'c'].map((model) => ({
        step_type: 'generate',
        executor: 'llm',
        model_ids: [model],
        prompt_frame_id: null,
        output_payload: { outputs: [{ model_id: model, response_text: `${text} ${model}`, error: null }] },
      })),
    },
  ],
});

test('a turn index found twice in the timeline is shown once in a model tab', () => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  const timeline = [turn(0, 'first'), turn(1, 'second'), turn(1, 'second again')];
  const lookup = buildItemLookup(triloguePivot(timeline, ['a', 'b', 'c']));
  render(
    <TrilogueTabbedLayout
      modelIds={['a', 'b', 'c']}
      displayTimeline={timeline}
      getItemForTurn={lookup}
      getModelDisplayName={(id) => id}
      onTurnClick={() => {}}
      highlightedTurnIndex={null}
      modelFallbacks={{}}
    />,
  );
  expect(screen.getAllByTestId('trilogue-tab-turn').map((row) => row.getAttribute('data-turn-index'))).toEqual([
    '0',
    '1',
  ]);
});
