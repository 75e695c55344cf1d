// Build settings, put in by the page build (see vite.config.ts).
declare const __QUORVIA_API_URL__: string;
declare const __QUORVIA_RELEASE_TAG__: string;

// What the desktop shell places into every page of its window before the page's own scripts run.
interface ShellInternals {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
}

interface Window {
  __SHELL_INTERNALS__?: ShellInternals;
  isShell?: boolean;
}

declare var __SHELL_INTERNALS__: ShellInternals | undefined;
declare var isShell: boolean | undefined;
