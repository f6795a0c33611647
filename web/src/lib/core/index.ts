export { invoke, windowLabel } from "./invoke";
export { listen, listenerCount, type UnlistenFn } from "./events";
export { Database, type SqlValue, type QueryResult, type Statement } from "./sql";
export { fetch as bridgeFetch, type BridgeFetchInit } from "./http";
export * as credentials from "./credentials";
export * as clipboard from "./clipboard";
export * as autostart from "./autostart";
export * as opener from "./opener";
export { startDragging, toggleMaximize } from "./window";
