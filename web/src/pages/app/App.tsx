import { useEffect, useState } from "react";
import { invoke, windowLabel } from "@/lib/core";

/** Placeholder shell until the overlay and dashboard land: shows that the core answers. */
export function App() {
  const [version, setVersion] = useState<string>("");
  useEffect(() => {
    invoke<string>("get_app_version")
      .then(setVersion)
      .catch((err) => console.error("Failed to read the version:", err));
  }, []);
  return (
    <div
      data-testid="app"
      className="flex h-[54px] w-[600px] items-center justify-center rounded-xl bg-black/60 text-sm text-white"
    >
      Ombrix {version} — {windowLabel()}
    </div>
  );
}
