import { i18n } from '@i18n';
import type { Turn } from '@core/service/types';
import { exportSessionMarkdown } from './markdown';
import { answerStep, fixtureInput } from './testing';
import { turnLabel } from './timeline';

const labelled = (index: number, label: string): Turn => {
  const step = answerStep('m', `answer ${index}`);
  return {
    turn_index: index,
    created_at: `2025-03-07T08:0${index}:00.000Z`,
    strategy_params: { action: 'continue', debate_mode: 'balanced' },
    cycles: [{ index: 0, steps: [{ ...step, output_payload: { ...step.output_payload, turn_label: label } }] }],
  };
};

test.each([
  ['Tour 0', '0'],
  ['Turn 12', '12'],
  ['12', '12'],
  ['Initial', 'Initial'],
])('the service label %j gives the turn number %j', (label, number) => {
  expect(turnLabel(labelled(0, label))).toBe(number);
});

test('an export heading names the turn once, whatever word the service put in its label', () => {
  const text = exportSessionMarkdown(
    fixtureInput(i18n.getFixedT('fr-FR'), { turns: [labelled(0, 'Tour 0'), labelled(1, 'Tour 1')], syntheses: [] }),
  );
  expect(text.match(/^## .*$/gm)).toEqual(['## Tour 0 (Initial)', '## Tour 1 (Croisé)']);
});
