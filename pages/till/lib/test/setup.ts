// Every page test starts from an empty browser: no storage, no database, no shell.
import "fake-indexeddb/auto";
import { IDBFactory } from "fake-indexeddb";
import { cleanup, configure } from "@testing-library/react";
import { afterEach, beforeEach } from "vitest";
import { pinAttempts } from "../pin/pinAttempts";

// Waits cover real work (Argon2 PIN checks, IndexedDB), which takes several times longer when CI's
// two cores run every test file at once: a tight limit there only makes tests flaky.
configure({ asyncUtilTimeout: 5000 });

beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
  localStorage.clear();
  sessionStorage.clear();
  pinAttempts.forgetInPage();
});

afterEach(() => {
  cleanup();
});
