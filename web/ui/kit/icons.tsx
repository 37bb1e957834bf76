import type { LucideIcon, LucideProps } from 'lucide-react';
import {
  AlertTriangle,
  ArrowLeft,
  ArrowRight,
  Check,
  ChevronDown,
  ChevronLeft,
  ChevronRight,
  ChevronUp,
  CircleCheck,
  Copy,
  File,
  Gauge,
  Globe,
  Info,
  LoaderCircle,
  Lock,
  RefreshCw,
  RotateCcw,
  Save,
  ServerOff,
  Settings,
  X,
} from 'lucide-react';

/** The icon set by role, so that views name what an icon means rather than which glyph it is. */
export const iconsByRole = {
  information: Info,
  chevronUp: ChevronUp,
  chevronDown: ChevronDown,
  chevronLeft: ChevronLeft,
  chevronRight: ChevronRight,
  arrowLeft: ArrowLeft,
  arrowRight: ArrowRight,
  check: Check,
  checkCircle: CircleCheck,
  disk: Save,
  copy: Copy,
  settings: Settings,
  gauge: Gauge,
  file: File,
  rotate: RotateCcw,
  refresh: RefreshCw,
  close: X,
  warningTriangle: AlertTriangle,
  serverOff: ServerOff,
  globe: Globe,
  lock: Lock,
  spinner: LoaderCircle,
} as const satisfies Record<string, LucideIcon>;

export type IconRole = keyof typeof iconsByRole;

export interface IconProps extends LucideProps {
  role: IconRole;
}

export function Icon({ role, ...props }: IconProps) {
  const Glyph = iconsByRole[role];
  return <Glyph aria-hidden={props['aria-label'] ? undefined : true} {...props} />;
}
