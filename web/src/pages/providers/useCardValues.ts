// The values a provider card edits, loaded from the credential store.
import { useCallback, useEffect, useRef, useState } from "react";
import { readConfiguredVariables, type ProviderKind, type ProviderVariables } from "@/lib/storage";
import { keyringReadMessage } from "./keyring";

export interface CardValues {
  values: ProviderVariables;
  setValue: (name: string, value: string) => ProviderVariables;
  reset: (values: ProviderVariables) => void;
  /** Set when the stored values could not be read. */
  loadError: string | null;
}

export function useCardValues(providerId: string, kind: ProviderKind): CardValues {
  const [values, setValues] = useState<ProviderVariables>({});
  const [loadError, setLoadError] = useState<string | null>(null);
  // Fields typed in before the stored values arrived: what was typed wins.
  const typed = useRef(new Set<string>());

  useEffect(() => {
    let live = true;
    typed.current = new Set();
    setValues({});
    setLoadError(null);
    readConfiguredVariables(providerId, kind).then(
      (stored) => {
        if (!live) return;
        setValues((shown) => {
          const merged = { ...(stored ?? {}) };
          for (const name of typed.current) merged[name] = shown[name];
          return merged;
        });
      },
      (err) => {
        console.error("Failed to load provider variables:", err);
        if (live) setLoadError(keyringReadMessage(err));
      },
    );
    return () => {
      live = false;
    };
  }, [providerId, kind]);

  const setValue = useCallback(
    (name: string, value: string) => {
      typed.current.add(name);
      const next = { ...values, [name]: value };
      setValues(next);
      return next;
    },
    [values],
  );
  const reset = useCallback((next: ProviderVariables) => {
    typed.current = new Set();
    setValues(next);
  }, []);
  return { values, setValue, reset, loadError };
}
