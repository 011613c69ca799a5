import { openExternal } from "./host";

// Links leave the launcher: the system's default handler opens them. A
// failure shows nothing to the user.
export function openLink(url: string): void {
  openExternal(url).catch((error: unknown) => console.error("[open]", error));
}
