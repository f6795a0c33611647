// The values a provider card edits, loaded from the credential store.
import { useCallback, useEffect, useState } from "react";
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

  useEffect(() => {
    let live = true;
    setValues({});
    setLoadError(null);
    readConfiguredVariables(providerId, kind).then(
      (stored) => {
        if (live) setValues(stored ?? {});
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
      const next = { ...values, [name]: value };
      setValues(next);
      return next;
    },
    [values],
  );
  return { values, setValue, reset: setValues, loadError };
}
