import { render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { LaunchPanel, type LaunchStatus } from "./LaunchPanel";

const NBSP = "\u00a0";

describe("LaunchPanel", () => {
  it.each<[LaunchStatus, boolean, string | null, string, boolean, string, boolean, "determinate" | "moving" | null]>([
    ["needUpdate", false, "0%", "Необхідно встановити мультиплеєр", false, "Встановити", true, "determinate"],
    ["updating", false, null, "Встановлення мультиплеєра...", false, "Встановлення", false, "moving"],
    ["ready", false, null, "Гра готова до запуску!", true, "РОЗПОЧАТИ ГРУ", true, null],
    ["ready", true, null, "Гра готова до запуску!", true, "ЗАПУСК", false, null],
  ])(
    "%s (launching: %s)",
    (status, isLaunching, percent, statusText, onlineLine, label, enabled, track) => {
      render(
        <LaunchPanel status={status} updPercents={0} playersOnline={3000} maxPlayers={2500} isLaunching={isLaunching} handleClick={vi.fn()} />,
      );
      if (percent) expect(screen.getByTestId("install-percent")).toHaveTextContent(percent);
      else expect(screen.queryByTestId("install-percent")).toBeNull();
      expect(screen.getByText(statusText)).toBeInTheDocument();
      if (onlineLine) expect(screen.getByTestId("online-line").textContent).toBe(`3000${NBSP}/${NBSP}2500`);
      else expect(screen.queryByTestId("online-line")).toBeNull();
      const button = screen.getByRole<HTMLButtonElement>("button", { name: label });
      expect(button.disabled).toBe(!enabled);
      expect(button.querySelector(".icon") !== null).toBe(label === "РОЗПОЧАТИ ГРУ");
      const trackElement = screen.queryByTestId("launch-track");
      if (track === null) expect(trackElement).toBeNull();
      else if (track === "moving") expect(trackElement?.querySelector(".updater-indeterminate")).not.toBeNull();
      else expect(trackElement?.querySelector<HTMLElement>(".launch-panel__bar--determinate")?.style.width).toBe("0%");
      expect(screen.getByText("Nimbo Role Play")).toBeInTheDocument();
      expect(screen.getByText("01")).toBeInTheDocument();
      expect(screen.getByTestId("server-online")).toHaveTextContent("3000");
      expect(screen.getByText("ГРАВЦІВ ОНЛАЙН")).toBeInTheDocument();
    },
  );
});
