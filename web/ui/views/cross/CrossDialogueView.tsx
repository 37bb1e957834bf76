// The screen of the strategy "cross_dialogue": the adaptive screen's parts, every turn balanced.
import { plainVariant } from '@core/debate/crossDialogue';
import type { StrategyViewProps } from '@ui/views/StrategyViewPlaceholder';
import { CrossDialogueScreen } from './CrossDialogueScreen';

export default function CrossDialogueView(props: StrategyViewProps) {
  return <CrossDialogueScreen variant={plainVariant} {...props} />;
}
