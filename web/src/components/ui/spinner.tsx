import type { ComponentProps } from "react";
import { Loader2 } from "lucide-react";
import { cn } from "@/lib/utils";

/** A spinning loader icon. */
export function Spinner({ className, ...props }: ComponentProps<typeof Loader2>) {
  return <Loader2 role="status" aria-label="Loading" className={cn("size-4 animate-spin", className)} {...props} />;
}
