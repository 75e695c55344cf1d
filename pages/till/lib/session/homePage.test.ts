import { describe, expect, it } from "vitest";
import { makeSession, notATill, tillDevice } from "../test/fixtures";
import { homePageFor } from "./homePage";

describe("home pages", () => {
  it.each([
    ["cashier", "/pos", "/pos"],
    ["pharmacist", "/pos", "/prescriptions"],
    ["technician", "/pos", "/prescriptions"],
    ["hospital_pharmacist", "/prescriptions", "/prescriptions"],
    ["branch_manager", "/dashboard", "/dashboard"],
    ["storekeeper", "/receiving", "/receiving"],
    ["regional_manager", "/chain/branches", "/chain/branches"],
    ["warehouse_staff", "/warehouse", "/warehouse"],
    ["auditor", "/dashboard", "/dashboard"],
  ])("%s: at this till %s, elsewhere %s", (role, atTill, elsewhere) => {
    const session = makeSession({ role });
    expect(homePageFor(session, tillDevice())).toBe(atTill);
    expect(homePageFor(session, notATill)).toBe(elsewhere);
    expect(homePageFor(session, tillDevice("br-lekki"))).toBe(elsewhere);
  });

  it("sends a person who may not sell to the dashboard instead of the till", () => {
    expect(homePageFor(makeSession({ role: "cashier", permissions: [] }), tillDevice())).toBe("/dashboard");
  });

  it("sends a session at a warehouse branch to the warehouse", () => {
    const session = makeSession({ role: "pharmacist" });
    session.branch = { ...session.branch!, kind: "warehouse" };
    expect(homePageFor(session, tillDevice())).toBe("/warehouse");
  });
});
