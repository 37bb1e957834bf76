// A session as a Word document. The document writer is loaded only when a
// document is asked for.
import type { Paragraph as ParagraphType, Table as TableType } from 'docx';
import { isSynthesisPseudoTurn } from '@core/debate/synthesisTurn';
import type { SynthesisRecord } from '@core/sessions/types';
import { sessionStrategyId, sessionTitle, type SessionExportInput } from './markdown';
import {
  analysisAuthor,
  debateTurnCount,
  exportTimeline,
  formatDecimal,
  formatExportDate,
  insteadOfText,
  perModelRows,
  recordFromPseudoTurn,
  responsesOf,
  turnLabel,
  turnModeText,
  turnTypeText,
} from './timeline';

const FONT = 'Calibri';
const BLACK = '000000';
const SECTION = '50465e';
const ANALYSIS = '3d6b4f';
const GREY = '888888';
const WHITE = 'FFFFFF';
const QUOTE_BORDER = 'c8c8c8';
const WORD_TITLE_LIMIT = 300;

/** Characters that XML 1.0 forbids, and the other controls: any of them makes the file unreadable or odd. */
const FORBIDDEN =
  // eslint-disable-next-line no-control-regex
  /[\u0000-\u0008\u000B\u000C\u000E-\u001F\u007F-\u009F\uFFFE\uFFFF]|[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

export function stripControlCharacters(value: string): string {
  return value.replace(FORBIDDEN, '');
}

/** Markdown marks that have no run of their own are dropped; the text stays. */
export function cleanInline(line: string): string {
  return line
    .replace(/`([^`]*)`/g, '$1')
    .replace(/\*\*\*/g, '**')
    .replace(/~~(.*?)~~/g, '$1')
    .replace(/\[([^\]]*)\]\([^)]*\)/g, '$1')
    .replace(/^>\s*/gm, '');
}

export interface RunSpec {
  text: string;
  bold?: boolean;
  italics?: boolean;
}

/** Bold spans between double asterisks, italic spans between single ones, plain text around them. */
export function inlineRuns(line: string): RunSpec[] {
  const cleaned = cleanInline(line);
  const runs: RunSpec[] = [];
  for (const segment of cleaned.split(/(\*\*[^*]+\*\*|\*[^*]+\*)/)) {
    if (segment.length > 4 && segment.startsWith('**') && segment.endsWith('**'))
      runs.push({ text: segment.slice(2, -2), bold: true });
    else if (segment.length > 2 && segment.startsWith('*') && segment.endsWith('*'))
      runs.push({ text: segment.slice(1, -1), italics: true });
    else if (segment) runs.push({ text: segment });
  }
  return runs.length > 0 ? runs : [{ text: cleaned }];
}

export type BlockSpec =
  | { kind: 'paragraph'; runs: RunSpec[] }
  | { kind: 'heading'; level: number; text: string }
  | { kind: 'bullet'; runs: RunSpec[] }
  | { kind: 'numbered'; runs: RunSpec[] }
  | { kind: 'table'; header: RunSpec[][]; rows: RunSpec[][][] };

const TABLE_SEPARATOR = /^\s*\|?\s*:?-+:?\s*(\|\s*:?-+:?\s*)*\|?\s*$/;

/** The cells of a table line: split at bars that are not escaped, outer bars dropped. */
export function tableCells(line: string): string[] {
  const cells = line
    .trim()
    .replace(/^\|/, '')
    .replace(/(?<!\\)\|$/, '')
    .split(/(?<!\\)\|/);
  return cells.map((cell) => cell.trim().replace(/\\\|/g, '|'));
}

/** A table starts with a line of cells followed by a line of dashes with as many columns. */
function tableAt(lines: string[], at: number): boolean {
  const next = lines[at + 1];
  return (
    lines[at].includes('|') &&
    next !== undefined &&
    next.includes('-') &&
    TABLE_SEPARATOR.test(next) &&
    tableCells(next).length === tableCells(lines[at]).length
  );
}

/** An answer's Markdown as the blocks the document draws. */
export function markdownBlocks(markdown: string): BlockSpec[] {
  const blocks: BlockSpec[] = [];
  const source = markdown.replace(/```[\s\S]*?```/g, '[code]').replace(/\n{3,}/g, '\n\n');
  let buffer: string[] = [];
  const flush = () => {
    const joined = buffer.join(' ').trim();
    buffer = [];
    if (joined) blocks.push({ kind: 'paragraph', runs: inlineRuns(joined) });
  };
  const lines = source.split('\n');
  for (let at = 0; at < lines.length; at += 1) {
    const line = lines[at];
    if (tableAt(lines, at)) {
      flush();
      const width = tableCells(line).length;
      const cellsOf = (text: string) => {
        const cells = tableCells(text).slice(0, width);
        while (cells.length < width) cells.push('');
        return cells.map((cell) => inlineRuns(cell));
      };
      const header = cellsOf(line);
      const rows: RunSpec[][][] = [];
      at += 2;
      for (; at < lines.length && lines[at].trim() !== '' && lines[at].includes('|'); at += 1)
        rows.push(cellsOf(lines[at]));
      at -= 1;
      blocks.push({ kind: 'table', header, rows });
      continue;
    }
    const heading = /^(#{1,6}) (.*)$/.exec(line);
    if (heading) {
      flush();
      blocks.push({ kind: 'heading', level: heading[1].length, text: cleanInline(heading[2]).replace(/\*\*/g, '') });
      continue;
    }
    if (line.trim() === '') {
      flush();
      continue;
    }
    const bullet = /^\s*[-*+] (.*)$/.exec(line);
    if (bullet) {
      flush();
      blocks.push({ kind: 'bullet', runs: inlineRuns(`• ${bullet[1]}`) });
      continue;
    }
    const numbered = /^\s*\d+\. (.*)$/.exec(line);
    if (numbered) {
      flush();
      blocks.push({ kind: 'numbered', runs: inlineRuns(numbered[1]) });
      continue;
    }
    // Quote markers open lines; joined lines would hide them from the inline cleaning.
    buffer.push(line.trim().replace(/^>\s*/, ''));
  }
  flush();
  return blocks;
}

function wordRecords(input: SessionExportInput, nowIso: string): SynthesisRecord[] {
  if (input.syntheses.length > 0) return [...input.syntheses];
  const stored = input.session?.syntheses;
  if (Array.isArray(stored) && stored.length > 0) return [...stored];
  return input.turns.filter(isSynthesisPseudoTurn).map((turn) => recordFromPseudoTurn(turn, nowIso, false));
}

const num = (value: unknown): number | undefined =>
  typeof value === 'number' && Number.isFinite(value) ? value : undefined;

/** The Word document of a session, packed. */
export async function buildSessionDocx(input: SessionExportInput): Promise<Blob> {
  const docx = await import('docx');
  const document = await buildSessionDocument(input, docx);
  return docx.Packer.toBlob(document);
}

/** The same document as bytes, for readers outside a browser. */
export async function buildSessionDocxBytes(input: SessionExportInput): Promise<Uint8Array> {
  const docx = await import('docx');
  const document = await buildSessionDocument(input, docx);
  return new Uint8Array(await docx.Packer.toBuffer(document));
}

async function buildSessionDocument(input: SessionExportInput, docx: typeof import('docx')) {
  const {
    Document,
    Paragraph,
    TextRun,
    Table,
    TableRow,
    TableCell,
    WidthType,
    ShadingType,
    AlignmentType,
    BorderStyle,
  } = docx;
  const { t, language, now } = input;
  const nowIso = now.toISOString();
  const L = (key: string, fallback: string, options: Record<string, unknown> = {}) =>
    t(`orchestration:exportLabels.${key}`, { defaultValue: fallback, ...options });
  const date = (value: string | Date) => formatExportDate(value, language);
  // Costs and shares in the interface language's number format.
  const cost = (value: number) => formatDecimal(value, 4, language);
  const run = (text: string, size: number, color: string, style: { bold?: boolean; italics?: boolean } = {}) =>
    new TextRun({ text: stripControlCharacters(text), font: FONT, size, color, ...style });
  const runsOf = (specs: RunSpec[], size: number, color: string) =>
    specs.map((r) => run(r.text, size, color, { bold: r.bold, italics: r.italics }));

  const children: (ParagraphType | TableType)[] = [];
  const fact = (label: string, value: string) =>
    children.push(
      new Paragraph({
        children: [run(`${label} : `, 18, GREY, { bold: true }), run(value, 18, GREY)],
        spacing: { after: 60 },
      }),
    );
  const sectionHeading = (text: string, color = SECTION) =>
    children.push(
      new Paragraph({ children: [run(text, 26, color, { bold: true })], spacing: { before: 280, after: 100 } }),
    );
  const subHeading = (text: string) =>
    children.push(
      new Paragraph({ children: [run(text, 22, BLACK, { bold: true })], spacing: { before: 140, after: 60 } }),
    );
  const metricLine = (parts: string[]) => {
    if (parts.length > 0)
      children.push(
        new Paragraph({ children: [run(parts.join('  •  '), 18, GREY, { italics: true })], spacing: { after: 60 } }),
      );
  };
  const separator = () =>
    children.push(new Paragraph({ children: [], thematicBreak: true, spacing: { before: 160, after: 160 } }));
  const answerTable = (header: RunSpec[][], rows: RunSpec[][][]) => {
    const cell = (runs: RunSpec[], bold: boolean) =>
      new TableCell({
        children: [
          new Paragraph({
            children: runs.map((r) => run(r.text, 20, BLACK, { bold: bold || r.bold, italics: r.italics })),
          }),
        ],
        margins: { top: 40, bottom: 40, left: 120, right: 120 },
      });
    children.push(
      new Table({
        width: { size: 100, type: WidthType.PERCENTAGE },
        rows: [
          new TableRow({ tableHeader: true, children: header.map((runs) => cell(runs, true)) }),
          ...rows.map((cells) => new TableRow({ children: cells.map((runs) => cell(runs, false)) })),
        ],
      }),
    );
    // Word joins two tables that touch; an answer's table stays apart from what follows.
    children.push(new Paragraph({ children: [], spacing: { after: 100 } }));
  };
  const answer = (markdown: string) => {
    for (const block of markdownBlocks(markdown)) {
      if (block.kind === 'table') answerTable(block.header, block.rows);
      else if (block.kind === 'paragraph')
        children.push(new Paragraph({ children: runsOf(block.runs, 22, BLACK), spacing: { after: 100 } }));
      else if (block.kind === 'heading') {
        const size = [30, 26, 24][block.level - 1] ?? 22;
        const spacing = block.level <= 2 ? { before: 180, after: 80 } : { before: 120, after: 60 };
        children.push(new Paragraph({ children: [run(block.text, size, BLACK, { bold: true })], spacing }));
      } else
        children.push(
          new Paragraph({ children: runsOf(block.runs, 22, BLACK), indent: { left: 360 }, spacing: { after: 60 } }),
        );
    }
  };
  const quoted = (text: string) => {
    const lines = text
      .replace(/```[\s\S]*?```/g, '[code]')
      .split('\n')
      .filter((l) => l.trim() !== '');
    for (const line of lines) {
      children.push(
        new Paragraph({
          children: runsOf(inlineRuns(line), 20, BLACK),
          border: { left: { style: BorderStyle.THICK, size: 12, color: QUOTE_BORDER, space: 8 } },
          indent: { left: 360 },
          spacing: { after: 80 },
        }),
      );
    }
  };

  // Title and facts.
  const title = sessionTitle(input, WORD_TITLE_LIMIT, '…') || L('document.title', 'Session Quillastro');
  children.push(new Paragraph({ children: [run(title, 32, BLACK, { bold: true })], spacing: { after: 200 } }));
  const createdAt = input.session?.createdAt || input.metrics?.createdAt;
  if (createdAt) fact(L('header.dateSession', 'Date de la session'), date(createdAt));
  fact(L('header.dateExport', "Date d'export"), date(now));
  const strategyId = sessionStrategyId(input);
  const strategyName = strategyId ? input.strategyLabel(strategyId) : '';
  fact(L('header.strategy', 'Stratégie'), strategyName);
  fact(L('header.turns', 'Nombre de tours'), String(debateTurnCount(input.turns)));
  const models = Array.isArray(input.session?.config?.selectedModels)
    ? input.session.config.selectedModels.filter((m) => typeof m === 'string')
    : [];
  if (models.length > 0) fact(L('header.modelsDialogue', 'Modèles (dialogue/trilogue)'), models.join(', '));

  const totalTokens = num(input.session?.tokens_total) ?? num(input.metrics?.tokens_total) ?? 0;
  const totalCost = num(input.session?.cost_total) ?? num(input.metrics?.cost_total) ?? 0;
  if (totalTokens > 0 || totalCost > 0) {
    const parts: string[] = [];
    if (totalTokens > 0) parts.push(`${totalTokens.toLocaleString()} ${L('columns.tokens', 'Tokens').toLowerCase()}`);
    if (totalCost > 0) parts.push(`${cost(totalCost)} €`);
    fact(L('metrics.total', 'Total'), parts.join('  •  '));
  }
  separator();

  // Cost table.
  const rows = perModelRows(input.session?.tokens_per_model, input.session?.cost_per_model, undefined);
  if (rows.length > 0) {
    subHeading(L('metrics.perModel', 'Métriques par modèle'));
    const headerCell = (text: string) =>
      new TableCell({
        children: [new Paragraph({ children: [run(text, 18, WHITE, { bold: true })] })],
        shading: { fill: SECTION, type: ShadingType.CLEAR, color: 'auto' },
        margins: { top: 60, bottom: 60, left: 120, right: 120 },
      });
    const bodyCell = (text: string, right: boolean) =>
      new TableCell({
        children: [
          new Paragraph({
            children: [run(text, 18, BLACK)],
            alignment: right ? AlignmentType.RIGHT : AlignmentType.LEFT,
          }),
        ],
        margins: { top: 40, bottom: 40, left: 120, right: 120 },
      });
    children.push(
      new Table({
        width: { size: 100, type: WidthType.PERCENTAGE },
        rows: [
          new TableRow({
            tableHeader: true,
            children: [
              headerCell(L('columns.model', 'Modèle')),
              headerCell(L('columns.tokens', 'Tokens')),
              headerCell(L('columns.cost', 'Coût (€)')),
              headerCell(L('columns.pctCost', '% Coût')),
            ],
          }),
          ...rows.map(
            (row) =>
              new TableRow({
                children: [
                  bodyCell(row.model, false),
                  bodyCell(row.tokens.toLocaleString(), true),
                  bodyCell(cost(row.cost), true),
                  bodyCell(totalCost > 0 ? `${formatDecimal((row.cost / totalCost) * 100, 1, language)} %` : '—', true),
                ],
              }),
          ),
        ],
      }),
    );
    separator();
  }

  // Turns and analyses.
  let printed = 0;
  const timeline = exportTimeline(input.turns, wordRecords(input, nowIso), { nowIso, timeFromTurnCreatedAt: true });
  for (const item of timeline) {
    if (item.type === 'turn') {
      const turn = item.turn;
      const responses = responsesOf(turn);
      let heading = `${L('turn.label', 'Tour')} ${turnLabel(turn) ?? printed} (${turnTypeText(printed, strategyId, t)})`;
      if (responses.length > 0) heading += `  —  ${responses.map((r) => r.model).join(' + ')}`;
      sectionHeading(heading);
      fact(
        L('turn.debateMode', 'Mode de débat'),
        turnModeText(turn) ?? t('common:export.notSpecified', { defaultValue: '—' }),
      );
      if (typeof turn.user_message === 'string' && turn.user_message !== '') {
        subHeading(
          printed === 0
            ? L('turn.initialPrompt', 'Prompt initial')
            : L('turn.userIntervention', 'Intervention utilisateur'),
        );
        quoted(turn.user_message);
      }
      if (responses.length >= 2) subHeading(L('turn.responses', 'Réponses des modèles'));
      const hideModel = printed === 0 && responses.length === 1;
      for (const response of responses) {
        if (!hideModel)
          children.push(
            new Paragraph({
              children: [run(response.model, 22, SECTION, { bold: true })],
              spacing: { before: 100, after: 40 },
            }),
          );
        const instead = insteadOfText(response, t);
        if (instead) metricLine([instead]);
        const parts: string[] = [];
        if (response.tokensIn !== undefined || response.tokensOut !== undefined) {
          parts.push(`${((response.tokensIn ?? 0) + (response.tokensOut ?? 0)).toLocaleString()} tokens`);
        }
        if ((response.cost ?? 0) > 0) parts.push(`${cost(response.cost ?? 0)} €`);
        if (response.latency !== undefined) parts.push(`${response.latency.toFixed(0)} ms`);
        metricLine(parts);
        answer(response.text);
      }
      separator();
      printed += 1;
      continue;
    }
    const record = item.synthesis;
    if (!record) continue;
    const mode = typeof record.synthesis_mode === 'string' && record.synthesis_mode ? record.synthesis_mode : undefined;
    const label = mode
      ? t(`orchestration:synthesisMode.${mode}`, { defaultValue: mode })
      : t('orchestration:synthesisMode.orientation', { defaultValue: 'Synthèse' });
    const numberPart = typeof record.synthesis_number === 'number' ? ` #${record.synthesis_number}` : '';
    sectionHeading(
      `${label}${numberPart}  (${L('synthesis.afterTurn', 'après Tour')} ${Math.max(0, printed - 1)})`,
      ANALYSIS,
    );
    const author = analysisAuthor(record, item.turn);
    fact(L('synthesis.model', 'Modèle'), author.model);
    const instead = insteadOfText(author, t);
    if (instead) metricLine([instead]);
    fact(L('synthesis.date', 'Date'), date(record.timestamp));
    const parts: string[] = [];
    const tokensIn = num(record.tokens_in);
    const tokensOut = num(record.tokens_out);
    if (tokensIn !== undefined || tokensOut !== undefined)
      parts.push(`${((tokensIn ?? 0) + (tokensOut ?? 0)).toLocaleString()} tokens`);
    if ((num(record.cost_eur) ?? 0) > 0) parts.push(`${cost(num(record.cost_eur) ?? 0)} €`);
    metricLine(parts);
    answer(typeof record.synthesis_text === 'string' ? record.synthesis_text : '');
    separator();
  }

  children.push(
    new Paragraph({
      alignment: AlignmentType.CENTER,
      spacing: { before: 200 },
      children: [
        run(L('document.footer', 'Exporté depuis Quillastro le {{date}}', { date: date(now) }), 18, GREY, {
          italics: true,
        }),
      ],
    }),
  );

  return new Document({
    creator: 'Quillastro',
    description: stripControlCharacters(
      L('document.wordDescription', 'Session exportée depuis Quillastro — {{strategy}}', { strategy: strategyName }),
    ),
    sections: [{ children }],
  });
}
