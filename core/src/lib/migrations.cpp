/*
 * Holds the SQL for the two schema versions and returns it as a numbered list for the SQL bridge.
 * Version 1 stores prompts, with text times that SQLite fills in by default; version 2 stores
 * conversations and their messages, with integer times that the writer supplies. Triggers in both
 * keep updated_at current, so code that writes rows need not do it. A later schema change belongs
 * in a new entry with the next number, not in an edit of these texts.
 */
#include "lib/migrations.hpp"

namespace ombrix {
namespace {

// Lines end with CRLF; the bytes below are what every database has recorded.
constexpr const char* kCreateSystemPrompts =
    "-- Create system_prompts table\r\n"
    "CREATE TABLE IF NOT EXISTS system_prompts (\r\n"
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,\r\n"
    "    name TEXT NOT NULL,\r\n"
    "    prompt TEXT NOT NULL,\r\n"
    "    created_at TEXT NOT NULL DEFAULT (datetime('now')),\r\n"
    "    updated_at TEXT NOT NULL DEFAULT (datetime('now'))\r\n"
    ");\r\n"
    "\r\n"
    "-- Index on name for lookups by name\r\n"
    "CREATE INDEX IF NOT EXISTS idx_system_prompts_name ON system_prompts(name);\r\n"
    "\r\n"
    "-- Keep updated_at current when an update does not set it itself\r\n"
    "CREATE TRIGGER IF NOT EXISTS update_system_prompts_timestamp\r\n"
    "AFTER UPDATE ON system_prompts\r\n"
    "FOR EACH ROW\r\n"
    "WHEN NEW.updated_at = OLD.updated_at\r\n"
    "BEGIN\r\n"
    "    UPDATE system_prompts SET updated_at = datetime('now') WHERE id = NEW.id;\r\n"
    "END;\r\n";

// Deleting a conversation removes its messages through the cascade, which SQLite applies only on
// connections where foreign keys are enabled. The triggers copy the message's own timestamp
// without comparing it: inserting a message stamped 100 after one stamped 200 sets updated_at back
// to 100. A role other than the three listed makes the insert fail. The indexes that start with
// conversation_id let one conversation be read in time order without a separate sort.
constexpr const char* kCreateChatHistory =
    "-- Create conversations table\r\n"
    "CREATE TABLE IF NOT EXISTS conversations (\r\n"
    "    id TEXT PRIMARY KEY,\r\n"
    "    title TEXT NOT NULL,\r\n"
    "    created_at INTEGER NOT NULL,\r\n"
    "    updated_at INTEGER NOT NULL\r\n"
    ");\r\n"
    "\r\n"
    "-- Create messages table\r\n"
    "CREATE TABLE IF NOT EXISTS messages (\r\n"
    "    id TEXT PRIMARY KEY,\r\n"
    "    conversation_id TEXT NOT NULL,\r\n"
    "    role TEXT NOT NULL CHECK (role IN ('user', 'assistant', 'system')),\r\n"
    "    content TEXT NOT NULL,\r\n"
    "    timestamp INTEGER NOT NULL,\r\n"
    "    attached_files TEXT,\r\n"
    "    FOREIGN KEY (conversation_id) REFERENCES conversations(id) ON DELETE CASCADE\r\n"
    ");\r\n"
    "\r\n"
    "-- Indexes for listing and lookups\r\n"
    "CREATE INDEX IF NOT EXISTS idx_conversations_updated_at ON conversations(updated_at DESC);\r\n"
    "CREATE INDEX IF NOT EXISTS idx_messages_conversation_id ON messages(conversation_id);\r\n"
    "CREATE INDEX IF NOT EXISTS idx_messages_timestamp ON messages(timestamp);\r\n"
    "CREATE INDEX IF NOT EXISTS idx_messages_conversation_timestamp ON messages(conversation_id, timestamp ASC);\r\n"
    "CREATE INDEX IF NOT EXISTS idx_messages_conversation_role ON messages(conversation_id, role, timestamp ASC);\r\n"
    "\r\n"
    "-- A new message sets its conversation's updated_at to the message's time\r\n"
    "CREATE TRIGGER IF NOT EXISTS update_conversation_timestamp_on_message_insert\r\n"
    "AFTER INSERT ON messages\r\n"
    "FOR EACH ROW\r\n"
    "BEGIN\r\n"
    "    UPDATE conversations SET updated_at = NEW.timestamp WHERE id = NEW.conversation_id;\r\n"
    "END;\r\n"
    "\r\n"
    "-- An updated message does the same\r\n"
    "CREATE TRIGGER IF NOT EXISTS update_conversation_timestamp_on_message_update\r\n"
    "AFTER UPDATE ON messages\r\n"
    "FOR EACH ROW\r\n"
    "BEGIN\r\n"
    "    UPDATE conversations SET updated_at = NEW.timestamp WHERE id = NEW.conversation_id;\r\n"
    "END;\r\n";

}  // namespace

// The texts are string literals and live as long as the program, so the entries stay valid whether
// or not Migration copies them.
std::vector<ext::sql::Migration> database_migrations() {
  return {
      {1, "create_system_prompts_table", kCreateSystemPrompts},
      {2, "create_chat_history_tables", kCreateChatHistory},
  };
}

}  // namespace ombrix
