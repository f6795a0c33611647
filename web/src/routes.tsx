// Paths of the routed application: the overlay bar at "/" (the window "main"
// loads "/index.html"), the dashboard pages everywhere else.
import { Route, Routes } from "react-router";
import { App } from "./pages/app/App";
import { Dashboard } from "./pages/dashboard/Dashboard";

export function AppRoutes() {
  return (
    <Routes>
      <Route path="/" element={<App />} />
      <Route path="/index.html" element={<App />} />
      <Route path="*" element={<Dashboard />} />
    </Routes>
  );
}
