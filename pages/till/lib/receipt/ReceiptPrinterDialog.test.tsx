import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { deviceRecord } from "../device/deviceRecord";
import { installFakeShell, type FakeShell } from "../test/fakeShell";
import { tillToken } from "../test/fixtures";
import { renderPage } from "../test/renderPage";
import { ReceiptPrinterDialog } from "./ReceiptPrinterDialog";

let shell: FakeShell;
beforeEach(async () => {
  shell = installFakeShell();
  for (const command of ["save_printer_settings", "print_receipt", "open_cash_drawer"]) shell.answer(command, null);
  await deviceRecord.set({ token: tillToken, branchId: "br-ikeja", branchName: "Ikeja GRA Branch", tillName: "Till 2" });
});

function open({ printers = [] as unknown, saved = null as unknown } = {}) {
  shell.answer("list_printers", printers);
  shell.answer("printer_settings", saved);
  const props = { onClose: vi.fn(), onSaved: vi.fn(), onNotice: vi.fn() };
  renderPage(<ReceiptPrinterDialog {...props} />);
  return { ...props, user: userEvent.setup(), dialog: screen.getByRole("dialog", { name: "Receipt Printer" }) };
}

const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const argsOf = (command: string) => shell.calls.filter((call) => call.command === command).map((call) => call.args);
const loaded = () => waitFor(() => expect(shell.commandsCalled()).toEqual(expect.arrayContaining(["list_printers", "printer_settings"])));

