// One page-wide flag: listen mode is capturing. Listen mode sets it; the ask
// flow leaves the listen-mode query shortcut to listen mode while it holds.
let capturing = false;

export function isListenModeCapturing(): boolean {
  return capturing;
}

export function setListenModeCapturing(value: boolean): void {
  capturing = value;
}
