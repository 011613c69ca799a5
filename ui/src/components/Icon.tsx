import type { CSSProperties } from "react";
import { scalePx } from "../scale";

export interface IconProps {
  src: string;
  // Width in design pixels; the height defaults to the same.
  size: number;
  height?: number;
  className?: string;
  style?: CSSProperties;
}

// A one-colour vector icon drawn in the current text colour, so hover states
// recolour it with CSS alone.
export function Icon({ src, size, height, className, style }: IconProps) {
  const mask = `url("${src}")`;
  return (
    <span
      aria-hidden="true"
      className={className ? `icon ${className}` : "icon"}
      style={{
        width: scalePx(size),
        height: scalePx(height ?? size),
        WebkitMaskImage: mask,
        maskImage: mask,
        ...style,
      }}
    />
  );
}
