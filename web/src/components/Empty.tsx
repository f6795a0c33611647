import type { ReactNode } from "react";
import { Spinner } from "@/components/ui/spinner";

interface EmptyProps {
  icon: ReactNode;
  title: ReactNode;
  description?: ReactNode;
  isLoading?: boolean;
}

/** The block a list shows when it has nothing to show (a spinner while it loads). */
export function Empty({ icon, title, description, isLoading = false }: EmptyProps) {
  if (isLoading) {
    return (
      <div className="flex w-full items-center justify-center py-12">
        <Spinner className="size-6 text-muted-foreground" />
      </div>
    );
  }
  return (
    <div className="flex w-full flex-col items-center justify-center gap-3 py-12 text-center">
      <div className="flex size-12 items-center justify-center rounded-lg border bg-muted text-muted-foreground [&_svg]:size-6">
        {icon}
      </div>
      <div className="text-sm font-semibold">{title}</div>
      {description ? <div className="max-w-sm text-sm text-muted-foreground">{description}</div> : null}
    </div>
  );
}
