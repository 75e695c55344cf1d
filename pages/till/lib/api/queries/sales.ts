// One recorded sale, by its branch receipt number.
import { queryOptions } from "@tanstack/react-query";
import { getSale } from "../operations";

export const saleQuery = (receiptNumber: string) => queryOptions({ queryKey: ["sale", receiptNumber], queryFn: () => getSale(receiptNumber) });
