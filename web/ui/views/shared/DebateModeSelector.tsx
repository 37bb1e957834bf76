// The debate mode of the next turn, with a tooltip that explains the five modes.
import { useTranslation } from 'react-i18next';
import {
  debateModeIconUrl,
  debateModeLabelKeys,
  debateModes,
  normalizeDebateMode,
  type DebateMode,
} from '@core/debate/modes';
import { Icon, Select, Tooltip, mergeClassNames } from '@ui/kit';
import { strategyViewStyles } from './strategyViewStyles';

export interface DebateModeSelectorProps {
  value?: DebateMode | string;
  onValueChange: (mode: DebateMode) => void;
  disabled?: boolean;
  label: string;
  tooltipTitle: string;
  tooltipModes: readonly { name: string; description: string }[];
}

const ruleColor = '#d0cdd4';

function DebateModesTooltip({ title, modes }: { title: string; modes: DebateModeSelectorProps['tooltipModes'] }) {
  const primary = strategyViewStyles.colors.primary;
  return (
    <div style={{ fontFamily: strategyViewStyles.fontFamily, whiteSpace: 'normal' }}>
      <div
        style={{
          textAlign: 'center',
          fontSize: '0.82rem',
          fontWeight: 500,
          letterSpacing: '0.005em',
          lineHeight: 1.3,
          marginBottom: 8,
          color: primary,
        }}
      >
        {title}
      </div>
      <div style={{ height: 1, backgroundColor: ruleColor, marginBottom: 10 }} />
      <div
        style={{
          display: 'grid',
          gridTemplateColumns: `repeat(${Math.max(1, modes.length)}, minmax(0, 1fr))`,
          minWidth: 520,
        }}
      >
        {modes.map((mode, i) => (
          <div
            key={`${mode.name}-${i}`}
            style={{
              borderLeft: i > 0 ? `1px solid ${ruleColor}` : undefined,
              paddingLeft: i > 0 ? 10 : undefined,
              paddingRight: i < modes.length - 1 ? 10 : undefined,
            }}
          >
            <div style={{ fontWeight: 600, fontSize: '0.72rem', lineHeight: 1.4, marginBottom: 5, color: primary }}>
              {mode.name}
            </div>
            <div style={{ fontWeight: 400, fontSize: '0.68rem', lineHeight: 1.55, color: primary }}>
              {mode.description}
            </div>
          </div>
        ))}
      </div>
    </div>
  );
}

export function DebateModeSelector({
  value = 'balanced',
  onValueChange,
  disabled = false,
  label,
  tooltipTitle,
  tooltipModes,
}: DebateModeSelectorProps) {
  const { t } = useTranslation('strategies');
  const current = normalizeDebateMode(value);
  const options = debateModes.map((mode) => ({ value: mode, label: t(debateModeLabelKeys[mode], mode) }));
  return (
    <div
      className={mergeClassNames('flex shrink-0 items-center gap-[0.375rem]', disabled && 'opacity-60')}
      data-testid="debate-mode-selector"
    >
      <img
        src={debateModeIconUrl(current)}
        alt=""
        aria-hidden="true"
        style={{ width: '1.375rem', height: '1.375rem', opacity: 0.85 }}
      />
      <span className={strategyViewStyles.labelClass} style={strategyViewStyles.nextTurnLabel}>
        {label}
      </span>
      <Select
        options={options}
        value={current}
        onValueChange={(mode) => onValueChange(normalizeDebateMode(mode))}
        disabled={disabled}
        aria-label={label}
        className="w-[140px]"
        triggerClassName="bg-white text-xs font-next-turn-select tracking-normal"
        optionClassName="text-xs font-next-turn-select tracking-normal"
        chevronClassName="text-[#50475e]"
        activeOptionBackground="#e0dee1"
      />
      <Tooltip
        variant="header"
        side="bottom"
        preferPositioned
        backgroundColor="#f5f5f3"
        maxWidth="660px"
        content={<DebateModesTooltip title={tooltipTitle} modes={tooltipModes} />}
      >
        <span style={{ cursor: 'help', color: strategyViewStyles.colors.primary }} className="inline-flex">
          <Icon role="information" className="h-3.5 w-3.5" />
        </span>
      </Tooltip>
    </div>
  );
}

export default DebateModeSelector;
