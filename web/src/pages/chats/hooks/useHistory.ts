// The conversation history of the dashboard: list, delete, export and hand-over.
import { useCallback, useEffect, useRef, useState, type MouseEvent } from "react";
import {
  DOWNLOAD_SUCCESS_DISPLAY_MS,
  deleteConversation,
  getAllConversations,
  type Conversation,
} from "@/lib/database";
import { notifyConversationDeleted, selectConversationInOverlay } from "@/lib/conversation-notices";
import { downloadText } from "@/lib/markdown/download";
import { conversationToMarkdown, exportFileName } from "../export";

/** A flag that is true for `DOWNLOAD_SUCCESS_DISPLAY_MS` after each `raise`. */
function useBriefFlag() {
  const [on, setOn] = useState(false);
  const timer = useRef<number | undefined>(undefined);
  useEffect(() => () => window.clearTimeout(timer.current), []);
  const raise = useCallback(() => {
    setOn(true);
    window.clearTimeout(timer.current);
    timer.current = window.setTimeout(() => setOn(false), DOWNLOAD_SUCCESS_DISPLAY_MS);
  }, []);
  return [on, raise] as const;
}

/** `load` false leaves the list alone (a page that only deletes, exports or hands over). */
export function useHistory({ load = true }: { load?: boolean } = {}) {
  const [conversations, setConversations] = useState<Conversation[]>([]);
  const [search, setSearch] = useState("");
  const [isLoading, setIsLoading] = useState(true);
  const [deleteConfirm, setDeleteConfirm] = useState<string | null>(null);
  const [isDownloaded, raiseDownloaded] = useBriefFlag();
  const [isAttached, raiseAttached] = useBriefFlag();

  const refreshConversations = useCallback(async () => {
    setIsLoading(true);
    try {
      setConversations(await getAllConversations());
    } catch (err) {
      console.error("Failed to load conversations:", err);
      setConversations([]);
    } finally {
      setIsLoading(false);
    }
  }, []);

  useEffect(() => {
    if (load) void refreshConversations();
    else setIsLoading(false);
  }, [load, refreshConversations]);

  const handleDownload = useCallback(
    (conversation: Conversation | null | undefined, e?: MouseEvent) => {
      e?.stopPropagation();
      if (!conversation) return;
      try {
        downloadText(exportFileName(conversation.title), conversationToMarkdown(conversation), "text/markdown");
        raiseDownloaded();
      } catch (err) {
        console.error("Failed to download conversation:", err);
      }
    },
    [raiseDownloaded],
  );

  const handleAttachToOverlay = useCallback(
    (id: string) => {
      selectConversationInOverlay(id);
      raiseAttached();
    },
    [raiseAttached],
  );

  const handleDeleteConfirm = useCallback((id: string) => setDeleteConfirm(id), []);
  const cancelDelete = useCallback(() => setDeleteConfirm(null), []);

  /** Deletes the conversation awaiting confirmation; answers whether it was deleted. */
  const confirmDelete = useCallback(async () => {
    const id = deleteConfirm;
    setDeleteConfirm(null);
    if (!id) return false;
    try {
      await deleteConversation(id);
      notifyConversationDeleted(id);
      setConversations((list) => list.filter((c) => c.id !== id));
      return true;
    } catch (err) {
      console.error("Failed to delete conversation:", err);
      return false;
    }
  }, [deleteConfirm]);

  return {
    conversations,
    search,
    setSearch,
    isLoading,
    refreshConversations,
    handleDownload,
    handleAttachToOverlay,
    handleDeleteConfirm,
    confirmDelete,
    cancelDelete,
    deleteConfirm,
    isDownloaded,
    isAttached,
  };
}
