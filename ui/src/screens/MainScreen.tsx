import type { InitialStatus } from "../startSequence";

export interface MainScreenProps {
  initialStatus: InitialStatus;
}

export function MainScreen({ initialStatus }: MainScreenProps) {
  return <div data-testid="main-screen" data-initial-status={initialStatus} />;
}
