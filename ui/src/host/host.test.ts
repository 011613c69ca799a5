import { describe, expect, it } from "vitest";
import { appWindow, commands, updater } from ".";
import { installFakeBridge } from "../test/fakeBridge";

describe("host bridge", () => {
  it("turns a missing bridge into a rejected call", async () => {
    await expect(commands.installRage()).rejects.toThrow("bridge");
    await expect(appWindow.show()).rejects.toThrow("bridge");
  });

  it("sends the commands under their names with their argument keys", async () => {
    const bridge = installFakeBridge({
      play_rage: () => null,
      update_discord_presence_online: () => null,
      set_minimize_to_tray_on_close: () => null,
    });
    await commands.playRage(null);
    await commands.playRage("play.nimborp.com:22005");
    await commands.updateDiscordPresenceOnline(17);
    await commands.setMinimizeToTrayOnClose(false);
    expect(bridge.calls.map(({ name, args }) => [name, args])).toEqual([
      ["play_rage", { address: null }],
      ["play_rage", { address: "play.nimborp.com:22005" }],
      ["update_discord_presence_online", { online: 17 }],
      ["set_minimize_to_tray_on_close", { enabled: false }],
    ]);
  });

  it.each([
    [true, true],
    [false, false],
    ["true", false],
    [null, false],
  ])("reads an installation answer of %j as %s", async (answer, installed) => {
    installFakeBridge({ check_rage_installed: () => answer });
    await expect(commands.checkRageInstalled()).resolves.toBe(installed);
  });

  it("reads the monitor only when it is complete", async () => {
    let answer: unknown = { width: 2560, height: 1440, scaleFactor: 1.5 };
    installFakeBridge({}, { "window.currentMonitor": () => answer });
    await expect(appWindow.currentMonitor()).resolves.toEqual({ width: 2560, height: 1440, scaleFactor: 1.5 });
    answer = { width: 2560, height: "1440", scaleFactor: 1 };
    await expect(appWindow.currentMonitor()).resolves.toBeNull();
    answer = null;
    await expect(appWindow.currentMonitor()).resolves.toBeNull();
  });

  it("listens to download events only while the download runs, also when it fails", async () => {
    const events: unknown[] = [];
    const bridge = installFakeBridge(
      {},
      {
        "updater.downloadAndInstall": () => {
          bridge.emit("updater-download", { event: "Started", contentLength: null });
          bridge.emit("updater-download", { event: "Progress", chunkLength: "12" });
          bridge.emit("updater-download", { event: "Progress", chunkLength: 12 });
          return Promise.reject("signature mismatch");
        },
      },
    );
    await expect(updater.downloadAndInstall((event) => events.push(event))).rejects.toBe("signature mismatch");
    expect(events).toEqual([
      { event: "Started", contentLength: null },
      { event: "Progress", chunkLength: 12 },
    ]);
    expect(bridge.listeners("updater-download")).toBe(0);
  });
});
