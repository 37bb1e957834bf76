// A session as a Markdown document.
import type { Turn } from '@core/service/types';
import type { SessionMetricsEntry, SessionSnapshot, SynthesisRecord } from '@core/sessions/types';
import {
  analysisAuthor,
  completeRecord,
  debateTurnCount,
  divergenceLabel,
  exportTimeline,
  formatDecimal,
  formatExportDate,
  formatNumber,
  insteadOfText,
  isSynthesisPseudoTurn,
  paramsOf,
  perModelRows,
  recordFromPseudoTurn,
  responsesOf,
  turnDivergence,
  turnLabel,
  turnModeText,
  turnTypeText,
  type Translate,
} from './timeline';

export interface SessionExportInput {
  sessionId: string;
  turns: readonly Turn[];
  syntheses: readonly SynthesisRecord[];
  /** the session store's entry, when it has one */
  session?: SessionSnapshot;
  /** the metrics store's entry, when it has one */
  metrics?: SessionMetricsEntry;
  language: string;
  t: Translate;
  /** the strategy's display name, the id itself when it has none */
  strategyLabel: (strategyId: string) => string;
  now: Date;
}

const MARKDOWN_TITLE_LIMIT = 500;

/** One line of text: a line break would end a heading or a table row. */
export function oneLine(value: string): string {
  return value.replace(/\r\n|\r|\n|\u2028|\u2029/g, ' ');
}

