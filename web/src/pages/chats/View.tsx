// One conversation at "/chats/view/:conversationId": read, export, hand over, delete, continue.
import { useEffect, useState } from "react";
import { Check, Download, MessageSquareOff, PanelTop, Trash2 } from "lucide-react";
import { useNavigate, useParams } from "react-router";
import { Empty } from "@/components/Empty";
import { Button } from "@/components/ui/button";
import { PageLayout, scrollPageToEnd } from "@/layouts";
import { getConversationById, type Conversation } from "@/lib/database";
import { DeleteConfirmationDialog } from "./components/DeleteConfirmationDialog";
import { MessageList } from "./components/MessageList";
import { QuestionBox } from "./ask/QuestionBox";
import { useChatCompletion } from "./ask/useChatCompletion";
import { useHistory } from "./hooks/useHistory";

export function View() {
  const { conversationId = "" } = useParams();
  const navigate = useNavigate();
  const [conversation, setConversation] = useState<Conversation | null>(null);
  const history = useHistory({ load: false });
  const chat = useChatCompletion(conversationId, conversation, setConversation);

  useEffect(() => {
    let live = true;
    setConversation(null);
    getConversationById(conversationId)
      .then((c) => live && setConversation(c))
      .catch(() => live && setConversation(null));
    return () => {
      live = false;
    };
  }, [conversationId]);

  const count = conversation?.messages.length ?? 0;
  useEffect(() => {
    if (count === 0) return;
    const t = window.setTimeout(() => scrollPageToEnd(chat.messagesEndRef.current), 100);
    return () => window.clearTimeout(t);
  }, [count, chat.messagesEndRef]);

  const confirmDelete = async () => {
    await history.confirmDelete();
    navigate(-1);
  };

  const actions = (
    <div className="flex shrink-0 items-center gap-2">
      <Button
        variant="outline"
        size="sm"
        title="Open this conversation in overlay"
        aria-label={history.isAttached ? "Attached" : "Open in Overlay"}
        disabled={history.isAttached}
        onClick={() => history.handleAttachToOverlay(conversationId)}
      >
        {history.isAttached ? <Check className="text-success" /> : <PanelTop />}
        <span className="hidden lg:inline">{history.isAttached ? "Attached" : "Open in Overlay"}</span>
      </Button>
      <Button
        variant="outline"
        size="sm"
        title="Download conversation as markdown"
        aria-label={history.isDownloaded ? "Downloaded" : "Download"}
        disabled={history.isDownloaded}
        onClick={(e) => history.handleDownload(conversation, e)}
      >
        {history.isDownloaded ? <Check className="text-success" /> : <Download />}
        <span className="hidden lg:inline">{history.isDownloaded ? "Downloaded" : "Download"}</span>
      </Button>
      <Button
        variant="outline"
        size="sm"
        title="Delete conversation"
        aria-label="Delete"
        className="text-destructive hover:text-destructive"
        onClick={() => history.handleDeleteConfirm(conversationId)}
      >
        <Trash2 />
        <span className="hidden lg:inline">Delete</span>
      </Button>
    </div>
  );

  return (
    <div className="relative h-full">
      <PageLayout
        title={conversation?.title ?? ""}
        description={conversation ? `${count} messages in this conversation` : ""}
        allowBackButton
        isMainTitle={false}
        rightSlot={actions}
      >
        {conversation && count === 0 ? (
          <Empty icon={<MessageSquareOff />} title="No messages found" description="Start a new message to get started" />
        ) : (
          <MessageList messages={conversation?.messages ?? []} />
        )}
        <div ref={chat.messagesEndRef} className="h-44 shrink-0" />
      </PageLayout>
      <div className="absolute inset-x-0 bottom-0 bg-background/70 pb-4 pt-3 backdrop-blur-md">
        <QuestionBox chat={chat} />
      </div>
      <DeleteConfirmationDialog
        deleteConfirm={history.deleteConfirm}
        cancelDelete={history.cancelDelete}
        confirmDelete={() => void confirmDelete()}
      />
    </div>
  );
}
