// The payment page's own sentences for staff.
export const texts = {
  rxNeedsConnection: "Paying for a prescription needs a connection. Wait for the connection, or remove the prescription from the sale.",
  cdNeedsPrescription: "A controlled drug is in this sale. It can only be dispensed against a prescription, from the Prescriptions queue.",
  approvalExpired: "The manager’s approval for the discount has expired. Go back and apply the discount again.",
  takeOver: "Take the till over from Point of Sale (count the drawer) to sell here.",
  rxDuty: "Selling against a prescription needs a pharmacist on duty.",
  notSaved: "The sale was not saved on this till and the cart is kept. Try again; if it keeps failing, take the payment online or record it by hand.",
  prepared: "Prescriptions are paid at their prepared price.",
};
