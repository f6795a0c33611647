import { useEffect, useState } from "react";
import { getAppVersion } from "@/lib/storage/app-version";

/** The core's version text ("Unknown" when it cannot be read), asked once per mount. */
export function useVersion() {
  const [version, setVersion] = useState("");
  const [isLoading, setIsLoading] = useState(true);
  useEffect(() => {
    let live = true;
    setIsLoading(true);
    getAppVersion().then((v) => {
      if (!live) return;
      setVersion(v);
      setIsLoading(false);
    });
    return () => {
      live = false;
    };
  }, []);
  return { version, isLoading };
}
