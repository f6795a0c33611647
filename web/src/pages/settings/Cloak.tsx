// The dashboard page "/cloak": exclusion from screen capture and the taskbar entry.
import { useAppContext } from "@/contexts";
import { PageLayout } from "@/layouts";
import { ToggleRow } from "./ToggleRow";

/** Shown when the core answers that this display server cannot hide windows from captures. */
export const PROTECTION_UNAVAILABLE_NOTE =
  "Invisible mode is not available on this display server (X11): screen shares, screenshots and recordings still show Ombrix.";

function InvisibleModeToggle() {
  const { customizable, toggleInvisibleMode, contentProtectionUnavailable } = useAppContext();
  return (
    <div className="flex flex-col gap-2">
      <ToggleRow
        label="Invisible Mode"
        description="Hide from screen share, screenshots, and recordings"
        checked={customizable.invisibleMode.isEnabled}
        onChange={(v) => void toggleInvisibleMode(v)}
        ariaLabel="Toggle invisible mode"
      />
      {contentProtectionUnavailable ? (
        <p
          role="status"
          className="rounded-md border border-amber-500/40 bg-amber-500/10 p-2 text-xs text-amber-700 dark:text-amber-300"
        >
          {PROTECTION_UNAVAILABLE_NOTE}
        </p>
      ) : null}
    </div>
  );
}

function AppIconToggle() {
  const { customizable, toggleAppIconVisibility } = useAppContext();
  return (
    <ToggleRow
      label="App Icon Stealth"
      description="Hide dock/taskbar icon for maximum discretion"
      checked={customizable.appIcon.isVisible}
      onChange={(v) => void toggleAppIconVisibility(v)}
      ariaLabel="Toggle app icon visibility"
    />
  );
}

export function Cloak() {
  return (
    <PageLayout
      title="Cloak"
      description="Stay invisible. Be discreet. Add a cloak. Toggle screenshot invisibility and hide your app icon — screen share the meeting, not your assistant."
    >
      <InvisibleModeToggle />
      <AppIconToggle />
    </PageLayout>
  );
}
