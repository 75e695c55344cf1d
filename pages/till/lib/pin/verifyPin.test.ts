import { argon2i } from "hash-wasm";
import { describe, expect, it } from "vitest";
import { pinVerifier } from "../test/offlinePeople";
import { parseVerifier, verifyPin } from "./verifyPin";

const salt = new TextEncoder().encode("another-salt-16b");

describe("checking a PIN against an Argon2 verifier", () => {
  it.each([
    ["the right PIN", "1234", async () => pinVerifier("1234"), true],
    ["a wrong PIN", "1235", async () => pinVerifier("1234"), false],
    ["a PIN with a leading zero", "0042", async () => pinVerifier("0042"), true],
    ["an argon2i verifier (parameters read from it)", "9876", async () =>
      argon2i({ password: "9876", salt, iterations: 2, parallelism: 2, memorySize: 16, hashLength: 24, outputType: "encoded" }), true],
    ["version 16 with the right hash", "1234", async () => (await pinVerifier("1234")).replace("$v=19$", "$v=16$"), false],
    ["a verifier without a version", "1234", async () => (await pinVerifier("1234")).replace("$v=19", ""), false],
    ["an unknown type", "1234", async () => (await pinVerifier("1234")).replace("$argon2id$", "$argon2x$"), false],
    ["a broken salt", "1234", async () => (await pinVerifier("1234")).replace(/\$[^$]+\$([^$]+)$/, "$*bad*$$$1"), false],
    ["parameters the algorithm refuses (memory below 8 × lanes)", "1234", async () => (await pinVerifier("1234")).replace("m=8,", "m=1,"), false],
    ["no verifier at all", "1234", async () => undefined, false],
    ["text that is not a verifier", "1234", async () => "1234", false],
  ])("%s", async (_name, pin, verifier, expected) => {
    expect(await verifyPin(pin, await verifier())).toBe(expected);
  });

  it("reads every parameter from the encoded text", async () => {
    const parsed = parseVerifier(await pinVerifier("1234"));
    expect(parsed).toMatchObject({ type: "id", version: 19, memorySize: 8, iterations: 1, parallelism: 1, hashLength: 32 });
  });
});
