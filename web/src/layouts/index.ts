// The dashboard layout itself lives in the dashboard's own chunk (dashboard-pages.ts).
export { PageLayout, scrollPageToEnd } from "./PageLayout";
export { ErrorLayout } from "./ErrorLayout";
export { useTitles } from "./useTitles";
