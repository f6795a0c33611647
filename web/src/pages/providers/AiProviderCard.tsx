// A card of one AI provider: its placeholder values, model list and connection test.
import { useEffect, useRef, useState } from "react";
import { Check, Plug, RefreshCw, X } from "lucide-react";
import {
  Badge,
  Button,
  Input,
  Select,
  SelectContent,
  SelectItem,
  SelectTrigger,
  SelectValue,
  Spinner,
} from "@/components/ui";
import type { Provider } from "@/config/providers";
import {
  detectProviderFormat,
  fetchAvailableModels,
  formatContextLength,
  testProviderConnection,
  type ConnectionTestResult,
  type ModelEntry,
} from "@/lib/functions";
import { removeConfiguredVariables, setConfiguredVariables, type ConfiguredVariablesEntry } from "@/lib/storage";
import { cn } from "@/lib/utils";
import { useSettledValue } from "@/hooks/useSettledValue";
import { CardHeaderRow } from "./CardHeaderRow";
import { DeleteProviderDialog } from "./DeleteProviderDialog";
import { keyringWriteMessage } from "./keyring";
import { useCardValues } from "./useCardValues";
import { useDeleteCustom } from "./useDeleteCustom";
import { extractConfigurableVars, isConfigured } from "./variables";
import { VariableFields } from "./VariableField";

export interface ProviderCardProps {
  provider: Provider;
  providerName: string;
  allConfigured: Record<string, ConfiguredVariablesEntry>;
  onRefresh: () => void;
}

const OTHER_MODEL = "__other__";
/** The model list is asked for once the key being typed has stayed the same this long. */
export const KEY_TYPING_PAUSE_MS = 500;

type TestBadge = { kind: "ok"; latencyMs: number } | { kind: "fail"; text: string } | null;

function testBadge(result: ConnectionTestResult): TestBadge {
  if (result.success) return { kind: "ok", latencyMs: result.latencyMs ?? 0 };
  return { kind: "fail", text: (result.error || "Failed").slice(0, 30) };
}

