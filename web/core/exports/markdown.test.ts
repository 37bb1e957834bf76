import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { i18n } from '@i18n';
import type { Turn } from '@core/service/types';
import { exportSessionMarkdown, type SessionExportInput } from './markdown';
import { answerStep, fixtureInput, fixtureSession } from './testing';

const GOLDEN = join(dirname(fileURLToPath(import.meta.url)), 'testdata', 'session.golden.md');
const zone = process.env.TZ;
beforeAll(() => {
  process.env.TZ = 'UTC';
});
afterAll(() => {
  process.env.TZ = zone;
});

const input = (overrides: Partial<SessionExportInput> = {}) => fixtureInput(i18n.getFixedT('en-US'), overrides);

const turn = (index: number, extra: Partial<Turn> = {}): Turn => ({
  turn_index: index,
  created_at: `2025-03-07T08:0${index}:00.000Z`,
  strategy_params: { action: 'continue', debate_mode: 'balanced' },
  cycles: [{ index: 0, steps: [answerStep('m', `answer ${index}`)] }],
  ...extra,
});

test('the fixture session exports as the golden file', () => {
  const text = exportSessionMarkdown(input());
  if (process.env.UPDATE_GOLDEN) writeFileSync(GOLDEN, text);
  expect(text).toBe(readFileSync(GOLDEN, 'utf8'));
});

test('titles and model ids cannot break a heading or a table', () => {
  const session = fixtureSession({
    config: { initialPrompt: 'Line one\n# not a heading\r\nend' },
    cost_per_model: { 'evil|model\n| x |': 1 },
    cost_total: 1,
    tokens_per_model: {},
  });
  const text = exportSessionMarkdown(
    input({
      session,
      turns: [turn(0, { cycles: [{ index: 0, steps: [answerStep('id\n## x', 'ok')] }] })],
      syntheses: [],
    }),
  );
  const lines = text.split('\n');
  expect(lines[0]).toBe('# Line one # not a heading end');
  expect(lines).toContain('| evil\\|model \\| x \\| | 0 | 1.0000 | 100.0% | 0 |');
  expect(lines).toContain('#### id ## x');
  expect(lines.filter((l) => l.startsWith('## x'))).toEqual([]);
});

test('a 501-character prompt gives a title of 500 characters and "..."', () => {
  const prompt = 'p'.repeat(501);
  const text = exportSessionMarkdown(input({ session: fixtureSession({ config: { initialPrompt: prompt } }) }));
  expect(text.split('\n')[0]).toBe(`# ${'p'.repeat(500)}...`);
});

test.each([
  [0.125, '0.13 (Cooperative consensus)'],
  [0.2, '0.20 (Cooperative-constructive)'],
  [0.375, '0.38 (Cooperative-constructive)'],
  [0.625, '0.63 (Moderate critical debate)'],
  [0.875, '0.88 (Combative debate)'],
  [0.9, '0.90 (Socratic refutation)'],
])('a divergence of %s reads "%s", banded as debate modes are', (level, value) => {
  const t0 = turn(0, {
    strategy_params: { action: 'initial' },
    cycles: [{ index: 0, steps: [answerStep('m', 'x', {}, { divergence_level: level })] }],
  });
  const text = exportSessionMarkdown(input({ turns: [t0], syntheses: [] }));
  expect(text).toContain(`**Debate mode:** ${value}`);
});

test('analysis numbers: a repeated number counts on, a missing one is the previous plus 1', () => {
  const records = [
    { model_id: 'x', synthesis_text: 'a', timestamp: '2025-03-07T08:00:10Z', turn_index: 0, synthesis_number: 2 },
    { model_id: 'x', synthesis_text: 'b', timestamp: '2025-03-07T08:00:20Z', turn_index: 0, synthesis_number: 2 },
    { model_id: 'x', synthesis_text: 'c', timestamp: '2025-03-07T08:00:30Z', turn_index: 0 },
  ];
  const text = exportSessionMarkdown(input({ turns: [turn(0)], syntheses: records }));
  expect(text.match(/^## Synthesis #\d+/gm)).toEqual(['## Synthesis #2', '## Synthesis #3', '## Synthesis #4']);
  expect(text).toContain('**Type:** Synthesis');
});

test('alternating strategies print "Alternating" after the first turn; a message on turn 0 is no intervention', () => {
  const turns = [turn(0, { user_message: 'start', strategy_id: 'alternating_dialogue' }), turn(1), turn(2)];
  const text = exportSessionMarkdown(
    input({ turns, syntheses: [], session: fixtureSession({ strategyId: 'alternating_dialogue' }) }),
  );
  expect(text.match(/^## Turn .*$/gm)).toEqual([
    '## Turn 0 (Initial)',
    '## Turn 1 (Alternating)',
    '## Turn 2 (Alternating)',
  ]);
  expect(text).toContain('### User prompt\n\nstart\n');
  expect(text).not.toContain('User interventions');
});

test('without either store entry there are no metrics sections and the title falls back', () => {
  const text = exportSessionMarkdown(input({ session: undefined, turns: [turn(0)], syntheses: [] }));
  expect(text.startsWith('# Session without title\n')).toBe(true);
  expect(text).not.toContain('Global metrics');
  expect(text).not.toContain('Session date');
});

test.each([
  ['an outputs list: each element', { outputs: [{ model_id: 'a', response_text: 'listed' }] }, ['listed']],
  [
    'a single outputs object: the payload itself',
    { model_id: 'p', response_text: 'own text', outputs: { model_id: 'o', response_text: 'inner text' } },
    ['own text'],
  ],
  ['no outputs: the payload itself', { model_id: 'p', text: 'plain text' }, ['plain text']],
])('answers of a step with %s', (_name, payload, printed) => {
  const step = {
    step_type: 'generate',
    executor: 'llm',
    model_ids: ['s'],
    prompt_frame_id: null,
    output_payload: payload,
  };
  const t0 = turn(0, { cycles: [{ index: 0, steps: [step as never] }] });
  const text = exportSessionMarkdown(input({ turns: [t0], syntheses: [] }));
  const answers = text.split('### Model responses\n\n')[1].split('\n---')[0];
  expect(answers.split('\n').filter((line) => /text|listed/.test(line))).toEqual(printed);
});

test('costs and shares follow the interface language', () => {
  const text = exportSessionMarkdown(input({ language: 'fr-FR' }));
  expect(text).toContain('| model-b | 400 | 0,0080 | 55,9% | 2200 |');
  expect(text).toContain('0,0143 €');
});
