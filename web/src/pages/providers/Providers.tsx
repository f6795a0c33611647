// The dashboard page "/providers".
import { useState } from "react";
import { Plus } from "lucide-react";
import { Button, Tabs, TabsContent, TabsList, TabsTrigger } from "@/components/ui";
import { PageLayout } from "@/layouts";
import { CustomProviderModal } from "./CustomProviderModal";
import { AIProvidersSection, STTProvidersSection } from "./sections";

export function AddProviderButton({ onClick }: { onClick: () => void }) {
  return (
    <Button variant="outline" onClick={onClick}>
      <Plus /> Add Provider
    </Button>
  );
}

export function Providers() {
  const [adding, setAdding] = useState(false);
  return (
    <PageLayout
      title="Providers"
      description="Configure AI and Speech-to-Text providers with API keys and models"
      rightSlot={<AddProviderButton onClick={() => setAdding(true)} />}
    >
      <Tabs defaultValue="ai">
        <TabsList>
          <TabsTrigger value="ai">AI Providers</TabsTrigger>
          <TabsTrigger value="stt">STT Providers</TabsTrigger>
        </TabsList>
        <TabsContent value="ai" className="pt-4">
          <AIProvidersSection />
        </TabsContent>
        <TabsContent value="stt" className="pt-4">
          <STTProvidersSection />
        </TabsContent>
      </Tabs>
      <CustomProviderModal open={adding} onClose={() => setAdding(false)} />
    </PageLayout>
  );
}