/** A table cell: one line, with its bars escaped. */
export function tableCell(value: string): string {
  return oneLine(value).replace(/\\/g, '\\\\').replace(/\|/g, '\\|');
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const str = (value: unknown) => (typeof value === 'string' ? value : undefined);

export function sessionTitle(input: SessionExportInput, limit: number, ellipsis: string): string | undefined {
  const prompt = str(input.session?.config?.initialPrompt) || str(input.turns[0]?.user_message) || '';
  if (!prompt) return undefined;
  return prompt.length > limit ? prompt.slice(0, limit) + ellipsis : prompt;
}

export function sessionStrategyId(input: SessionExportInput): string {
  return str(input.turns[0]?.strategy_id) || str(input.session?.strategyId) || str(input.metrics?.strategyId) || '';
}

function selectedModels(input: SessionExportInput): string[] {
  const models = input.session?.config?.selectedModels;
  return Array.isArray(models) ? models.filter((m): m is string => typeof m === 'string') : [];
}

/** The records the Markdown export prints: the first source that has them. */
function markdownRecords(input: SessionExportInput, nowIso: string): SynthesisRecord[] {
  if (input.syntheses.length > 0) return input.syntheses.map((r) => completeRecord(r, nowIso));
  const stored = input.session?.syntheses;
  if (Array.isArray(stored) && stored.length > 0) return stored.map((r) => completeRecord(r, nowIso));
  const state = input.session?.strategy_specific_state;
  const adaptive =
    isObject(state) && isObject(state.cross_dialogue_adaptive) ? state.cross_dialogue_adaptive : undefined;
  if (adaptive && Array.isArray(adaptive.syntheses)) {
    return (adaptive.syntheses.filter(isObject) as Partial<SynthesisRecord>[]).map((r) => completeRecord(r, nowIso));
  }
  return input.turns.filter(isSynthesisPseudoTurn).map((turn) => recordFromPseudoTurn(turn, nowIso));
}

const labelledModes = new Set(['balanced', 'emergent', 'disagreements', 'meta', 'default']);

function modeLabel(mode: string, t: Translate, defaults: Record<string, string>): string {
  if (!labelledModes.has(mode)) return mode;
  return t(`strategies:crossTrilogueAdaptive.view.synthesisModes.${mode}`, { defaultValue: defaults[mode] });
}

const modeDefaults: Record<string, string> = {
  balanced: 'Synthèse intégrative',
  emergent: "Analyse d'émergence",
  disagreements: 'Cartographie des tensions',
  meta: 'Méta-analyse',
  default: 'Synthèse',
};

export function exportSessionMarkdown(input: SessionExportInput): string {
  const { t, language, now } = input;
  const nowIso = now.toISOString();
  const L = (key: string, fallback: string, options: Record<string, unknown> = {}) =>
    t(`orchestration:exportLabels.${key}`, { defaultValue: fallback, ...options });
  const field = (label: string, value: string) => `**${label}:** ${value}`;
  const lines: string[] = [];
  // Costs and shares in the interface language's number format.
  const fixed4 = (n: number) => formatDecimal(n, 4, language);

  const title =
    sessionTitle(input, MARKDOWN_TITLE_LIMIT, '...') ??
    t('common:export.sessionWithoutTitle', { defaultValue: 'Session sans titre' });
  lines.push(`# ${oneLine(title)}`, '');

  const createdAt = str(input.session?.createdAt) || str(input.metrics?.createdAt);
  if (createdAt)
    lines.push(field(L('header.dateSession', 'Date de la session'), formatExportDate(createdAt, language)));
  lines.push(field(L('header.dateExport', "Date d'export"), formatExportDate(now, language)));
  const strategyId = sessionStrategyId(input);
  lines.push(field(L('header.strategy', 'Stratégie'), strategyId ? input.strategyLabel(strategyId) : ''));
  const debateTurns = input.turns.filter((turn) => !isSynthesisPseudoTurn(turn));
  lines.push(field(L('header.turns', 'Nombre de tours'), String(debateTurnCount(input.turns))));
  const models = selectedModels(input);
  if (models.length > 0)
    lines.push(field(L('header.modelsDialogue', 'Modèles (dialogue/trilogue)'), oneLine(models.join(', '))));

  const records = markdownRecords(input, nowIso);
  const timeline = exportTimeline(input.turns, records, {
    nowIso,
    onBuiltFromTurn: (turn) => console.warn('[exportMarkdown] Analysis rebuilt from its pseudo-turn:', turn.turn_index),
  });
  // An analysis is named by the model that wrote it, which its pseudo-turn tells.
  const pseudoTurnOf = new Map<SynthesisRecord, Turn>();
  for (const item of timeline)
    if (item.type === 'synthesis' && item.synthesis && item.turn) pseudoTurnOf.set(item.synthesis, item.turn);
  const authorOf = (record: SynthesisRecord) => analysisAuthor(record, pseudoTurnOf.get(record));
  if (records.length > 0) {
    const byMode = new Map<string, string[]>();
    for (const record of records) {
      const mode = str(record.synthesis_mode) || 'default';
      const list = byMode.get(mode) ?? [];
      if (!byMode.has(mode)) byMode.set(mode, list);
      const model = authorOf(record).model;
      if (model && !list.includes(model)) list.push(model);
    }
    const parts = [...byMode].map(([mode, ids]) => `${modeLabel(mode, t, modeDefaults)}: ${ids.join(', ')}`);
    lines.push(field(L('header.modelsSyntheses', 'Modèles (synthèses)'), oneLine(parts.join(' | '))));
  }

  const interventions = debateTurns.filter(
    (turn) =>
      typeof turn.turn_index === 'number' &&
      turn.turn_index > 0 &&
      typeof turn.user_message === 'string' &&
      turn.user_message.trim() !== '',
  );
  if (interventions.length > 0) {
    const focus = interventions.filter((turn) => paramsOf(turn).intervention_focus_only === true).length;
    let value = String(interventions.length);
    if (focus > 0) value += ` ${L('header.focusModeCount', '(dont {{count}} en mode focus)', { count: focus })}`;
    lines.push(field(L('header.userInterventions', 'Interventions utilisateur'), value));
  }

  const session = input.session;
  const rows = perModelRows(session?.tokens_per_model, session?.cost_per_model, session?.latency_per_model);
  const totalCost = num(session?.cost_total) ?? num(input.metrics?.cost_total) ?? 0;
  if (rows.length > 0) {
    lines.push('', `### ${L('metrics.perModel', 'Métriques par modèle')}`, '');
    lines.push(
      `| ${L('columns.model', 'Modèle')} | ${L('columns.tokens', 'Tokens')} | ${L('columns.cost', 'Coût (€)')} | ${L('columns.pctCost', '% Coût')} | ${L('columns.latency', 'Latence (ms)')} |`,
      '|--------|--------|----------|--------|---------------|',
    );
    for (const row of rows) {
      const share = totalCost > 0 ? (row.cost / totalCost) * 100 : 0;
      lines.push(
        `| ${tableCell(row.model)} | ${formatNumber(row.tokens, language)} | ${fixed4(row.cost)} | ${formatDecimal(share, 1, language)}% | ${row.latency.toFixed(0)} |`,
      );
    }
  }

  if (session || input.metrics) {
    lines.push('', `### ${L('metrics.global', 'Métriques globales')}`, '');
    lines.push(field(L('metrics.totalCost', 'Coût total'), `${fixed4(totalCost)} €`));
    const tokens = num(session?.tokens_total) ?? num(input.metrics?.tokens_total) ?? 0;
    lines.push(field(L('metrics.totalTokens', 'Tokens totaux'), formatNumber(tokens, language)));
    const latency = num(session?.latency_total);
    if (latency) lines.push(field(L('metrics.totalLatency', 'Latence totale'), `${latency.toFixed(0)} ms`));
  }

  lines.push('', '---', '');

  let printed = 0;
  let analysisNumber = 0;
  for (const item of timeline) {
    if (item.type === 'turn') {
      const turn = item.turn;
      const number = turnLabel(turn) ?? String(printed);
      lines.push(`## ${L('turn.label', 'Tour')} ${oneLine(number)} (${turnTypeText(printed, strategyId, t)})`, '');
      const mode = turnModeText(turn);
      const divergence = turnDivergence(turn, mode);
      let modeValue: string;
      if (mode !== undefined) modeValue = `${mode} (${divergenceLabel(divergence, t)})`;
      else if (divergence !== undefined) modeValue = `${divergence.toFixed(2)} (${divergenceLabel(divergence, t)})`;
      else modeValue = t('common:export.notSpecified', { defaultValue: '—' });
      lines.push(field(L('turn.debateMode', 'Mode de débat'), oneLine(modeValue)), '');

      if (typeof turn.user_message === 'string' && turn.user_message !== '') {
        lines.push(`### ${L('turn.userPrompt', 'Prompt utilisateur')}`, '', turn.user_message, '');
        if (paramsOf(turn).intervention_focus_only === true) {
          lines.push(
            `**${L('turn.focusLabel', 'Mode intervention focus :')}** ${L('turn.focusActivated', 'activé')}`,
            '',
          );
        }
      }

      const responses = responsesOf(turn);
      if (responses.length > 0) {
        lines.push(`### ${L('turn.responses', 'Réponses des modèles')}`, '');
        for (const response of responses) {
          lines.push(`#### ${oneLine(response.model)}`, '');
          const instead = insteadOfText(response, t);
          if (instead) lines.push(`*${oneLine(instead)}*`, '');
          const parts: string[] = [];
          if (response.tokensIn !== undefined || response.tokensOut !== undefined) {
            parts.push(`${formatNumber((response.tokensIn ?? 0) + (response.tokensOut ?? 0), language)} tokens`);
          }
          if ((response.cost ?? 0) > 0) parts.push(`${fixed4(response.cost ?? 0)} €`);
          if (response.latency !== undefined) parts.push(`${response.latency.toFixed(0)} ms`);
          if (parts.length > 0) lines.push(`*${L('metrics.inline', 'Métriques')}: ${parts.join(' • ')}*`, '');
          lines.push(response.text, '');
        }
      } else {
        lines.push(`*${L('turn.noResponse', 'Aucune réponse disponible pour ce tour')}*`, '');
      }
      lines.push('---', '');
      printed += 1;
      continue;
    }

    const record = item.synthesis;
    if (!record) continue;
    const own = record.synthesis_number;
    analysisNumber = typeof own === 'number' && own > 0 && own > analysisNumber ? own : analysisNumber + 1;
    lines.push(
      `## ${L('synthesis.label', 'Synthèse')} #${analysisNumber} (${L('synthesis.afterTurn', 'après Tour')} ${printed - 1})`,
      '',
    );
    lines.push(field(L('synthesis.type', 'Type'), modeLabel(str(record.synthesis_mode) || 'default', t, modeDefaults)));
    const author = authorOf(record);
    lines.push(field(L('synthesis.model', 'Modèle'), oneLine(author.model)));
    const instead = insteadOfText(author, t);
    if (instead) lines.push(`*${oneLine(instead)}*`);
    lines.push(field(L('synthesis.date', 'Date'), formatExportDate(record.timestamp, language)));
    const parts: string[] = [];
    if (record.tokens_in !== undefined || record.tokens_out !== undefined) {
      parts.push(`${formatNumber((num(record.tokens_in) ?? 0) + (num(record.tokens_out) ?? 0), language)} tokens`);
    }
    if ((num(record.cost_eur) ?? 0) > 0) parts.push(`${fixed4(num(record.cost_eur) ?? 0)} €`);
    if (parts.length > 0) lines.push(field(L('metrics.inline', 'Métriques'), parts.join(' • ')));
    if (typeof record.used_summary === 'boolean') {
      lines.push(
        field(
          L('synthesis.summaryUsed', 'Résumé utilisé'),
          record.used_summary ? L('synthesis.yes', 'Oui') : L('synthesis.no', 'Non'),
        ),
      );
    }
    lines.push('', record.synthesis_text ?? '', '', '---', '');
  }

  lines.push(
    '',
    `*${L('document.footer', 'Exporté depuis Quillastro le {{date}}', { date: now.toLocaleString(language) })}*`,
  );
  return `${lines.join('\n')}\n`;
}

function num(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
}
