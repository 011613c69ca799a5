import { defineConfig } from "vitest/config";

// The built page in Debian's headless Chromium; run after `vite build`.
export default defineConfig({
  test: {
    environment: "node",
    include: ["page-tests/**/*.test.ts"],
    testTimeout: 30_000,
    hookTimeout: 60_000,
    fileParallelism: false,
  },
});
