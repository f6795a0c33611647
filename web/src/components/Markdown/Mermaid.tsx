// A mermaid diagram, rendered in strict mode (no scripts, no HTML labels,
// sanitized output). While the source is incomplete or invalid, the source is
// shown as code instead.
import { useEffect, useId, useState } from "react";
import { Download } from "lucide-react";
import { CopyButton } from "@/components/CopyButton";
import { Button } from "@/components/ui/button";
import { useIsDark } from "@/contexts/theme";
import { downloadText } from "@/lib/markdown/download";

type MermaidApi = typeof import("mermaid").default;
let loaded: Promise<MermaidApi> | null = null;
let configuredDark: boolean | null = null;

function loadMermaid(dark: boolean): Promise<MermaidApi> {
  loaded ??= import("mermaid").then((m) => m.default);
  return loaded.then((mermaid) => {
    if (configuredDark !== dark) {
      mermaid.initialize({
        startOnLoad: false,
        securityLevel: "strict",
        theme: dark ? "dark" : "default",
        htmlLabels: false,
        flowchart: { htmlLabels: false },
      });
      configuredDark = dark;
    }
    return mermaid;
  });
}

/** Waits before rendering a diagram that is still streaming in. */
const RENDER_DELAY_MS = 150;

export function Mermaid({ code }: { code: string }) {
  const dark = useIsDark();
  const id = `mermaid-${useId().replace(/[^a-zA-Z0-9_-]/g, "")}`;
  const [svg, setSvg] = useState<string | null>(null);

  useEffect(() => {
    let cancelled = false;
    const timer = setTimeout(async () => {
      try {
        const mermaid = await loadMermaid(dark);
        if (!(await mermaid.parse(code, { suppressErrors: true }))) {
          if (!cancelled) setSvg(null);
          return;
        }
        const out = await mermaid.render(id, code);
        if (!cancelled) setSvg(out.svg);
      } catch (err) {
        console.debug("Diagram not rendered:", err);
        if (!cancelled) setSvg(null);
      } finally {
        document.getElementById(`d${id}`)?.remove();
      }
    }, RENDER_DELAY_MS);
    return () => {
      cancelled = true;
      clearTimeout(timer);
    };
  }, [code, dark, id]);

  return (
    <div data-slot="mermaid" className="my-2 overflow-hidden rounded-md border">
      <div className="flex items-center justify-between border-b bg-muted/60 px-2 py-0.5">
        <span className="font-mono text-xs text-muted-foreground">mermaid</span>
        <div className="flex items-center">
          <Button
            variant="ghost"
            size="icon-xs"
            aria-label="Download diagram"
            title="Download diagram"
            disabled={!svg}
            className="text-muted-foreground hover:text-foreground"
            onClick={() => svg && downloadText("diagram.svg", svg, "image/svg+xml")}
          >
            <Download />
          </Button>
          <CopyButton content={code} />
        </div>
      </div>
      {svg ? (
        // The SVG comes from mermaid in strict mode, which sanitizes it.
        <div
          className="flex justify-center overflow-x-auto bg-background/40 p-3 [&_svg]:max-w-full"
          dangerouslySetInnerHTML={{ __html: svg }}
        />
      ) : (
        <pre className="overflow-x-auto p-3 font-mono text-xs">{code}</pre>
      )}
    </div>
  );
}
