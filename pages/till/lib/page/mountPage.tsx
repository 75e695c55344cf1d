// Starts one till page: error reports, keeping pages for offline use, the data cache, the session,
// then the page itself.
import "../ui/till.css";
import { StrictMode, type ReactNode } from "react";
import { createRoot } from "react-dom/client";
import { installErrorReports } from "../api/errorReports";
import { keepPagesOffline } from "../frame/keepPagesOffline";
import { createPageQueryClient, PageProviders } from "./providers";

export function mountPage(page: ReactNode): void {
  installErrorReports();
  keepPagesOffline();
  const container = document.getElementById("root");
  if (!container) throw new Error("The page has no #root element.");
  createRoot(container).render(
    <StrictMode>
      <PageProviders client={createPageQueryClient()}>{page}</PageProviders>
    </StrictMode>,
  );
}
