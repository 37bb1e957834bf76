// The screen of the strategy "cross_dialogue_adaptive".
import { adaptiveVariant } from '@core/debate/crossDialogue';
import type { StrategyViewProps } from '@ui/views/StrategyViewPlaceholder';
import { CrossDialogueScreen } from './CrossDialogueScreen';

export default function CrossDialogueAdaptiveView(props: StrategyViewProps) {
  return <CrossDialogueScreen variant={adaptiveVariant} {...props} />;
}
