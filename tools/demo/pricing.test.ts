// The back end prices a discounted sale to the same kobo as the till's cart: a kobo apart and the
// sale is refused ("payments_dont_match" online, refused at sync offline).
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { cartTotals } from "../../pages/till/lib/cart/totals.ts";
import { discountKobo, withinLimit } from "./backend/sales.ts";
import type { DemoHandle } from "./demo.ts";
import { Client, EMAILS, registerTill, startTestDemo, tillClient } from "./test-support.ts";

const cartOf = (unitPriceKobo: number, qty: number, percent: number) =>
  cartTotals({
    lines: [{ key: "k", productId: "p", packId: "pk", name: "Item", packName: "Box", packUnits: 1, unitPriceKobo, qty, department: "otc" }],
    discount: { kind: "percent", value: percent },
  });

describe("discount pricing shared with the till", () => {
  it("gives the cart's kobo for awkward percentages and amounts", () => {
    const cases: Array<[number, number]> = [
      [5000, 1.13], // ₦50 at 1.13 %: 56.5 kobo
      [1000, 14.35],
      [2900, 0.35],
      [700, 1.15],
      [129, 7.5],
      [135000, 12.5],
      [99999, 0.005],
    ];
    for (const [subtotal, percent] of cases) {
      const cart = cartOf(subtotal, 1, percent);
      assert.equal(discountKobo(subtotal, { kind: "percent", value: percent }), cart.discountKobo, `${percent} % of ${subtotal} kobo`);
    }
  });

  it("lets a cashier give exactly their percentage", () => {
    const cashier = { limits: { discountPct: 1.13 } } as Parameters<typeof withinLimit>[0];
    assert.equal(withinLimit(cashier, 57, 5000), true);
    assert.equal(withinLimit(cashier, 58, 5000), false);
  });

  describe("online", () => {
    let demo: DemoHandle;
    let cashier: Client;

    before(async () => {
      demo = await startTestDemo();
      cashier = await tillClient(demo, await registerTill(demo), EMAILS.cashier);
    });
    after(() => demo.close());

    it("takes a sale paid with the total the till showed, where floating point would round the other way", async () => {
      const products: any[] = (await cashier.get("/products/price-list")).body.products;
      // A product, quantity and percentage within the cashier's 5 % where a float product lands
      // on the wrong side of half a kobo.
      let chosen: { product: any; qty: number; percent: number } | undefined;
      for (const product of products.filter((p) => p.schedule === "otc" && p.status === "active" && p.packs[0]?.price && p.stock[0]?.units >= p.packs[0].units * 3)) {
        const price = product.packs[0].price.priceKobo;
        for (let qty = 1; qty <= 3 && !chosen; qty++) {
          for (let hundredths = 1; hundredths <= 500 && !chosen; hundredths++) {
            const percent = hundredths / 100;
            if (Math.round((price * qty * percent) / 100) !== cartOf(price, qty, percent).discountKobo) chosen = { product, qty, percent };
          }
        }
        if (chosen) break;
      }
      assert.ok(chosen, "a price where floating point and exact rounding differ");
      const { product, qty, percent } = chosen;
      const pack = product.packs[0];
      const batch = product.stock[0];
      const total = cartOf(pack.price.priceKobo, qty, percent).totalKobo;
      const reply = await cashier.post("/sales", {
        lines: [{ packId: pack.id, qty, batchId: batch.batchId, locationId: batch.locationId, unitPriceKobo: pack.price.priceKobo }],
        discount: { kind: "percent", value: percent },
        payments: [{ method: "cash", amountKobo: total }],
      });
      assert.equal(reply.status, 201, reply.body?.message);
    });
  });
});
