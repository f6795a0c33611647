export { DashboardLayout } from "./DashboardLayout";
export { PageLayout, scrollPageToEnd } from "./PageLayout";
export { ErrorLayout } from "./ErrorLayout";
export { useTitles } from "./useTitles";
