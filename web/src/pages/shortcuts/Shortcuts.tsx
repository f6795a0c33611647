// The dashboard page "/shortcuts".
import { PageLayout } from "@/layouts";
import { CursorSelection } from "./CursorSelection";
import { ShortcutManager } from "./ShortcutManager";

export function Shortcuts() {
  return (
    <PageLayout title="Cursor & Keyboard Shortcuts" description="Manage your cursor and keyboard shortcuts">
      <CursorSelection />
      <ShortcutManager />
    </PageLayout>
  );
}
