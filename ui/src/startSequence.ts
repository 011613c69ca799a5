import { fitWindow } from "./fitWindow";
import { appWindow, commands, restartProgram, updater } from "./host";

export type Phase = "idle" | "checking" | "updating" | "ready";
export type InitialStatus = "needUpdate" | "ready";

export const SHOW_DELAY_MS = 1000;

export interface StartView {
  setPhase(phase: Phase): void;
  setProgress(progress: number): void;
  setInitialStatus(status: InitialStatus): void;
}

// The start screen is drawn only when it is to be seen (the page draws nothing
// before); the window is shown once it is laid out, never empty.
async function showStartScreen(view: StartView, phase: "checking" | "updating"): Promise<void> {
  view.setPhase(phase);
  await new Promise((rendered) => setTimeout(rendered, 0));
  document.body.getBoundingClientRect();
  await appWindow.show();
}

// Looks for a newer launcher and installs it, or hands over to the main screen.
// The window becomes visible at the earliest of: the show delay, the start of
// an update download, the hand-over.
export async function runStartSequence(view: StartView, showDelayMs = SHOW_DELAY_MS): Promise<void> {
  let showTimer: ReturnType<typeof setTimeout> | undefined = setTimeout(() => {
    showTimer = undefined;
    showStartScreen(view, "checking").catch(() => undefined);
  }, showDelayMs);

  const cancelShowTimer = () => {
    if (showTimer !== undefined) {
      clearTimeout(showTimer);
      showTimer = undefined;
    }
  };

  const handOver = async () => {
    cancelShowTimer();
    // Independent of each other: asked together, they cost one wait.
    const [installed] = await Promise.all([commands.checkRageInstalled().catch(() => false), fitWindow()]);
    view.setInitialStatus(installed ? "ready" : "needUpdate");
    view.setPhase("ready");
    await appWindow.show();
  };

  // After the one retry the main screen still replaces the start screen, so
  // the user is never left on a hidden or frozen window.
  const handOverLastResort = (error: unknown) => {
    console.error("[start]", error);
    cancelShowTimer();
    view.setPhase("ready");
    appWindow.show().catch(() => undefined);
  };

  let update;
  try {
    update = await updater.check();
  } catch {
    await handOver().catch(handOverLastResort);
    return;
  }

  if (!update) {
    await handOver()
      .catch(() => handOver())
      .catch(handOverLastResort);
    return;
  }

  try {
    cancelShowTimer();
    await showStartScreen(view, "updating");
    let downloaded = 0;
    let total = 0;
    await updater.downloadAndInstall((event) => {
      if (event.event === "Started") {
        total = event.contentLength ?? 0;
      } else if (event.event === "Progress") {
        downloaded += event.chunkLength;
        if (total > 0) view.setProgress(Math.floor((downloaded * 100) / total + 0.5));
      }
    });
    await restartProgram();
  } catch {
    await handOver().catch(handOverLastResort);
  }
}
