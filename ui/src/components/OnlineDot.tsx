import { scalePx } from "../scale";

// The green "online" light: a dot with a soft glow in a box of the given width.
export function OnlineDot({ size }: { size: number }) {
  return (
    <span className="online-dot" aria-hidden="true" style={{ width: scalePx(size), height: scalePx(size) }}>
      <span className="online-dot__light" />
    </span>
  );
}
