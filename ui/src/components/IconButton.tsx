import { scalePx } from "../scale";
import { Icon } from "./Icon";

export interface IconButtonProps {
  icon: string;
  label: string;
  onClick: () => void;
}

// A square header button: grey at rest, yellow with sliding stripes on hover.
export function IconButton({ icon, label, onClick }: IconButtonProps) {
  return (
    <button
      type="button"
      className="icon-button"
      aria-label={label}
      onClick={onClick}
      style={{ width: scalePx(40), height: scalePx(40), borderRadius: scalePx(6) }}
    >
      <span className="icon-button__stripes" aria-hidden="true" />
      <Icon src={icon} size={24} className="icon-button__icon" />
    </button>
  );
}
