import { mountPage } from "../../../lib/page/mountPage";
import { ReceiptFromQuery } from "./ReceiptFromQuery";

mountPage(<ReceiptFromQuery />);
