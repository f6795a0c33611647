export * from "./conversation";
export * from "./save-queue";
export * from "./clip";
export * from "./choices";
export * from "./capture-runs";
