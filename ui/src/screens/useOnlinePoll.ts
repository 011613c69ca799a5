import { useEffect, useRef, useState, type MutableRefObject } from "react";
import { pageSettings } from "../buildSettings";
import { commands } from "../host";

export const ONLINE_POLL_MS = 60_000;

export interface OnlinePoll {
  playersOnline: number;
  // The last server address read; read at click time, so it draws nothing.
  serverAddress: MutableRefObject<string | null>;
}

async function fetchMeta(url: string): Promise<unknown> {
  const response = await fetch(url, { cache: "no-store" });
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  return response.json();
}

// Reads "/meta.json" from the service host now and then every interval. A
// failed read keeps the values it had; polls overlap and the last answer wins.
export function useOnlinePoll(intervalMs = ONLINE_POLL_MS): OnlinePoll {
  const [playersOnline, setPlayersOnline] = useState(0);
  const serverAddress = useRef<string | null>(null);

  useEffect(() => {
    let mounted = true;
    const url = `${pageSettings.serviceOrigin}/meta.json`;
    const poll = async () => {
      try {
        const meta = await fetchMeta(url);
        if (!mounted || typeof meta !== "object" || meta === null) return;
        const { address, online } = meta as Record<string, unknown>;
        if (typeof address === "string") serverAddress.current = address;
        if (typeof online === "number") {
          setPlayersOnline(online);
          commands
            .updateDiscordPresenceOnline(online)
            .catch((error: unknown) => console.error("[discord presence online]", error));
        }
      } catch (error) {
        console.error("[fetch online]", error);
      }
    };
    void poll();
    const timer = setInterval(() => void poll(), intervalMs);
    return () => {
      mounted = false;
      clearInterval(timer);
    };
  }, [intervalMs]);

  return { playersOnline, serverAddress };
}
