// The stored values of every provider of a kind, read again when the list of
// providers changes; a keyring that cannot be read says so.
import { useCallback, useEffect, useState } from "react";
import type { Provider } from "@/config/providers";
import { useAppContext } from "@/contexts";
import { readAllConfiguredVariables, type ConfiguredVariablesEntry, type ProviderKind } from "@/lib/storage";
import { keyringReadMessage } from "./keyring";

export function useAllConfigured(kind: ProviderKind, providers: Provider[]) {
  const { loadData } = useAppContext();
  const [all, setAll] = useState<Record<string, ConfiguredVariablesEntry>>({});
  const [readError, setReadError] = useState<string | null>(null);
  const reload = useCallback(() => {
    readAllConfiguredVariables(kind).then(
      (found) => {
        setAll(found);
        setReadError(null);
      },
      (err) => {
        console.error("Failed to load provider variables:", err);
        setReadError(keyringReadMessage(err));
      },
    );
  }, [kind]);
  const ids = providers.map((p) => p.id).join(",");
  useEffect(reload, [reload, ids]);
  const refresh = useCallback(() => {
    loadData();
    reload();
  }, [loadData, reload]);
  return { all, refresh, readError };
}
