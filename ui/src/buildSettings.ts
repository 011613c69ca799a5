import type { PageSettings } from "../build-settings";

declare const __NIMBO_SETTINGS__: PageSettings;

// Fixed when the page is built (see build-settings.ts).
export const pageSettings: PageSettings = __NIMBO_SETTINGS__;
