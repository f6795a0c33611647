// The dashboard window's pages (stand-in until the dashboard shell lands).
import { Link, Route, Routes } from "react-router";
import { MessagesSquare } from "lucide-react";
import { Empty } from "@/components/Empty";
import { Header } from "@/components/Header";
import { VoiceToText } from "@/pages/voice-to-text";

export function Dashboard() {
  return (
    <div data-testid="dashboard" className="flex min-h-screen flex-col gap-4 bg-background p-6 text-foreground">
      <Header title="Ombrix" description="Conversations, prompts and settings" isMainTitle />
      <Routes>
        <Route path="/voice-to-text" element={<VoiceToText />} />
        <Route
          path="*"
          element={
            <Empty
              icon={<MessagesSquare />}
              title="Nothing here yet"
              description={
                <>
                  The dashboard is on its way. <Link className="underline" to="/chats">Conversations</Link>
                </>
              }
            />
          }
        />
      </Routes>
    </div>
  );
}
