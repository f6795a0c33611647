import { invoke } from "./invoke";

/** Starts moving this window with the pointer (call from a mousedown on a drag region). */
export function startDragging(): Promise<void> {
  return invoke<void>("plugin:window|start_dragging");
}

export function toggleMaximize(): Promise<void> {
  return invoke<void>("plugin:window|toggle_maximize");
}
