// Patients of a branch and the branches a person works at.
import type { Router } from "../lib/http.ts";
import { queryInteger, queryText } from "../lib/validate.ts";
import { requireSession } from "./auth.ts";
import { Backend } from "./backend.ts";
import { branchFor } from "./catalogue.ts";
import type { Branch, Patient } from "./model.ts";

const TABS: Record<string, (p: Patient) => boolean> = {
  all: () => true,
  balance: (p) => p.balanceKobo > 0,
  repeat: (p) => p.repeatDue,
  hmo: (p) => p.hmo !== null,
  no_hmo: (p) => p.hmo === null,
  insured: (p) => p.hmo !== null,
};

function maskPhone(phone: string): string {
  return `${phone.slice(0, 4)} *** ${phone.slice(-4)}`;
}

function patientView(p: Patient) {
  return {
    id: p.id,
    recordId: p.recordId,
    name: p.name,
    sex: p.sex,
    age: p.age,
    isChild: p.isChild,
    phoneMasked: maskPhone(p.phone),
    insurance: p.hmo ? { kind: "hmo", provider: p.hmo.name } : { kind: "self", provider: null },
    hmo: p.hmo,
    allergies: p.allergies,
    allergiesNoneKnown: p.allergiesNoneKnown,
    erased: false,
    erasedAt: null,
    lastVisit: p.lastVisit,
    activePrescriptions: p.activePrescriptions,
    repeatDue: p.repeatDue,
    balanceKobo: p.balanceKobo,
  };
}

export function branchView(b: Backend, branch: Branch, roleLabel: string) {
  const now = b.now();
  const time = new Intl.DateTimeFormat("en-GB", { timeZone: "Africa/Lagos", hour: "2-digit", minute: "2-digit", hour12: false }).format(now);
  const isOpen = branch.kind === "warehouse" || (time >= branch.opensAt && time < branch.closesAt);
  return {
    id: branch.id,
    name: branch.name,
    roleLabel,
    kind: branch.kind,
    isOpen,
    openSince: isOpen ? branch.opensAt : null,
    opensAt: isOpen ? null : branch.opensAt,
    pharmacistOnDuty: b.pharmacistOnDutyName(branch),
    live: branch.live,
  };
}

export function registerPeopleRoutes(router: Router, b: Backend): void {
  router.get("/patients", (ctx) => {
    const signedIn = requireSession(b, ctx);
    const branch = branchFor(b, ctx, signedIn);
    const tab = TABS[ctx.query.get("tab") ?? "all"] ? (ctx.query.get("tab") ?? "all") : "all";
    const search = queryText(ctx.query, "search", 100).toLowerCase();
    const page = queryInteger(ctx.query, "page", 1, 1, 100_000);
    const pageSize = queryInteger(ctx.query, "pageSize", 8, 1, 100);
    const digits = search.replace(/\D/g, "");
    const atBranch = b.data.patients.filter((p) => p.branchId === branch.id);
    const matching = atBranch.filter(
      (p) =>
        !search ||
        p.name.toLowerCase().includes(search) ||
        p.id.toLowerCase().includes(search) ||
        (digits.length >= 3 && p.phone.includes(digits)),
    );
    const inTab = matching.filter(TABS[tab]!);
    const count = (name: string) => matching.filter(TABS[name]!).length;
    return {
      body: {
        items: inTab.slice((page - 1) * pageSize, page * pageSize).map(patientView),
        total: inTab.length,
        counts: { all: count("all"), balance: count("balance"), repeat: count("repeat"), hmo: count("hmo"), no_hmo: count("no_hmo") },
      },
    };
  });

  router.get("/me/branches", (ctx) => {
    const { user } = requireSession(b, ctx);
    return {
      body: user.branchIds
        .map((id) => b.findBranch(id))
        .filter((br): br is Branch => Boolean(br))
        .map((br) => branchView(b, br, user.roleLabel)),
    };
  });
}
