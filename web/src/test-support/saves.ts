// The conversation store running for real, its saves under way counted: a
// test lets each save end before its fake core goes. Mock the store with
//   vi.mock("@/lib/database", async (original) => (await import("@/test-support/saves")).countingSaves(original));
type Database = typeof import("@/lib/database");

/** Conversation saves under way. */
export const saves = { running: 0 };

/** The store as it is, but for the count of its saves under way. */
export async function countingSaves(original: () => Promise<Database>): Promise<Database> {
  const database = await original();
  return {
    ...database,
    saveConversation: (c) => {
      saves.running += 1;
      return database.saveConversation(c).finally(() => (saves.running -= 1));
    },
  };
}
