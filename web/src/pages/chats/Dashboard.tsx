// The conversation list at "/chats": search, open and delete in bulk.
import { useMemo, useState } from "react";
import dayjs from "dayjs";
import { MessagesSquare, Trash2 } from "lucide-react";
import { useNavigate } from "react-router";
import { Empty } from "@/components/Empty";
import { SearchInput } from "@/components/SearchInput";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import { Checkbox } from "@/components/ui/checkbox";
import { PageLayout } from "@/layouts";
import { deleteConversations, type Conversation } from "@/lib/database";
import { notifyConversationDeleted } from "@/lib/conversation-notices";
import { cn } from "@/lib/utils";
import { BulkDeleteDialog } from "./components/BulkDeleteDialog";
import { groupByDay, TIME_PATTERN } from "./grouping";
import { useHistory } from "./hooks/useHistory";

function ConversationCard({
  conversation,
  selecting,
  selected,
  onActivate,
}: {
  conversation: Conversation;
  selecting: boolean;
  selected: boolean;
  onActivate: () => void;
}) {
  return (
    <button
      type="button"
      data-testid="conversation-card"
      aria-pressed={selecting ? selected : undefined}
      onClick={onActivate}
      className={cn(
        "flex w-full min-w-0 items-center gap-3 rounded-lg border bg-card px-4 py-3 text-left shadow-xs outline-none transition-colors",
        "hover:bg-accent/60 focus-visible:ring-[3px] focus-visible:ring-ring/50",
        selected && "border-primary ring-1 ring-primary",
      )}
    >
      {selecting ? <Checkbox checked={selected} tabIndex={-1} aria-hidden className="pointer-events-none" /> : null}
      <div className="flex min-w-0 flex-1 flex-col gap-2">
        <span className="truncate text-sm font-medium">{conversation.title}</span>
        <span className="flex gap-2">
          <Badge variant="secondary">{conversation.messages.length} messages</Badge>
          <Badge variant="outline">{dayjs(conversation.updatedAt).format(TIME_PATTERN)}</Badge>
        </span>
      </div>
    </button>
  );
}

export function Dashboard() {
  const navigate = useNavigate();
  const { conversations, search, setSearch, isLoading, refreshConversations } = useHistory();
  const [selecting, setSelecting] = useState(false);
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [confirmOpen, setConfirmOpen] = useState(false);
  const [isDeleting, setIsDeleting] = useState(false);

  const groups = useMemo(() => groupByDay(conversations, search), [conversations, search]);
  const shownIds = useMemo(() => groups.flatMap((g) => g.conversations.map((c) => c.id)), [groups]);
  const allShownSelected = shownIds.length > 0 && shownIds.every((id) => selected.has(id));

  const toggleSelecting = () => {
    setSelecting((s) => !s);
    setSelected(new Set());
  };
  const toggleOne = (id: string) =>
    setSelected((s) => {
      const next = new Set(s);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });
  const toggleAll = () => setSelected(allShownSelected ? new Set() : new Set(shownIds));

  const confirmBulkDelete = async () => {
    const ids = [...selected];
    setIsDeleting(true);
    try {
      await deleteConversations(ids);
      for (const id of ids) notifyConversationDeleted(id);
      setSelecting(false);
      setSelected(new Set());
      void refreshConversations();
    } catch (err) {
      console.error("Failed to delete conversations:", err);
    } finally {
      setIsDeleting(false);
      setConfirmOpen(false);
    }
  };

  const count = selected.size;
  return (
    <PageLayout title="All conversations" description="View all your conversations">
      {conversations.length === 0 ? (
        <Empty
          isLoading={isLoading}
          icon={<MessagesSquare />}
          title="No conversations found"
          description="Start a new conversation to get started"
        />
      ) : (
        <>
          <div className="flex items-center gap-2">
            <SearchInput
              label="Search conversations"
              placeholder="Search conversations..."
              value={search}
              onChange={setSearch}
            />
            {selecting ? (
              <label className="flex shrink-0 cursor-pointer items-center gap-2 rounded-md px-2 text-sm">
                <Checkbox
                  checked={allShownSelected ? true : count > 0 ? "indeterminate" : false}
                  onCheckedChange={toggleAll}
                />
                {allShownSelected ? "Deselect All" : "Select All"}
              </label>
            ) : null}
            <Button variant="outline" onClick={toggleSelecting}>
              {selecting ? "Done" : "Select"}
            </Button>
          </div>
          {groups.length === 0 ? (
            <p className="py-10 text-center text-sm text-muted-foreground">No conversations match "{search}"</p>
          ) : (
            groups.map((group) => (
              <section key={group.label} className="flex flex-col gap-2">
                <h3 className="text-xs font-medium text-muted-foreground">{group.label}</h3>
                {group.conversations.map((c) => (
                  <ConversationCard
                    key={c.id}
                    conversation={c}
                    selecting={selecting}
                    selected={selected.has(c.id)}
                    onActivate={() =>
                      selecting ? toggleOne(c.id) : navigate(`/chats/view/${encodeURIComponent(c.id)}`)
                    }
                  />
                ))}
              </section>
            ))
          )}
          <div className="h-16" />
        </>
      )}
      {selecting && count > 0 ? (
        <div
          role="region"
          aria-label="Selection"
          className="fixed bottom-6 left-[calc(50%+112px)] z-30 flex -translate-x-1/2 items-center gap-3 rounded-full border bg-background/95 px-4 py-2 shadow-lg backdrop-blur"
        >
          <span className="whitespace-nowrap text-sm">
            {count} {count === 1 ? "conversation" : "conversations"} selected
          </span>
          <Button variant="destructive" size="sm" onClick={() => setConfirmOpen(true)}>
            <Trash2 />
            Delete
          </Button>
          <Button variant="ghost" size="sm" onClick={toggleSelecting}>
            Done
          </Button>
        </div>
      ) : null}
      <BulkDeleteDialog
        open={confirmOpen}
        count={count}
        isDeleting={isDeleting}
        onCancel={() => setConfirmOpen(false)}
        onConfirm={confirmBulkDelete}
      />
    </PageLayout>
  );
}
