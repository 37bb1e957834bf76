// @vitest-environment node
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { i18n } from '@i18n';
import { buildSessionDocxBytes, cleanInline, inlineRuns, markdownBlocks, stripControlCharacters } from './docx';
import type { SessionExportInput } from './markdown';
import { answerStep, fixtureInput, fixtureSession } from './testing';

// Each read-back starts a Python process; a loaded machine needs more than the default time.
const READ_BACK_MS = 30_000;
const READER = join(dirname(fileURLToPath(import.meta.url)), 'testdata', 'read_docx.py');

interface Run {
  text: string;
  bold: boolean;
  italic: boolean;
  size: number | null;
  color: string | null;
  font: string | null;
}
interface ReadBack {
  paragraphs: { text: string; runs: Run[]; rule: boolean; indent: number | null; centred: boolean }[];
  tables: { rows: string[][]; repeatHeader: boolean; headerFill: string }[];
  order: string[];
  creator: string;
  description: string;
}

const zone = process.env.TZ;
let folder = '';
beforeAll(() => {
  process.env.TZ = 'UTC';
  folder = mkdtempSync(join(tmpdir(), 'quillastro-docx-'));
});
afterAll(() => {
  process.env.TZ = zone;
  rmSync(folder, { recursive: true, force: true });
});

const input = (overrides: Partial<SessionExportInput> = {}) => fixtureInput(i18n.getFixedT('en-US'), overrides);

/** Writes the document and reads it back with Debian's python3-docx, an independent reader. */
async function readBack(overrides: Partial<SessionExportInput> = {}): Promise<ReadBack> {
  const path = join(folder, `s${Math.random().toString(16).slice(2)}.docx`);
  writeFileSync(path, await buildSessionDocxBytes(input(overrides)));
  return JSON.parse(execFileSync('/usr/bin/python3', [READER, path], { encoding: 'utf8' })) as ReadBack;
}

test(
  'the fixture session reads back with its facts, cost table, timeline and footer',
  async () => {
    const doc = await readBack();
    const texts = doc.paragraphs.map((p) => p.text);
    const at = (text: string) => doc.paragraphs.find((p) => p.text === text)!;

    expect(texts[0]).toBe('What is time?');
    expect(at('What is time?').runs[0]).toMatchObject({ bold: true, size: 32, color: '000000', font: 'Calibri' });
    expect(texts).toContain('Session date : 03/07/2025, 08:00 AM');
    expect(texts).toContain('Strategy : Adaptive cross dialogue');
    expect(texts).toContain('Number of turns : 3');
    expect(texts).toContain('Models (dialogue/trilogue) : model-a, model-b');
    expect(texts).toContain('Total : 1,230 tokens  •  0.0143 €');
    expect(at('Strategy : Adaptive cross dialogue').runs.map((r) => [r.bold, r.size, r.color])).toEqual([
      [true, 18, '888888'],
      [false, 18, '888888'],
    ]);

    expect(doc.tables).toHaveLength(1);
    expect(doc.tables[0]).toEqual({
      rows: [
        ['Model', 'Tokens', 'Cost (€)', '% Cost'],
        ['model-b', '400', '0.0080', '55.9 %'],
        ['model-a', '830', '0.0043', '30.1 %'],
        ['model-c', '0', '0.0020', '14.0 %'],
        ['model-e', '34', '0.0000', '0.0 %'],
      ],
      repeatHeader: true,
      headerFill: '50465e',
    });

    const headings = doc.paragraphs
      .filter((p) => p.runs[0]?.size === 26 && p.runs[0].bold)
      .map((p) => [p.text, p.runs[0].color]);
    expect(headings).toEqual([
      ['Turn 0 (Initial)  —  model-a + model-b', '50465E'],
      ['Turn 1 (Crossed)  —  model-a', '50465E'],
      ['Meta-analysis #2  (after Turn 1)', '3D6B4F'],
      ['Turn 2 (Crossed)  —  model-b', '50465E'],
      ['Orientation #2  (after Turn 2)', '3D6B4F'],
    ]);
    expect(texts).toContain('Debate mode : critical');
    expect(texts).toContain('Debate mode : —');
    expect(texts).toContain('Initial prompt');
    expect(texts).toContain('User intervention');
    expect(at('Go deeper')).toMatchObject({ indent: 360 });
    expect(at('800 tokens  •  0.0043 €  •  2000 ms').runs[0]).toMatchObject({
      italic: true,
      size: 18,
      color: '888888',
    });
    // Two answers on the first turn: a sub-heading and model names; one answer on a later turn keeps its name.
    expect(texts.filter((t) => t === 'Model responses')).toHaveLength(1);
    expect(texts.filter((t) => t === 'model-b')).toHaveLength(2);

    expect(texts).toContain('[code] quoted');
    expect(texts).toContain('• one');
    expect(at('• one').indent).toBe(360);
    expect(at('First').indent).toBe(360);
    expect(
      at('Time is change.')
        .runs.filter((r) => r.bold)
        .map((r) => r.text),
    ).toEqual(['Time', 'change']);
    expect(
      at('See code and old the link.')
        .runs.map((r) => r.text)
        .join(''),
    ).toBe('See code and old the link.');

    const footer = doc.paragraphs[doc.paragraphs.length - 1];
    expect(footer).toMatchObject({ text: 'Exported from Quillastro on 03/07/2025, 09:05 AM', centred: true });
    expect(doc.paragraphs.filter((p) => p.rule).length).toBeGreaterThanOrEqual(6);
    expect(doc.creator).toBe('Quillastro');
    expect(doc.description).toBe('Session exported from Quillastro — Adaptive cross dialogue');
  },
  READ_BACK_MS,
);

