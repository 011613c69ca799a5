import type { CSSProperties } from "react";
import { scalePx } from "../scale";

export interface GlowProps {
  size: number;
  // Offsets in design pixels; negative values lie beyond the window's edge.
  top?: number;
  right?: number;
  bottom?: number;
  left?: number;
}

const at = (value: number | undefined) => (value === undefined ? undefined : scalePx(value));

// A large, faint yellow light behind the content.
export function Glow({ size, top, right, bottom, left }: GlowProps) {
  const style: CSSProperties = {
    width: scalePx(size),
    height: scalePx(size),
    top: at(top),
    right: at(right),
    bottom: at(bottom),
    left: at(left),
  };
  return <div className="glow" aria-hidden="true" style={style} />;
}
