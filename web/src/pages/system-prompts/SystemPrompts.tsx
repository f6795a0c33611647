// The dashboard page "/system-prompts": list, search, create, edit, delete and select.
import { useMemo, useState } from "react";
import { CircleCheck, EllipsisVertical, Pencil, Plus, Trash2, WandSparkles } from "lucide-react";
import { Empty } from "@/components/Empty";
import { SearchInput } from "@/components/SearchInput";
import { Button } from "@/components/ui/button";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuTrigger,
} from "@/components/ui/dropdown-menu";
import { PageLayout } from "@/layouts";
import type { SystemPrompt } from "@/lib/database";
import { cn } from "@/lib/utils";
import { CreateEditDialog, type PromptForm } from "./CreateEditDialog";
import { DeleteSystemPrompt } from "./DeleteSystemPrompt";
import { useSystemPrompts } from "./useSystemPrompts";

const EMPTY_FORM: PromptForm = { name: "", prompt: "" };

function PromptCard({
  prompt,
  active,
  onSelect,
  onEdit,
  onDelete,
}: {
  prompt: SystemPrompt;
  active: boolean;
  onSelect: () => void;
  onEdit: () => void;
  onDelete: () => void;
}) {
  return (
    <div
      role="button"
      tabIndex={0}
      data-testid="prompt-card"
      aria-pressed={active}
      onClick={onSelect}
      onKeyDown={(e) => {
        if (e.target !== e.currentTarget || (e.key !== "Enter" && e.key !== " ")) return;
        e.preventDefault();
        onSelect();
      }}
      className={cn(
        "relative flex min-h-36 cursor-pointer flex-col gap-2 rounded-lg border bg-card p-4 text-left shadow-xs outline-none transition-colors",
        "hover:bg-accent/50 focus-visible:ring-[3px] focus-visible:ring-ring/50",
        active && "border-primary ring-1 ring-primary",
      )}
    >
      {active ? <CircleCheck aria-label="Active" className="absolute right-3 top-3 size-5 text-success" /> : null}
      <div className={cn("truncate text-sm font-semibold", active && "pr-7")}>{prompt.name}</div>
      <p className="line-clamp-3 whitespace-pre-line text-xs text-muted-foreground">{prompt.prompt}</p>
      <div className="mt-auto flex items-center justify-between pt-1">
        <span className="text-[11px] text-muted-foreground">{prompt.created_at}</span>
        <DropdownMenu>
          <DropdownMenuTrigger asChild>
            <Button
              variant="ghost"
              size="icon-xs"
              aria-label={`Actions for ${prompt.name}`}
              onClick={(e) => e.stopPropagation()}
              onKeyDown={(e) => e.stopPropagation()}
            >
              <EllipsisVertical />
            </Button>
          </DropdownMenuTrigger>
          <DropdownMenuContent align="end" onClick={(e) => e.stopPropagation()}>
            <DropdownMenuItem onSelect={onEdit}>
              <Pencil />
              Edit
            </DropdownMenuItem>
            <DropdownMenuItem className="text-destructive focus:text-destructive" onSelect={onDelete}>
              <Trash2 className="text-destructive" />
              Delete
            </DropdownMenuItem>
          </DropdownMenuContent>
        </DropdownMenu>
      </div>
    </div>
  );
}

export function SystemPrompts() {
  const s = useSystemPrompts();
  const [search, setSearch] = useState("");
  const [editOpen, setEditOpen] = useState(false);
  const [deleteOpen, setDeleteOpen] = useState(false);
  const [isSaving, setIsSaving] = useState(false);
  const [form, setForm] = useState<PromptForm>(EMPTY_FORM);

  const shown = useMemo(() => {
    const q = search.toLowerCase();
    return s.prompts.filter((p) => p.name.toLowerCase().includes(q) || p.prompt.toLowerCase().includes(q)).reverse();
  }, [s.prompts, search]);

  const startWith = (p: SystemPrompt | null, open: (o: boolean) => void) => {
    setForm(p ? { id: p.id, name: p.name, prompt: p.prompt } : EMPTY_FORM);
    open(true);
  };

  const save = async () => {
    setIsSaving(true);
    s.clearError();
    try {
      if (form.id !== undefined) {
        await s.updatePrompt(form.id, { name: form.name, prompt: form.prompt });
      } else {
        const created = await s.createPrompt({ name: form.name, prompt: form.prompt });
        s.activatePrompt(created);
      }
      setForm(EMPTY_FORM);
      setEditOpen(false);
    } catch (err) {
      console.error("Failed to save prompt:", err);
    } finally {
      setIsSaving(false);
    }
  };

  const remove = async (id: number) => {
    try {
      await s.deletePrompt(id);
      setForm(EMPTY_FORM);
      setDeleteOpen(false);
    } catch (err) {
      console.error("Failed to delete system prompt:", err);
      throw err;
    }
  };

  return (
    <PageLayout title="System Prompts" description="Manage your AI behavior profiles and create new ones">
      {s.error ? (
        <div
          role="alert"
          className="rounded-md border border-destructive/40 bg-destructive/10 px-3 py-2 text-sm text-destructive"
        >
          {s.error}
        </div>
      ) : null}
      <div className="flex items-center gap-2">
        <SearchInput
          label="Search system prompts"
          placeholder="Search system prompts..."
          value={search}
          onChange={setSearch}
        />
        <Button onClick={() => startWith(null, setEditOpen)}>
          <Plus />
          Create New
        </Button>
      </div>
      {shown.length === 0 ? (
        <Empty
          isLoading={s.isLoading}
          icon={<WandSparkles />}
          title="No prompts found"
          description="Create a new prompt to get started"
        />
      ) : (
        <div className="grid grid-cols-1 gap-3 md:grid-cols-2 lg:grid-cols-3 2xl:grid-cols-4">
          {shown.map((p) => (
            <PromptCard
              key={p.id}
              prompt={p}
              active={p.id === s.selectedPromptId}
              onSelect={() => s.handleSelectPrompt(p.id)}
              onEdit={() => startWith(p, setEditOpen)}
              onDelete={() => startWith(p, setDeleteOpen)}
            />
          ))}
        </div>
      )}
      <CreateEditDialog
        isOpen={editOpen}
        onOpenChange={setEditOpen}
        form={form}
        setForm={setForm}
        onSave={() => void save()}
        isEditing={form.id !== undefined}
        isSaving={isSaving}
      />
      <DeleteSystemPrompt
        isOpen={deleteOpen}
        onOpenChange={setDeleteOpen}
        promptId={form.id}
        promptName={form.name}
        onDelete={remove}
      />
    </PageLayout>
  );
}
