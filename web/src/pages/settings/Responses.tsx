// The dashboard page "/responses": answer length, language and auto scroll.
import { useState } from "react";
import { Check } from "lucide-react";
import { Header } from "@/components/Header";
import { Selection } from "@/components/Selection";
import { LANGUAGES, RESPONSE_LENGTHS } from "@/config/constants";
import { PageLayout } from "@/layouts";
import { getResponseSettings, updateAutoScroll, updateLanguage, updateResponseLength } from "@/lib/storage";
import { cn } from "@/lib/utils";
import { ToggleRow } from "./ToggleRow";

function ResponseLength() {
  const [chosen, setChosen] = useState(() => getResponseSettings().responseLength);
  return (
    <section className="flex flex-col gap-3">
      <Header
        isMainTitle
        title="Response Length"
        description="Control how detailed the AI responses should be. Changes apply to all new conversations and will influence how the AI structures responses"
      />
      <div className="grid grid-cols-1 gap-3 md:grid-cols-3">
        {RESPONSE_LENGTHS.map((r) => (
          <button
            key={r.id}
            type="button"
            aria-pressed={chosen === r.id}
            className={cn(
              "relative flex flex-col gap-1 rounded-lg border p-3 text-left",
              chosen === r.id && "border-primary",
            )}
            onClick={() => {
              setChosen(r.id);
              updateResponseLength(r.id);
            }}
          >
            {chosen === r.id ? <Check className="absolute right-2 top-2 size-4 text-green-600" /> : null}
            <span className="text-sm font-medium">{r.title}</span>
            <span className="text-xs text-muted-foreground">{r.description}</span>
          </button>
        ))}
      </div>
    </section>
  );
}

function LanguageSelector() {
  const [language, setLanguage] = useState(() => getResponseSettings().language);
  return (
    <section className="flex flex-col gap-3">
      <Header
        isMainTitle
        title="Response Language"
        description="Select the language for AI responses. Setting applies globally to all providers and conversations. Language support may vary depending on your selected LLM provider"
      />
      <div className="max-w-xs">
        <Selection
          selected={language}
          placeholder="Select a language"
          options={LANGUAGES.map((l) => ({ value: l.id, label: `${l.flag} ${l.name}` }))}
          onChange={(v) => {
            setLanguage(v);
            updateLanguage(v);
          }}
        />
      </div>
    </section>
  );
}

function AutoScrollToggle() {
  const [on, setOn] = useState(() => getResponseSettings().autoScroll);
  const title = `Toggle to ${on ? "disable" : "enable"} auto-scroll`;
  return (
    <section className="flex flex-col gap-3">
      <Header
        isMainTitle
        title="Auto-Scroll Behavior"
        description="Control whether responses automatically scroll to the bottom. This setting applies immediately and controls whether responses automatically scroll to the latest content as it streams"
      />
      <ToggleRow
        label={on ? "Auto-Scroll Enabled" : "Auto-Scroll Disabled"}
        description={
          on
            ? "Responses will automatically scroll to the bottom as they arrive"
            : "Responses will stay at your current scroll position"
        }
        checked={on}
        onChange={(v) => {
          setOn(v);
          updateAutoScroll(v);
        }}
        ariaLabel={title}
        title={title}
      />
    </section>
  );
}

export function Responses() {
  return (
    <PageLayout title="Response Settings" description="Customize how AI generates and displays responses">
      <div className="flex flex-col gap-8">
        <ResponseLength />
        <LanguageSelector />
        <AutoScrollToggle />
      </div>
    </PageLayout>
  );
}