export function AiProviderCard({ provider, providerName, allConfigured, onRefresh }: ProviderCardProps) {
  const format = provider.apiFormat ?? detectProviderFormat(provider.curl);
  const names = extractConfigurableVars(provider.curl);
  const configured = isConfigured(provider, allConfigured);
  const { values, setValue, reset, loadError } = useCardValues(provider.id, "ai");
  const [open, setOpen] = useState(false);
  const [unsaved, setUnsaved] = useState(false);
  const [models, setModels] = useState<ModelEntry[]>([]);
  const [fetching, setFetching] = useState(false);
  const [manualModel, setManualModel] = useState(false);
  const [testing, setTesting] = useState(false);
  const [badge, setBadge] = useState<TestBadge>(null);
  const [error, setError] = useState<string | null>(null);
  const fetchTurn = useRef(0);
  const del = useDeleteCustom(provider.id, "ai", onRefresh);

  const apiKey = values.API_KEY ?? "";
  const keyBlank = apiKey.trim() === "";
  const latestKey = useRef(apiKey);
  useEffect(() => {
    latestKey.current = apiKey;
  }, [apiKey]);

  const loadModels = () => {
    const turn = ++fetchTurn.current;
    if (keyBlank) {
      setModels([]);
      setFetching(false);
      return;
    }
    setFetching(true);
    const forKey = apiKey;
    void fetchAvailableModels(provider.curl, values).then((list) => {
      if (turn !== fetchTurn.current) return;
      // The key has changed since (its own list follows once its typing pauses).
      if (forKey !== latestKey.current) {
        setFetching(false);
        return;
      }
      setModels(list);
      setFetching(false);
      if (list.length > 0) setManualModel(false);
    });
  };

  // The list follows the template and the key while the card is open; the
  // key once its typing pauses.
  const settledKey = useSettledValue(apiKey, KEY_TYPING_PAUSE_MS);
  useEffect(() => {
    if (!open || format !== "openai" || settledKey !== apiKey) return;
    loadModels();
    const turns = fetchTurn; // a counter, not a node: the cleanup bumps the live value
    return () => {
      turns.current++;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, format, provider.curl, settledKey]);

  const toggle = () => {
    if (open) {
      setModels([]);
      setFetching(false);
      setManualModel(false);
      setBadge(null);
    }
    setOpen(!open);
  };

  const change = (name: string, value: string) => {
    setValue(name, value);
    setUnsaved(true);
  };

  const save = async () => {
    try {
      await setConfiguredVariables(provider.id, values, "ai");
      setUnsaved(false);
      setError(null);
      onRefresh();
    } catch (err) {
      setError(keyringWriteMessage(err));
    }
  };

  const unconfigure = async () => {
    try {
      await removeConfiguredVariables(provider.id, "ai");
      reset({});
      setUnsaved(false);
      setError(null);
      onRefresh();
    } catch (err) {
      setError(keyringWriteMessage(err));
    }
  };

  const test = async () => {
    setTesting(true);
    try {
      setBadge(testBadge(await testProviderConnection(provider.curl, values, format)));
    } catch {
      setBadge({ kind: "fail", text: "Test failed" });
    } finally {
      setTesting(false);
    }
  };

  const deleteDialog = <DeleteProviderDialog del={del} providerName={providerName} />;
  // The latest failure first; a closed card leaves the read failure to its section.
  const writeError = error ?? del.error;
  const shownError = writeError ?? loadError;

  if (names.length === 0) {
    return (
      <div className="flex items-center gap-3 rounded-lg border p-3">
        <Plug className="size-4 text-muted-foreground" />
        <span className="flex-1 text-sm font-medium">{providerName}</span>
        <Badge variant="secondary">Local</Badge>
        {provider.isCustom ? (
          <Button variant="ghost" size="icon-sm" aria-label={`Delete ${providerName}`} onClick={del.ask}>
            <X />
          </Button>
        ) : null}
        {deleteDialog}
      </div>
    );
  }

  const modelSelect =
    models.length > 0 && !manualModel ? (
      <Select
        value={values.MODEL || undefined}
        onValueChange={(v) => {
          if (v === OTHER_MODEL) {
            setManualModel(true);
            change("MODEL", "");
          } else change("MODEL", v);
        }}
      >
        <SelectTrigger aria-label="Model">
          <SelectValue placeholder="Select a model" />
        </SelectTrigger>
        <SelectContent>
          {models.map((m) => (
            <SelectItem key={m.id} value={m.id}>
              {m.id}
              {m.contextLength ? ` — ${formatContextLength(m.contextLength)} context` : ""}
            </SelectItem>
          ))}
          <SelectItem value={OTHER_MODEL}>Other… (type manually)</SelectItem>
        </SelectContent>
      </Select>
    ) : manualModel ? (
      <Input
        aria-label="Model"
        placeholder="Enter model name"
        value={values.MODEL ?? ""}
        onChange={(e) => change("MODEL", e.target.value)}
      />
    ) : undefined;

  return (
    <div className="rounded-lg border" data-provider={provider.id}>
      <CardHeaderRow
        icon={<Plug />}
        name={providerName}
        configured={configured}
        open={open}
        onToggle={toggle}
        onUnconfigure={() => void unconfigure()}
        onDelete={provider.isCustom ? del.ask : undefined}
      />
      {writeError && !open ? (
        <p role="alert" className="px-3 pb-3 text-xs text-destructive">
          {writeError}
        </p>
      ) : null}
      {open ? (
        <div className="flex flex-col gap-3 border-t p-3">
          <VariableFields
            providerId={provider.id}
            names={names}
            values={values}
            onChange={change}
            labelExtra={(name) =>
              name === "MODEL" && format === "openai" ? (
                <Button
                  variant="ghost"
                  size="icon-xs"
                  aria-label="Refresh models"
                  title="Refresh models"
                  disabled={keyBlank}
                  onClick={loadModels}
                >
                  <RefreshCw className={cn(fetching && "animate-spin")} />
                </Button>
              ) : null
            }
            control={(name) => (name === "MODEL" ? modelSelect : undefined)}
          />
          <div className="flex items-center gap-3 rounded-md border p-2">
            <div className="flex flex-1 flex-col">
              <span className="text-sm font-medium">Connection</span>
              <span className="text-xs text-muted-foreground">Verify your API key works</span>
            </div>
            {badge?.kind === "ok" ? (
              <Badge className="bg-green-600">
                <Check className="size-3" /> {badge.latencyMs}ms
              </Badge>
            ) : badge?.kind === "fail" ? (
              <Badge variant="destructive">
                <X className="size-3" /> {badge.text}
              </Badge>
            ) : null}
            <Button variant="outline" size="sm" disabled={testing || keyBlank} onClick={() => void test()}>
              {testing ? <Spinner /> : null}
              Test
            </Button>
          </div>
          {shownError ? (
            <p role="alert" className="text-xs text-destructive">
              {shownError}
            </p>
          ) : null}
          {unsaved ? (
            <div className="flex justify-end">
              <Button size="sm" disabled={keyBlank} onClick={() => void save()}>
                Save
              </Button>
            </div>
          ) : null}
        </div>
      ) : null}
      {deleteDialog}
    </div>
  );
}
