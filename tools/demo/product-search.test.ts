// The back end's product search answers the table of name searches that the till's offline search
// answers too, so a till finds the same products whether or not it is connected.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { nameSearchCases, searchCatalogue } from "../../pages/till/lib/products/nameSearchCases.ts";
import type { Product } from "./backend/model.ts";
import type { DemoHandle } from "./demo.ts";
import { Client, EMAILS, registerTill, startTestDemo, tillClient } from "./test-support.ts";

const catalogueProducts = (): Product[] =>
  searchCatalogue.map(({ id, packNames, ...names }) => ({
    id,
    ...names,
    schedule: "otc",
    department: "medicines",
    status: "active",
    detailsToFinish: false,
    countPackId: `${id}-0`,
    packs: packNames.map((name, at) => ({ id: `${id}-${at}`, name, units: 1, canSell: true, priceKobo: 10_000 })),
    taxRateBp: 0,
    updatedAt: 0,
  }));

describe("product search by name", () => {
  let demo: DemoHandle;
  let till: Client;
  const search = async (text: string, limit = 10) => {
    const reply = await till.get(`/products?branchId=br_ikeja&limit=${limit}&search=${encodeURIComponent(text)}`);
    assert.equal(reply.status, 200, JSON.stringify(reply.body));
    return reply.body as Array<{ id: string; genericName: string; strength: string; form: string }>;
  };

  before(async () => {
    demo = await startTestDemo();
    till = await tillClient(demo, await registerTill(demo), EMAILS.cashier);
  });
  after(() => demo.close());

  it("finds the seeded paracetamol tablets by name and strength or form", async () => {
    for (const text of ["paracetamol 500", "para 500", "paracetamol tab"]) {
      const found = await search(text);
      assert.ok(found.length > 0, `nothing found for “${text}”`);
      for (const product of found) {
        assert.match(product.genericName, /^Paracetamol/, text);
        assert.match(`${product.strength} ${product.form}`, text.endsWith("tab") ? /Tablet/ : /500mg/, text);
      }
    }
  });

  describe("the table shared with the offline search", () => {
    before(() => {
      demo.backend.data.products = catalogueProducts();
    });

    for (const { name, text, limit, found } of nameSearchCases) {
      it(`${name}: “${text}”, limit ${limit}`, async () => {
        assert.deepEqual(
          (await search(text, limit)).map((product) => product.id),
          found,
        );
      });
    }
  });
});
