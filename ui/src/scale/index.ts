// Lengths of the main screen are given in pixels of an 832-pixel-high design
// frame and drawn as fractions of the window height, so the screen scales with
// the window.
export const DESIGN_HEIGHT = 832;

export function scalePx(designPixels: number): string {
  return `${(100 * designPixels) / DESIGN_HEIGHT}vh`;
}
