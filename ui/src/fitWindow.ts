import { appWindow, type Monitor } from "./host";

export const DESIGN_WIDTH = 1280;
export const DESIGN_FRAME_HEIGHT = 832;
const FALLBACK_SCREEN_HEIGHT = 1080;
const MIN_WIDTH = 800;
const MIN_HEIGHT = 520;

export interface WindowSize {
  width: number;
  height: number;
}

// Halves round upward; every value here is positive.
const roundHalfUp = (value: number): number => Math.floor(value + 0.5);

function logicalScreenHeight(monitor: Monitor | null): number {
  if (!monitor || !(monitor.scaleFactor > 0) || !(monitor.height > 0)) {
    return FALLBACK_SCREEN_HEIGHT;
  }
  return monitor.height / monitor.scaleFactor;
}

// The main window takes the design frame's proportions: 82 % of a small
// screen's height, otherwise half of it but never under 720.
export function mainWindowSize(monitor: Monitor | null): WindowSize {
  const screen = logicalScreenHeight(monitor);
  const height = screen < 900 ? roundHalfUp((screen * 82) / 100) : Math.max(720, roundHalfUp(screen / 2));
  const width = roundHalfUp((height * DESIGN_WIDTH) / DESIGN_FRAME_HEIGHT);
  return { width, height };
}

// The host carries its calls out in the order they come, so these go out
// together: one wait for the host's answers instead of four.
export async function fitWindow(): Promise<void> {
  const { width, height } = mainWindowSize(await appWindow.currentMonitor());
  await Promise.all([
    appWindow.setMinSize(MIN_WIDTH, MIN_HEIGHT),
    appWindow.setResizable(false),
    appWindow.setSize(width, height),
    appWindow.center(),
  ]);
}
