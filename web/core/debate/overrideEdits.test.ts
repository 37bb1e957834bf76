import { editModelOverride, tableGenerationParams, type ModelGenerationOverrides } from './generationParams';

const model = 'gemini-3-flash';

test('an emptied temperature keeps the top-P and thinking level of that model and mode', () => {
  let overrides: ModelGenerationOverrides = {};
  overrides = editModelOverride(overrides, model, 'critical', { topP: 0.8 });
  overrides = editModelOverride(overrides, model, 'critical', { thinkingLevel: 'HIGH' });
  overrides = editModelOverride(overrides, model, 'critical', { temperature: 1.1 });
  overrides = editModelOverride(overrides, 'gpt-4o', 'balanced', { temperature: 0.9 });
  overrides = editModelOverride(overrides, model, 'critical', {}, ['temperature']);
  expect(overrides[model]?.critical).toEqual({ topP: 0.8, thinkingLevel: 'HIGH' });
  expect(overrides['gpt-4o']?.balanced).toEqual({ ...tableGenerationParams('gpt-4o', 'balanced'), temperature: 0.9 });
});

test('a mode brought back to the table values is dropped, and a model left without modes too', () => {
  const table = tableGenerationParams(model, 'balanced');
  let overrides = editModelOverride({}, model, 'balanced', { temperature: 1.3 });
  expect(overrides[model]?.balanced?.temperature).toBe(1.3);
  overrides = editModelOverride(overrides, model, 'balanced', { temperature: table.temperature });
  expect(overrides).toEqual({});
  // Emptying a temperature that was never set leaves only table values: nothing is overridden.
  expect(editModelOverride({}, model, 'balanced', {}, ['temperature'])).toEqual({});
});
