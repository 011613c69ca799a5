import type { NimboBridge } from "../host";

type Handler = (args: Record<string, unknown> | undefined) => unknown;

export interface BridgeCall {
  kind: "invoke" | "host";
  name: string;
  args: Record<string, unknown> | undefined;
}

export interface FakeBridge {
  calls: BridgeCall[];
  names(kind?: BridgeCall["kind"]): string[];
  emit(event: string, payload: unknown): void;
  listeners(event: string): number;
}

// A stand-in for the object the host injects. Handlers answer by name; host
// operations without a handler resolve with null, commands without one reject
// as the host does for a name it does not know.
export function installFakeBridge(
  commands: Record<string, Handler> = {},
  operations: Record<string, Handler> = {},
): FakeBridge {
  const calls: BridgeCall[] = [];
  const subscribers = new Map<string, Set<(payload: unknown) => void>>();
  const answer = (handler: Handler | undefined, args: Record<string, unknown> | undefined, fallback: () => unknown) => {
    try {
      return Promise.resolve(handler ? handler(args) : fallback());
    } catch (error) {
      return Promise.reject(error);
    }
  };
  const bridge: NimboBridge = {
    invoke(command, args) {
      calls.push({ kind: "invoke", name: command, args: args as Record<string, unknown> | undefined });
      return answer(commands[command], args as Record<string, unknown> | undefined, () => {
        throw `unknown command ${command}`;
      });
    },
    host(operation, args) {
      calls.push({ kind: "host", name: operation, args: args as Record<string, unknown> | undefined });
      return answer(operations[operation], args as Record<string, unknown> | undefined, () => null);
    },
    on(event, handler) {
      const set = subscribers.get(event) ?? new Set();
      set.add(handler);
      subscribers.set(event, set);
      return () => set.delete(handler);
    },
  };
  window.__nimbo = bridge;
  return {
    calls,
    names: (kind) => calls.filter((c) => !kind || c.kind === kind).map((c) => c.name),
    emit: (event, payload) => subscribers.get(event)?.forEach((handler) => handler(payload)),
    listeners: (event) => subscribers.get(event)?.size ?? 0,
  };
}

// A promise with its settle functions, for answers the test releases itself.
export function deferred<T = unknown>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
