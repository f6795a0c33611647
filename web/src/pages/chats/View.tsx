// One conversation at "/chats/view/:conversationId": read, export, hand over, delete, continue.
import { useEffect, useState, type MouseEvent, type ReactNode } from "react";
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

/** A button of the page header: its icon, and its label where the window is wide enough. */
function HeaderAction({
  title,
  label,
  icon,
  disabled = false,
  className,
  onClick,
}: {
  title: string;
  label: string;
  icon: ReactNode;
  disabled?: boolean;
  className?: string;
  onClick: (e: MouseEvent) => void;
}) {
  return (
    <Button
      variant="outline"
      size="sm"
      title={title}
      aria-label={label}
      disabled={disabled}
      className={className}
      onClick={onClick}
    >
      {icon}
      <span className="hidden lg:inline">{label}</span>
    </Button>
  );
}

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
    const t = window.setTimeout(() => scrollPageToEnd(chat.messagesEndRef.current, { follow: true }), 100);
    return () => window.clearTimeout(t);
  }, [count, chat.messagesEndRef]);

  const confirmDelete = async () => {
    await history.confirmDelete();
    navigate(-1);
  };

  const actions = (
    <div className="flex shrink-0 items-center gap-2">
      <HeaderAction
        title="Open this conversation in overlay"
        label={history.isAttached ? "Attached" : "Open in Overlay"}
        icon={history.isAttached ? <Check className="text-success" /> : <PanelTop />}
        disabled={history.isAttached}
        onClick={() => history.handleAttachToOverlay(conversationId)}
      />
      <HeaderAction
        title="Download conversation as markdown"
        label={history.isDownloaded ? "Downloaded" : "Download"}
        icon={history.isDownloaded ? <Check className="text-success" /> : <Download />}
        disabled={history.isDownloaded}
        onClick={(e) => history.handleDownload(conversation, e)}
      />
      <HeaderAction
        title="Delete conversation"
        label="Delete"
        icon={<Trash2 />}
        className="text-destructive hover:text-destructive"
        onClick={() => history.handleDeleteConfirm(conversationId)}
      />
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
          <Empty
            icon={<MessageSquareOff />}
            title="No messages found"
            description="Start a new message to get started"
          />
        ) : (
          <MessageList messages={conversation?.messages ?? []} growth={chat.answerGrowth} />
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
