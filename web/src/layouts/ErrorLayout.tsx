// The error screens: the dashboard's full one and the overlay bar's compact card.
import { RotateCw, Sparkles } from "lucide-react";
import { DragButton } from "@/components/DragButton";
import { Button } from "@/components/ui/button";

function Mark({ small = false }: { small?: boolean }) {
  return (
    <span
      className={
        small
          ? "flex size-7 shrink-0 items-center justify-center rounded-md bg-primary text-primary-foreground [&_svg]:size-4"
          : "flex size-8 items-center justify-center rounded-lg bg-primary text-primary-foreground [&_svg]:size-4"
      }
    >
      <Sparkles />
    </span>
  );
}

const reload = () => window.location.reload();

export function ErrorLayout({ isCompact = false }: { isCompact?: boolean }) {
  if (isCompact) {
    return (
      <div
        data-testid="error-compact"
        className="flex h-screen w-screen items-center gap-3 rounded-xl border bg-background px-3 text-foreground"
      >
        <Mark small />
        <p className="min-w-0 flex-1 text-sm">Oops! Something went wrong. Click reload to restart the app.</p>
        <Button variant="outline" size="icon-sm" aria-label="Reload" onClick={reload}>
          <RotateCw />
        </Button>
        <DragButton />
      </div>
    );
  }
  return (
    <div
      data-testid="error-full"
      className="flex min-h-screen w-full flex-col items-center bg-background px-6 pt-24 text-foreground"
    >
      <div className="flex items-center gap-2">
        <Mark />
        <span className="font-semibold">Ombrix</span>
      </div>
      <h1 className="mt-10 text-5xl font-bold tracking-tight">Oops!</h1>
      <p className="mt-4 text-lg font-medium">Something unexpected happened</p>
      <p className="mt-2 text-sm text-muted-foreground">
        Don't worry! Just click the reload button below to restart the app.
      </p>
      <Button className="mt-8" onClick={reload}>
        <RotateCw />
        Reload
      </Button>
    </div>
  );
}
