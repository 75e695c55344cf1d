// The duty texts, shown as they stand.
export const noPharmacistText = "No pharmacist is on duty at this branch.";
export const barLineText = "No pharmacist on duty.";
export const barLineMore = " Prescription items and controlled drugs are locked; over-the-counter sales continue.";
export const panelSignOnText = "Sign on to unlock prescriptions and controlled drugs at this branch.";
export const panelSwitchText = "A pharmacist signs on at this till: Switch user, then Sign On as Pharmacist.";
/** Offline nobody can sign on; a pharmacist's own PIN session may still carry their duty. */
export const panelOfflineSwitchText =
  "Signing on needs the connection. A pharmacist who was on duty when they last signed in here can still unlock prescription items: Switch user, then they enter their PIN.";
export const bannerTitle = "No pharmacist on duty";
export const bannerText =
  "Prescription dispensing and controlled-drug movements are locked at this branch. Over-the-counter sales can continue.";
export const signOnButton = "Sign On as Pharmacist";
export const noticeSignOnText = "Sign on here; entered details are kept.";
export const noticeAskText = "Ask a pharmacist to sign on.";
export const footNoLicence = "Only a pharmacist with a PCN licence on record can sign on.";
export const footExpired =
  "Licence expired: signing on is blocked. Renew it with the PCN, then ask your superintendent to update it here.";
export const footValid = "An expired licence cannot sign on. Reminders are sent 60, 30 and 7 days before expiry.";
