export interface StrategyTooltipContentProps {
  icon?: string;
  name: string;
  description: string;
}

/** Splits at line breaks and drops blank lines, so each remaining line is a paragraph. */
export function descriptionParagraphs(description: string): string[] {
  return description
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line.length > 0);
}

export function StrategyTooltipContent({ icon, name, description }: StrategyTooltipContentProps) {
  return (
    <div className="flex max-w-[22rem] flex-col gap-1.5 text-left font-strategy-title text-[#291934]">
      <div className="flex items-center gap-2">
        {icon && <img src={icon} alt="" className="h-5 w-5 shrink-0" />}
        <span className="text-sm">{name}</span>
      </div>
      <hr className="border-t border-[#c9c2cc]" />
      {descriptionParagraphs(description).map((paragraph, index) => (
        <p key={index} className="text-xs font-normal leading-snug">
          {paragraph}
        </p>
      ))}
    </div>
  );
}
