// The dashboard page "/dashboard": which speech-to-text, language-model and image
// providers the program uses.
import { useEffect, useMemo, useState, type ReactNode } from "react";
import { Link } from "react-router";
import { AlertTriangle, CheckCircle2, Download } from "lucide-react";
import { Header } from "@/components/Header";
import { Selection, type SelectionOption } from "@/components/Selection";
import { Button, Spinner } from "@/components/ui";
import { useAppContext, useDownload } from "@/contexts";
import { PageLayout } from "@/layouts";
import { ToggleRow } from "@/pages/settings/ToggleRow";
import { useAllConfigured } from "@/pages/providers/useAllConfigured";
import { cardName } from "@/pages/providers/variables";
import { listWhisperModels, useCompletedDownload, type SpeechModelInfo } from "@/pages/providers/whisper-models";

export const LOCAL_WHISPER_ID = "local-whisper";

export const sttOptionLabel = (id: string) =>
  id === LOCAL_WHISPER_ID ? "Local Whisper (Recommended)" : id || "Unknown";

/** The first downloaded model, else the first one, else none. */
export const defaultWhisperModel = (list: SpeechModelInfo[]) =>
  (list.find((m) => m.is_downloaded) ?? list[0])?.id ?? null;

function Section({ title, description, children }: { title: string; description: string; children: ReactNode }) {
  return (
    <section className="flex flex-col gap-3">
      <Header isMainTitle title={title} description={description} />
      {children}
    </section>
  );
}

function Warning({ children }: { children: ReactNode }) {
  return (
    <p role="alert" className="flex items-center gap-2 text-xs text-amber-700 dark:text-amber-300">
      <AlertTriangle className="size-4 shrink-0" /> {children}
    </p>
  );
}

function NoProviders({ text }: { text: string }) {
  return (
    <p className="text-sm text-muted-foreground">
      {text}{" "}
      <Link to="/providers" className="text-primary underline underline-offset-2">
        Configure providers
      </Link>
    </p>
  );
}

function useWhisperModels(active: boolean) {
  const [models, setModels] = useState<SpeechModelInfo[]>([]);
  const [chosen, setChosen] = useState<string | null>(null);
  const completed = useCompletedDownload(); // a finished download is listed as downloaded
  useEffect(() => {
    if (!active) return;
    let live = true;
    listWhisperModels().then(
      (list) => {
        if (!live) return;
        setModels(list);
        setChosen((c) => c ?? defaultWhisperModel(list));
      },
      (err) => console.error("Failed to load whisper models:", err),
    );
    return () => {
      live = false;
    };
  }, [active, completed]);
  return { models, chosen, setChosen };
}

