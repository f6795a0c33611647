// Listen mode's settings: read from storage once, with missing fields at their
// defaults and written back whole; each change is stored at once.
import { useCallback, useEffect, useRef, useState } from "react";
import { getListenModeConfig, setListenModeConfig, type ListenModeConfig } from "@/lib/storage";

export function useListenConfig() {
  const [config, setConfig] = useState(getListenModeConfig);
  const configRef = useRef(config);
  configRef.current = config;

  useEffect(() => setListenModeConfig(configRef.current), []);

  const updateConfig = useCallback((partial: Partial<ListenModeConfig>) => {
    const next = { ...configRef.current, ...partial };
    configRef.current = next;
    setConfig(next);
    setListenModeConfig(next);
  }, []);

  /** The settings as they are now, for callbacks that outlive a render. */
  const current = useCallback(() => configRef.current, []);

  return { config, updateConfig, current };
}
