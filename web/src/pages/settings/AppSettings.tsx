// The dashboard page "/settings": theme, transparency, start at log-in, always on top.
import { Monitor, Moon, Sun } from "lucide-react";
import { Header } from "@/components/Header";
import {
  Button,
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuTrigger,
  Slider,
} from "@/components/ui";
import { useAppContext, useIsDark, useTheme } from "@/contexts";
import { PageLayout } from "@/layouts";
import { ToggleRow } from "./ToggleRow";

function Theme() {
  const { theme, setTheme, transparency, onSetTransparency } = useTheme();
  const dark = useIsDark();
  const [Icon, label] =
    theme === "system" ? [Monitor, "System"] : theme === "light" ? [Sun, "Light Mode"] : [Moon, "Dark Mode"];
  const ButtonIcon = theme === "system" ? Monitor : dark ? Moon : Sun;
  return (
    <section id="theme" className="flex flex-col gap-3">
      <Header
        isMainTitle
        title="Theme Customization"
        description="Personalize your experience with custom theme and transparency settings"
      />
      <div className="flex items-center justify-between gap-4 rounded-lg border p-3">
        <div className="flex flex-col gap-0.5">
          <span className="flex items-center gap-2 text-sm font-medium">
            <Icon className="size-4" /> {label}
          </span>
          <span className="text-xs text-muted-foreground">
            {!dark
              ? "Using light theme for better visibility in bright environments"
              : "Using dark theme for comfortable viewing in low light"}
          </span>
        </div>
        <DropdownMenu>
          <DropdownMenuTrigger asChild>
            <Button variant="outline" size="icon" aria-label="Choose theme">
              <ButtonIcon />
            </Button>
          </DropdownMenuTrigger>
          <DropdownMenuContent align="end">
            <DropdownMenuItem onSelect={() => setTheme("light")}>Light</DropdownMenuItem>
            <DropdownMenuItem onSelect={() => setTheme("dark")}>Dark</DropdownMenuItem>
            <DropdownMenuItem onSelect={() => setTheme("system")}>System</DropdownMenuItem>
          </DropdownMenuContent>
        </DropdownMenu>
      </div>
      <Header title="Window Transparency" description="Adjust the transparency level of the application window" />
      <Slider
        aria-label="Window transparency"
        min={0}
        max={100}
        step={1}
        value={[transparency]}
        onValueChange={(v) => onSetTransparency(v[0])}
      />
      <p className="text-xs text-muted-foreground">
        💡 Tip: Higher transparency lets you see through the window, perfect for dark overlay. Changes apply
        immediately.
      </p>
    </section>
  );
}

function AutostartToggle() {
  const { customizable, toggleAutostart } = useAppContext();
  const on = customizable.autostart?.isEnabled ?? true;
  return (
    <section id="autostart" className="flex flex-col gap-3">
      <Header isMainTitle title="Launch on Startup" description="Automatically open Ombrix when your system starts" />
      <ToggleRow
        label="Open on Start"
        description={on ? "Ombrix will launch automatically on system startup" : "Ombrix will not launch automatically"}
        checked={on}
        onChange={(v) => void toggleAutostart(v)}
        ariaLabel="Toggle autostart"
      />
    </section>
  );
}

function AlwaysOnTopToggle() {
  const { customizable, toggleAlwaysOnTop } = useAppContext();
  const on = customizable.alwaysOnTop.isEnabled;
  const title = `Toggle to ${on ? "Disabled" : "Enabled"} always on top`;
  return (
    <section id="always-on-top" className="flex flex-col gap-3">
      <Header
        isMainTitle
        title="Always On Top Mode"
        description="Control whether the window stays above all other applications"
      />
      <ToggleRow
        label={on ? "Disable Always On Top" : "Enable Always On Top"}
        description={
          on ? "Window stays above all other applications (default)" : "Window behaves like normal applications"
        }
        checked={on}
        onChange={(v) => void toggleAlwaysOnTop(v)}
        ariaLabel={title}
        title={title}
      />
    </section>
  );
}

export function AppSettings() {
  return (
    <PageLayout title="Settings" description="Manage your settings">
      <div className="flex flex-col gap-8">
        <Theme />
        <AutostartToggle />
        <AlwaysOnTopToggle />
      </div>
    </PageLayout>
  );
}
