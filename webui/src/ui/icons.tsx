import type { ReactNode, SVGProps } from "react";

// Simple line icons on a 24-unit grid, drawn with the current text colour.
export type IconProps = Omit<SVGProps<SVGSVGElement>, "children"> & { size?: number };

function lineIcon(name: string, body: ReactNode) {
  const Icon = ({ size = 16, ...rest }: IconProps) => (
    <svg width={size} height={size} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={1.8} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true" {...rest}>
      {body}
    </svg>
  );
  Icon.displayName = name;
  return Icon;
}

export const DisplayIcon = lineIcon(
  "DisplayIcon",
  <>
    <rect x="3" y="4" width="18" height="12" rx="2" />
    <path d="M8 20h8M12 16v4" />
  </>,
);
export const WindowIcon = lineIcon(
  "WindowIcon",
  <>
    <rect x="3" y="4" width="18" height="16" rx="2" />
    <path d="M3 9h18M7 6.5h.01M10 6.5h.01" />
  </>,
);
export const AreaIcon = lineIcon("AreaIcon", <path d="M4 8V5a1 1 0 0 1 1-1h3M16 4h3a1 1 0 0 1 1 1v3M20 16v3a1 1 0 0 1-1 1h-3M8 20H5a1 1 0 0 1-1-1v-3" />);
export const DeviceIcon = lineIcon(
  "DeviceIcon",
  <>
    <rect x="6" y="2" width="12" height="20" rx="2" />
    <path d="M11 18h2" />
  </>,
);
export const CameraIcon = lineIcon(
  "CameraIcon",
  <>
    <rect x="2" y="6" width="14" height="12" rx="2" />
    <path d="m16 10 6-3v10l-6-3" />
  </>,
);
export const MicrophoneIcon = lineIcon(
  "MicrophoneIcon",
  <>
    <rect x="9" y="2" width="6" height="12" rx="3" />
    <path d="M5 11a7 7 0 0 0 14 0M12 18v4" />
  </>,
);
export const AudioIcon = lineIcon(
  "AudioIcon",
  <>
    <path d="M11 5 6 9H3v6h3l5 4z" />
    <path d="M15.5 8.5a5 5 0 0 1 0 7M18.5 5.5a9 9 0 0 1 0 13" />
  </>,
);
export const SettingsIcon = lineIcon(
  "SettingsIcon",
  <>
    <circle cx="12" cy="12" r="3" />
    <path d="M19.4 15a1.7 1.7 0 0 0 .3 1.8l.1.1a2 2 0 1 1-2.8 2.8l-.1-.1a1.7 1.7 0 0 0-1.8-.3 1.7 1.7 0 0 0-1 1.5V21a2 2 0 1 1-4 0v-.1a1.7 1.7 0 0 0-1.1-1.5 1.7 1.7 0 0 0-1.8.3l-.1.1a2 2 0 1 1-2.8-2.8l.1-.1a1.7 1.7 0 0 0 .3-1.8 1.7 1.7 0 0 0-1.5-1H3a2 2 0 1 1 0-4h.1a1.7 1.7 0 0 0 1.5-1.1 1.7 1.7 0 0 0-.3-1.8l-.1-.1a2 2 0 1 1 2.8-2.8l.1.1a1.7 1.7 0 0 0 1.8.3H9a1.7 1.7 0 0 0 1-1.5V3a2 2 0 1 1 4 0v.1a1.7 1.7 0 0 0 1 1.5 1.7 1.7 0 0 0 1.8-.3l.1-.1a2 2 0 1 1 2.8 2.8l-.1.1a1.7 1.7 0 0 0-.3 1.8V9a1.7 1.7 0 0 0 1.5 1H21a2 2 0 1 1 0 4h-.1a1.7 1.7 0 0 0-1.5 1z" />
  </>,
);
export const HandIcon = lineIcon("HandIcon", <path d="M18 11V6a2 2 0 0 0-4 0v5M14 10V4a2 2 0 0 0-4 0v6M10 10.5V6a2 2 0 0 0-4 0v8a8 8 0 0 0 16 0v-3a2 2 0 0 0-4 0" />);
export const RecordIcon = lineIcon("RecordIcon", <circle cx="12" cy="12" r="7" fill="currentColor" />);
export const PauseIcon = lineIcon("PauseIcon", <path d="M9 5v14M15 5v14" />);
export const PlayIcon = lineIcon("PlayIcon", <path d="M7 4.5v15L19 12z" />);
export const WarningIcon = lineIcon(
  "WarningIcon",
  <>
    <path d="M12 3 2 20h20z" />
    <path d="M12 10v4M12 17h.01" />
  </>,
);
export const CloseIcon = lineIcon("CloseIcon", <path d="M6 6l12 12M18 6 6 18" />);
export const TrashIcon = lineIcon("TrashIcon", <path d="M4 7h16M10 11v6M14 11v6M6 7l1 13h10l1-13M9 7V4h6v3" />);
export const ResetIcon = lineIcon(
  "ResetIcon",
  <>
    <path d="M3 12a9 9 0 1 0 3-6.7L3 8" />
    <path d="M3 3v5h5" />
  </>,
);
export const MouseIcon = lineIcon(
  "MouseIcon",
  <>
    <rect x="6" y="3" width="12" height="18" rx="6" />
    <path d="M12 7v4" />
  </>,
);
export const LayoutIcon = lineIcon(
  "LayoutIcon",
  <>
    <rect x="3" y="3" width="18" height="18" rx="2" />
    <path d="M3 9h18M9 21V9" />
  </>,
);
export const ZoomInIcon = lineIcon(
  "ZoomInIcon",
  <>
    <circle cx="11" cy="11" r="7" />
    <path d="m21 21-4.3-4.3M11 8v6M8 11h6" />
  </>,
);
export const SkipBackIcon = lineIcon("SkipBackIcon", <path d="M19 20 9 12l10-8zM5 19V5" />);
export const SkipForwardIcon = lineIcon("SkipForwardIcon", <path d="m5 4 10 8-10 8zM19 5v14" />);
export const ChevronDownIcon = lineIcon("ChevronDownIcon", <path d="m6 9 6 6 6-6" />);
