// The dashboard page "/screenshot".
import { PageLayout } from "@/layouts";
import { useSettings } from "@/hooks/useSettings";
import { ScreenshotConfigs } from "./ScreenshotConfigs";

export function Settings() {
  const settings = useSettings();
  return (
    <PageLayout title="Screenshot" description="Manage your screenshot settings">
      <ScreenshotConfigs {...settings} />
    </PageLayout>
  );
}
