import type { CSSProperties, MouseEvent } from "react";
import { appWindow } from "../host";

export interface DragStripProps {
  style?: CSSProperties;
}

// Pressing and dragging here moves the frameless window. Buttons and links
// inside the strip keep their own clicks.
export function DragStrip({ style }: DragStripProps) {
  const startDragging = (event: MouseEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    if (event.target instanceof Element && event.target.closest("button, a")) return;
    appWindow.startDragging().catch(() => undefined);
  };
  return (
    <div
      className="titlebar"
      data-drag-region=""
      data-testid="drag-strip"
      onMouseDown={startDragging}
      style={{ position: "absolute", top: 0, left: 0, right: 0, ...style }}
    />
  );
}
