import { describe, expect, it } from "vitest";
import { scalePx } from ".";

const screenPixels = (css: string, windowHeight: number) => (parseFloat(css) / 100) * windowHeight;

describe("scalePx", () => {
  it("expresses design pixels as a share of the viewport height", () => {
    expect(scalePx(832)).toBe("100vh");
    expect(scalePx(0)).toBe("0vh");
    expect(parseFloat(scalePx(14))).toBeCloseTo(1.683, 3);
  });

  it("draws design lengths at the window's scale", () => {
    expect(screenPixels(scalePx(14), 720)).toBeCloseTo(12.1, 1);
    expect(screenPixels(scalePx(14), 630)).toBeCloseTo(10.6, 1);
    expect(screenPixels(scalePx(260), 630)).toBeCloseTo(196.9, 1);
  });
});
