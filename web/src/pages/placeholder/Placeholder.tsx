// A dashboard route whose page is not built yet.
import { Construction } from "lucide-react";
import { Empty } from "@/components/Empty";
import { PageLayout } from "@/layouts";

export function Placeholder({ title, description }: { title: string; description: string }) {
  return (
    <PageLayout title={title} description={description}>
      <Empty icon={<Construction />} title="Coming soon" description="This page is not available in this version yet." />
    </PageLayout>
  );
}
