const wholeNaira = new Intl.NumberFormat("en-NG", { style: "currency", currency: "NGN", minimumFractionDigits: 0, maximumFractionDigits: 0 });

/** Kobo shown as whole naira: 135000 → "₦1,350". */
export const naira = (kobo: number) => wholeNaira.format(kobo / 100).replace("NGN", "₦");
