import { useEffect, useState } from "react";
import { checkForUpdate, type UpdateManifest } from "@/lib/version";

/** Whether a newer version is published; checked once per mount, silently. */
export function useUpdateCheck() {
  const [updateInfo, setUpdateInfo] = useState<UpdateManifest | null>(null);
  useEffect(() => {
    let live = true;
    checkForUpdate().then((manifest) => {
      if (live && manifest) setUpdateInfo(manifest);
    });
    return () => {
      live = false;
    };
  }, []);
  return { updateAvailable: updateInfo !== null, updateInfo };
}
