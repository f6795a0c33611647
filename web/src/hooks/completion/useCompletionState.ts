// The bar's ask state as one record: the field, the answer shown, the
// attachments and the conversation they belong to. Callbacks that outlive a
// render read it through `stateRef`.
import { useCallback, useState } from "react";
import type { AttachedFile, ChatMessage } from "@/lib/database";
import type { GrowthLog } from "@/lib/markdown/growth";
import { useLatest } from "../useLatest";

export interface CompletionState {
  input: string;
  response: string;
  /** How the answer being streamed grew, for its renderer (null when it did not come as a stream). */
  responseGrowth: GrowthLog | null;
  isLoading: boolean;
  error: string | null;
  attachedFiles: AttachedFile[];
  currentConversationId: string | null;
  conversationHistory: ChatMessage[];
}

const START: CompletionState = {
  input: "",
  response: "",
  responseGrowth: null,
  isLoading: false,
  error: null,
  attachedFiles: [],
  currentConversationId: null,
  conversationHistory: [],
};

export type CompletionUpdate = Partial<CompletionState> | ((s: CompletionState) => Partial<CompletionState>);

export interface CompletionStore {
  state: CompletionState;
  /** The state as last rendered. */
  stateRef: { readonly current: CompletionState };
  /** Merges an update into the record; the function never changes. */
  setState: (update: CompletionUpdate) => void;
}

export function useCompletionState(): CompletionStore {
  const [state, setStateRecord] = useState<CompletionState>(START);
  const stateRef = useLatest(state);
  const setState = useCallback((update: CompletionUpdate) => {
    setStateRecord((s) => ({ ...s, ...(typeof update === "function" ? update(s) : update) }));
  }, []);
  return { state, stateRef, setState };
}