test(
  'a single answer on the first turn has no model name; no title falls back; a total of 0 shows dashes',
  async () => {
    const turns = [
      {
        turn_index: 0,
        created_at: '2025-03-07T08:00:00Z',
        cycles: [{ index: 0, steps: [answerStep('solo', 'Hello')] }],
      },
    ];
    const doc = await readBack({
      turns,
      syntheses: [],
      session: fixtureSession({
        config: {},
        cost_total: 0,
        tokens_total: 0,
        cost_per_model: {},
        tokens_per_model: { solo: 5 },
      }),
    });
    const texts = doc.paragraphs.map((p) => p.text);
    expect(texts[0]).toBe('Quillastro session');
    expect(texts).not.toContain('solo');
    expect(texts).not.toContain('Model responses');
    expect(doc.tables[0].rows[1]).toEqual(['solo', '5', '0.0000', '—']);
  },
  READ_BACK_MS,
);

test(
  'control characters never reach the file, so it always opens',
  async () => {
    const nasty = 'Bad\u0000\u0007\u001b\uFFFE\uD800 text\u0085';
    const doc = await readBack({
      turns: [{ turn_index: 0, user_message: nasty, cycles: [{ index: 0, steps: [answerStep(`m\u0001`, nasty)] }] }],
      syntheses: [],
      session: fixtureSession({ config: { initialPrompt: nasty } }),
    });
    expect(doc.paragraphs[0].text).toBe('Bad text');
    expect(stripControlCharacters('a\tb\nc\u{1F600}')).toBe('a\tb\nc\u{1F600}');
  },
  READ_BACK_MS,
);

test.each([
  ['***word***', [{ text: 'word', bold: true }]],
  ['[text](http://x) and `code`', [{ text: 'text and code' }]],
  ['a *b* c', [{ text: 'a ' }, { text: 'b', italics: true }, { text: ' c' }]],
  ['> quoted ~~gone~~', [{ text: 'quoted gone' }]],
])('inline runs of %s', (line, runs) => {
  expect(inlineRuns(line)).toEqual(runs);
});

test('answer blocks: headings, lists, code and paragraphs', () => {
  expect(markdownBlocks('## **Head**\nline one\nline two\n\n1. First\n- item\n```\ncode\n```')).toEqual([
    { kind: 'heading', level: 2, text: 'Head' },
    { kind: 'paragraph', runs: [{ text: 'line one line two' }] },
    { kind: 'numbered', runs: [{ text: 'First' }] },
    { kind: 'bullet', runs: [{ text: '• item' }] },
    { kind: 'paragraph', runs: [{ text: '[code]' }] },
  ]);
  expect(cleanInline('>> x')).toBe('> x');
});

test('a table in an answer: header, rows, inline marks and escaped bars; a ragged row is padded', () => {
  expect(
    markdownBlocks('Before\n| A | **B** |\n|---|:--:|\n| 1 | a \\| b |\n| 2 |\nAfter\n\n| not | a table |\nplain'),
  ).toEqual([
    { kind: 'paragraph', runs: [{ text: 'Before' }] },
    {
      kind: 'table',
      header: [[{ text: 'A' }], [{ text: 'B', bold: true }]],
      rows: [
        [[{ text: '1' }], [{ text: 'a | b' }]],
        [[{ text: '2' }], [{ text: '' }]],
      ],
    },
    { kind: 'paragraph', runs: [{ text: 'After' }] },
    { kind: 'paragraph', runs: [{ text: '| not | a table | plain' }] },
  ]);
});

test(
  'a Markdown table in an answer is a Word table; costs and shares follow the interface language',
  async () => {
    const table = '| Model | Score |\n|---|---|\n| a | **1** |\n| b | 2 |';
    const turns = [
      {
        turn_index: 0,
        created_at: '2025-03-07T08:00:00Z',
        cycles: [{ index: 0, steps: [answerStep('solo', `Scores:\n\n${table}\n\nDone.`, { cost_eur: 0.0143 })] }],
      },
    ];
    const doc = await readBack({ turns, syntheses: [], language: 'fr-FR' });
    expect(doc.tables.map((t) => t.rows)).toEqual([
      [
        ['Model', 'Tokens', 'Cost (€)', '% Cost'],
        ['model-b', '400', '0,0080', '55,9 %'],
        ['model-a', '830', '0,0043', '30,1 %'],
        ['model-c', '0', '0,0020', '14,0 %'],
        ['model-e', '34', '0,0000', '0,0 %'],
      ],
      [
        ['Model', 'Score'],
        ['a', '1'],
        ['b', '2'],
      ],
    ]);
    const texts = doc.paragraphs.map((p) => p.text);
    expect(texts).toContain('Total : 1,230 tokens  •  0,0143 €');
    expect(texts).toContain('0,0143 €');
    expect(texts.indexOf('Scores:')).toBeLessThan(texts.indexOf('Done.'));
    expect(texts.some((t) => t.includes('|'))).toBe(false);
  },
  READ_BACK_MS,
);
