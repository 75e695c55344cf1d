// Product lookup for the counter: the search box, the scan parser, and the searches and batch
// picks that fall back to the cached price list when the back end cannot be reached.
export { ProductSearchBox, defaultPlaceholder, noMatchText, unknownBarcodeText } from "./ProductSearchBox";
export type { ProductSearchBoxHandle, ProductSearchBoxProps } from "./ProductSearchBox";
export { lookUpBarcode, pickSaleBatches, searchProductsByName } from "./productSearch";
export { productSearchQuery, salePicksQuery } from "./queries";
export {
  allocateOfflineBatches,
  forgetPriceIndexes,
  noBatchText,
  noPriceListText,
  priceIndex,
  searchOfflineProducts,
  unknownPackText,
  warmPriceIndexEarly,
} from "./offlineProducts";
export { gtinForSearch, parseGs1Date, parseScan } from "./scanParser";
export { elsewhereText, packNameFor, priceText, productDetails, productTitle, sellingPack, stockText } from "./texts";
export { scheduleLabels } from "./types";
export type { BatchPick, FoundProduct, PackPicks, PackRequest, PickSource, ScanResult, Schedule } from "./types";
