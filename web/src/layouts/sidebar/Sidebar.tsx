// The dashboard's sidebar: name and version, menu, update notice and quit entry.
import { Download } from "lucide-react";
import { useLocation, useNavigate } from "react-router";
import { app, opener } from "@/lib/core";
import { isHttpsUrl } from "@/lib/version";
import { cn } from "@/lib/utils";
import { ABOVE_DRAG_STRIP } from "../drag-strip";
import { isActivePath, useMenuItems, type MenuItem } from "./useMenuItems";
import { useUpdateCheck } from "./useUpdateCheck";
import { useVersion } from "./useVersion";

const ENTRY =
  "flex w-full items-center gap-2.5 rounded-md px-2.5 py-1 text-left text-sm outline-none transition-colors hover:bg-accent hover:text-accent-foreground focus-visible:ring-[3px] focus-visible:ring-ring/50 [&_svg]:size-4 [&_svg]:shrink-0";

function MenuButton({ item, active }: { item: MenuItem; active: boolean }) {
  const navigate = useNavigate();
  const Icon = item.icon;
  return (
    <button
      type="button"
      aria-current={active ? "page" : undefined}
      className={cn(ENTRY, active ? "bg-accent font-medium text-accent-foreground" : "text-muted-foreground")}
      onClick={() => navigate(item.href)}
    >
      <Icon />
      <span className="truncate">{item.label}</span>
    </button>
  );
}

export function Sidebar() {
  const { sections, footerItems } = useMenuItems();
  const { version } = useVersion();
  const { updateAvailable, updateInfo } = useUpdateCheck();
  const { pathname } = useLocation();
  const navigate = useNavigate();

  const openDownload = () => {
    const url = updateInfo?.download_url;
    if (!isHttpsUrl(url)) return;
    opener.openUrl(url).catch((err) => console.error("Failed to open download page:", err));
  };
  const quit = () => {
    app.exitApp().catch((err) => console.error("Failed to exit:", err));
  };

  return (
    <aside data-testid="sidebar" className="flex h-full w-56 shrink-0 flex-col border-r bg-muted/30 px-3 pb-3">
      <button
        type="button"
        className={cn(
          "flex items-center gap-2.5 rounded-md p-1.5 text-left outline-none hover:bg-accent focus-visible:ring-[3px] focus-visible:ring-ring/50",
          ABOVE_DRAG_STRIP,
        )}
        onClick={() => navigate("/dashboard")}
      >
        <span className="flex size-9 shrink-0 items-center justify-center rounded-lg border bg-background shadow-xs">
          <img src="/icon.png" alt="Ombrix" className="size-6" />
        </span>
        <span className="flex min-w-0 flex-col">
          <span className="text-sm font-semibold">Ombrix</span>
          <span data-testid="app-version" className="truncate text-xs text-muted-foreground">
            v{version}
          </span>
        </span>
      </button>
      <div className="my-2 h-px bg-border" />
      <nav className="-mx-1 flex min-h-0 flex-1 flex-col gap-3 overflow-y-auto px-1 py-0.5" aria-label="Dashboard">
        {sections.map((section, i) => (
          <div key={section.label ?? i} className="flex flex-col gap-0.5">
            {section.label ? (
              <div className="px-2.5 pb-0.5 text-[11px] font-medium uppercase tracking-wider text-muted-foreground/80">
                {section.label}
              </div>
            ) : null}
            {section.items.map((item) => (
              <MenuButton key={item.href} item={item} active={isActivePath(pathname, item.href)} />
            ))}
          </div>
        ))}
      </nav>
      <div className="mt-2 flex flex-col gap-0.5 border-t pt-2">
        {updateAvailable && updateInfo ? (
          <button type="button" className={cn(ENTRY, "text-primary")} onClick={openDownload}>
            <Download />
            <span className="truncate">Update v{updateInfo.version} — Install</span>
          </button>
        ) : null}
        {footerItems.map((item) => (
          <button key={item.label} type="button" className={cn(ENTRY, "text-muted-foreground")} onClick={quit}>
            <item.icon />
            <span>{item.label}</span>
          </button>
        ))}
      </div>
    </aside>
  );
}
