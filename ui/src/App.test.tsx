import { act, render, screen } from "@testing-library/react";
import { StrictMode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { App } from "./App";
import { deferred, installFakeBridge, type FakeBridge } from "./test/fakeBridge";

const flush = () => act(() => vi.advanceTimersByTimeAsync(0));
const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const monitor1080 = () => ({ width: 1920, height: 1080, scaleFactor: 1 });

beforeEach(() => {
  vi.useFakeTimers();
  // The main screen polls the service host; nothing answers here.
  vi.stubGlobal(
    "fetch",
    vi.fn(() => new Promise(() => undefined)),
  );
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

// The main screen's own start-up command is not part of the sequence.
const sequence = (bridge: FakeBridge) => bridge.names().filter((n) => n !== "set_minimize_to_tray_on_close");

function title() {
  return screen.getByRole("heading").textContent;
}

describe("start sequence", () => {
  it("hands over without ever showing the start screen when the check ends within the delay", async () => {
    const bridge = installFakeBridge(
      { check_rage_installed: () => true },
      { "updater.check": () => null, "window.currentMonitor": monitor1080 },
    );
    render(<App />);
    await flush();

    expect(screen.getByTestId("main-screen")).toHaveAttribute("data-initial-status", "ready");
    expect(sequence(bridge)).toEqual([
      "updater.check",
      "check_rage_installed",
      "window.currentMonitor",
      "window.setMinSize",
      "window.setResizable",
      "window.setSize",
      "window.center",
      "window.show",
    ]);
    await wait(2000);
    expect(bridge.names().filter((n) => n === "window.show")).toHaveLength(1);
    expect(screen.getByTestId("main-screen")).toBeInTheDocument();
  });

  it("shows the start screen after 1000 ms while the check is still out", async () => {
    const check = deferred();
    const bridge = installFakeBridge({ check_rage_installed: () => false }, { "updater.check": () => check.promise });
    const { container } = render(<App />);
    await wait(999);
    // Hidden, the page draws nothing: no layout holds up the host's answers.
    expect(container).toBeEmptyDOMElement();
    expect(bridge.names()).not.toContain("window.show");
    await wait(1);
    expect(title()).toBe("Запускаємо лаунчер...");
    expect(bridge.names()).not.toContain("window.show");
    await wait(1); // shown once laid out, a task later
    expect(bridge.names()).toContain("window.show");
    expect(screen.getByText("Отримуємо актуальну версію гри...")).toBeInTheDocument();

    check.resolve(null);
    await flush();
    expect(screen.getByTestId("main-screen")).toHaveAttribute("data-initial-status", "needUpdate");
  });

  it("runs once under a double mount", async () => {
    const bridge = installFakeBridge({ check_rage_installed: () => true }, { "updater.check": () => null });
    render(
      <StrictMode>
        <App />
      </StrictMode>,
    );
    await flush();
    expect(bridge.names().filter((n) => n === "updater.check")).toHaveLength(1);
  });

  it("reports download progress without clamping, then restarts", async () => {
    const download = deferred();
    const bridge = installFakeBridge(
      {},
      {
        "updater.check": () => ({ version: "1.0.12" }),
        "updater.downloadAndInstall": () => download.promise,
      },
    );
    render(<App />);
    await flush();
    expect(bridge.names()).toEqual(["updater.check", "window.show", "updater.downloadAndInstall"]);
    expect(title()).toBe("Оновлюємо лаунчер... 0%");
    expect(screen.getByText("Завантажуємо оновлення...")).toBeInTheDocument();

    act(() => bridge.emit("updater-download", { event: "Started", contentLength: 1000 }));
    const seen: (string | null)[] = [];
    for (let i = 0; i < 5; i++) {
      act(() => bridge.emit("updater-download", { event: "Progress", chunkLength: 250 }));
      seen.push(title());
    }
    expect(seen).toEqual([25, 50, 75, 100, 125].map((p) => `Оновлюємо лаунчер... ${p}%`));

    // The show timer was cancelled when the download began.
    await wait(1500);
    expect(title()).toBe("Оновлюємо лаунчер... 125%");

    act(() => bridge.emit("updater-download", { event: "Finished" }));
    download.resolve(null);
    await flush();
    expect(bridge.names().at(-1)).toBe("process.restart");
    expect(bridge.listeners("updater-download")).toBe(0);
  });

  it("keeps 0 % for the whole download when the length is unknown", async () => {
    const bridge = installFakeBridge(
      {},
      {
        "updater.check": () => ({ version: "1.0.12" }),
        "updater.downloadAndInstall": () => new Promise(() => undefined),
      },
    );
    render(<App />);
    await flush();
    act(() => bridge.emit("updater-download", { event: "Started", contentLength: null }));
    act(() => bridge.emit("updater-download", { event: "Progress", chunkLength: 5000 }));
    expect(title()).toBe("Оновлюємо лаунчер... 0%");
  });

  it("rounds the percentage to the nearest integer, halves upward", async () => {
    const bridge = installFakeBridge(
      {},
      {
        "updater.check": () => ({ version: "1.0.12" }),
        "updater.downloadAndInstall": () => new Promise(() => undefined),
      },
    );
    render(<App />);
    await flush();
    act(() => bridge.emit("updater-download", { event: "Started", contentLength: 8 }));
    const seen = [1, 1, 1].map(() => {
      act(() => bridge.emit("updater-download", { event: "Progress", chunkLength: 1 }));
      return title();
    });
    expect(seen).toEqual(["Оновлюємо лаунчер... 13%", "Оновлюємо лаунчер... 25%", "Оновлюємо лаунчер... 38%"]);
  });

  it.each([
    ["the check fails", { "updater.check": () => Promise.reject("network down") }],
    [
      "the download fails",
      {
        "updater.check": () => ({ version: "1.0.12" }),
        "updater.downloadAndInstall": () => Promise.reject("signature mismatch"),
      },
    ],
    [
      "the restart fails",
      { "updater.check": () => ({ version: "1.0.12" }), "process.restart": () => Promise.reject("no") },
    ],
  ])("hands over to the main screen when %s", async (_case, operations) => {
    const bridge = installFakeBridge({ check_rage_installed: () => true }, operations);
    render(<App />);
    await flush();
    expect(screen.getByTestId("main-screen")).toHaveAttribute("data-initial-status", "ready");
    expect(sequence(bridge).slice(-2)).toEqual(["window.center", "window.show"]);
  });

  it("counts a failing installation check as a missing client", async () => {
    installFakeBridge({ check_rage_installed: () => Promise.reject("boom") }, { "updater.check": () => null });
    render(<App />);
    await flush();
    expect(screen.getByTestId("main-screen")).toHaveAttribute("data-initial-status", "needUpdate");
  });

  it("retries a failed hand-over once after finding no update", async () => {
    let monitorQueries = 0;
    const bridge = installFakeBridge(
      { check_rage_installed: () => true },
      {
        "updater.check": () => null,
        "window.currentMonitor": () => (++monitorQueries === 1 ? Promise.reject("refused") : monitor1080()),
      },
    );
    render(<App />);
    await flush();
    expect(bridge.names().filter((n) => n === "check_rage_installed")).toHaveLength(2);
    expect(bridge.calls.find((c) => c.name === "window.setSize")?.args).toEqual({ width: 1108, height: 720 });
    expect(screen.getByTestId("main-screen")).toBeInTheDocument();
  });

  it("still shows the main screen when the window keeps refusing to be sized", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const bridge = installFakeBridge(
      { check_rage_installed: () => true },
      { "updater.check": () => null, "window.setSize": () => Promise.reject("refused") },
    );
    render(<App />);
    await flush();
    expect(bridge.names().filter((n) => n === "window.setSize")).toHaveLength(2);
    expect(screen.getByTestId("main-screen")).toBeInTheDocument();
    expect(sequence(bridge).at(-1)).toBe("window.show");
    expect(error).toHaveBeenCalledWith("[start]", "refused");
  });
});
