// The grid of the analysis modes shown in their information tooltips.
import { SYNTHESIS_FALLBACK_ICON } from '@core/debate/modes';
import { strategyViewStyles } from './strategyViewStyles';

export interface SynthesisModesTooltipContentProps {
  title: string;
  modes: readonly { name: string; description: string; icon?: string }[];
  footer?: string;
}

const ruleColor = '#d0cdd4';

function MaskIcon({ url }: { url: string }) {
  const image = `url(${url})`;
  return (
    <span
      aria-hidden="true"
      data-mode-icon={url}
      style={{
        display: 'block',
        width: '1rem',
        height: '1rem',
        marginBottom: 5,
        backgroundColor: strategyViewStyles.colors.primary,
        maskImage: image,
        WebkitMaskImage: image,
        maskSize: 'contain',
        WebkitMaskSize: 'contain',
        maskRepeat: 'no-repeat',
        WebkitMaskRepeat: 'no-repeat',
      }}
    />
  );
}

export function SynthesisModesTooltipContent({ title, modes, footer }: SynthesisModesTooltipContentProps) {
  const withIcons = modes.some((m) => !!m.icon);
  const primary = strategyViewStyles.colors.primary;
  return (
    <div style={{ fontFamily: strategyViewStyles.fontFamily, whiteSpace: 'normal' }}>
      <div className="flex items-center justify-center gap-1.5" style={{ marginBottom: 8 }}>
        <img src={SYNTHESIS_FALLBACK_ICON} alt="" aria-hidden="true" style={{ width: '1rem', height: '1rem' }} />
        <span style={{ fontSize: '0.78rem', fontWeight: 500, letterSpacing: '0.005em', color: primary }}>{title}</span>
      </div>
      <div style={{ height: 1, backgroundColor: ruleColor, marginBottom: 10 }} />
      <div style={{ display: 'grid', gridTemplateColumns: `repeat(${Math.max(1, modes.length)}, minmax(110px, 1fr))` }}>
        {modes.map((mode, i) => (
          <div
            key={`${mode.name}-${i}`}
            data-testid="synthesis-mode-column"
            style={{
              textAlign: 'left',
              borderLeft: i > 0 ? `1px solid ${ruleColor}` : undefined,
              paddingLeft: i > 0 ? 10 : undefined,
              paddingRight: i < modes.length - 1 ? 10 : undefined,
            }}
          >
            {withIcons && <MaskIcon url={mode.icon || SYNTHESIS_FALLBACK_ICON} />}
            <div style={{ fontWeight: 600, fontSize: '0.66rem', lineHeight: 1.35, marginBottom: 4, color: primary }}>
              {mode.name}
            </div>
            <div style={{ fontWeight: 400, fontSize: '0.62rem', lineHeight: 1.5, color: primary }}>
              {mode.description}
            </div>
          </div>
        ))}
      </div>
      {footer && (
        <>
          <div style={{ height: 1, backgroundColor: ruleColor, marginTop: 10, marginBottom: 8 }} />
          <div style={{ fontSize: '0.62rem', color: primary }}>{footer}</div>
        </>
      )}
    </div>
  );
}

export default SynthesisModesTooltipContent;
