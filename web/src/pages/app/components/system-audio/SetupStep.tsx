import { useEffect, useRef, useState } from "react";
import { CheckCircle2, ShieldAlert } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Spinner } from "@/components/ui/spinner";
import { speaker } from "@/lib/core";

export const START_AFTER_GRANT_MS = 500;
export const RECHECK_MS = 1000;
export const MAX_RECHECKS = 20;

type Step = "checking" | "granted" | "needed" | "waiting" | "gave-up";

/** Asks for access to the system's sound and starts the assistant once it is there. */
export function SetupStep({ onGranted }: { onGranted: () => void }) {
  const [step, setStep] = useState<Step>("checking");
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);
  const onGrantedRef = useRef(onGranted);
  onGrantedRef.current = onGranted;

  const check = async (): Promise<boolean> => {
    const granted = await speaker.checkSystemAudioAccess().catch(() => false);
    if (granted) {
      setStep("granted");
      timers.current.push(setTimeout(() => onGrantedRef.current(), START_AFTER_GRANT_MS));
    }
    return granted;
  };

  useEffect(() => {
    const pending = timers.current;
    void check().then((granted) => granted || setStep("needed"));
    return () => pending.forEach(clearTimeout);
  }, []);

  const request = async () => {
    setStep("waiting");
    await speaker.requestSystemAudioAccess().catch((err) => console.error("Failed to open sound settings:", err));
    let checks = 0;
    const again = async () => {
      if (await check()) return;
      checks += 1;
      if (checks >= MAX_RECHECKS) setStep("gave-up");
      else timers.current.push(setTimeout(again, RECHECK_MS));
    };
    timers.current.push(setTimeout(again, RECHECK_MS));
  };

  return (
    <div
      data-testid="setup-step"
      className="flex flex-col items-center gap-3 rounded-lg border p-4 text-center text-sm"
    >
      {step === "checking" ? (
        <span className="flex items-center gap-2 text-muted-foreground">
          <Spinner /> Checking access to system audio...
        </span>
      ) : step === "granted" ? (
        <span className="flex items-center gap-2 text-green-600">
          <CheckCircle2 className="size-4" /> System audio is available. Starting...
        </span>
      ) : (
        <>
          <ShieldAlert className="size-6 text-orange-500" />
          <p className="text-muted-foreground">
            Ombrix needs access to the sound your computer plays. Open the sound settings and allow it, then come back
            here.
          </p>
          {step === "waiting" ? (
            <span className="flex items-center gap-2 text-xs text-muted-foreground">
              <Spinner className="size-3.5" /> Waiting for access...
            </span>
          ) : (
            <Button size="sm" onClick={() => void request()}>
              {step === "gave-up" ? "Try Again" : "Open Sound Settings"}
            </Button>
          )}
        </>
      )}
    </div>
  );
}
