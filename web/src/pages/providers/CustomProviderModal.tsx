// The dialog that adds a custom AI or speech-to-text provider from a base address.
import { useState } from "react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  Input,
  Label,
} from "@/components/ui";
import type { ApiFormat } from "@/config/providers";
import { useAppContext } from "@/contexts";
import { addCustomAiProvider, addCustomSttProvider } from "@/lib/storage/custom-providers";
import { cn } from "@/lib/utils";
import { buildAiCurl, buildSttCurl, checkBaseUrl } from "./templates";

type Kind = "AI" | "STT";

interface TwoWayProps<T extends string> {
  label: string;
  options: readonly { value: T; text: string }[];
  value: T;
  onChange: (v: T) => void;
}

function TwoWay<T extends string>({ label, options, value, onChange }: TwoWayProps<T>) {
  return (
    <div className="flex flex-col gap-1.5">
      <Label>{label}</Label>
      <div role="radiogroup" aria-label={label} className="flex w-fit rounded-md border p-0.5">
        {options.map((o) => (
          <button
            key={o.value}
            type="button"
            role="radio"
            aria-checked={value === o.value}
            className={cn("rounded px-3 py-1 text-sm", value === o.value && "bg-primary text-primary-foreground")}
            onClick={() => onChange(o.value)}
          >
            {o.text}
          </button>
        ))}
      </div>
    </div>
  );
}

/** Adds the provider; answers the message to show when nothing was added. */
export function addCustomProvider(kind: Kind, format: ApiFormat, name: string, typedUrl: string): string | null {
  const trimmedName = name.trim();
  if (trimmedName === "") return "Enter a provider name";
  const url = checkBaseUrl(typedUrl);
  if (!url.ok) return url.error;
  const added =
    kind === "AI"
      ? addCustomAiProvider({
          curl: buildAiCurl(format, url.url),
          streaming: true,
          responseContentPath: "choices[0].message.content",
          name: trimmedName,
          apiFormat: format,
        })
      : addCustomSttProvider({
          curl: buildSttCurl(url.url),
          responseContentPath: "text",
          streaming: false,
          name: trimmedName,
        });
  return added ? null : "The provider could not be saved. Local storage refused the write.";
}

interface CustomProviderModalProps {
  open: boolean;
  onClose: () => void;
}

export function CustomProviderModal({ open, onClose }: CustomProviderModalProps) {
  const { loadData } = useAppContext();
  const [kind, setKind] = useState<Kind>("AI");
  const [format, setFormat] = useState<ApiFormat>("openai");
  const [name, setName] = useState("");
  const [url, setUrl] = useState("");
  const [error, setError] = useState<string | null>(null);

  const close = () => {
    setKind("AI");
    setFormat("openai");
    setName("");
    setUrl("");
    setError(null);
    onClose();
  };

  const add = () => {
    const problem = addCustomProvider(kind, format, name, url);
    if (problem) {
      setError(problem);
      return;
    }
    loadData();
    close();
  };

  return (
    <Dialog open={open} onOpenChange={(o) => (o ? undefined : close())}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>Add Custom Provider</DialogTitle>
          <DialogDescription>
            Create a custom {kind} provider. Configure API key and model after adding.
          </DialogDescription>
        </DialogHeader>
        <div className="flex flex-col gap-3">
          <div className="flex flex-col gap-1.5">
            <Label htmlFor="custom-provider-name">Provider Name</Label>
            <Input
              id="custom-provider-name"
              placeholder="My Provider"
              value={name}
              onChange={(e) => setName(e.target.value)}
            />
          </div>
          <TwoWay
            label="Provider Type"
            options={[
              { value: "AI", text: "AI" },
              { value: "STT", text: "STT" },
            ]}
            value={kind}
            onChange={setKind}
          />
          {kind === "AI" ? (
            <TwoWay
              label="API Format"
              options={[
                { value: "openai", text: "OpenAI" },
                { value: "anthropic", text: "Anthropic" },
              ]}
              value={format}
              onChange={setFormat}
            />
          ) : null}
          <div className="flex flex-col gap-1.5">
            <Label htmlFor="custom-provider-url">Base URL</Label>
            <Input
              id="custom-provider-url"
              placeholder={
                kind === "AI" ? "https://api.example.com/v1" : "https://api.example.com/v1/audio/transcriptions"
              }
              value={url}
              onChange={(e) => {
                setUrl(e.target.value);
                setError(null);
              }}
            />
          </div>
          {error ? (
            <p role="alert" className="text-sm text-destructive">
              {error}
            </p>
          ) : null}
        </div>
        <DialogFooter>
          <Button variant="outline" onClick={close}>
            Cancel
          </Button>
          <Button disabled={name.trim() === "" || url.trim() === ""} onClick={add}>
            Add Provider
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
