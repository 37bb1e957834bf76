import { mergeClassNames } from '@ui/kit';

/** The thermometer drawn beside temperature fields; decorative. */
export function TemperatureIcon({ className }: { className?: string }) {
  return (
    <img
      src="/temperature.svg"
      alt=""
      aria-hidden="true"
      className={mergeClassNames('shrink-0 object-contain', className)}
    />
  );
}

export default TemperatureIcon;
