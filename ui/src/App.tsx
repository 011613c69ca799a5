import { useLayoutEffect, useRef, useState } from "react";
import { MainScreen } from "./screens/MainScreen";
import { UpdaterScreen } from "./screens/UpdaterScreen";
import { runStartSequence, type InitialStatus, type Phase } from "./startSequence";

export interface AppProps {
  showDelayMs?: number;
}

export function App({ showDelayMs }: AppProps) {
  const [phase, setPhase] = useState<Phase>("idle");
  const [progress, setProgress] = useState(0);
  const [initialStatus, setInitialStatus] = useState<InitialStatus>("needUpdate");
  // The sequence talks to the host and must run once per page load, also when
  // React mounts the root twice (strict mode keeps this ref across both). It
  // starts as the first render is committed: a plain effect waits for a
  // painted frame, which a hidden window with nothing drawn never gives, and
  // then for Preact's fallback timer.
  const started = useRef(false);

  useLayoutEffect(() => {
    if (started.current) return;
    started.current = true;
    void runStartSequence({ setPhase, setProgress, setInitialStatus }, showDelayMs);
  }, [showDelayMs]);

  // Nothing is laid out while the window is hidden: the start screen's first
  // layout holds the page up for tens of milliseconds, during which the
  // host's answers (the update check's among them) wait.
  if (phase === "idle") return null;
  if (phase === "ready") return <MainScreen initialStatus={initialStatus} />;
  return <UpdaterScreen phase={phase === "updating" ? "updating" : "checking"} progress={progress} />;
}
