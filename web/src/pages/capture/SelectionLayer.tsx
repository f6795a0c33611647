// The area-selection layer of one monitor (stand-in until screen capture lands).
export function SelectionLayer({ monitorIndex }: { monitorIndex: number }) {
  return <div data-testid="selection-layer" data-monitor={monitorIndex} className="fixed inset-0 bg-black/30" />;
}
