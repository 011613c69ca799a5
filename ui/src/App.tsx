import { useEffect, useRef, useState } from "react";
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
  // React mounts the root twice (strict mode keeps this ref across both).
  const started = useRef(false);

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void runStartSequence({ setPhase, setProgress, setInitialStatus }, showDelayMs);
  }, [showDelayMs]);

  if (phase === "ready") return <MainScreen initialStatus={initialStatus} />;
  return <UpdaterScreen phase={phase === "updating" ? "updating" : "checking"} progress={progress} />;
}
