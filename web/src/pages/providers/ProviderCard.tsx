// A card of one speech-to-text provider; every change is stored at once.
import { useRef, useState } from "react";
import { Mic } from "lucide-react";
import { removeConfiguredVariables, setConfiguredVariables } from "@/lib/storage";
import type { ProviderCardProps } from "./AiProviderCard";
import { CardHeaderRow } from "./CardHeaderRow";
import { DeleteProviderDialog } from "./DeleteProviderDialog";
import { keyringWriteMessage } from "./keyring";
import { useCardValues } from "./useCardValues";
import { useDeleteCustom } from "./useDeleteCustom";
import { extractConfigurableVars, isConfigured } from "./variables";
import { VariableFields } from "./VariableField";

export function ProviderCard({ provider, providerName, allConfigured, onRefresh }: ProviderCardProps) {
  const names = extractConfigurableVars(provider.curl);
  const { values, setValue, reset, loadError } = useCardValues(provider.id, "stt");
  const [open, setOpen] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const del = useDeleteCustom(provider.id, "stt", onRefresh);
  // Writes go out in typing order; each carries the whole map.
  const writes = useRef<Promise<void>>(Promise.resolve());

  const change = (name: string, value: string) => {
    const next = setValue(name, value);
    writes.current = writes.current.then(() =>
      setConfiguredVariables(provider.id, next, "stt").then(
        () => setError(null),
        (err) => setError(keyringWriteMessage(err)),
      ),
    );
  };

  const unconfigure = async () => {
    try {
      await writes.current;
      await removeConfiguredVariables(provider.id, "stt");
      reset({});
      setError(null);
      onRefresh();
    } catch (err) {
      setError(keyringWriteMessage(err));
    }
  };

  // The latest failure first; a closed card leaves the read failure to its section.
  const writeError = error ?? del.error;
  const shownError = open ? (writeError ?? loadError) : writeError;
  return (
    <div className="rounded-lg border" data-provider={provider.id}>
      <CardHeaderRow
        icon={<Mic />}
        name={providerName}
        configured={isConfigured(provider, allConfigured)}
        open={open}
        onToggle={() => {
          // Closing shows whether it is configured once the values typed last are stored.
          if (open) void writes.current.then(onRefresh);
          setOpen(!open);
        }}
        onUnconfigure={() => void unconfigure()}
        onDelete={provider.isCustom ? del.ask : undefined}
      />
      {open ? (
        <div className="flex flex-col gap-3 border-t p-3">
          <VariableFields providerId={provider.id} names={names} values={values} onChange={change} />
        </div>
      ) : null}
      {shownError ? (
        <p role="alert" className="px-3 pb-3 text-xs text-destructive">
          {shownError}
        </p>
      ) : null}
      <DeleteProviderDialog del={del} providerName={providerName} />
    </div>
  );
}
