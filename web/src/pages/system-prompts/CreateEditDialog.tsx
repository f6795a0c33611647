import type { Dispatch, SetStateAction } from "react";
import { Sparkles } from "lucide-react";
import { Button } from "@/components/ui/button";
import {
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
} from "@/components/ui/dialog";
import { Input } from "@/components/ui/input";
import { Label } from "@/components/ui/label";

export interface PromptForm {
  id?: number;
  name: string;
  prompt: string;
}

interface Props {
  isOpen: boolean;
  onOpenChange: (open: boolean) => void;
  form: PromptForm;
  setForm: Dispatch<SetStateAction<PromptForm>>;
  onSave: () => void;
  isEditing?: boolean;
  isSaving?: boolean;
}

export function CreateEditDialog({
  isOpen,
  onOpenChange,
  form,
  setForm,
  onSave,
  isEditing = false,
  isSaving = false,
}: Props) {
  const ready = form.name.trim() !== "" && form.prompt.trim() !== "";
  return (
    <Dialog open={isOpen} onOpenChange={onOpenChange}>
      <DialogContent className="flex max-h-[85vh] flex-col sm:max-w-[600px]">
        <DialogHeader>
          <DialogTitle>{isEditing ? "Edit System Prompt" : "Create System Prompt"}</DialogTitle>
          <DialogDescription>
            {isEditing ? "Update your system prompt details below." : "Define a new AI behavior and personality."}
          </DialogDescription>
        </DialogHeader>
        <div className="flex min-h-0 flex-col gap-4 overflow-y-auto">
          <div className="flex flex-col gap-2">
            <Label htmlFor="prompt-name">Name</Label>
            <Input
              id="prompt-name"
              placeholder="e.g., Code Review Expert, Creative Writer..."
              value={form.name}
              disabled={isSaving}
              onChange={(e) => setForm((f) => ({ ...f, name: e.target.value }))}
            />
          </div>
          <div className="flex flex-col gap-2">
            <Label htmlFor="prompt-text">System Prompt</Label>
            <textarea
              id="prompt-text"
              placeholder="You are a helpful AI assistant. Be concise, accurate, and friendly in your responses..."
              value={form.prompt}
              disabled={isSaving}
              onChange={(e) => setForm((f) => ({ ...f, prompt: e.target.value }))}
              className="max-h-[400px] min-h-[200px] w-full resize-none overflow-y-auto rounded-md border bg-transparent px-3 py-2 text-sm shadow-xs outline-none placeholder:text-muted-foreground focus-visible:ring-[3px] focus-visible:ring-ring/50 disabled:opacity-50"
            />
            <p className="text-xs text-muted-foreground">
              💡 Tip: Be specific about tone, expertise level, and response format
            </p>
          </div>
        </div>
        <DialogFooter>
          <Button variant="outline" disabled={isSaving} onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button disabled={!ready || isSaving} onClick={onSave}>
            {isSaving ? <Sparkles className="animate-pulse" /> : null}
            {isSaving ? (isEditing ? "Updating..." : "Creating...") : isEditing ? "Update" : "Create"}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
