export { DashboardLayout } from "./DashboardLayout";
export { PageLayout } from "./PageLayout";
export { ErrorLayout } from "./ErrorLayout";
export { useTitles } from "./useTitles";
