// The two provider lists of the providers page.
import type { ReactNode } from "react";
import type { Provider } from "@/config/providers";
import { Header } from "@/components/Header";
import { useAppContext } from "@/contexts";
import type { ConfiguredVariablesEntry } from "@/lib/storage";
import { AiProviderCard, type ProviderCardProps } from "./AiProviderCard";
import { LocalWhisperCard } from "./LocalWhisperCard";
import { ProviderCard } from "./ProviderCard";
import { useAllConfigured } from "./useAllConfigured";
import { cardName } from "./variables";

function KeyringNotice({ text }: { text: string | null }) {
  if (!text) return null;
  return (
    <p
      role="alert"
      data-testid="keyring-error"
      className="rounded-md border border-destructive/50 bg-destructive/10 p-2 text-xs text-destructive"
    >
      {text}
    </p>
  );
}

function Group({ title, description, children }: { title: string; description: string; children: ReactNode }) {
  return (
    <section className="flex flex-col gap-3">
      <Header title={title} description={description} isMainTitle />
      <div className="flex flex-col gap-2">{children}</div>
    </section>
  );
}

function cards(
  list: Provider[],
  Card: (p: ProviderCardProps) => ReactNode,
  all: Record<string, ConfiguredVariablesEntry>,
  refresh: () => void,
) {
  return list.map((p) => (
    <Card key={p.id} provider={p} providerName={cardName(p)} allConfigured={all} onRefresh={refresh} />
  ));
}

export function AIProvidersSection() {
  const { allAiProviders } = useAppContext();
  const { all, refresh, readError } = useAllConfigured("ai", allAiProviders);
  const custom = allAiProviders.filter((p) => p.isCustom);
  const builtIn = allAiProviders.filter((p) => !p.isCustom);
  return (
    <div className="flex flex-col gap-6">
      <KeyringNotice text={readError} />
      {custom.length > 0 ? (
        <Group title="Custom Providers" description="Providers you've added manually">
          {cards(custom, AiProviderCard, all, refresh)}
        </Group>
      ) : null}
      <Group title="Built-in Providers" description="Pre-configured providers ready to set up">
        {cards(builtIn, AiProviderCard, all, refresh)}
      </Group>
    </div>
  );
}

export function STTProvidersSection() {
  const { allSttProviders } = useAppContext();
  const { all, refresh, readError } = useAllConfigured("stt", allSttProviders);
  const custom = allSttProviders.filter((p) => p.isCustom);
  const builtIn = allSttProviders.filter((p) => !p.isCustom && !p.isLocalWhisper && p.id !== "local-whisper");
  return (
    <div className="flex flex-col gap-6">
      <KeyringNotice text={readError} />
      <Group title="Local Models" description="Speech-to-text models running on your device — no internet required">
        <LocalWhisperCard />
      </Group>
      {custom.length > 0 ? (
        <Group title="Custom Providers" description="Providers you've added manually">
          {cards(custom, ProviderCard, all, refresh)}
        </Group>
      ) : null}
      <Group title="Built-in Providers" description="Pre-configured providers ready to set up">
        {cards(builtIn, ProviderCard, all, refresh)}
      </Group>
    </div>
  );
}
