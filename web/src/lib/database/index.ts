export { DB_NAME, getDatabase } from "./db";
export * from "./types";
export * from "./ids";
export { getPlatform, isMacOS, type Platform } from "./platform";
export { createSystemPrompt, getAllSystemPrompts, updateSystemPrompt, deleteSystemPrompt } from "./system-prompts";
export {
  saveConversation,
  createConversation,
  updateConversation,
  getAllConversations,
  getConversationById,
  getConversationBesides,
  deleteConversation,
  deleteConversations,
  deleteAllConversations,
  generateConversationTitle,
} from "./conversations";
export { migrateLocalStorageToSQLite } from "./legacy-migration";
export { unionById } from "./merge";
export { TEXT_PART_UNITS } from "./text-parts";
