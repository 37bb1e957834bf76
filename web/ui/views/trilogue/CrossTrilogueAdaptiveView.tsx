// The screen of the strategy "cross_trilogue_adaptive".
import type { StrategyViewProps } from '@ui/views/StrategyViewPlaceholder';
import { TrilogueView } from './TrilogueView';

export default function CrossTrilogueAdaptiveView(props: StrategyViewProps) {
  return <TrilogueView variant="adaptive" {...props} />;
}