describe("opening", () => {
  it("without printers or a saved set-up warns and keeps every action off until a network printer is entered", async () => {
    const { user } = open();
    expect(await screen.findByText(/No printers are installed on this PC\./)).toBeTruthy();
    expect(screen.queryByRole("combobox", { name: "Printer" })).toBeNull();
    await user.click(screen.getByRole("checkbox", { name: "A cash drawer is plugged into this printer" }));
    for (const name of ["Print Test Receipt", "Save Printer", "Open Drawer to Test"]) expect(button(name).disabled).toBe(true);

    await user.click(screen.getByRole("tab", { name: "On the Network" }));
    await user.type(screen.getByRole("textbox", { name: "Printer's IP address" }), "192.168.1.50");
    for (const name of ["Print Test Receipt", "Save Printer", "Open Drawer to Test"]) expect(button(name).disabled).toBe(false);
    await user.clear(screen.getByRole("textbox", { name: "Port" }));
    expect(button("Save Printer").disabled).toBe(true);
  });

  it("picks the first installed printer when nothing is saved", async () => {
    open({ printers: ["EPSON_TM_T20", "Office"] });
    const select = (await screen.findByRole("combobox", { name: "Printer" })) as HTMLSelectElement;
    await waitFor(() => expect(select.value).toBe("EPSON_TM_T20"));
    expect(within(select).getAllByRole("option").map((option) => option.textContent)).toEqual(["EPSON_TM_T20", "Office"]);
  });

  it("treats failed listing and reading as no printers and nothing saved", async () => {
    shell.fail("list_printers", { code: "printer_failed", message: "Printing stopped unexpectedly. Try again." });
    shell.fail("printer_settings", "refused");
    open();
    expect(await screen.findByText(/No printers are installed on this PC\./)).toBeTruthy();
    expect(screen.queryByRole("alert", { name: /stopped/ })).toBeNull();
  });

  it("opens a saved network set-up on its tab, leaving the printer name empty", async () => {
    const { user } = open({
      printers: ["EPSON_TM_T20"],
      saved: { connection: "network", host: "192.168.1.50", port: 9101, paperWidth: "58", cashDrawer: true },
    });
    await waitFor(() => expect(screen.getByRole("tab", { name: "On the Network" }).getAttribute("aria-selected")).toBe("true"));
    expect((screen.getByRole("textbox", { name: "Printer's IP address" }) as HTMLInputElement).value).toBe("192.168.1.50");
    expect((screen.getByRole("textbox", { name: "Port" }) as HTMLInputElement).value).toBe("9101");
    expect((screen.getByRole("combobox", { name: "Paper width" }) as HTMLSelectElement).value).toBe("58");
    expect(button("Open Drawer to Test")).toBeTruthy();

    await user.click(screen.getByRole("tab", { name: "Installed on This PC" }));
    const select = screen.getByRole("combobox", { name: "Printer" }) as HTMLSelectElement;
    expect(select.value).toBe("");
    expect(button("Save Printer").disabled).toBe(true);
    await user.selectOptions(select, "EPSON_TM_T20");
    expect(button("Save Printer").disabled).toBe(false);
  });

  it("keeps a saved print queue that is no longer installed, selected", async () => {
    open({ printers: ["Office", "Office"], saved: { connection: "system", printerName: "Old_Star", paperWidth: "80" } });
    const select = (await screen.findByRole("combobox", { name: "Printer" })) as HTMLSelectElement;
    await waitFor(() => expect(select.value).toBe("Old_Star"));
    expect(within(select).getAllByRole("option").map((option) => option.textContent)).toEqual(["Office", "Old_Star"]);
    expect((screen.getByRole("checkbox") as HTMLInputElement).checked).toBe(false);
  });

  it.each([
    ["the close button", async (user: ReturnType<typeof userEvent.setup>) => user.click(button("Close"))],
    ["the Escape key", async (user: ReturnType<typeof userEvent.setup>) => user.keyboard("{Escape}")],
  ])("closes with %s", async (_, close) => {
    const { user, onClose } = open();
    await close(user);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe("saving", () => {
  it("saves a system set-up exactly as chosen, then hands over", async () => {
    const { user, onNotice, onSaved } = open({ printers: ["EPSON_TM_T20", "Office"] });
    const select = await screen.findByRole("combobox", { name: "Printer" });
    await waitFor(() => expect((select as HTMLSelectElement).disabled).toBe(false));
    await user.selectOptions(select, "Office");
    await user.selectOptions(screen.getByRole("combobox", { name: "Paper width" }), "58");
    await user.click(button("Save Printer"));

    await waitFor(() => expect(onSaved).toHaveBeenCalledTimes(1));
    expect(argsOf("save_printer_settings")).toEqual([
      { settings: { connection: "system", printerName: "Office", paperWidth: "58", cashDrawer: false } },
    ]);
    expect(onNotice).toHaveBeenCalledWith({ tone: "success", title: "Receipt printer saved", body: "on this PC" });
  });

  it("saves a network set-up with the address trimmed, digits-only port and the drawer unticked again", async () => {
    const { user, onSaved } = open();
    await loaded();
    await user.click(screen.getByRole("tab", { name: "On the Network" }));
    await user.type(screen.getByRole("textbox", { name: "Printer's IP address" }), "  192.168.1.50 ");
    const port = screen.getByRole("textbox", { name: "Port" });
    await user.clear(port);
    await user.type(port, "91a00");
    expect((port as HTMLInputElement).value).toBe("9100");
    const drawer = screen.getByRole("checkbox", { name: "A cash drawer is plugged into this printer" });
    await user.click(drawer);
    await user.click(drawer);
    expect(screen.queryByRole("button", { name: "Open Drawer to Test" })).toBeNull();
    await user.click(button("Save Printer"));

    await waitFor(() => expect(onSaved).toHaveBeenCalled());
    expect(argsOf("save_printer_settings")).toEqual([
      { settings: { connection: "network", host: "192.168.1.50", port: 9100, paperWidth: "80", cashDrawer: false } },
    ]);
  });

  it.each([
    ["a port of 0", "0", { code: "invalid_printer", message: "Enter the printer's port. Most receipt printers use 9100." }, "Enter the printer's port. Most receipt printers use 9100."],
    ["a port out of range", "99999", "invalid args `settings`", "Something went wrong on this PC. Try again."],
    ["a name for an address", "9100", { code: "invalid_printer", message: "Enter the printer's IP address, for example 192.168.1.50." }, "Enter the printer's IP address, for example 192.168.1.50."],
    ["a settings folder that cannot be written", "9100", { code: "printer_failed", message: "Couldn't save the printer on this PC." }, "Couldn't save the printer on this PC."],
  ])("shows the refusal of %s and stays open with the entries", async (_, portText, failure, shown) => {
    shell.fail("save_printer_settings", failure);
    const { user, onSaved, onNotice } = open();
    await loaded();
    await user.click(screen.getByRole("tab", { name: "On the Network" }));
    await user.type(screen.getByRole("textbox", { name: "Printer's IP address" }), "printer.local");
    const port = screen.getByRole("textbox", { name: "Port" });
    await user.clear(port);
    await user.type(port, portText);
    await user.click(button("Save Printer"));

    expect((await screen.findByRole("alert")).textContent).toBe(shown);
    expect(argsOf("save_printer_settings")[0]).toEqual({
      settings: { connection: "network", host: "printer.local", port: Number(portText), paperWidth: "80", cashDrawer: false },
    });
    expect(onSaved).not.toHaveBeenCalled();
    expect(onNotice).not.toHaveBeenCalled();
    expect((screen.getByRole("textbox", { name: "Printer's IP address" }) as HTMLInputElement).value).toBe("printer.local");
    expect(button("Save Printer").disabled).toBe(false);
  });
});

describe("testing before saving", () => {
  it("prints the test receipt with the settings as entered and saves nothing", async () => {
    const { user, onNotice, onSaved } = open({ printers: ["EPSON_TM_T20"] });
    await waitFor(() => expect((screen.getByRole("combobox", { name: "Printer" }) as HTMLSelectElement).value).toBe("EPSON_TM_T20"));
    await user.click(button("Print Test Receipt"));

    await waitFor(() => expect(onNotice).toHaveBeenCalledWith({ tone: "success", title: "Test receipt printed" }));
    const args = argsOf("print_receipt")[0] as { receipt: { lines: Array<Record<string, unknown>> }; settings: unknown };
    expect(args.settings).toEqual({ connection: "system", printerName: "EPSON_TM_T20", paperWidth: "80", cashDrawer: false });
    expect(args.receipt.lines.slice(3, 7)).toEqual([
      { kind: "pair", left: "Branch", right: "Ikeja GRA Branch", bold: false },
      { kind: "pair", left: "Till", right: "Till 2", bold: false },
      { kind: "pair", left: "Printer", right: "EPSON_TM_T20", bold: false },
      { kind: "pair", left: "Paper", right: "80 mm", bold: false },
    ]);
    expect(shell.commandsCalled()).not.toContain("save_printer_settings");
    expect(onSaved).not.toHaveBeenCalled();
  });

  it("names a network printer by its trimmed address and port on the test receipt", async () => {
    const { user } = open();
    await loaded();
    await user.click(screen.getByRole("tab", { name: "On the Network" }));
    await user.type(screen.getByRole("textbox", { name: "Printer's IP address" }), " 10.0.0.7 ");
    await user.click(button("Print Test Receipt"));
    await waitFor(() => expect(argsOf("print_receipt")).toHaveLength(1));
    const args = argsOf("print_receipt")[0] as { receipt: { lines: Array<Record<string, unknown>> } };
    expect(args.receipt.lines[5]).toEqual({ kind: "pair", left: "Printer", right: "10.0.0.7:9100", bold: false });
  });

  it.each([
    ["print_receipt", "Print Test Receipt", { code: "printer_unreachable", message: "Can't reach the printer at 10.0.0.7:9100. Check it is switched on and on the same network as this PC." }],
    ["print_receipt", "Print Test Receipt", { code: "printer_failed", message: "The printer \"EPSON_TM_T20\" didn't take the receipt. Check it is switched on and has paper." }],
    ["open_cash_drawer", "Open Drawer to Test", { code: "drawer_not_set_up", message: "No cash drawer is set up on this PC." }],
    ["open_cash_drawer", "Open Drawer to Test", { code: "printer_failed", message: "Printing stopped unexpectedly. Try again." }],
  ])("%s failing shows its message: %#", async (command, name, failure) => {
    shell.fail(command, failure);
    const { user, onNotice } = open({ printers: ["EPSON_TM_T20"] });
    await waitFor(() => expect((screen.getByRole("combobox", { name: "Printer" }) as HTMLSelectElement).value).toBe("EPSON_TM_T20"));
    await user.click(screen.getByRole("checkbox"));
    await user.click(button(name));
    expect((await screen.findByRole("alert")).textContent).toBe(failure.message);
    expect(onNotice).not.toHaveBeenCalled();

    // The next press clears the old message before it runs.
    shell.succeed(command);
    await user.click(button(name));
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
  });

  it("opens the drawer with the settings as entered", async () => {
    const { user, onNotice } = open({ printers: ["EPSON_TM_T20"] });
    await waitFor(() => expect((screen.getByRole("combobox", { name: "Printer" }) as HTMLSelectElement).value).toBe("EPSON_TM_T20"));
    await user.click(screen.getByRole("checkbox"));
    await user.click(button("Open Drawer to Test"));
    await waitFor(() => expect(onNotice).toHaveBeenCalledWith({ tone: "success", title: "Cash drawer opened" }));
    expect(argsOf("open_cash_drawer")).toEqual([
      { settings: { connection: "system", printerName: "EPSON_TM_T20", paperWidth: "80", cashDrawer: true } },
    ]);
  });
});
