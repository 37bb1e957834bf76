// The screen of the strategy "cross_trilogue".
import type { StrategyViewProps } from '@ui/views/StrategyViewPlaceholder';
import { TrilogueView } from './TrilogueView';

export default function CrossTrilogueView(props: StrategyViewProps) {
  return <TrilogueView variant="plain" {...props} />;
}