function WhisperModelBlock({ active }: { active: boolean }) {
  const { models, chosen, setChosen } = useWhisperModels(active);
  const { startDownload, activeDownload } = useDownload();
  const entry = models.find((m) => m.id === chosen) ?? null;
  const downloading = !!entry && activeDownload?.modelId === entry.id && activeDownload.status === "downloading";
  const options: SelectionOption[] = models.map((m) => ({
    value: m.id,
    label: `${m.name} (${m.size_label})${m.is_downloaded ? " ✓" : ""}`,
  }));
  return (
    <div className="ml-4 flex flex-col gap-3 border-l-2 pl-4" data-testid="whisper-models">
      {models.length === 0 ? (
        <p className="flex items-center gap-2 text-sm text-muted-foreground">
          <Spinner className="size-3" /> Loading models...
        </p>
      ) : (
        <Selection
          selected={chosen ?? undefined}
          onChange={setChosen}
          options={options}
          placeholder="Select a whisper model"
        />
      )}
      {entry ? (
        <div className="flex flex-col gap-1 rounded-lg border p-3">
          <div className="flex flex-wrap items-center gap-2 text-sm">
            <span className="font-medium">{entry.name}</span>
            {entry.is_downloaded ? (
              <span className="flex items-center gap-1 text-xs text-green-600">
                <CheckCircle2 className="size-3" /> Downloaded
              </span>
            ) : null}
            <span className="text-xs text-muted-foreground">({entry.size_label})</span>
          </div>
          <p className="text-xs text-muted-foreground">{entry.description}</p>
          {!entry.is_downloaded ? (
            <Button
              className="mt-2 self-start"
              size="sm"
              disabled={downloading}
              onClick={() =>
                void startDownload({ modelId: entry.id, modelType: "whisper", modelName: entry.name || entry.id })
              }
            >
              {downloading ? <Spinner className="size-3" /> : <Download />} Download Model
            </Button>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}

/** AI providers with at least one stored variable, as select options. */
function useConfiguredAiOptions(): { options: SelectionOption[]; readError: string | null } {
  const { allAiProviders } = useAppContext();
  const { all, readError } = useAllConfigured("ai", allAiProviders);
  const options = useMemo(
    () =>
      allAiProviders
        .filter((p) => Object.keys(all[p.id]?.variables ?? {}).length > 0)
        .map((p) => ({ value: p.id, label: cardName(p), isCustom: p.isCustom })),
    [allAiProviders, all],
  );
  return { options, readError };
}

export function Setup() {
  const {
    allSttProviders,
    selectedSttProvider,
    onSetSelectedSttProvider,
    selectedAIProvider,
    onSetSelectedAIProvider,
    selectedImageProvider,
    onSetSelectedImageProvider,
    useDifferentImageModel,
    setUseDifferentImageModel,
  } = useAppContext();
  const { options: aiOptions, readError } = useConfiguredAiOptions();

  useEffect(() => {
    if (!selectedSttProvider.provider) onSetSelectedSttProvider({ provider: LOCAL_WHISPER_ID, variables: {} });
    // Only when the page is first shown.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const stt = selectedSttProvider.provider;
  const sttOptions = allSttProviders.map((p) => ({ value: p.id, label: sttOptionLabel(p.id) }));

  return (
    <PageLayout title="Setup" description="Configure your speech-to-text and language model providers">
      <Section title="Speech-to-Text" description="Choose how Ombrix transcribes your audio">
        <Selection
          selected={stt}
          onChange={(id) => onSetSelectedSttProvider({ provider: id, variables: {} })}
          options={sttOptions}
          placeholder="Select a speech-to-text provider"
        />
        {stt === LOCAL_WHISPER_ID ? <WhisperModelBlock active /> : null}
        {!stt ? <Warning>Please select a speech-to-text provider</Warning> : null}
      </Section>

      <Section title="Language Model" description="Choose the AI model for generating responses">
        {readError ? <Warning>{readError}</Warning> : null}
        {aiOptions.length > 0 ? (
          <Selection
            selected={selectedAIProvider.provider}
            onChange={(id) => onSetSelectedAIProvider({ provider: id, variables: {} })}
            options={aiOptions}
            placeholder="Select a language model"
          />
        ) : (
          <NoProviders text="No LLM providers configured" />
        )}
        <p className="text-xs text-muted-foreground">
          Don't see your provider?{" "}
          <Link to="/providers" className="text-primary underline underline-offset-2">
            Configure in Providers page
          </Link>
        </p>
        {!selectedAIProvider.provider ? <Warning>Please select a language model provider</Warning> : null}
      </Section>

      {selectedAIProvider.provider ? (
        <Section title="Image Provider" description="Configure image and screenshot analysis">
          <ToggleRow
            label="Use a different provider for images"
            description="Configure a separate AI provider for screenshots and image attachments"
            checked={useDifferentImageModel}
            onChange={setUseDifferentImageModel}
            ariaLabel="Use a different provider for images"
          />
          {useDifferentImageModel ? (
            aiOptions.length > 0 ? (
              <Selection
                selected={selectedImageProvider.provider}
                onChange={(id) => onSetSelectedImageProvider({ provider: id, variables: {} })}
                options={aiOptions}
                placeholder="Select an image provider"
              />
            ) : (
              <NoProviders text="No image-capable providers configured" />
            )
          ) : null}
        </Section>
      ) : null}
    </PageLayout>
  );
}
