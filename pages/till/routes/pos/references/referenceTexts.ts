// What the counter says about transfer orders and held items entered by their reference.

export const notAddedTitle = (reference: string) => `${reference} not added`;
export const addedTitle = (reference: string) => `${reference} added`;
export const collectsNoteText = "Taking payment records that the customer collected it.";

export const collectedAlreadyText = (number: string) => `${number} was collected already.`;
export const notArrivedText = (number: string) => `${number} hasn’t arrived yet: scan it in at Receiving first.`;
export const cannotSellHereText = (name: string) => `${name} can’t be sold here: check its price in Inventory.`;
export const alreadyInSaleText = (reference: string) => `${reference} is in this sale already.`;

/** The held-item line's origin: "Held for SH-IK-0001 · from Lekki Phase 1". */
export const heldForText = (number: string, branchName: string) => `Held for ${number} · from ${branchName}`;
export const heldQtyText = (qty: number) => `${qty} · held`;

export const transferPattern = /^TO-\d+$/;
