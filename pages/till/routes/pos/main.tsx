import { mountPage } from "../../lib/page/mountPage";
import { warmPriceIndexEarly } from "../../lib/products";
import { PointOfSale } from "./PointOfSale";

// Offline, the counter's first search waits on the price list: start reading it before React draws.
warmPriceIndexEarly();
mountPage(<PointOfSale />);
