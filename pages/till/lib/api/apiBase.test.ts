import { describe, expect, it } from "vitest";
import { apiBase } from "./apiBase";

describe("apiBase", () => {
  it.each([
    ["https://api.quorvia.example/", "app.quorvia.example", "https://api.quorvia.example"],
    ["https://api.quorvia.example", undefined, "https://api.quorvia.example"],
    ["http://localhost:3001/", "localhost", "http://localhost:3001"],
    ["http://localhost:3001", "192.168.1.20", "http://192.168.1.20:3001"],
    ["http://127.0.0.1:3001", "till-pc.lan", "http://till-pc.lan:3001"],
    ["not an address", "till-pc.lan", "not an address"],
  ])("%s seen from %s is %s", (configured, pageHost, expected) => {
    expect(apiBase(configured, pageHost)).toBe(expected);
  });
});
