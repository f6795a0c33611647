// The audio devices the user chose: held by the app for every window and
// stored for the next start.
import { useCallback } from "react";
import { useAppContext } from "@/contexts";
import { writeSelectedAudioDevices, type SelectedAudioDevices } from "@/lib/storage";
import { useLatest } from "./useLatest";

export function useChosenAudioDevices() {
  const { selectedAudioDevices, setSelectedAudioDevices } = useAppContext();
  /** The choice as last made, ahead of the render that shows it. */
  const latest = useLatest(selectedAudioDevices);
  const choose = useCallback(
    (next: SelectedAudioDevices) => {
      latest.current = next;
      setSelectedAudioDevices(next);
      writeSelectedAudioDevices(next);
    },
    [latest, setSelectedAudioDevices],
  );
  return { chosen: selectedAudioDevices, latest, choose };
}
