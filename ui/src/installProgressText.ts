import type { InstallProgress } from "./host";

const MEGABYTE = 1024 * 1024;
const wholeMegabytes = new Intl.NumberFormat("uk-UA", { maximumFractionDigits: 0 });
const megabytesPerSecond = new Intl.NumberFormat("uk-UA", { minimumFractionDigits: 1, maximumFractionDigits: 1 });

// "120 / 324 МБ · 5,2 МБ/с": the megabytes of the current phase, its whole
// when known, and its speed once the host has measured one.
export function installProgressText({ done, total, bytesPerSecond }: InstallProgress): string {
  const amount =
    total === null
      ? `${wholeMegabytes.format(Math.floor(done / MEGABYTE))} МБ`
      : `${wholeMegabytes.format(Math.floor(Math.min(done, total) / MEGABYTE))} / ${wholeMegabytes.format(Math.ceil(total / MEGABYTE))} МБ`;
  if (bytesPerSecond === null) return amount;
  return `${amount} · ${megabytesPerSecond.format(bytesPerSecond / MEGABYTE)} МБ/с`;
}
